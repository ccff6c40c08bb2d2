#pragma once

// A red-packet or transfer card that follows its record. It starts from the record in the message
// (shown, trusted for nothing), takes the last record this device knows (memory, then the preference
// store) and asks the server for the current one while the record can still change:
//
//   1. a record in memory is shown at once; a final one ends the start;
//   2. it listens to the wallet refresh signal (every card, final or not);
//   3. without one in memory, the preference store's copy is shown; a final one ends the start;
//   4. otherwise one fetch, 200 ms plus (a stable hash of the id modulo 800) ms later, so a
//      screenful of cards does not ask at once.
//
// A card runs one request at a time, each through a REST client of its own with the stored token.
// A reply for another id is ignored; a reply equal to what is shown changes nothing. The refresh
// signal fetches unless the record is final; closing the detail sheet fetches once whatever the
// status. A record taken from the message never counts as final: only the server's does.
//
// The subclasses give the card face and the detail sheet of their kind.

#include "core/state/subscription.h"
#include "features/wallet/providers/wallet_status_cache.h"

#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <chrono>
#include <optional>

namespace nimbrel {

class ModalRoute;

class LiveWalletBubble : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kFirstFetchDelay{200};
    static constexpr int kFetchSpreadMs = 800;

    ~LiveWalletBubble() override;

    WalletRecordKind recordKind() const { return m_kind; }
    const QString &recordId() const { return m_id; }
    bool isMe() const { return m_isMe; }
    // The record shown: the server's (fetched or cached) when known, else the one of the message.
    const QString &shownJson() const { return m_live ? *m_live : m_parsed; }
    bool hasLiveRecord() const { return m_live.has_value(); }
    bool isFetching() const { return m_fetching; }

    // The wait before the first fetch of a card of this id: 200 to 999 ms, the same for every run.
    static std::chrono::milliseconds firstFetchDelay(const QString &id);

    // Opens the detail sheet for the record shown (its route; nullptr when the window has no overlay);
    // when it has closed, fetches once.
    ModalRoute *tap();
    // Asks the server now (nothing while a request of this card runs).
    void fetchStatus();

    QSize sizeHint() const override;

Q_SIGNALS:
    // A new record is shown.
    void recordShown();

protected:
    // `parsedJson`: the message's record as written by the record's toJson.
    LiveWalletBubble(WalletRecordKind kind, QString parsedJson, QString id, bool isMe, QWidget *parent);

    // Runs the start; the subclass calls it at the end of its constructor.
    void begin();
    // The face draws the record shown.
    virtual void showRecord(const QString &json) = 0;
    // The detail sheet for the record shown; nullptr when it cannot be shown.
    virtual ModalRoute *openSheet() = 0;
    QWidget *face() const { return m_face; }
    void setFace(QWidget *face);

private:
    QCoro::Task<> start();
    QCoro::Task<> fetch();
    QCoro::Task<> fetchAfterSheet(ModalRoute *route);
    void setLive(const QString &json);
    void makeLive(const QString &json);
    bool shownIsFinal() const;
    void onRefresh();

    WalletRecordKind m_kind;
    QString m_parsed;
    QString m_id;
    bool m_isMe;
    std::optional<QString> m_live;
    bool m_liveFinal = false; // decoded once, when the live record is set
    bool m_fetching = false;
    Subscription m_refresh;
    QWidget *m_face = nullptr;
};

} // namespace nimbrel
