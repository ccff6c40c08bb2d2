/*
 * Takes one picture through its states and paints what the current state calls for. A new source
 * is first looked up in memory and is ready within the same call on a hit; otherwise a coroutine
 * loads it and reports back to this object. Each accepted source change takes a new generation
 * number, by which a late load can tell that it was overtaken. The sweep and fade animations ask
 * for a repaint at each step, and painting notes whether the loading box was seen, which decides
 * if the picture fades in.
 */
#include "features/messages/widgets/message_bubble/chat_picture.h"

#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/widgets/animation_controller.h"
#include "features/messages/widgets/album_bubble/file_presence.h"
#include "features/messages/widgets/message_bubble/chat_picture_cache.h"
#include "features/messages/widgets/message_colors.h"
#include "shared/widgets/sliding_gradient_transform.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace nimbrel {

namespace {

constexpr auto kChatPictureFadeIn = 120ms;
constexpr auto kChatPictureSweepPeriod = 1200ms;
constexpr double kChatPictureGlyphSize = 40;

void paintPictureGlyph(QPainter &painter, const QRectF &box, bool broken)
{
    // Half of the shorter side of the box limits the glyph: a 60 by 200 box gives a side of 30, so
    // the frame is 30 by 24 around the centre.
    const double side = std::min({kChatPictureGlyphSize, box.width() * 0.5, box.height() * 0.5});
    const QRectF frame(box.center() - QPointF(side / 2, side * 0.4), QSizeF(side, side * 0.8));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(AppTheme::current().brokenMark, std::max(1.5, side / 16));
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame, side * 0.1, side * 0.1);
    // A mountain and a sun.
    QPainterPath hills;
    hills.moveTo(frame.left() + side * 0.1, frame.bottom() - side * 0.12);
    hills.lineTo(frame.left() + side * 0.38, frame.top() + side * 0.4);
    hills.lineTo(frame.left() + side * 0.58, frame.bottom() - side * 0.28);
    hills.lineTo(frame.left() + side * 0.7, frame.top() + side * 0.48);
    hills.lineTo(frame.right() - side * 0.1, frame.bottom() - side * 0.12);
    painter.drawPath(hills);
    painter.drawEllipse(QPointF(frame.right() - side * 0.25, frame.top() + side * 0.22), side * 0.07,
                        side * 0.07);
    if (broken) {
        pen.setColor(AppTheme::current().brokenMark.darker(130));
        painter.setPen(pen);
        painter.drawLine(frame.topLeft() + QPointF(-side * 0.05, -side * 0.05),
                         frame.bottomRight() + QPointF(side * 0.05, side * 0.05));
    }
    painter.restore();
}

} // namespace

ChatPicture::ChatPicture(QObject *parent)
    : QObject(parent)
    , m_fade(new AnimationController(kChatPictureFadeIn, this))
    , m_sweep(new AnimationController(kChatPictureSweepPeriod, this))
{
    connect(m_fade, &AnimationController::valueChanged, this, &ChatPicture::changed);
    connect(m_sweep, &AnimationController::valueChanged, this, &ChatPicture::changed);
    // The sweep runs once per start, so it is restarted here for as long as loading lasts.
    connect(m_sweep, &AnimationController::finished, this, [this] {
        if (m_state == State::Loading) {
            m_sweep->setValue(0);
            m_sweep->forward();
        }
    });
}

void ChatPicture::setSource(const MediaSource &source, int decodeWidth)
{
    // A failed picture counts as known too: asking again with the same source and width does not
    // load it again.
    if (source == m_source && decodeWidth == m_decodeWidth && m_state != State::Empty) {
        return;
    }
    m_source = source;
    m_decodeWidth = decodeWidth;
    m_loadingShown = false;
    // Raised before the return for an empty source, so that clearing the picture also makes a
    // running load drop its result.
    const quint64 generation = ++m_generation;
    if (source.isNone()) {
        m_image = QImage();
        setState(State::Empty);
        return;
    }
    ChatPictureCache &cache = providerContainer().read(chatPictureCacheProvider);
    if (std::optional<QImage> hit = cache.cached(source, decodeWidth)) {
        m_image = *hit;
        // The fade is put at its end before the state changes, so the picture appears whole with
        // the first paint.
        m_fade->setValue(1);
        setState(State::Ready);
        return;
    }
    setState(State::Loading);
    spawn(u"Chat", loadInto(generation, source, decodeWidth));
}

// The source is taken by value because the coroutine outlives the call that started it, and with
// it the caller's reference.
QCoro::Task<> ChatPicture::loadInto(quint64 generation, MediaSource source, int decodeWidth)
{
    QPointer<ChatPicture> self(this);
    QCoro::Task<std::optional<QImage>> loading =
        providerContainer().read(chatPictureCacheProvider).load(source, decodeWidth);
    std::optional<QImage> loaded = co_await loading;
    // Nothing is known of the picture when the account's cache ended first.
    if (!self || generation != m_generation || !loaded) {
        co_return;
    }
    QImage image = std::move(*loaded);
    // The previous image stays in m_image, but paint() does not show it in the Failed state. The
    // state is set before the signal, so a host that sets another source in its handler is not
    // overruled by this one's failure.
    if (image.isNull()) {
        setState(State::Failed);
        if (source.isLocal()) {
            forgetUnreadableFile(source.location);
            Q_EMIT localFileFailed(source.location);
        }
        co_return;
    }
    m_image = std::move(image);
    if (m_loadingShown) {
        m_fade->setValue(0);
        m_fade->forward();
    } else {
        // Decoded before anyone saw it loading (a row built ahead of the scroll): shown at once.
        m_fade->setValue(1);
    }
    setState(State::Ready);
}

bool ChatPicture::isAnimating() const
{
    return m_sweep->isAnimating() || m_fade->isAnimating();
}

void ChatPicture::setState(State state)
{
    // Loading restarts the sweep even when the state was Loading already, as another source may
    // have been set. For the same reason `changed` goes out on each call, while `stateChanged`
    // needs a different state: from Ready to Ready the image can still be a new one.
    if (state == State::Loading) {
        m_sweep->setValue(0);
        m_sweep->forward();
    } else {
        m_sweep->stop();
    }
    if (state != m_state) {
        m_state = state;
        Q_EMIT stateChanged(state);
    }
    Q_EMIT changed();
}

void ChatPicture::paintPlaceholder(QPainter &painter, const QRectF &box, bool broken)
{
    painter.fillRect(box, QColor::fromRgb(message_colors::kPicturePlaceholder));
    paintPictureGlyph(painter, box, broken);
}

void ChatPicture::paint(QPainter &painter, const QRectF &box, Fit fit) const
{
    // While a new source loads, an image kept from before still counts as shown. The loading box
    // is then not drawn, m_loadingShown stays false and the new picture replaces the old one
    // without a fade.
    const bool showsImage = !m_image.isNull() && m_state != State::Failed && m_state != State::Empty;
    if (!showsImage) {
        if (m_state == State::Loading) {
            m_loadingShown = true;
            painter.fillRect(box, QColor::fromRgb(message_colors::kPicturePlaceholder));
            // The gradient lies one box width to the left of the box and begins and ends in the
            // placeholder colour, so the band has no hard edge against the fill below it.
            QLinearGradient band(box.left() - box.width(), 0, box.left(), 0);
            band.setColorAt(0, QColor::fromRgb(message_colors::kPicturePlaceholder));
            band.setColorAt(0.5, QColor::fromRgb(message_colors::kPictureSweep));
            band.setColorAt(1, QColor::fromRgb(message_colors::kPicturePlaceholder));
            const SlidingGradientTransform slide{2 * m_sweep->value()};
            QBrush brush(band);
            brush.setTransform(slide.transform(box));
            painter.fillRect(box, brush);
        } else {
            paintPlaceholder(painter, box, m_state == State::Failed);
        }
        return;
    }
    // Gives the half-transparent picture the placeholder to blend with instead of the host's
    // background.
    if (m_fade->value() < 1) {
        painter.fillRect(box, QColor::fromRgb(message_colors::kPicturePlaceholder));
    }
    const QSizeF imageSize = m_image.size();
    QRectF source(QPointF(0, 0), m_image.size());
    QRectF target = box;
    if (fit == Fit::Cover) {
        // The larger ratio fills the box both ways and the surplus is cut evenly. A 1000 by 500
        // image in a 200 by 200 box has a scale of 0.4, so a 500 by 500 piece starting at x 250 is
        // drawn.
        const double scale = std::max(box.width() / imageSize.width(), box.height() / imageSize.height());
        const QSizeF shown(box.width() / scale, box.height() / scale);
        source = QRectF(
            QPointF((imageSize.width() - shown.width()) / 2, (imageSize.height() - shown.height()) / 2),
            shown);
    } else {
        // Here the whole image is kept: 1000 by 500 in a 200 by 200 box becomes 200 by 100, with
        // 50 of placeholder above and below.
        const QSizeF fitted = imageSize.scaled(box.size(), Qt::KeepAspectRatio);
        painter.fillRect(box, QColor::fromRgb(message_colors::kPicturePlaceholder));
        target = QRectF(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Multiplied, so an opacity the host has set on the painter still counts.
    painter.setOpacity(painter.opacity() * m_fade->curvedValue());
    painter.drawImage(target, m_image, source);
    painter.restore();
}

} // namespace nimbrel
