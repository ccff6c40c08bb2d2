/*
 * Hands out turns by moving client pointers between two lists, so a client is in at most one of
 * them. release() and yieldTurn() free a turn, and promote() refills it from the front of the
 * line. The pointers are not owned: a client must release itself before it dies.
 */
#include "shared/widgets/sticker_playback.h"

#include <QMetaObject>

#include <algorithm>

namespace nimbrel {
namespace {

template <typename List> bool stickerPlaybackHolds(const List &list, const PlaybackClient *client)
{
    return std::find(list.begin(), list.end(), client) != list.end();
}

} // namespace

// A limit below 1 becomes 1, otherwise nobody could ever leave the line.
PlaybackPool::PlaybackPool(int maxActive, QObject *parent)
    : QObject(parent)
    , m_maxActive(std::max(1, maxActive))
{
}

bool PlaybackPool::isActive(const PlaybackClient *client) const
{
    return stickerPlaybackHolds(m_active, client);
}

bool PlaybackPool::isWaiting(const PlaybackClient *client) const
{
    return stickerPlaybackHolds(m_waiting, client);
}

void PlaybackPool::request(PlaybackClient *client)
{
    if (!client || isActive(client) || isWaiting(client)) {
        return;
    }
    if (activeCount() < m_maxActive) {
        m_active.push_back(client);
        grant(client);
    } else {
        m_waiting.push_back(client);
    }
}

void PlaybackPool::release(PlaybackClient *client)
{
    m_waiting.remove(client);
    if (isActive(client)) {
        m_active.remove(client);
        promote();
    }
}

bool PlaybackPool::yieldTurn(PlaybackClient *client)
{
    if (m_waiting.empty() || !isActive(client)) {
        return false;
    }
    // Someone else is waiting, so the caller cannot get its own turn back: it joins behind them
    // before promote() takes the front.
    m_active.remove(client);
    m_waiting.push_back(client);
    promote();
    return true;
}

void PlaybackPool::grant(PlaybackClient *client)
{
    // Never during the caller's own work: a player asking while it is being built is not changed then.
    QMetaObject::invokeMethod(
        this,
        [this, client] {
            // The pointer is only compared until it is found active, as the client may be gone.
            // One that released and asked again meanwhile can be told twice, so
            // onPlaybackGranted() must bear a repeat.
            if (isActive(client)) {
                client->onPlaybackGranted();
            }
        },
        Qt::QueuedConnection);
}

void PlaybackPool::promote()
{
    while (activeCount() < m_maxActive && !m_waiting.empty()) {
        PlaybackClient *next = m_waiting.front();
        m_waiting.pop_front();
        m_active.push_back(next);
        grant(next);
    }
}

PlaybackPool &StickerPlayback::pool()
{
    // Never deleted, so a player destroyed late in shutdown can still release its turn.
    static PlaybackPool *pool = new PlaybackPool(PlaybackPool::kMaxActive);
    return *pool;
}

} // namespace nimbrel
