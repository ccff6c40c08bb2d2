/*
 * Shows one moment as a card of cover, text lines and an author row, and turns mouse input into
 * open, like and menu requests. `setMoment` stores the data and starts the cover's load, whose
 * result arrives later through a coroutine. Everything but the avatar, a child widget, is painted
 * once into `m_cache` by `paintCard` and copied from there until `update` drops that picture. A
 * left press ends in one of three ways: released as a click, held until the menu is requested, or
 * cancelled by moving.
 */
#include "features/moments/widgets/waterfall_moment_card.h"

#include "core/services/alert_feedback.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "core/utils/async.h"
#include "core/utils/clock.h"
#include "features/moments/utils/moment_feed_rules.h"
#include "features/moments/utils/moment_pictures.h"
#include "features/moments/widgets/moments_colors.h"
#include "shared/widgets/avatar_widget.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace nimbrel {
namespace {

constexpr auto kWaterfallMomentCardArea = u"Moment";
constexpr auto kHoldDelay = 500ms;
constexpr int kHeartSize = 16;
constexpr int kHeartGap = 3;
constexpr int kNameGap = 6;
constexpr int kWaterfallMomentCardNamePixelSize = 12;
constexpr int kCountPixelSize = 12;
constexpr int kPlayMark = 40;
constexpr int kWaterfallMomentCardBadgePadding = 6;
constexpr int kWaterfallMomentCardBadgeHeight = 20;
constexpr int kWaterfallMomentCardBadgeInset = 8;
constexpr int kFailureIcon = 28;
// Sum of the horizontal and vertical distance in pixels, so a move of 5 and 3 still counts as
// holding still and one of 5 and 4 does not.
constexpr int kWaterfallMomentCardMoveTolerance = 8;

// Starts at the bottom tip, runs up the left lobe to the dip at 28 % of the height and comes back
// down the right lobe, whose control points mirror the left ones.
QPainterPath waterfallMomentCardHeartPath(const QRectF &box)
{
    const double w = box.width();
    const double h = box.height();
    const double x = box.left();
    const double y = box.top();
    QPainterPath path;
    path.moveTo(x + w / 2, y + h * 0.92);
    path.cubicTo(x + w * 0.05, y + h * 0.6, x - w * 0.05, y + h * 0.15, x + w * 0.28, y + h * 0.1);
    path.cubicTo(x + w * 0.42, y + h * 0.08, x + w * 0.5, y + h * 0.2, x + w / 2, y + h * 0.28);
    path.cubicTo(x + w * 0.5, y + h * 0.2, x + w * 0.58, y + h * 0.08, x + w * 0.72, y + h * 0.1);
    path.cubicTo(x + w * 1.05, y + h * 0.15, x + w * 0.95, y + h * 0.6, x + w / 2, y + h * 0.92);
    path.closeSubpath();
    return path;
}

void paintPlayMark(QPainter &p, const QPointF &centre)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 110));
    p.drawEllipse(centre, kPlayMark / 2.0, kPlayMark / 2.0);
    QPainterPath triangle;
    // With a circle of 40, s is 12: the triangle reaches 5.4 to the left of the centre, 8.4 to the
    // right and 7.2 up and down. The shift to the right makes it look centred.
    const double s = kPlayMark * 0.3;
    triangle.moveTo(centre.x() - s * 0.45, centre.y() - s * 0.6);
    triangle.lineTo(centre.x() + s * 0.7, centre.y());
    triangle.lineTo(centre.x() - s * 0.45, centre.y() + s * 0.6);
    triangle.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(triangle);
}

// The failure box's icon: a camera for a video, a torn picture for one image, none for several.
void paintFailureIcon(QPainter &p, MomentCoverKind kind, const QRectF &cover, const QColor &color)
{
    const QRectF icon(cover.center().x() - kFailureIcon / 2.0, cover.center().y() - kFailureIcon / 2.0,
                      kFailureIcon, kFailureIcon);
    p.setPen(QPen(color, 1.6));
    p.setBrush(Qt::NoBrush);
    if (kind == MomentCoverKind::Video) {
        // The body takes 65 % of the icon's width and the lens the rest, widening towards the
        // right edge.
        const QRectF body(icon.left(), icon.top() + icon.height() * 0.25, icon.width() * 0.65,
                          icon.height() * 0.5);
        p.drawRoundedRect(body, 3, 3);
        QPainterPath lens;
        lens.moveTo(body.right(), body.center().y());
        lens.lineTo(icon.right(), body.top());
        lens.lineTo(icon.right(), body.bottom());
        lens.closeSubpath();
        p.drawPath(lens);
    } else if (kind == MomentCoverKind::SingleImage) {
        p.drawRoundedRect(icon.adjusted(2, 4, -2, -4), 3, 3);
        p.drawLine(QPointF(icon.left() + 4, icon.bottom() - 4), QPointF(icon.right() - 4, icon.top() + 4));
    }
}

} // namespace

WaterfallMomentCard::WaterfallMomentCard(QWidget *parent)
    : QWidget(parent)
    , m_avatar(new AvatarWidget({.size = kAvatarSize, .borderRadius = kAvatarSize / 2.0}, this))
    , m_hold(new Timer(this))
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // Lets presses on the avatar reach the card, so that they open, hold and cancel like presses
    // elsewhere on it.
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_hold->setSingleShot(true);
    connect(m_hold, &Timer::timeout, this, [this] {
        if (m_pressed) {
            requestMenu(m_pressGlobal);
        }
    });
}

WaterfallMomentCard::~WaterfallMomentCard() = default;

void WaterfallMomentCard::setMoment(const Moment &moment)
{
    // An unchanged moment costs nothing. One without an id is not skipped, so an empty moment
    // equal to the initial one still goes through the setup below.
    if (moment == m_moment && !moment.id.isEmpty()) {
        return;
    }
    const bool another = moment.id != m_moment.id;
    // Has to be read before `m_moment` is replaced, as it is compared with the new cover's address
    // below.
    const QString oldCover = momentCoverUrl(m_moment);
    m_moment = moment;
    ++m_changes;
    setObjectName(u"momentCard_"_s + moment.id);
    if (another) {
        warmMomentPictures(momentWarmUpUrls(moment));
        m_avatar->setConfig({.name = moment.userName,
                             .avatar = moment.userAvatar.value_or(QString()),
                             .id = moment.userId,
                             .size = kAvatarSize,
                             .borderRadius = kAvatarSize / 2.0});
    }
    // A new state of the same moment, such as another like count, keeps the loaded cover; loading
    // again would clear it first and make the card flicker.
    if (another || momentCoverUrl(moment) != oldCover) {
        loadCover();
    }
    placeAvatar();
    update();
}

void WaterfallMomentCard::setDark(bool dark)
{
    if (dark != m_dark) {
        m_dark = dark;
        update();
    }
}

void WaterfallMomentCard::loadCover()
{
    // Raised before anything else, even when there is no address, so that a load still running for
    // the previous cover no longer counts.
    const quint64 generation = ++m_coverGeneration;
    m_coverFailed = false;
    m_cover = QImage();
    const QString url = momentCoverUrl(m_moment);
    if (url.isEmpty()) {
        return;
    }
    // A picture already in the cache is taken at once, without a frame that shows the empty box.
    // No repaint is asked for here; `setMoment` does that after this call.
    if (const QImage *known = cachedMomentPicture(url)) {
        m_cover = *known;
        return;
    }
    const QPointer<WaterfallMomentCard> self(this);
    // The coroutine gets its data as parameters, which are copied into its frame. Captures would
    // live in the temporary lambda and be gone when the coroutine resumes.
    spawn(kWaterfallMomentCardArea,
          [](QPointer<WaterfallMomentCard> card, QString address, quint64 asked) -> QCoro::Task<> {
              QCoro::Task<QImage> loading = loadMomentPicture(address);
              const QImage image = co_await loading;
              // While the load was waiting, the card may have been destroyed or given another
              // cover. If it asked as generation 5 and the card is at 6 by now, the late picture
              // is dropped.
              if (!card || card->m_coverGeneration != asked) {
                  co_return;
              }
              card->m_cover = image;
              // A null image means the load failed; the flag lets `paintCard` tell that from a
              // cover still on its way, which shows the plain box.
              card->m_coverFailed = image.isNull();
              card->update();
          }(self, url, generation));
}

// The area of heart and count at the bottom right, shared by painting, the name's width and the
// hit test. It grows with the number: a count 20 pixels wide gives 16 + 3 + 20 = 39, no count just
// 16.
QRect WaterfallMomentCard::heartRect() const
{
    using namespace waterfall_card;
    const QString count = formatWaterfallCount(m_moment.likeCount);
    const int countWidth =
        count.isEmpty() ? 0 : QFontMetrics(pixelFont(kCountPixelSize)).horizontalAdvance(count) + kHeartGap;
    const int w = kHeartSize + countWidth;
    return QRect(width() - kPadding - w, height() - kPadding - kAuthorRow, w, kAuthorRow);
}

void WaterfallMomentCard::placeAvatar()
{
    using namespace waterfall_card;
    // Measured from the bottom edge and centred in the author row, so it has to be repeated after
    // every resize.
    m_avatar->move(kPadding, height() - kPadding - kAuthorRow + (kAuthorRow - kAvatarSize) / 2);
}

void WaterfallMomentCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeAvatar();
}

void WaterfallMomentCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // From its picture, drawn again only when the moment, the theme, the size or the cover changed.
    const qreal ratio = devicePixelRatioF();
    const bool dark = AppTheme::current().isDark();
    // The theme is compared as well because the text colours come from `AppTheme::current()`,
    // which can change without a call to `setDark`. The size is in device pixels, so moving to a
    // screen with another ratio also redraws the picture.
    if (m_cache.isNull() || m_cache.size() != size() * ratio || m_cacheDark != dark) {
        m_cache = QPixmap(size() * ratio);
        m_cache.setDevicePixelRatio(ratio);
        m_cache.fill(Qt::transparent);
        m_cacheDark = dark;
        QPainter cache(&m_cache);
        paintCard(cache);
    }
    painter.drawPixmap(0, 0, m_cache);
}

// Hides `QWidget::update`, which is not virtual. Changes to the content must go through this one;
// a call through a `QWidget` pointer would repaint the old picture.
void WaterfallMomentCard::update()
{
    m_cache = QPixmap();
    QWidget::update();
}

void WaterfallMomentCard::paintCard(QPainter &p)
{
    using namespace waterfall_card;
    const AppTheme &theme = AppTheme::current();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    p.fillPath(clip, m_dark ? QColor::fromRgba(kMomentsRaised) : QColor(Qt::white));
    p.setClipPath(clip);

    const MomentCoverKind kind = momentCoverKind(m_moment);
    // A height of 0 means no cover, and the text then starts at the top padding.
    const int coverHeight = momentCoverHeight(kind, width());
    if (coverHeight > 0) {
        const QRect cover(0, 0, width(), coverHeight);
        p.fillRect(cover, QColor::fromRgba(m_dark ? kMomentsRaised2 : kMomentsLightBox));
        if (!m_cover.isNull()) {
            // Scales the picture until it covers the box in both directions; what sticks out is
            // cut by the clip below.
            const QSize scaled = m_cover.size().scaled(cover.size(), Qt::KeepAspectRatioByExpanding);
            const QRect target(cover.center().x() - scaled.width() / 2,
                               cover.center().y() - scaled.height() / 2, scaled.width(), scaled.height());
            p.save();
            // Intersecting keeps the card's rounded clip. Replacing it would give the cover square
            // corners at the top.
            p.setClipRect(cover, Qt::IntersectClip);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(target, m_cover);
            p.restore();
        } else if (m_coverFailed) {
            paintFailureIcon(p, kind, cover, QColor::fromRgba(kMomentsMuted));
        }
        if (kind == MomentCoverKind::Video) {
            paintPlayMark(p, QRectF(cover).center());
        } else if (kind == MomentCoverKind::SeveralImages) {
            const QString count = QString::number(m_moment.mediaUrls.size());
            p.setFont(pixelFont(kCountPixelSize, QFont::DemiBold));
            const int textWidth = p.fontMetrics().horizontalAdvance(count);
            // As wide as the number plus 24: a padding of 6 on both sides and 12 for the stack
            // icon, which is 9 wide with a gap of 3.
            const QRectF badge(
                cover.right() - kWaterfallMomentCardBadgeInset - textWidth -
                    2 * kWaterfallMomentCardBadgePadding - 12,
                cover.bottom() - kWaterfallMomentCardBadgeInset - kWaterfallMomentCardBadgeHeight,
                textWidth + 2 * kWaterfallMomentCardBadgePadding + 12, kWaterfallMomentCardBadgeHeight);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 140));
            p.drawRoundedRect(badge, kWaterfallMomentCardBadgeHeight / 2.0,
                              kWaterfallMomentCardBadgeHeight / 2.0);
            p.setPen(QPen(Qt::white, 1.2));
            p.setBrush(Qt::NoBrush);
            const QRectF stack(badge.left() + kWaterfallMomentCardBadgePadding, badge.center().y() - 4, 9, 8);
            p.drawRect(stack);
            // A second edge, moved by 2 pixels right and up, hints at a sheet behind the first.
            p.drawLine(stack.topLeft() + QPointF(2, -2), stack.topRight() + QPointF(2, -2));
            p.drawText(badge.adjusted(kWaterfallMomentCardBadgePadding + 12, 0,
                                      -kWaterfallMomentCardBadgePadding, 0),
                       Qt::AlignCenter, count);
        }
    }

    int y = coverHeight + kPadding;
    const int textWidth = width() - 2 * kPadding;
    p.setFont(pixelFont(kTextPixelSize));
    // The font is set before this call because the lines are broken with the painter's font; they
    // must be measured and drawn alike.
    const QStringList lines = momentTextLines(m_moment.content, textWidth, p.font());
    p.setPen(theme.textColor);
    for (const QString &line : lines) {
        p.drawText(QRect(kPadding, y, textWidth, kTextLineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += kTextLineHeight;
    }

    // The author row hangs from the bottom edge while the text runs down from the cover. The
    // card's height must therefore hold both, or they overlap.
    const QRect heart = heartRect();
    // The name gets what is left between avatar and heart, so a longer like count makes it elide
    // sooner.
    const QRect name(kPadding + kAvatarSize + kNameGap, heart.top(),
                     heart.left() - kNameGap - (kPadding + kAvatarSize + kNameGap), kAuthorRow);
    p.setFont(pixelFont(kWaterfallMomentCardNamePixelSize));
    p.setPen(theme.secondaryText);
    p.drawText(name, Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(m_moment.userName, Qt::ElideRight, name.width()));

    const QRectF heartBox(heart.left(), heart.center().y() - kHeartSize / 2.0 + 1, kHeartSize, kHeartSize);
    const QPainterPath shape = waterfallMomentCardHeartPath(heartBox);
    if (m_moment.isLiked) {
        p.fillPath(shape, QColor::fromRgba(kMomentsDestructive));
    } else {
        p.strokePath(shape, QPen(QColor::fromRgba(kMomentsMuted), 1.4));
    }
    const QString count = formatWaterfallCount(m_moment.likeCount);
    if (!count.isEmpty()) {
        p.setFont(pixelFont(kCountPixelSize));
        p.setPen(theme.secondaryText);
        p.drawText(QRect(heart.left() + kHeartSize + kHeartGap, heart.top(), heart.width(), heart.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, count);
    }
}

void WaterfallMomentCard::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    m_pressed = true;
    m_menuShown = false;
    // Kept in global coordinates: it is both the menu's position and the origin for measuring the
    // move.
    m_pressGlobal = event->globalPosition().toPoint();
    m_hold->start(kHoldDelay);
}

void WaterfallMomentCard::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressed && (event->globalPosition().toPoint() - m_pressGlobal).manhattanLength() >
                         kWaterfallMomentCardMoveTolerance) {
        // A cancelled press stays cancelled: moving back does not restart the hold, and the
        // release is no click.
        m_pressed = false;
        m_hold->stop();
    }
}

void WaterfallMomentCard::mouseReleaseEvent(QMouseEvent *event)
{
    m_hold->stop();
    // Worked out before `m_pressed` is cleared. A press that already brought up the menu must not
    // also open the moment on release.
    const bool click = m_pressed && !m_menuShown && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    m_pressed = false;
    if (!click) {
        return;
    }
    // The heart is tested first, with a margin of 6 at the sides and 4 above and below, so a near
    // miss likes the moment rather than opening it.
    if (heartRect().adjusted(-6, -4, 6, 4).contains(event->position().toPoint())) {
        // The card changes only when the feed hands it the liked moment.
        alertFeedback().haptic(HapticKind::Selection);
        Q_EMIT likeClicked(m_moment.id);
        return;
    }
    Q_EMIT opened(m_moment);
}

void WaterfallMomentCard::contextMenuEvent(QContextMenuEvent *event)
{
    // Ends a press in progress, so the hold timer cannot request a second menu and the release
    // does not open the moment.
    m_hold->stop();
    m_pressed = false;
    requestMenu(event->globalPos());
}

void WaterfallMomentCard::requestMenu(QPoint globalPress)
{
    // Set before the signal, so that a release arriving while a slot shows its menu is already no
    // click. The next left press resets it.
    m_menuShown = true;
    alertFeedback().haptic(HapticKind::Medium);
    Q_EMIT menuRequested(m_moment, globalPress);
}

} // namespace nimbrel
