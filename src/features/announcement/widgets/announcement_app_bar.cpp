/*
 * Builds the title bar shared by the announcement screens and finds the navigator that a page
 * should be popped from. The bar itself does not navigate: a click on its arrow is only passed on
 * as backClicked(), and the owner decides what follows, for instance by calling
 * popAnnouncementPage(). The title's look is set in one callback tied to theme and language.
 */
#include "features/announcement/widgets/announcement_app_bar.h"

#include "core/i18n/app_localizations.h"
#include "core/router/navigator.h"
#include "core/theme/app_theme.h"
#include "core/widgets/follow_theme_and_language.h"
#include "shared/widgets/glyph_icon.h"
#include "shared/widgets/official_badge.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr int kAnnouncementAppBarButton = 40;
constexpr int kAnnouncementAppBarGlyph = 22;
constexpr int kAnnouncementAppBarTitleSize = 17;
constexpr int kAnnouncementAppBarBadgeGap = 4;
constexpr int kAnnouncementAppBarSidePadding = 4;
constexpr double kAnnouncementAppBarPressedOpacity = 0.5;

// A button that draws nothing but its arrow. The 22 pixel glyph sits in the middle of the 40 pixel
// square, 9 pixels from each edge, so the area that takes clicks is larger than the picture. The
// colour is read at each paint and never stored.
class BackArrow : public QAbstractButton {
public:
    explicit BackArrow(QWidget *parent)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFixedSize(kAnnouncementAppBarButton, kAnnouncementAppBarButton);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isDown()) {
            p.setOpacity(kAnnouncementAppBarPressedOpacity);
        }
        const QRectF box((width() - kAnnouncementAppBarGlyph) / 2.0,
                         (height() - kAnnouncementAppBarGlyph) / 2.0, kAnnouncementAppBarGlyph,
                         kAnnouncementAppBarGlyph);
        paintGlyph(p, Glyph::Back, box, AppTheme::current().brand());
    }
};

} // namespace

AnnouncementAppBar::AnnouncementAppBar(Back back, Badge badge, QWidget *parent)
    : QWidget(parent)
    , m_title(new QLabel(this))
{
    setObjectName(u"announcementAppBar"_s);
    setFixedHeight(kHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kAnnouncementAppBarSidePadding, 0, kAnnouncementAppBarSidePadding, 0);
    row->setSpacing(0);
    // m_back stays null when the arrow is hidden, so callers of backButton() must allow for that.
    if (back == Back::Shown) {
        m_back = new BackArrow(this);
        m_back->setObjectName(u"announcementBackButton"_s);
        connect(m_back, &QAbstractButton::clicked, this, &AnnouncementAppBar::backClicked);
        row->addWidget(m_back);
    } else {
        // Space as wide as the arrow, matching the space at the right end. With equal sides, the
        // two stretches keep the title and badge centred whether or not the arrow is shown.
        row->addSpacing(kAnnouncementAppBarButton);
    }
    row->addStretch();
    m_title->setObjectName(u"announcementTitle"_s);
    row->addWidget(m_title);
    if (badge == Badge::Shown) {
        row->addSpacing(kAnnouncementAppBarBadgeGap);
        row->addWidget(new OfficialBadgeStatic(this));
    }
    row->addStretch();
    row->addSpacing(kAnnouncementAppBarButton);
    // The label's text, font and colour are set nowhere else in this class.
    followThemeAndLanguage(this, [this] {
        m_title->setText(nimbrel::tr(u"an_title"_s));
        QFont font = m_title->font();
        font.setPixelSize(kAnnouncementAppBarTitleSize);
        font.setWeight(QFont::DemiBold);
        m_title->setFont(font);
        QPalette p = m_title->palette();
        p.setColor(QPalette::WindowText, AppTheme::current().textColor);
        m_title->setPalette(p);
    });
}

void AnnouncementAppBar::setFill(const QColor &color)
{
    // With a fully transparent colour the bar paints no background, and what lies behind it shows
    // through.
    setAutoFillBackground(color.alpha() > 0);
    QPalette p = palette();
    p.setColor(QPalette::Window, color);
    setPalette(p);
}

void popAnnouncementPage(QWidget *page)
{
    // Climbs from the page's parent and stops at the first navigator, so one nested in a panel is
    // asked and the outer one is left alone. A null page, or one with no navigator above it, does
    // nothing.
    for (QWidget *w = page ? page->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *navigator = qobject_cast<Navigator *>(w)) {
            navigator->maybePop();
            return;
        }
    }
}

} // namespace nimbrel
