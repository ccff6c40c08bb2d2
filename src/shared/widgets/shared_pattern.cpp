/*
 * Turns an SVG into a QImage off the calling thread and publishes it through a small state
 * machine. preload() moves None to Loading and spawns load(), which has rasterize() run on a
 * worker and then resumes with its result. The worker gets a copy of the path and touches nothing
 * of the object, so state and image change without a lock.
 */
#include "shared/widgets/shared_pattern.h"

#include "core/utils/async.h"
#include "core/utils/log.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QFile>
#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <QtConcurrent>

#include <cmath>

namespace nimbrel {
namespace {

constexpr auto kSharedPatternLogArea = u"PatternOverlay";

// A null image means failure, and error then says why.
struct Raster {
    QImage image;
    QString error;
};

// The root element's width and height in pixels (plain numbers or "px"); the renderer's own size
// answer drops their fractions.
std::optional<QSizeF> declaredSize(const QByteArray &svg)
{
    QXmlStreamReader xml(svg);
    if (!xml.readNextStartElement()) {
        return std::nullopt;
    }
    // Accepts "24" or "24.5px"; "100%", "2em", zero and negative values give nothing, so the
    // caller falls back to the renderer's size.
    auto length = [&xml](QLatin1StringView name) -> std::optional<double> {
        QString text = xml.attributes().value(name).toString().trimmed();
        if (text.endsWith(QLatin1StringView("px"))) {
            text.chop(2);
        }
        bool ok = false;
        const double value = text.toDouble(&ok);
        return ok && value > 0 ? std::optional(value) : std::nullopt;
    };
    const auto w = length(QLatin1StringView("width"));
    const auto h = length(QLatin1StringView("height"));
    if (!w || !h) {
        return std::nullopt;
    }
    return QSizeF(*w, *h);
}

// Runs on a worker thread: parses the picture and draws it at its own size (fractions rounded up).
Raster rasterize(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {QImage(), QStringLiteral("cannot read %1: %2").arg(path, file.errorString())};
    }
    const QByteArray svg = file.readAll();
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) {
        return {QImage(), QStringLiteral("%1 is not a valid SVG picture").arg(path)};
    }
    QSizeF size = declaredSize(svg).value_or(QSizeF(renderer.defaultSize()));
    // Last resort when neither the declared nor the default size is usable: the extent of the
    // viewBox.
    if (size.isEmpty()) {
        size = renderer.viewBoxF().size();
    }
    // Rounding up keeps a fractional edge inside the image: 360.4 x 800 becomes 361 x 800, and the
    // picture is drawn to fill it.
    const QSize pixels(int(std::ceil(size.width())), int(std::ceil(size.height())));
    if (pixels.isEmpty()) {
        return {QImage(), QStringLiteral("%1 has no size").arg(path)};
    }
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        return {QImage(),
                QStringLiteral("cannot allocate a %1x%2 image").arg(pixels.width()).arg(pixels.height())};
    }
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    painter.end();
    return {image, QString()};
}

} // namespace

SharedPattern &SharedPattern::instance()
{
    // Made on first use with the application object as its parent, so that object has to exist by
    // then.
    static SharedPattern *pattern =
        new SharedPattern(QString::fromLatin1(kAssetPath), QCoreApplication::instance());
    return *pattern;
}

SharedPattern::SharedPattern(QString svgPath, QObject *parent)
    : QObject(parent)
    , m_svgPath(std::move(svgPath))
{
}

void SharedPattern::preload()
{
    if (m_state != State::None) {
        return;
    }
    // Set before the load is spawned, so that further calls, such as one from each overlay paint,
    // do not start a second job.
    m_state = State::Loading;
    spawn(kSharedPatternLogArea, load());
}

QCoro::Task<> SharedPattern::load()
{
    // The object may be destroyed while the worker runs, so members are not touched after the wait
    // until this pointer has been checked.
    const QPointer<SharedPattern> self(this);
    const QString path = m_svgPath;
    // The job is made outside the co_await expression: GCC 12 may destroy temporaries of that
    // expression (here the lambda and its captured path) twice.
    QFuture<Raster> job = QtConcurrent::run([path] { return rasterize(path); });
    const Raster raster = co_await job;
    if (!self) {
        co_return;
    }
    if (raster.image.isNull()) {
        // Back to None, so an overlay's next paint, which calls preload(), tries again.
        m_state = State::None;
        log(kSharedPatternLogArea, QStringLiteral("Failed to rasterize pattern: ") + raster.error);
        co_return;
    }
    m_image = raster.image;
    // Image and state are set before the signal, so a directly connected slot already finds the
    // pattern ready.
    m_state = State::Ready;
    Q_EMIT imageReady();
}

} // namespace nimbrel
