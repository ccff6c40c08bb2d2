/*
 * Shows one sticker in a square widget, and picks its route once, in the constructor: no address
 * gives the broken mark, an animated sticker goes to a child player, and any other address starts
 * a coroutine that fetches and decodes the file. The coroutine reports its outcome through
 * setState, which repaints and signals. Painting follows the state, so the pixmap has to be in
 * place before the state becomes Picture. While loading, and for animated stickers, this widget
 * paints nothing itself.
 */
#include "shared/widgets/sticker_view.h"

#include "core/services/api/api_config.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/widgets/animation_controller.h"
#include "shared/utils/sticker_url.h"
#include "shared/widgets/sticker_cache.h"
#include "shared/widgets/sticker_player.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace nimbrel {
namespace {

using namespace std::chrono_literals;

constexpr Millis kStickerViewFadeIn = 120ms;
// The broken-sticker mark: a picture outline (a frame, a hill and a sun) with a diagonal stroke.
constexpr double kBrokenShare = 0.36;
// The mark is 0.36 of the box, held between these bounds: a box of 28 gives 10.08, raised to 14;
// 64 gives 23.04; 200 gives 72, cut to 40.
constexpr double kBrokenMin = 14;
constexpr double kBrokenMax = 40;
constexpr double kBrokenStroke = 0.08;
constexpr double kBrokenAlphaDark = 0.24;
constexpr double kBrokenAlphaLight = 0.26;

} // namespace

StickerView::StickerView(Config config, QWidget *parent)
    : QWidget(parent)
    , m_config(std::move(config))
    , m_fade(new AnimationController(kStickerViewFadeIn, this))
{
    setObjectName(QStringLiteral("stickerView"));
    setFixedSize(sizeHint());
    connect(m_fade, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));

    // An empty address is kept away from getMediaUrl, so it ends as Broken whatever that call
    // makes of an empty string.
    const QString url = m_config.url.isEmpty() ? QString() : ApiConfig::getMediaUrl(m_config.url);
    if (url.isEmpty()) {
        // Set without setState: nobody can be connected to stateChanged yet, so a caller reads
        // state() after construction.
        m_state = State::Broken;
    } else if (isTgsUrl(m_config.url, m_config.format)) {
        m_state = State::Animated;
        m_player = new StickerPlayer(url, m_config.size, m_config.animate, this);
        m_player->setFixedSize(sizeHint());
    } else {
        spawn(u"Sticker", loadPicture(url));
    }
}

QSize StickerView::sizeHint() const
{
    // Rounded up so that a fractional side still fits: 28.5 gives a widget of 29.
    const int side = int(std::ceil(m_config.size));
    return {side, side};
}

void StickerView::setState(State state)
{
    m_state = state;
    update();
    Q_EMIT stateChanged(state);
}

// The address is taken by value because the coroutine can outlive the caller's string.
QCoro::Task<> StickerView::loadPicture(QString url)
{
    // The widget may be destroyed during the wait; members are touched only after this pointer has
    // been checked.
    const QPointer<StickerView> self(this);
    auto getSingleFileTask = StickerCache::manager().getSingleFile(url);
    const std::optional<CachedFile> file = co_await getSingleFileTask;
    if (!self) {
        co_return;
    }
    if (!file) {
        setState(State::Broken);
        co_return;
    }
    // Decoded at the side times the pixel ratio, to the nearest whole pixel, fitted inside.
    const int px = std::max(1, int(std::lround(m_config.size * devicePixelRatioF())));
    QImageReader reader(file->path);
    // With a known size the reader scales while decoding: side 28 at ratio 2 gives 56 pixels, so a
    // 200 x 100 source becomes 56 x 28. Otherwise it decodes at full size and paintEvent does the
    // fitting.
    if (const QSize source = reader.size(); source.isValid()) {
        reader.setScaledSize(source.scaled(px, px, Qt::KeepAspectRatio));
    }
    const QImage image = reader.read();
    if (image.isNull()) {
        setState(State::Broken);
        co_return;
    }
    m_picture = QPixmap::fromImage(image);
    // Makes a 56 pixel wide picture count as 28 wide in layout units, which paintEvent relies on.
    m_picture.setDevicePixelRatio(devicePixelRatioF());
    m_fade->forward();
    setState(State::Picture);
}

void StickerView::paintBroken(QPainter &p, const QRectF &box)
{
    const AppTheme &theme = AppTheme::current();
    QColor colour = theme.textColor;
    colour.setAlphaF(float(theme.isDark() ? kBrokenAlphaDark : kBrokenAlphaLight));
    const double side =
        std::clamp(std::min(box.width(), box.height()) * kBrokenShare, kBrokenMin, kBrokenMax);
    const QRectF icon(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    // The painter belongs to the caller, so its pen, brush and hints are put back at the end.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour);
    pen.setWidthF(std::max(1.0, side * kBrokenStroke));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(icon, side * 0.15, side * 0.15);
    QPainterPath hill;
    hill.moveTo(icon.left() + side * 0.15, icon.bottom() - side * 0.2);
    hill.lineTo(icon.left() + side * 0.4, icon.top() + side * 0.5);
    hill.lineTo(icon.left() + side * 0.6, icon.top() + side * 0.68);
    hill.lineTo(icon.right() - side * 0.15, icon.bottom() - side * 0.2);
    p.drawPath(hill);
    p.drawEllipse(QPointF(icon.left() + side * 0.68, icon.top() + side * 0.3), side * 0.08, side * 0.08);
    p.drawLine(icon.topLeft() + QPointF(side * 0.1, side * 0.1),
               icon.bottomRight() - QPointF(side * 0.1, side * 0.1));
    p.restore();
}

void StickerView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double side = m_config.size;
    if (m_state == State::Picture) {
        p.setOpacity(m_fade->curvedValue());
        // Fitted again in layout units and centred: a 2:1 picture at side 28 is drawn 28 x 14,
        // starting 7 down.
        const QSizeF shown =
            m_picture.deviceIndependentSize().scaled(QSizeF(side, side), Qt::KeepAspectRatio);
        p.drawPixmap(QRectF((side - shown.width()) / 2.0, (side - shown.height()) / 2.0, shown.width(),
                            shown.height()),
                     m_picture, QRectF(m_picture.rect()));
        return;
    }
    if (m_state == State::Broken) {
        paintBroken(p, QRectF(0, 0, side, side));
    }
}

} // namespace nimbrel
