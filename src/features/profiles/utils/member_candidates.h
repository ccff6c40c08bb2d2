#pragma once

// The people a group's admin may add: the user's contacts, handed over by the contacts feature,
// which sits above the profiles and registers itself once at start-up:
//
//   NIMBREL_MEMBER_CANDIDATES({.load = [](ProviderContainer &c) { return loadContacts(c); },
//                              .current = [](ProviderContainer &c) { return candidatesOf(c); }});
//
// Without a registration the add-member sheet lists nobody.

#include <QList>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace nimbrel {

class ProviderContainer;

struct MemberCandidate {
    QString id;
    std::optional<QString> uuid; // the user's uuid; a contact without one cannot be selected
    QString name;
    std::optional<QString> username;
    std::optional<QString> avatar;
    std::optional<QString> nicknameColor;
    std::optional<QString> emojiAvatar;

    // The name, else the username, else empty.
    QString searchName() const;
    bool operator==(const MemberCandidate &) const = default;
};

struct MemberCandidateSource {
    // Fetches the contacts again; ends when the list holds the server's answer (or kept what it had).
    std::function<QCoro::Task<>(ProviderContainer &)> load;
    // The contacts now, in the contact list's order.
    std::function<QList<MemberCandidate>(ProviderContainer &)> current;
};

// The registered source; none until one registered.
const MemberCandidateSource *memberCandidateSource();

namespace detail {
struct MemberCandidateRegistrar {
    explicit MemberCandidateRegistrar(MemberCandidateSource source);
};
} // namespace detail

// The candidates not yet members, in their order, whose search name contains the query ignoring
// case (all of them for an empty query).
QList<MemberCandidate> addableCandidates(const QList<MemberCandidate> &contacts,
                                         const QList<QString> &memberIds, const QString &query);

} // namespace nimbrel

#define NIMBREL_MEMBER_CANDIDATES(...)                                                                       \
    static const ::nimbrel::detail::MemberCandidateRegistrar nimbrelMemberCandidates(                        \
        ::nimbrel::MemberCandidateSource __VA_ARGS__)
