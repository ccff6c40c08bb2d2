#pragma once

// What the screen tests of the conversation share: a window with the overlay host (sheets, snack
// bars, dialogs) holding one screen, the text of the snack bar showing over a screen, and waiting
// in the session's virtual time.
//
//   m_window = test::showInWindow(m_page = new ChatDetailPage(args), {420, 640});
//   QVERIFY(session().settle([&] { return m_page->initialLoadDone(); }));
//   test::idle(session().clock());               // lets 150 ms of sockets and zero-delay timers run
//   QCOMPARE(test::snackText(m_page), nimbrel::tr(u"ct_banner_pending"_s));

#include "support/manual_clock.h"

#include <QSize>
#include <QString>
#include <QWidget>

#include <chrono>
#include <memory>

namespace nimbrel::test {

// The usual size of the conversation's window in these tests.
inline constexpr QSize kConversationWindow{420, 640};

// A new window of `size` with `screen` filling it and the overlay host installed, shown. Whatever
// the previous window left posted runs first when the caller drops it before calling this.
std::unique_ptr<QWidget> showInWindow(QWidget *screen, QSize size = kConversationWindow);

// The message of the snack bar shown over `context`'s window; empty when none shows.
QString snackText(const QWidget *context);

// Lets the sockets and the zero-delay timers run for `span` of real time, without a condition that could
// end it early (see settleApp).
void idle(ManualClock &clock, std::chrono::milliseconds span = std::chrono::milliseconds(150));

} // namespace nimbrel::test
