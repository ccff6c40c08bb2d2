/*
 * Paints one list row from a summary it watches and turns clicks on it into actions. Each summary
 * change runs onSummaryChanged(), which sets the row's height, zero while the summary is hidden,
 * and repaints; the texts are read from the summary when they are needed, not stored. A left click
 * runs the tap callback. The context menu passes its choices to the summary's notifier, and the
 * row does not alter its own display for them: it waits for the next change to arrive through the
 * watch.
 */
#include "features/announcement/widgets/announcement_entry_tile.h"

#include "core/i18n/app_localizations.h"
#include "core/services/alert_feedback.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/widgets/follow_theme_and_language.h"
#include "features/announcement/utils/announcement_colors.h"
#include "features/announcement/utils/announcement_time.h"
#include "features/announcement/widgets/announcement_avatar.h"
#include "shared/widgets/destructive_menu.h"
#include "shared/widgets/official_badge.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kAnnouncementEntryTileArea = u"Announcement";
constexpr int kAnnouncementEntryTileSideMargin = 16;
constexpr int kAnnouncementEntryTileAvatar = 54;
constexpr int kAnnouncementEntryTileAvatarGap = 12;
constexpr int kAnnouncementEntryTileTitleSize = 16;
constexpr int kAnnouncementEntryTileBadgeGap = 4;
constexpr int kAnnouncementEntryTileLineGap = 4;
constexpr int kAnnouncementEntryTilePreviewSize = 14;
constexpr int kAnnouncementEntryTileTimeGap = 8;
constexpr int kAnnouncementEntryTileTimeSize = 13;
// Equal to margin, picture and gap together, 16 + 54 + 12, so the separator starts under the text.
// It has to be changed along with them.
constexpr int kSeparatorStart = 82;
constexpr double kAnnouncementEntryTileHairline = 0.5;
constexpr int kUnreadBadgeHeight = 18;
constexpr int kUnreadBadgePadding = 5;
constexpr int kUnreadBadgeOverhang = 5;
constexpr int kUnreadBadgeTextSize = 11;
constexpr double kUnreadBadgeBorder = 1.5;
constexpr int kAnnouncementEntryTileMaxShownUnread = 99;
constexpr int kSelectedAlphaDark = 38;  // 15 %
constexpr int kSelectedAlphaLight = 26; // 10 %
constexpr int kAnnouncementEntryTileHoverAlpha = 10;

} // namespace

AnnouncementEntryTile::AnnouncementEntryTile(std::function<void()> onTap, Presentation presentation,
                                             QWidget *parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap))
    , m_presentation(presentation)
{
    setObjectName(u"announcementEntryTile"_s);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    m_summary = providerContainer().watch(announcementSummaryProvider, [this] { onSummaryChanged(); });
    // A repaint is enough, because the colours and translated texts are looked up while painting.
    followThemeAndLanguage(this, [this] { update(); });
    // Run once by hand so that the row has its height and badge property from the start, without
    // waiting for a first change.
    onSummaryChanged();
}

AnnouncementEntryTile::~AnnouncementEntryTile() = default;

const AnnouncementSummary &AnnouncementEntryTile::summary() const
{
    // Stands in while there is no watched summary, so the row takes no room then. It is static
    // because the function returns a reference.
    static const AnnouncementSummary kHidden{.latest = std::nullopt, .unread = 0, .hidden = true};
    return m_summary ? m_summary->state() : kHidden;
}

void AnnouncementEntryTile::onSummaryChanged()
{
    // 77 px when shown: 76 of content and 1 for the separator.
    const int height = summary().hidden ? 0 : kContentHeight + kSeparatorBand;
    setProperty("badgeText", badgeText());
    if (height != m_height) {
        m_height = height;
        setFixedHeight(height);
        updateGeometry();
        // The list measures its rows by their size hints: the row holding this one must be measured
        // again.
        if (QWidget *row = parentWidget()) {
            row->updateGeometry();
        }
    }
    update();
}

QSize AnnouncementEntryTile::sizeHint() const
{
    // Asks for no width of its own; only the height matters to whoever lays the row out.
    return {0, m_height};
}

void AnnouncementEntryTile::setSelected(bool selected)
{
    if (selected != m_selected) {
        m_selected = selected;
        update();
    }
}

void AnnouncementEntryTile::tap()
{
    if (m_onTap) {
        m_onTap();
    }
}

QString AnnouncementEntryTile::badgeText() const
{
    const qint64 unread = summary().unread;
    if (unread <= 0) {
        return {};
    }
    return unread > kAnnouncementEntryTileMaxShownUnread ? u"99+"_s : QString::number(unread);
}

QString AnnouncementEntryTile::previewText() const
{
    const AnnouncementSummary &s = summary();
    // Without a latest announcement a translated placeholder fills the second line.
    return s.latest ? s.latest->title : nimbrel::tr(u"an_no_preview"_s);
}

QString AnnouncementEntryTile::timeText() const
{
    const AnnouncementSummary &s = summary();
    // An empty text also tells paintEvent() to give the time's room to the title and preview.
    return s.latest ? announcementListTime(s.latest->publishedAt) : QString();
}

void AnnouncementEntryTile::paintEvent(QPaintEvent *)
{
    if (m_height == 0) {
        return;
    }
    const AppTheme &theme = AppTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Leaves out the separator band, so neither the selection tint nor the hover tint covers it.
    const QRect content(0, 0, width(), kContentHeight);
    // Selection wins over hover; the two tints are not laid over each other.
    if (m_selected) {
        QColor tint = AppTheme::current().brand();
        tint.setAlpha(theme.isDark() ? kSelectedAlphaDark : kSelectedAlphaLight);
        p.fillRect(content, tint);
    } else if (m_hovered) {
        QColor hover = theme.textColor;
        hover.setAlpha(kAnnouncementEntryTileHoverAlpha);
        p.fillRect(content, hover);
    }

    // Centred in the content: (76 - 54) / 2 puts the picture at 11 px from the top, reaching from
    // 16 to 70 across.
    const QRectF avatar(kAnnouncementEntryTileSideMargin,
                        (kContentHeight - kAnnouncementEntryTileAvatar) / 2.0, kAnnouncementEntryTileAvatar,
                        kAnnouncementEntryTileAvatar);
    AnnouncementAvatar::paint(p, avatar);
    const QString badge = badgeText();
    if (!badge.isEmpty()) {
        const QFont badgeFont = pixelFont(kUnreadBadgeTextSize, QFont::DemiBold, 0, font());
        // Never narrower than it is high, so a single digit sits in a circle: a 7 px text needs 17
        // px and gets 18, while a 22 px one gets 32.
        const double w = std::max<double>(
            kUnreadBadgeHeight, QFontMetricsF(badgeFont).horizontalAdvance(badge) + 2 * kUnreadBadgePadding);
        // The right edge is fixed 5 px beyond the picture, at 75, and a longer number grows to the
        // left over the picture, away from the title.
        const QRectF pill(avatar.right() + kUnreadBadgeOverhang - w, avatar.top() - kUnreadBadgeOverhang, w,
                          kUnreadBadgeHeight);
        QPainterPath path;
        path.addRoundedRect(pill, kUnreadBadgeHeight / 2.0, kUnreadBadgeHeight / 2.0);
        // The ring is black or white by theme and sets the badge off from the picture beneath it.
        QPen border(theme.isDark() ? QColor(Qt::black) : QColor(Qt::white));
        border.setWidthF(kUnreadBadgeBorder);
        p.setPen(border);
        p.setBrush(AppTheme::current().colors.error);
        p.drawPath(path);
        p.setPen(Qt::white);
        p.setFont(badgeFont);
        p.drawText(pill, Qt::AlignCenter, badge);
    }

    const double textX = avatar.right() + kAnnouncementEntryTileAvatarGap;
    const QFont timeFont = pixelFont(kAnnouncementEntryTileTimeSize, QFont::Normal, 0, font());
    const QString time = timeText();
    const double timeWidth = time.isEmpty() ? 0 : QFontMetricsF(timeFont).horizontalAdvance(time);
    const double right = width() - kAnnouncementEntryTileSideMargin;
    // Where the title and the preview must end. In a 360 px row with a 40 px time this is 344 - 48
    // = 296; without a time it is 344. The preview keeps to the same edge although the time stands
    // only on the title's line.
    const double textRight = right - (time.isEmpty() ? 0 : timeWidth + kAnnouncementEntryTileTimeGap);

    const QFont titleFont = pixelFont(kAnnouncementEntryTileTitleSize, QFont::DemiBold, 0, font());
    const QFont previewFont = pixelFont(kAnnouncementEntryTilePreviewSize, QFont::Normal, 0, font());
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF previewMetrics(previewFont);
    // The two lines are centred as one block: heights of 19 and 17 with the 4 px gap make 40, so
    // the title starts at 18.
    const double blockHeight =
        titleMetrics.height() + kAnnouncementEntryTileLineGap + previewMetrics.height();
    const double top = (kContentHeight - blockHeight) / 2;

    const double badgeRoom = OfficialBadgeStatic::kSide + kAnnouncementEntryTileBadgeGap;
    // The badge's room is taken off before the title is shortened, so a long title cannot push the
    // badge into the time. The width is held at zero or more for rows too narrow for any text.
    const QString title = titleMetrics.elidedText(nimbrel::tr(u"an_title"_s), Qt::ElideRight,
                                                  std::max(0.0, textRight - textX - badgeRoom));
    p.setFont(titleFont);
    p.setPen(theme.textColor);
    p.drawText(QRectF(textX, top, textRight - textX, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               title);
    // Uses the width of the title as shortened, so the badge follows directly after the visible
    // text.
    const double badgeX = textX + titleMetrics.horizontalAdvance(title) + kAnnouncementEntryTileBadgeGap;
    const QPixmap official = OfficialBadgeImage::picture(OfficialBadgeStatic::kSide, devicePixelRatioF());
    // Without a picture the badge is left out, though its room stays reserved.
    if (!official.isNull()) {
        p.drawPixmap(QPointF(badgeX, top + (titleMetrics.height() - OfficialBadgeStatic::kSide) / 2),
                     official);
    }

    p.setFont(previewFont);
    p.setPen(AppTheme::current().secondaryText);
    p.drawText(QRectF(textX, top + titleMetrics.height() + kAnnouncementEntryTileLineGap, textRight - textX,
                      previewMetrics.height()),
               Qt::AlignLeft | Qt::AlignVCenter,
               previewMetrics.elidedText(previewText(), Qt::ElideRight, std::max(0.0, textRight - textX)));

    if (!time.isEmpty()) {
        p.setFont(timeFont);
        p.setPen(theme.secondaryText);
        p.drawText(QRectF(right - timeWidth, top, timeWidth, titleMetrics.height()),
                   Qt::AlignRight | Qt::AlignVCenter, time);
    }

    QPen separator(theme.divider);
    separator.setWidthF(kAnnouncementEntryTileHairline);
    p.setPen(separator);
    // The middle of the separator band, 76.5.
    const double y = kContentHeight + kSeparatorBand / 2.0;
    p.drawLine(QPointF(kSeparatorStart, y), QPointF(width(), y));
}

void AnnouncementEntryTile::mousePressEvent(QMouseEvent *event)
{
    // Assigned at every press, so pressing another button while the left one is held cancels the
    // click.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void AnnouncementEntryTile::mouseReleaseEvent(QMouseEvent *event)
{
    // A click needs press and release of the left button, with the release inside the row;
    // dragging off the row before letting go cancels it.
    const bool click =
        m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared before tap(), so the callback finds the row at rest, and no member is touched after
    // it returns.
    m_pressed = false;
    if (click) {
        tap();
    }
}

void AnnouncementEntryTile::contextMenuEvent(QContextMenuEvent *event)
{
    openMenu(event->pos());
    event->accept();
}

void AnnouncementEntryTile::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void AnnouncementEntryTile::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

// Returns null while the row is hidden, so callers must check the result. An earlier menu is
// closed first, so that at most one is open.
QMenu *AnnouncementEntryTile::openMenu(const QPoint &at)
{
    if (m_menu) {
        m_menu->close();
    }
    if (summary().hidden) {
        return nullptr;
    }
    auto *menu = new DestructiveMenu(QColor::fromRgba(announcement_colors::kDeleteRed), this);
    menu->setObjectName(u"announcementTileMenu"_s);
    menu->setPalette(AppTheme::current().palette());
    // Frees the menu once it closes. m_menu is a QPointer and turns null by itself when that
    // happens, so it cannot dangle.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // What is unread is read once, when the menu opens.
    if (summary().unread > 0) {
        QAction *read = menu->addAction(nimbrel::tr(u"ch_read"_s));
        read->setObjectName(u"read"_s);
        connect(read, &QAction::triggered, this, &AnnouncementEntryTile::markRead);
    }
    QAction *remove = menu->addAction(nimbrel::tr(u"delete"_s));
    remove->setObjectName(u"delete"_s);
    connect(remove, &QAction::triggered, this, &AnnouncementEntryTile::remove);
    m_menu = menu;
    // popup() returns at once, unlike exec(), which is why the menu lives on the heap and the
    // choices arrive later through the connected actions.
    menu->popup(mapToGlobal(at));
    return menu;
}

void AnnouncementEntryTile::markRead()
{
    alertFeedback().haptic(HapticKind::Medium);
    if (m_summary) {
        // The row does not wait for the task; its badge changes when the summary reports a new
        // unread count.
        spawn(kAnnouncementEntryTileArea, m_summary->markRead());
    }
}

void AnnouncementEntryTile::remove()
{
    alertFeedback().haptic(HapticKind::Heavy);
    if (m_summary) {
        // The "delete" entry hides the summary. When the hidden state comes back through the
        // watch, onSummaryChanged() brings the row's height down to zero.
        spawn(kAnnouncementEntryTileArea, m_summary->hide());
    }
}

} // namespace nimbrel
