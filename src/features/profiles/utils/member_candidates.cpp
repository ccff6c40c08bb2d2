/*
 * Filters contacts down to those who can still be added to a group, and keeps the one source that
 * delivers them. The source is stored during static initialisation and read later through a
 * pointer into that storage.
 */
#include "features/profiles/utils/member_candidates.h"

#include <QSet>

namespace nimbrel {

namespace {
std::optional<MemberCandidateSource> &registered()
{
    // Built on first use, so a registrar in another source file can store into it whatever the
    // order of static initialisation.
    static std::optional<MemberCandidateSource> source;
    return source;
}
} // namespace

QString MemberCandidate::searchName() const
{
    if (!name.isEmpty()) {
        return name;
    }
    return username.value_or(QString());
}

const MemberCandidateSource *memberCandidateSource()
{
    return registered() ? &*registered() : nullptr;
}

detail::MemberCandidateRegistrar::MemberCandidateRegistrar(MemberCandidateSource source)
{
    registered() = std::move(source);
}

QList<MemberCandidate> addableCandidates(const QList<MemberCandidate> &contacts,
                                         const QList<QString> &memberIds, const QString &query)
{
    const QSet<QString> members(memberIds.begin(), memberIds.end());
    const QString needle = query.toLower();
    QList<MemberCandidate> out;
    for (const MemberCandidate &contact : contacts) {
        // A contact without a uuid cannot be matched to a member and stays listed.
        if (contact.uuid && members.contains(*contact.uuid)) {
            continue;
        }
        if (!needle.isEmpty() && !contact.searchName().toLower().contains(needle)) {
            continue;
        }
        out.append(contact);
    }
    return out;
}

} // namespace nimbrel
