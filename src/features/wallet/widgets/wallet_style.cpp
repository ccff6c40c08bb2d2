/*
 * Finds the navigator around a wallet widget by walking up its parents, and builds the stack
 * check, the pop and the title bar's back button on that walk. Nothing is cached, so a page moved
 * to another parent is handled correctly at the next call.
 */
#include "features/wallet/widgets/wallet_style.h"

#include "core/router/navigator.h"
#include "core/theme/text_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr int kWalletStyleBarHeight = 50;
constexpr int kWalletStyleBackWidth = 44;
constexpr int kWalletStyleBackPx = 26;
constexpr int kWalletStyleTitlePx = 17;

} // namespace

Navigator *walletNavigatorOf(const QWidget *widget)
{
    // Starts at the parent, so a Navigator passed in yields the one around it, not itself. The
    // nearest one wins; a null widget gives nullptr.
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *navigator = qobject_cast<Navigator *>(w)) {
            return navigator;
        }
    }
    return nullptr;
}

bool walletPageIsShown(const QWidget *page)
{
    const Navigator *navigator = walletNavigatorOf(page);
    // The cast only matches the list's element type; contains() compares pointers and changes
    // nothing.
    return !navigator || navigator->pages().contains(const_cast<QWidget *>(page));
}

void popWalletPage(const QWidget *widget)
{
    if (Navigator *navigator = walletNavigatorOf(widget)) {
        navigator->maybePop();
    }
}

QWidget *makeWalletTitleBar(QWidget *page, const QString &backName, QLabel **title, const QColor &foreground)
{
    auto *bar = new QWidget(page);
    bar->setFixedHeight(kWalletStyleBarHeight);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 0, 4, 0);
    auto *back = new QToolButton(bar);
    back->setObjectName(backName);
    back->setText(u"‹"_s);
    back->setFont(pixelFont(kWalletStyleBackPx));
    back->setAutoRaise(true);
    back->setMinimumSize(kWalletStyleBackWidth, kWalletStyleBarHeight);
    back->setStyleSheet(foreground.isValid()
                            ? u"QToolButton { border: none; color: %1; }"_s.arg(foreground.name())
                            : u"QToolButton { border: none; }"_s);
    // With the page as context, the connection ends when the page is destroyed.
    QObject::connect(back, &QToolButton::clicked, page, [page] { popWalletPage(page); });
    row->addWidget(back);
    auto *label = new QLabel(bar);
    label->setFont(pixelFont(kWalletStyleTitlePx, QFont::DemiBold));
    label->setAlignment(Qt::AlignCenter);
    row->addWidget(label, 1);
    // Balances the arrow's minimum width on the left, so the stretched title is centred on the bar
    // and not on the space beside the arrow.
    row->addSpacing(kWalletStyleBackWidth);
    if (title) {
        *title = label;
    }
    return bar;
}

} // namespace nimbrel
