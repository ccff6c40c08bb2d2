/*
 * Draws one message as a card and keeps its height in step with what it draws. bind() takes the
 * message and, for an image with a usable address, starts a coroutine that later moves the picture
 * state from Loading to Shown or Failed. That state and the text decide the height, the spinner's
 * place and the painting, which all share the same measuring helpers. Each bind to another picture
 * raises a generation number, by which a late load knows that its result is no longer wanted.
 */
#include "features/announcement/widgets/announcement_card.h"

#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/log.h"
#include "core/widgets/animation_controller.h"
#include "core/widgets/progress_spinner.h"
#include "features/announcement/utils/announcement_format.h"
#include "features/announcement/utils/announcement_picture.h"
#include "shared/widgets/chat_page_icons.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kAnnouncementCardLogArea = u"Chat";
constexpr int kAnnouncementCardCardMarginX = 16;
constexpr int kCardMarginY = 6;
constexpr double kAnnouncementCardCardRadius = 14;
constexpr int kAnnouncementCardCardPadding = 14;
constexpr int kAnnouncementCardTextSize = 15;
constexpr double kAnnouncementCardTextLineHeight = 1.45;
constexpr int kAnnouncementCardTextGap = 10;
constexpr int kLoadingBoxHeight = 180;
constexpr int kMinPictureHeight = 120;
constexpr int kMaxPictureHeight = 420;
constexpr int kAnnouncementCardFooterHeight = 40;
constexpr int kFooterIconSize = 14;
constexpr int kAnnouncementCardFooterTextSize = 12;
constexpr int kAnnouncementCardSpinnerSize = 20;
constexpr int kAnnouncementCardBrokenIconSize = 36;
constexpr int kAnnouncementCardMoveTolerance = 8;

// The text laid out at a width; its height is the sum of its lines.
double announcementCardLayoutText(QTextLayout &layout, double width)
{
    QTextOption option;
    // Breaks inside a word when it is wider than the line, so a long link cannot run out of the
    // card.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const double lineHeight = QFontMetricsF(layout.font()).height() * kAnnouncementCardTextLineHeight;
    double y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // Centres the line in its taller slot: with an 18 px font the slot is 26.1 px, and the
        // line starts about 4 px down in it.
        line.setPosition(QPointF(0, y + (lineHeight - line.height()) / 2));
        y += lineHeight;
    }
    layout.endLayout();
    return y;
}

} // namespace

AnnouncementCard::AnnouncementCard(std::function<void(const MessageItem &)> onLongPress, QWidget *parent)
    : QWidget(parent)
    , m_onLongPress(std::move(onLongPress))
    , m_entrance(new AnimationController(kEntranceDuration, this))
    , m_spinner(new ProgressSpinner(kAnnouncementCardSpinnerSize, this))
{
    setObjectName(u"announcementCard"_s);
    m_entrance->setCurve(QEasingCurve::OutCubic);
    // At 1 the card is fully opaque and in place, so one that never gets startEntrance() is still
    // visible.
    m_entrance->setValue(1);
    connect(m_entrance, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    m_spinner->hide();
    // One hold asks for the options once; a repeating timer would ask again every 500 ms until the
    // release.
    m_pressTimer.setSingleShot(true);
    connect(&m_pressTimer, &Timer::timeout, this, &AnnouncementCard::firePress);
}

AnnouncementCard::~AnnouncementCard() = default;

// Can be called again on a living card to show another message or a changed one. The same picture
// is kept, whether loading, shown or failed, so a rebind neither flickers nor fetches again, and a
// failed picture is not retried.
void AnnouncementCard::bind(const MessageItem &item)
{
    const bool samePicture = item->mediaUrl == m_item->mediaUrl && item->type == m_item->type;
    m_item = item;
    setObjectName(u"announcementCard_"_s + item->id);
    // A press begun on the previous message must not open the options of the new one.
    m_pressTimer.stop();
    if (!samePicture || m_picture == Picture::None) {
        // Raised before the new load starts, so a load still under way for the old picture finds a
        // different number and drops its result.
        ++m_generation;
        m_image = QImage();
        m_picture = Picture::None;
        const std::optional<QString> &url = item->mediaUrl;
        if (item->type == MessageItemType::Image && url && !url->isEmpty()) {
            if (const std::optional<QString> address = announcementPictureAddress(*url)) {
                // Set before the load starts: were it set afterwards, a load that finished at once
                // would have its result overwritten.
                m_picture = Picture::Loading;
                spawn(kAnnouncementCardLogArea, loadPicture(*address, m_generation));
            } else {
                // Only web addresses are fetched: a file, data, ftp or other address is never opened.
                m_picture = Picture::Failed;
            }
        }
    }
    // Reads the state as it is after the load was started, so the spinner stays hidden if the
    // result is already there.
    m_spinner->setVisible(m_picture == Picture::Loading);
    placeSpinner();
    updateGeometry();
    update();
}

// The address is taken by value because the coroutine outlives the call that started it; a
// reference would dangle after the first suspension.
QCoro::Task<> AnnouncementCard::loadPicture(QString url, quint64 generation)
{
    const QPointer<AnnouncementCard> self(this);
    QCoro::Task<QImage> loading = loadAnnouncementPicture(url, kPictureMaxWidth);
    const QImage image = co_await loading;
    // The card may have been destroyed during the wait. `self` is tested first, because reading
    // m_generation on a destroyed card would be invalid.
    if (!self || generation != m_generation) {
        co_return;
    }
    if (image.isNull()) {
        log(kAnnouncementCardLogArea, u"announcement picture could not be shown"_s);
        m_picture = Picture::Failed;
    } else {
        m_image = image;
        m_picture = Picture::Shown;
    }
    m_spinner->hide();
    // The real picture rarely has the height of the loading box, so the layout has to ask for the
    // height again.
    updateGeometry();
    update();
}

void AnnouncementCard::startEntrance(Millis delay)
{
    m_entrance->setValue(0);
    update();
    const QPointer<AnimationController> entrance(m_entrance);
    Timer::singleShot(delay, m_entrance, [entrance] {
        // Starts only if the value is still 0: a finishEntrance() during the delay has set it to
        // 1, and the card then stays in place instead of fading in a second time.
        if (entrance && entrance->value() == 0) {
            entrance->forward();
        }
    });
}

void AnnouncementCard::finishEntrance()
{
    m_entrance->setValue(1);
    update();
}

double AnnouncementCard::entranceValue() const
{
    return m_entrance->value();
}

QString AnnouncementCard::timeText() const
{
    // Worked out at each call, and paintEvent() is what calls it for the screen, so the shown age
    // moves on only when the card is repainted.
    return announcementTimeText(m_item->createdAt, clock().now());
}

QString AnnouncementCard::viewsText() const
{
    return announcementViewsText(announcementViews(m_item->id));
}

double AnnouncementCard::textHeight(int width) const
{
    if (!showsText()) {
        return 0;
    }
    // The width left for text is the card's width less margin and padding on both sides, 300 px
    // for a 360 px card. paintEvent() reaches the same figure from the card's rectangle; if the
    // two differed, lines would wrap differently and the footer would be misplaced.
    QTextLayout layout(m_item->content, pixelFont(kAnnouncementCardTextSize));
    return std::ceil(announcementCardLayoutText(
        layout, width - 2 * (kAnnouncementCardCardMarginX + kAnnouncementCardCardPadding)));
}

double AnnouncementCard::pictureHeight(int width) const
{
    const double inner = width - 2 * kAnnouncementCardCardMarginX;
    switch (m_picture) {
    case Picture::None:
        return 0;
    case Picture::Loading:
    case Picture::Failed:
        return kLoadingBoxHeight;
    case Picture::Shown:
        break;
    }
    // At a width of 360 the picture is 328 px wide, so an 800x600 image becomes 246 px high. A
    // 400x800 one would be 656 px and is held to 420, and a very flat one is raised to 120;
    // paintEvent() crops what does not fit. The divisor is at least 1, so an empty image cannot
    // divide by zero.
    const double natural = inner * m_image.height() / std::max(1, m_image.width());
    return std::clamp(std::round(natural), double(kMinPictureHeight), double(kMaxPictureHeight));
}

// Adds up the same parts, in the same order, as paintEvent() stacks them; a change to one needs
// the same change in the other. A 360 px card without text and with an 800x600 picture takes 12 +
// 40 + 246 = 298 px. The gap below the text counts only when a picture follows.
int AnnouncementCard::heightForWidth(int width) const
{
    double height = 2 * kCardMarginY + kAnnouncementCardFooterHeight;
    if (showsText()) {
        height += kAnnouncementCardCardPadding + textHeight(width);
        height += m_picture == Picture::None ? 0 : kAnnouncementCardTextGap;
    }
    height += pictureHeight(width);
    return int(std::ceil(height));
}

QSize AnnouncementCard::sizeHint() const
{
    // A card with no width yet is measured as if it were 360 px wide, since wrapping at zero width
    // would give a meaningless height.
    const int width = this->width() > 0 ? this->width() : 360;
    return QSize(width, heightForWidth(width));
}

void AnnouncementCard::resizeEvent(QResizeEvent *)
{
    placeSpinner();
}

// Centres the spinner in the loading box. Without text on a 360 px card, the box starts at 6 and
// is 180 px high, so the spinner goes to (170, 86). The text gap is added without checking for a
// picture, which is harmless because the spinner shows only while one is loading.
void AnnouncementCard::placeSpinner()
{
    double top = kCardMarginY;
    if (showsText()) {
        top += kAnnouncementCardCardPadding + textHeight(width()) + kAnnouncementCardTextGap;
    }
    const double box = pictureHeight(width());
    m_spinner->move(int(width() / 2.0 - kAnnouncementCardSpinnerSize / 2.0),
                    int(top + box / 2 - kAnnouncementCardSpinnerSize / 2.0));
}

void AnnouncementCard::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = AppTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double entrance = m_entrance->curvedValue();
    p.setOpacity(entrance);
    // A 300 px high card starts 15 px low and rises to its place as the curve reaches 1.
    p.translate(0, (1 - entrance) * kEntranceSlide * height());

    const QRectF card = QRectF(rect()).adjusted(kAnnouncementCardCardMarginX, kCardMarginY,
                                                -kAnnouncementCardCardMarginX, -kCardMarginY);
    QPainterPath shape;
    shape.addRoundedRect(card, kAnnouncementCardCardRadius, kAnnouncementCardCardRadius);
    QColor background = theme.card.background;
    p.fillPath(shape, background);
    // Only the light theme gets the thin outline.
    if (!theme.isDark()) {
        QColor edge = theme.divider;
        edge.setAlphaF(0.6f);
        p.setPen(QPen(edge, 0.5));
        p.drawPath(shape);
    }
    // Set after the outline, whose outer half it would cut off. From here on the picture can be
    // painted as a plain rectangle, and the clip rounds whichever of its corners meet the card's.
    p.setClipPath(shape);

    double y = card.top();
    if (showsText()) {
        y += kAnnouncementCardCardPadding;
        QTextLayout layout(m_item->content, pixelFont(kAnnouncementCardTextSize));
        const double height =
            announcementCardLayoutText(layout, card.width() - 2 * kAnnouncementCardCardPadding);
        p.setPen(theme.textColor);
        layout.draw(&p, QPointF(card.left() + kAnnouncementCardCardPadding, y));
        // Rounded up just as textHeight() does, so the picture and the spinner agree on where the
        // box begins.
        y += std::ceil(height);
        if (m_picture != Picture::None) {
            y += kAnnouncementCardTextGap;
        }
    }
    if (m_picture != Picture::None) {
        const QRectF box(card.left(), y, card.width(), pictureHeight(width()));
        if (m_picture == Picture::Shown) {
            // Cropped to fill the box.
            const QSizeF scaled = QSizeF(m_image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
            // Maps the visible part of the enlarged picture back to image pixels. For a 400x800
            // image in a 328x420 box, the scaled size is 328x656, so the source is the full width
            // and about 512 rows, starting near row 144.
            const QRectF source((scaled.width() - box.width()) / 2 * m_image.width() / scaled.width(),
                                (scaled.height() - box.height()) / 2 * m_image.height() / scaled.height(),
                                box.width() * m_image.width() / scaled.width(),
                                box.height() * m_image.height() / scaled.height());
            p.drawImage(box, m_image, source);
        } else {
            QColor fill = theme.textColor;
            fill.setAlphaF(theme.isDark() ? 0.06f : 0.04f);
            p.fillRect(box, fill);
            if (m_picture == Picture::Failed) {
                paintChatPageIcon(p, ChatPageIcon::BrokenImage,
                                  QRectF(box.center().x() - kAnnouncementCardBrokenIconSize / 2.0,
                                         box.center().y() - kAnnouncementCardBrokenIconSize / 2.0,
                                         kAnnouncementCardBrokenIconSize, kAnnouncementCardBrokenIconSize),
                                  theme.brokenMark);
            }
        }
        y = box.bottom();
    }

    // The footer: how long ago on the left, the views on the right.
    const QRectF footer(card.left() + kAnnouncementCardCardPadding, y,
                        card.width() - 2 * kAnnouncementCardCardPadding, card.bottom() - y);
    const QFont font = pixelFont(kAnnouncementCardFooterTextSize);
    const QFontMetricsF metrics(font);
    p.setFont(font);
    p.setPen(theme.secondaryText);
    const double iconTop = footer.center().y() - kFooterIconSize / 2.0;
    paintChatPageIcon(p, ChatPageIcon::Clock,
                      QRectF(footer.left(), iconTop, kFooterIconSize, kFooterIconSize), theme.secondaryText);
    p.setPen(theme.secondaryText);
    p.drawText(QRectF(footer.left() + kFooterIconSize + 4, footer.top(), footer.width() / 2, footer.height()),
               Qt::AlignLeft | Qt::AlignVCenter, timeText());
    const QString views = viewsText();
    // Measured first because the eye icon is placed from the right: with the footer ending at 330
    // and a 40 px text, the icon starts at 330 - 40 - 4 - 14 = 272.
    const double viewsWidth = metrics.horizontalAdvance(views);
    p.drawText(QRectF(footer.right() - viewsWidth, footer.top(), viewsWidth, footer.height()),
               Qt::AlignRight | Qt::AlignVCenter, views);
    paintChatPageIcon(
        p, ChatPageIcon::Eye,
        QRectF(footer.right() - viewsWidth - 4 - kFooterIconSize, iconTop, kFooterIconSize, kFooterIconSize),
        theme.secondaryText);
}

void AnnouncementCard::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressAt = event->position().toPoint();
        m_pressTimer.start(kLongPress);
    }
    // The base handler ignores the event, so the parent widget receives the press as well.
    QWidget::mousePressEvent(event);
}

void AnnouncementCard::mouseMoveEvent(QMouseEvent *event)
{
    // A drag is not a press.
    if (m_pressTimer.isActive() &&
        (event->position().toPoint() - m_pressAt).manhattanLength() > kAnnouncementCardMoveTolerance) {
        m_pressTimer.stop();
    }
    QWidget::mouseMoveEvent(event);
}

void AnnouncementCard::mouseReleaseEvent(QMouseEvent *event)
{
    // Released before the 500 ms are over, the press does nothing; the options open while the
    // button is still down.
    m_pressTimer.stop();
    QWidget::mouseReleaseEvent(event);
}

void AnnouncementCard::contextMenuEvent(QContextMenuEvent *event)
{
    // Stops a hold that is still being timed, so the options are not asked for twice.
    m_pressTimer.stop();
    event->accept();
    firePress();
}

void AnnouncementCard::firePress()
{
    if (m_onLongPress) {
        m_onLongPress(m_item);
    }
}

} // namespace nimbrel
