#pragma once

// Turns to play sticker animations: at most kMaxActive play at once, the others wait in arrival
// order. A player asks for a turn while it is visible and gives it back when it is not:
//
//   class Player : public PlaybackClient { void onPlaybackGranted() override { start(); } };
//   StickerPlayback::pool().request(this);      // granted now or later, never during this call
//   ...after one loop:  if (pool.yieldTurn(this)) stop(); else loopAgain();
//   ...hidden or gone:  pool.release(this);
//
// A grant is delivered by a queued call after the current work, and only to a client that still
// holds its turn then; a client that released its turn (or was destroyed, which must release it)
// hears nothing.

#include <QObject>

#include <list>

namespace nimbrel {

class PlaybackClient {
public:
    virtual ~PlaybackClient() = default;
    virtual void onPlaybackGranted() = 0;
};

class PlaybackPool : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxActive = 12;

    explicit PlaybackPool(int maxActive = kMaxActive, QObject *parent = nullptr);

    int maxActive() const { return m_maxActive; }

    // Nothing when the client holds or awaits a turn; a turn when one is free, else the end of the line.
    void request(PlaybackClient *client);
    // Leaves the line or gives the turn back (the oldest waiting client then gets it).
    void release(PlaybackClient *client);
    // After a loop: to the back of the line when someone waits (true), else keeps playing (false).
    bool yieldTurn(PlaybackClient *client);

    bool isActive(const PlaybackClient *client) const;
    bool isWaiting(const PlaybackClient *client) const;
    int activeCount() const { return int(m_active.size()); }
    int waitingCount() const { return int(m_waiting.size()); }

private:
    void grant(PlaybackClient *client);
    void promote();

    int m_maxActive;
    std::list<PlaybackClient *> m_active;
    std::list<PlaybackClient *> m_waiting;
};

// The process's one pool.
class StickerPlayback {
public:
    StickerPlayback() = delete;
    static PlaybackPool &pool();
};

} // namespace nimbrel
