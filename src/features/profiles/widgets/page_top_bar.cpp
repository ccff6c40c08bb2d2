/*
 * Builds a page's top bar: a back button on the left and a title centred in the remaining width.
 * The button finds its navigator through the parent chain, so the bar needs no pointer to it.
 * Fonts are set once in the constructor, while applyTheme() only renews the colours.
 */
#include "features/profiles/widgets/page_top_bar.h"

#include "core/router/navigator.h"
#include "core/theme/app_theme.h"
#include "core/widgets/follow_theme_and_language.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace nimbrel {

namespace {
constexpr int kPageTopBarHeight = 50;      // px
constexpr int kPageTopBarButtonWidth = 44; // px
constexpr int kPageTopBarTitlePx = 17;
constexpr int kPageTopBarBackPx = 28;
} // namespace

PageTopBar::PageTopBar(const QString &backName, const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_back(new QToolButton(this))
    , m_title(new QLabel(title, this))
{
    setFixedHeight(kPageTopBarHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    m_back->setObjectName(backName);
    m_back->setText(u"‹"_s);
    m_back->setAutoRaise(true);
    QFont backFont = font();
    backFont.setPixelSize(kPageTopBarBackPx);
    m_back->setFont(backFont);
    m_back->setMinimumSize(kPageTopBarButtonWidth, kPageTopBarHeight);
    connect(m_back, &QToolButton::clicked, this, [this] {
        // The search runs at click time, so the bar may be placed under its navigator after
        // construction. The nearest Navigator wins; with none above, the click does nothing.
        for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
            if (auto *navigator = qobject_cast<Navigator *>(w)) {
                navigator->maybePop();
                return;
            }
        }
    });
    row->addWidget(m_back);
    QFont titleFont = font();
    titleFont.setPixelSize(kPageTopBarTitlePx);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_title->setAlignment(Qt::AlignCenter);
    row->addWidget(m_title, 1);
    // As wide as the back button's minimum, this balances the left side and keeps the title near
    // the bar's middle.
    row->addSpacing(kPageTopBarButtonWidth);
    // The callback leaves the title's text alone; a changed title has to come through setTitle().
    followThemeAndLanguage(this, [this] { applyTheme(); });
}

void PageTopBar::setTitle(const QString &title)
{
    m_title->setText(title);
}

void PageTopBar::applyTheme()
{
    const QColor text = AppTheme::current().textColor;
    m_title->setStyleSheet(u"color: %1;"_s.arg(text.name()));
    m_back->setStyleSheet(
        u"QToolButton { color: %1; background: transparent; border: none; }"_s.arg(text.name()));
}

} // namespace nimbrel
