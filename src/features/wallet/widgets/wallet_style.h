#pragma once

// Small pieces every wallet screen uses: the navigator it sits in, and the title bar with a back
// arrow and a centred title.
//
//   QLabel *title = nullptr;
//   layout->addWidget(makeWalletTitleBar(this, u"walletBack"_s, &title, Qt::white));

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

namespace nimbrel {

class Navigator;

// The navigator that shows `widget`; none outside one.
Navigator *walletNavigatorOf(const QWidget *widget);

// Whether the page still stands in its navigator's stack (a popped page waits to be deleted); true
// outside a navigator.
bool walletPageIsShown(const QWidget *page);

// Pops the page `widget` is on, when it sits in a navigator.
void popWalletPage(const QWidget *widget);

// A bar 50 high: a back arrow named `backName` that pops the page, the centred title (handed out
// through `title`) and the arrow's width of space on the right. `foreground` colours the arrow;
// an invalid colour keeps the palette's.
QWidget *makeWalletTitleBar(QWidget *page, const QString &backName, QLabel **title,
                            const QColor &foreground = QColor());

} // namespace nimbrel
