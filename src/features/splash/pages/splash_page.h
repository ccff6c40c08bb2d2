#pragma once

// The first screen of every start: the logo, the product name and the slogan grow and fade in over
// 800 ms while the stored sign-in is restored; once the sign-in state settles, the screen goes on
// to "/home" or "/login" 300 ms later (once, and only while it is still shown). Its start is the
// application's first network access.

#include "core/services/api/auth_state.h"
#include "core/utils/clock.h"

#include <QCoroTask>
#include <QPixmap>
#include <QWidget>

namespace nimbrel {

class ApiClient;

class SplashPage : public QWidget {
    Q_OBJECT
public:
    static constexpr Millis kEntranceDuration{800};
    static constexpr Millis kNavigationDelay{300};

    explicit SplashPage(QWidget *parent = nullptr);
    ~SplashPage() override;

    // A new sign-in status: a settled one (signed in or out) leads on, the first time only.
    void onAuthStatus(AuthStatus status);

    // The entrance: 0 at the start, 1 when it is over.
    double entranceProgress() const;
    double opacity() const;
    double scale() const;
    bool hasNavigated() const { return m_navigated; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void requestPermissions();
    static QCoro::Task<> pingServer(ApiClient &api);
    void navigate(AuthStatus status);
    void tick();

    QPixmap m_logo;
    Timer m_frame;
    qint64 m_startMs = 0;
    bool m_navigated = false;
    bool m_permissionsRequested = false;
};

} // namespace nimbrel
