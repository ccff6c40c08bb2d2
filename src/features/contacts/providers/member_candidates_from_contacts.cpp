// The contacts are the people a group's admin may add to the group.
#include "core/state/provider_container.h"
#include "features/contacts/providers/contact_list_provider.h"
#include "features/profiles/utils/member_candidates.h"

namespace nimbrel {

namespace {

// Returns nothing itself: contactsAsCandidates later reads the people from the state of this same
// provider.
QCoro::Task<> loadContacts(ProviderContainer &container)
{
    QCoro::Task<> loading = container.read(contactListProvider).loadFromServer();
    co_await loading;
}

QList<MemberCandidate> contactsAsCandidates(ProviderContainer &container)
{
    QList<MemberCandidate> out;
    // Reads what the provider holds at this moment and starts no request, so a caller that needs
    // fresh people has to wait for loadContacts first.
    const QList<ContactItem> &contacts = container.read(contactListProvider).state();
    out.reserve(contacts.size());
    for (const ContactItem &contact : contacts) {
        // Designated initializers have to follow the order in which MemberCandidate declares its
        // fields.
        out.append({.id = contact.id,
                    .uuid = contact.uuid,
                    .name = contact.name,
                    .username = contact.username,
                    .avatar = contact.avatar,
                    .nicknameColor = contact.nicknameColor,
                    .emojiAvatar = contact.emojiAvatar});
    }
    return out;
}

} // namespace

// Hands over both halves together: one to refresh, one to read.
NIMBREL_MEMBER_CANDIDATES({.load = loadContacts, .current = contactsAsCandidates});

} // namespace nimbrel
