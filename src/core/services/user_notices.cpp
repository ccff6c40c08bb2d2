/*
 * Holds two lists: the kinds already posted, which block repeats, and the kinds still waiting to
 * be shown.
 */
#include "core/services/user_notices.h"

#include "core/utils/log.h"

#include <utility>

using namespace Qt::StringLiterals;

namespace nimbrel {

UserNotices &UserNotices::instance()
{
    // Never deleted, so it stays usable while other statics are destroyed at exit.
    static UserNotices *notices = new UserNotices();
    return *notices;
}

void UserNotices::post(UserNotice notice)
{
    if (m_posted.contains(notice)) {
        return;
    }
    m_posted.append(notice);
    // Queued before the signal, so a directly connected slot that calls takePending() finds it.
    m_pending.append(notice);
    log(u"Notice", u"told to the user: "_s + textKey(notice));
    Q_EMIT posted();
}

QList<UserNotice> UserNotices::takePending()
{
    // Only the queue is emptied; a taken kind still counts as posted.
    return std::exchange(m_pending, {});
}

QString UserNotices::textKey(UserNotice notice)
{
    switch (notice) {
    case UserNotice::CredentialStoreTimedOut:
        return u"sv_keyring_timed_out"_s;
    case UserNotice::CredentialsNotKept:
        return u"sv_keyring_unavailable"_s;
    case UserNotice::DiskFull:
        return u"sv_disk_full"_s;
    case UserNotice::SessionExpired:
        return u"session_expired"_s;
    }
    return {};
}

void UserNotices::reset()
{
    m_posted.clear();
    m_pending.clear();
}

} // namespace nimbrel
