/*
 * Shows one chat member as a clickable row, built partly from child widgets and partly by
 * painting. setMember() stores the member and its callback, feeds the avatar and the name, swaps
 * the emoji view when the status changes, then lays out and repaints. layoutRow() and paintEvent()
 * share one geometry: the first reserves room for the badge, the emoji and the chevron, the second
 * paints the badge from where the name ended up. A size or gap changed in one must therefore be
 * changed in the other. The children let mouse events through, so the row itself gets the clicks.
 */
#include "features/profiles/widgets/member_cell.h"

#include "core/i18n/app_localizations.h"
#include "core/services/api/models/chat.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "features/profiles/widgets/profiles_colors.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/colored_name_widget.h"
#include "shared/widgets/emoji_status_widget.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace nimbrel {

namespace {
constexpr int kMemberCellSidePadding = 16;
// 16 + 40 + 12 = 68: the name, the status line and the divider start at this x.
constexpr int kMemberCellTextLeft = kMemberCellSidePadding + MemberCell::kAvatarSize + 12;
constexpr int kMemberCellNamePx = 17;
constexpr int kMemberCellStatusPx = 14;
constexpr int kMutePx = 12;
constexpr int kMemberCellBadgePx = 11;
constexpr int kMemberCellEmojiSize = 18;
constexpr int kMemberCellDotSize = 12;
constexpr int kMemberCellDotRing = 2;
constexpr int kChevronWidth = 7;

// Expects a square box: the height is ignored, since every coordinate is a share of the width. In
// a 14 px box the speaker ends at 0.52 * 14 = 7.3 and the cross is centred at 0.79 * 14 = 11. The
// painter keeps the pen and brush set here, so the caller sets its own before drawing on.
void paintSpeakerOff(QPainter &p, const QRectF &box, const QColor &color)
{
    QPen pen(color, 1.3);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const double w = box.width();
    const double x = box.left();
    const double y = box.top();
    QPolygonF speaker;
    speaker << QPointF(x + 0.08 * w, y + 0.38 * w) << QPointF(x + 0.28 * w, y + 0.38 * w)
            << QPointF(x + 0.52 * w, y + 0.15 * w) << QPointF(x + 0.52 * w, y + 0.85 * w)
            << QPointF(x + 0.28 * w, y + 0.62 * w) << QPointF(x + 0.08 * w, y + 0.62 * w);
    p.drawPolygon(speaker);
    p.drawLine(QPointF(x + 0.66 * w, y + 0.36 * w), QPointF(x + 0.92 * w, y + 0.64 * w));
    p.drawLine(QPointF(x + 0.92 * w, y + 0.36 * w), QPointF(x + 0.66 * w, y + 0.64 * w));
}
} // namespace

// The old view is deleted at once, even when no new one follows, so the caller must overwrite its
// pointer with the result. A null old is fine.
EmojiStatusWidget *replaceEmojiStatus(QWidget *row, EmojiStatusWidget *old,
                                      const std::optional<QString> &status, double size)
{
    delete old;
    if (!status || status->isEmpty()) {
        return nullptr;
    }
    auto *view = new EmojiStatusWidget(*status, size, row);
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A child added to a row that is already visible stays hidden until it is shown.
    view->show();
    return view;
}

MemberCell::MemberCell(QWidget *parent)
    : QWidget(parent)
    , m_avatar(new AvatarWidget({.size = kAvatarSize, .borderRadius = kAvatarSize / 2.0}, this))
    , m_name(new ColoredNameWidget(QString(), std::nullopt, kMemberCellNamePx, QFont::Medium, std::nullopt,
                                   this))
{
    setObjectName(u"memberCell"_s);
    setCursor(Qt::PointingHandCursor);
    m_avatar->move(kMemberCellSidePadding, (kHeight - kAvatarSize) / 2);
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_name->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MemberCell::setMember(const wire::ChatMember &member, std::function<void()> onTap)
{
    m_onTap = std::move(onTap);
    // Compared before m_member is overwritten, after which both sides would be equal. An unchanged
    // status keeps its existing view.
    const bool emojiChanged = member.emojiAvatar != m_member.emojiAvatar;
    m_member = member;
    m_avatar->setConfig({.name = member.displayName(),
                         .avatar = member.avatar.value_or(QString()),
                         .id = member.userId,
                         .nicknameColor = member.nicknameColor.value_or(QString()),
                         .size = kAvatarSize,
                         .borderRadius = kAvatarSize / 2.0});
    m_name->setName(member.displayName(), member.nicknameColor);
    if (emojiChanged || (!m_emoji && member.emojiAvatar && !member.emojiAvatar->isEmpty())) {
        m_emoji = replaceEmojiStatus(this, m_emoji, member.emojiAvatar, kMemberCellEmojiSize);
    }
    layoutRow();
    update();
}

void MemberCell::resizeEvent(QResizeEvent *)
{
    layoutRow();
}

void MemberCell::layoutRow()
{
    // The name takes what the badge, the emoji and the chevron leave.
    const QFontMetrics badgeMetrics(pixelFont(kMemberCellBadgePx, QFont::Medium));
    const QString badge = badgeText();
    const int badgeWidth = badge.isEmpty() ? 0 : badgeMetrics.horizontalAdvance(badge) + 12 + 6;
    const int emojiWidth = m_emoji ? kMemberCellEmojiSize + 4 : 0;
    // At 320 px wide with no badge or emoji, the name may take 320 - 68 - 16 - 24 = 212 px. An
    // emoji takes 22 of that and a badge with 40 px of text takes 58, which leaves 132. The 24
    // holds the 7 px chevron and a gap before it. The floor of 40 keeps the width positive in a
    // very narrow row.
    const int available =
        std::max(40, width() - kMemberCellTextLeft - kMemberCellSidePadding - 24 - badgeWidth - emojiWidth);
    const int nameWidth = std::min(available, m_name->sizeHint().width());
    m_name->setGeometry(kMemberCellTextLeft, 10, nameWidth, 24);
    if (m_emoji) {
        m_emoji->move(kMemberCellTextLeft + nameWidth + 4, 13);
    }
}

void MemberCell::setDivider(bool divider)
{
    if (m_divider != divider) {
        m_divider = divider;
        update();
    }
}

// Empty for a plain member; layoutRow() then reserves no width and paintEvent() draws no box.
QString MemberCell::badgeText() const
{
    if (m_member.role == wire::ChatRole::kCreator) {
        return nimbrel::tr(u"gc_role_creator"_s);
    }
    if (m_member.role == wire::ChatRole::kAdmin) {
        return nimbrel::tr(u"gc_role_admin"_s);
    }
    return {};
}

QString MemberCell::statusText() const
{
    return nimbrel::tr(m_member.isOnline ? u"online"_s : u"offline"_s);
}

QString MemberCell::muteText() const
{
    return m_member.isMuted ? m_member.muteStatusText() : QString();
}

QSize MemberCell::sizeHint() const
{
    return {320, kHeight};
}

void MemberCell::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = AppTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor background = theme.card.background;
    p.fillRect(rect(), background);

    if (m_member.isOnline) {
        // Spans 45 to 57 across and 41 to 53 down, 1 px past the avatar's right and bottom edges
        // at 56 and 52. The larger background-coloured ellipse must be drawn first, so that only a
        // 2 px ring of it remains around the dot.
        const QRectF dot(kMemberCellSidePadding + kAvatarSize - kMemberCellDotSize + 1,
                         (kHeight + kAvatarSize) / 2.0 - kMemberCellDotSize + 1, kMemberCellDotSize,
                         kMemberCellDotSize);
        p.setPen(Qt::NoPen);
        p.setBrush(background);
        p.drawEllipse(
            dot.adjusted(-kMemberCellDotRing, -kMemberCellDotRing, kMemberCellDotRing, kMemberCellDotRing));
        p.setBrush(QColor::fromRgba(kProfilesGreen));
        p.drawEllipse(dot);
    }

    const QString badge = badgeText();
    if (!badge.isEmpty()) {
        const QFont badgeFont = pixelFont(kMemberCellBadgePx, QFont::Medium);
        const QFontMetrics metrics(badgeFont);
        // Reads the geometry set by layoutRow(), so the badge follows the name's real width. The 6
        // px gap, the 12 px of padding and the emoji's 22 px match what was reserved there.
        const int left = m_name->geometry().right() + 6 + (m_emoji ? kMemberCellEmojiSize + 4 : 0);
        const QRectF box(left, 13, metrics.horizontalAdvance(badge) + 12, 18);
        const QColor ink = m_member.role == wire::ChatRole::kCreator ? AppTheme::current().brand()
                                                                     : QColor::fromRgba(kProfilesAdminGreen);
        QColor pale = ink;
        pale.setAlphaF(0.14);
        p.setPen(Qt::NoPen);
        p.setBrush(pale);
        p.drawRoundedRect(box, 4, 4);
        p.setFont(badgeFont);
        p.setPen(ink);
        p.drawText(box, Qt::AlignCenter, badge);
    }

    const QFont statusFont = pixelFont(kMemberCellStatusPx);
    p.setFont(statusFont);
    p.setPen(m_member.isOnline ? QColor::fromRgba(kProfilesGreen) : theme.secondaryText);
    const QString status = statusText();
    const int statusTop = 36;
    p.drawText(QRect(kMemberCellTextLeft, statusTop, width() - kMemberCellTextLeft - 40, 20),
               Qt::AlignLeft | Qt::AlignVCenter, status);
    if (m_member.isMuted) {
        // With a 40 px status text the icon starts at 68 + 40 + 8 = 116 and the mute text at 133.
        // That text's box ends at width - 43, short of the chevron at width - 23.
        const int left = kMemberCellTextLeft + QFontMetrics(statusFont).horizontalAdvance(status) + 8;
        paintSpeakerOff(p, QRectF(left, statusTop + 3, 14, 14), QColor::fromRgba(kProfilesMuteRed));
        p.setFont(pixelFont(kMutePx));
        p.setPen(QColor::fromRgba(kProfilesMuteRed));
        p.drawText(QRect(left + 17, statusTop, width() - left - 60, 20), Qt::AlignLeft | Qt::AlignVCenter,
                   muteText());
    }

    QPen chevron(theme.secondaryText, 1.6);
    chevron.setCapStyle(Qt::RoundCap);
    p.setPen(chevron);
    const double cx = width() - kMemberCellSidePadding - kChevronWidth;
    const double cy = kHeight / 2.0;
    p.drawLine(QPointF(cx, cy - 6), QPointF(cx + kChevronWidth, cy));
    p.drawLine(QPointF(cx + kChevronWidth, cy), QPointF(cx, cy + 6));
    paintDivider(p);
}

void MemberCell::paintDivider(QPainter &p)
{
    if (m_divider) {
        // A 0.5 px pen centred half a pixel above the bottom edge stays wholly inside the row.
        p.setPen(QPen(AppTheme::current().divider, 0.5));
        p.drawLine(QPointF(kMemberCellTextLeft, height() - 0.5), QPointF(width(), height() - 0.5));
    }
}

void MemberCell::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing outside the row cancels the click, and an empty callback is skipped.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
        m_onTap();
    }
}

} // namespace nimbrel
