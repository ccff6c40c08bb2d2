#include "shared/widgets/sticker_view.h"

#include "core/services/api/api_config.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/widgets/animation_controller.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include <chrono>
#include <cmath>

namespace nimbrel {
namespace {

using namespace std::chrono_literals;

constexpr int kCacheMaxFiles = 20000;
constexpr std::chrono::seconds kCacheStalePeriod = std::chrono::hours(24 * 365);
constexpr Millis kFadeIn = 120ms;
// The broken-sticker mark: a grey rounded square with a diagonal stroke.
constexpr double kBrokenInset = 0.2;
constexpr double kBrokenStroke = 0.06;

} // namespace

const ImageCacheConfig &StickerCache::config()
{
    static const ImageCacheConfig value{QStringLiteral("stickerCache"), kCacheMaxFiles, kCacheStalePeriod};
    return value;
}

ImageCacheManager &StickerCache::manager()
{
    return ImageCacheManager::shared(config());
}

bool StickerView::isAnimated(const QString &url, const QString &format)
{
    if (!format.isEmpty()) {
        return format == QLatin1String("tgs");
    }
    return url.section(QLatin1Char('?'), 0, 0).toLower().endsWith(QLatin1String(".tgs"));
}

StickerView::StickerView(Config config, QWidget *parent)
    : QWidget(parent)
    , m_config(std::move(config))
    , m_fade(new AnimationController(kFadeIn, this))
{
    setObjectName(QStringLiteral("stickerView"));
    setFixedSize(sizeHint());
    connect(m_fade, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));

    const QString url = ApiConfig::getMediaUrl(m_config.url);
    if (url.isEmpty()) {
        m_state = State::Broken;
    } else if (isAnimated(m_config.url, m_config.format)) {
        m_state = State::Animated;
    } else {
        spawn(u"Sticker", loadPicture(url));
    }
}

QSize StickerView::sizeHint() const
{
    const int side = int(std::ceil(m_config.size));
    return {side, side};
}

void StickerView::setState(State state)
{
    m_state = state;
    update();
    Q_EMIT stateChanged(state);
}

QCoro::Task<> StickerView::loadPicture(QString url)
{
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
    if (const QSize source = reader.size(); source.isValid()) {
        reader.setScaledSize(source.scaled(px, px, Qt::KeepAspectRatio));
    }
    const QImage image = reader.read();
    if (image.isNull()) {
        setState(State::Broken);
        co_return;
    }
    m_picture = QPixmap::fromImage(image);
    m_picture.setDevicePixelRatio(devicePixelRatioF());
    m_fade->forward();
    setState(State::Picture);
}

void StickerView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double side = m_config.size;
    if (m_state == State::Picture) {
        p.setOpacity(m_fade->curvedValue());
        const QSizeF shown =
            m_picture.deviceIndependentSize().scaled(QSizeF(side, side), Qt::KeepAspectRatio);
        p.drawPixmap(QRectF((side - shown.width()) / 2.0, (side - shown.height()) / 2.0, shown.width(),
                            shown.height()),
                     m_picture, QRectF(m_picture.rect()));
        return;
    }
    if (m_state == State::Broken) {
        const QRectF box(side * kBrokenInset, side * kBrokenInset, side * (1 - 2 * kBrokenInset),
                         side * (1 - 2 * kBrokenInset));
        QPen pen{AppTheme::current().brokenMark};
        pen.setWidthF(std::max(1.0, side * kBrokenStroke));
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.drawRoundedRect(box, box.width() * 0.2, box.width() * 0.2);
        p.drawLine(box.topLeft() + QPointF(box.width() * 0.25, box.height() * 0.75),
                   box.topLeft() + QPointF(box.width() * 0.75, box.height() * 0.25));
    }
}

} // namespace nimbrel
