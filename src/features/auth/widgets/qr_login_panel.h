#pragma once

// The QR mode of the sign-in screen: it opens a QR sign-in session on the server, shows it as a QR
// code ("nimbrel://login?sid=<id>"), asks for the session's status every 2 s and signs in with the
// token and user the server hands over once a signed-in device has confirmed. Each panel opens one
// session; removing the panel stops its requests.
//
//   Phases: loading -> pending <-> scanned -> confirmed -> (the screen goes to "/home")
//           any request phase -> expired (cancelled, expired, or the local lifetime is over)
//           loading -> error (the server would not open a session); confirmed -> error (the
//           token could not be used). A click on the expired or error card opens a new session.
//
// The lifetime is checked on this side before every status request, so a session the server
// never answers still turns expired at most one tick after its lifetime.

#include "core/utils/clock.h"
#include "core/utils/json_fwd.h"
#include "core/utils/qr_code.h"

#include <QCoroTask>
#include <QImage>
#include <QWidget>

#include <chrono>
#include <optional>

class QLabel;

namespace nimbrel {

class QrLoginPanel : public QWidget {
    Q_OBJECT
public:
    enum class Phase { Loading, Pending, Scanned, Confirmed, Expired, Error };
    Q_ENUM(Phase)

    static constexpr Millis kPollInterval{2000};
    static constexpr std::chrono::seconds kDefaultLifetime{180};
    static constexpr int kCardSide = 220;
    static constexpr int kCardMargin = 12;
    static constexpr int kQuietMargin = 10;

    // The text the code carries for a session.
    static QString loginText(const QString &sessionId);

    explicit QrLoginPanel(bool isDark, QWidget *parent = nullptr);
    ~QrLoginPanel() override;

    Phase phase() const { return m_phase; }
    const std::optional<QString> &sessionId() const { return m_sessionId; }
    const std::optional<QString> &scannerNickname() const { return m_scannerNickname; }
    bool isPolling() const { return m_pollTimer.isActive(); }
    bool isBusy() const { return m_busy; }
    bool hasNavigated() const { return m_navigated; }
    // The picture of the code shown in the card (null while there is none).
    const QImage &codeImage() const { return m_codeImage; }
    QWidget *card() const { return m_card; }
    // The lines the card shows over or instead of the code, top to bottom.
    QStringList overlayTexts() const;

    // Opens a new session (the click on the expired or error card).
    void refresh();
    // The theme switched: the colours follow the new dark flag.
    void setDark(bool isDark);

Q_SIGNALS:
    void phaseChanged(nimbrel::QrLoginPanel::Phase phase);

private:
    QCoro::Task<> createSession();
    void startPolling();
    QCoro::Task<> poll();
    QCoro::Task<> pollOnce();
    QCoro::Task<> completeLogin(QString token, Json user);
    void applyStatus(const Json &data);
    void setPhase(Phase phase);
    void stopPolling();
    void retranslate();

    bool m_isDark;
    Phase m_phase = Phase::Loading;
    std::optional<QString> m_sessionId;
    std::optional<QString> m_scannerNickname;
    std::optional<qint64> m_expiresAtMs; // on the monotonic clock
    QImage m_codeImage;
    Timer m_pollTimer;
    bool m_busy = false;
    bool m_navigated = false;

    QLabel *m_title;
    QLabel *m_subtitle;
    QWidget *m_card;
    QLabel *m_openApp;
    QLabel *m_tapScan;
};

} // namespace nimbrel
