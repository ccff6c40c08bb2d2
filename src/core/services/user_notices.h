#pragma once

// What the user must be told although no screen asked for it: the system keyring did not answer at
// start, it cannot keep the sign-in, the disk is full. A service posts the notice where it meets the
// condition; the root view shows each kind once per run (a full disk fails every write, a keyring
// that cannot keep the token fails every refresh: the user hears of it once, not at every failure).
//
//   UserNotices::instance().post(UserNotice::DiskFull);
//
//   // the root view, once it can show snack bars:
//   connect(&UserNotices::instance(), &UserNotices::posted, this, [this] { showNotices(); });
//   for (const UserNotice notice : UserNotices::instance().takePending()) { show(tr(textKey(notice))); }
//
// Everything runs on the GUI thread.

#include <QList>
#include <QObject>
#include <QString>

namespace nimbrel {

enum class UserNotice {
    // The start could not read the stored sign-in in time (a keyring waiting for its password).
    CredentialStoreTimedOut,
    // The keyring cannot be used: the sign-in is not kept for the next start.
    CredentialsNotKept,
    // The disk is full: what arrives is shown but not kept on this device.
    DiskFull,
    // The server no longer accepts the sign-in (at start or later): the user signs in again.
    SessionExpired,
};

class UserNotices : public QObject {
    Q_OBJECT
public:
    static UserNotices &instance();

    // Queues the notice and emits posted(), unless that kind was posted before in this run.
    void post(UserNotice notice);
    // The queued notices, oldest first; they are shown from now on.
    QList<UserNotice> takePending();
    bool wasPosted(UserNotice notice) const { return m_posted.contains(notice); }

    // The localisation key of the notice's text.
    static QString textKey(UserNotice notice);

    // Tests: a run that has posted nothing yet.
    void reset();

Q_SIGNALS:
    void posted();

private:
    UserNotices() = default;

    QList<UserNotice> m_posted;
    QList<UserNotice> m_pending;
};

} // namespace nimbrel
