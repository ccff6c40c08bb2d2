/*
 * Filters contacts by a search text, sorts them into lettered sections and remembers the last
 * outcome. ContactGrouping::sections compares its input with the previous call and runs
 * groupContacts only on a difference; groupContacts asks contactMatchesSearch and then
 * contactSectionLetter about a contact. The free functions keep no state. The returned reference
 * points into the ContactGrouping, so the next recomputation replaces what it shows.
 */
#include "features/contacts/utils/contact_sections.h"

#include "core/utils/pinyin.h"

#include <algorithm>
#include <array>

namespace nimbrel {
namespace {

constexpr int kLetters = 26;

// An absent field matches nothing, not even an empty search text.
bool contactSectionsHolds(const std::optional<QString> &field, const QString &loweredSearch)
{
    return field && field->toLower().contains(loweredSearch);
}

} // namespace

QChar contactSectionLetter(const QString &name)
{
    if (name.isEmpty()) {
        return QChar(kOtherSection);
    }
    const char16_t first = name.front().unicode();
    if (first >= u'a' && first <= u'z') {
        return QChar(char16_t(first - u'a' + u'A'));
    }
    if (first >= u'A' && first <= u'Z') {
        return QChar(first);
    }
    if (isHanCharacter(first)) {
        const char16_t initial = pinyinInitial(first);
        // groupContacts turns the letter into an array index, so anything outside A to Z has to
        // end up under "#".
        if (initial >= u'A' && initial <= u'Z') {
            return QChar(initial);
        }
    }
    return QChar(kOtherSection);
}

bool contactMatchesSearch(const ContactItem &contact, const QString &loweredSearch)
{
    return contact.name.toLower().contains(loweredSearch) ||
           contactSectionsHolds(contact.username, loweredSearch) ||
           contactSectionsHolds(contact.bio, loweredSearch);
}

ContactSections groupContacts(const QList<ContactItem> &contacts, const QString &search)
{
    // A bucket per letter, then "#": the order of the sections is the order of the buckets.
    std::array<QList<ContactItem>, kLetters + 1> buckets;
    const QString lowered = search.toLower();
    for (const ContactItem &contact : contacts) {
        if (!search.isEmpty() && !contactMatchesSearch(contact, lowered)) {
            continue;
        }
        const QChar letter = contactSectionLetter(contact.name);
        // "C" goes to bucket 2 and "#" to bucket 26, the last one.
        const std::size_t bucket =
            letter == QChar(kOtherSection) ? kLetters : std::size_t(letter.unicode() - u'A');
        buckets[bucket].append(contact);
    }
    ContactSections sections;
    for (std::size_t i = 0; i < buckets.size(); ++i) {
        if (buckets[i].isEmpty()) {
            continue;
        }
        const QChar letter = i == kLetters ? QChar(kOtherSection) : QChar(char16_t(u'A' + i));
        sections.append({letter, std::move(buckets[i])});
    }
    return sections;
}

const ContactSections &ContactGrouping::sections(const QList<ContactItem> &contacts, const QString &search)
{
    // The same list object: both share one block of data (or both are empty).
    const bool sameList =
        m_contacts.constData() == contacts.constData() && m_contacts.size() == contacts.size();
    // Without m_valid, a first call with an empty list and no search would equal the default
    // members and count as computed.
    if (m_valid && sameList && m_search == search) {
        return m_sections;
    }
    m_sections = groupContacts(contacts, search);
    // Holding this copy keeps the data block alive, so its address cannot be reused by another
    // list, and a change made elsewhere detaches to a new address.
    m_contacts = contacts;
    m_search = search;
    m_valid = true;
    ++m_computations;
    return m_sections;
}

} // namespace nimbrel
