#pragma once

// A window whose navigator shows the wallet home at "/wallet", for driving one wallet page pushed
// over it as the home's buttons push it:
//
//   WalletWindow window;
//   QVERIFY(window.push(page, account.clock()));     // shown, its slide over
//   QCOMPARE(snackText(window.navigator()), ...);

#include <QSize>

#include <memory>

class QWidget;

namespace nimbrel {
class Navigator;
class Router;
} // namespace nimbrel

namespace nimbrel::test {

class ManualClock;

class WalletWindow {
public:
    explicit WalletWindow(QSize size = {420, 820});
    ~WalletWindow();

    // Pushes the page and waits, moving the clock, until it is on top and still.
    bool push(QWidget *page, ManualClock &clock);
    // Waits, moving the clock, until the page has left the stack.
    bool waitPopped(QWidget *page, ManualClock &clock);

    QWidget *window() const { return m_window.get(); }
    Navigator *navigator() const { return m_navigator; }

private:
    std::unique_ptr<Router> m_router;
    std::unique_ptr<QWidget> m_window;
    Navigator *m_navigator = nullptr;
};

} // namespace nimbrel::test
