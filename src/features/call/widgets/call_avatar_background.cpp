/*
 * Paints a person's colour gradient at once and lays their blurred picture over it when that
 * arrives. setPerson resets the look, raises the generation and starts loadPicture, which takes
 * the file from the cache or waits for a fetch. takePicture then decodes, blurs and keeps the
 * result, so a repaint or resize just scales a finished image. The generation ties a fetch to the
 * person it was started for, and a late result for someone else is dropped. The widget follows its
 * parent's size through an event filter.
 */
#include "features/call/widgets/call_avatar_background.h"

#include "core/avatar/avatar_identity.h"
#include "core/services/avatar_cache_manager.h"
#include "core/utils/async.h"
#include "core/widgets/animation_controller.h"
#include "core/widgets/blurred_image.h"
#include "features/call/widgets/call_colors.h"

#include <QEvent>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>

namespace nimbrel {
namespace {

using namespace std::chrono_literals;

constexpr auto kCallAvatarBackgroundFadeIn = 250ms;
// The blur's strength is given for the width a call window shows the picture at; the picture is
// blurred at its decoded width, so the strength shrinks with it.
constexpr double kReferenceWidth = 460;

// Shrinks while reading and keeps the proportions: 1024 x 768 at width 256 becomes 256 x 192.
// Narrower pictures are not enlarged, and the height is kept at 1 or more so that a very flat
// picture doesn't scale to nothing.
QImage decodeAtWidth(const QString &path, int width)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && size.width() > width) {
        reader.setScaledSize(QSize(width, std::max(1, size.height() * width / size.width())));
    }
    return reader.read();
}

// Takes the larger of the two scales, so the picture covers the area and its excess is cut off
// evenly. A 256 x 192 picture in 460 x 400 is scaled by 2.083 to about 533 x 400, losing some 37
// px on each side.
QRectF coverRect(const QSizeF &picture, const QRectF &area)
{
    if (picture.isEmpty()) {
        return area;
    }
    const double scale = std::max(area.width() / picture.width(), area.height() / picture.height());
    const QSizeF shown = picture * scale;
    return {area.center().x() - shown.width() / 2, area.center().y() - shown.height() / 2, shown.width(),
            shown.height()};
}

} // namespace

CallAvatarBackground::CallAvatarBackground(QWidget *parent)
    : QWidget(parent)
    , m_fade(new AnimationController(kCallAvatarBackgroundFadeIn, this))
{
    setObjectName(QStringLiteral("callAvatarBackground"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_fade, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    // A child is not resized along with its parent by itself, hence the filter; the first fit is
    // done here because no resize event may follow.
    if (parent) {
        parent->installEventFilter(this);
        fitParent();
    }
}

CallAvatarBackground::~CallAvatarBackground() = default;

void CallAvatarBackground::setPerson(const Person &person)
{
    // The generation is 0 until the first call, which must go through even for a person equal to
    // the default one, or no gradient would be set.
    if (person == m_person && m_generation != 0) {
        return;
    }
    m_person = person;
    ++m_generation;
    const std::optional<QString> canonical = AvatarIdentity::canonicalId(person.userId);
    const std::optional<QString> colour = AvatarIdentity::nicknameColorOf(canonical);
    // The name stands in as the seed when there is no usable id, so the gradient still depends on
    // the person.
    const QString seed = canonical && !canonical->isEmpty() ? *canonical : person.name;
    m_gradient = AvatarPalette::backgroundGradient(seed, colour);
    // The old picture goes right away, so the previous person is not shown while the new picture
    // loads or if it fails.
    m_blurred = QImage();
    m_fade->setValue(0);
    if (!person.avatar.isEmpty()) {
        spawn(u"CallBackground", loadPicture(m_generation, person.avatar));
    }
    update();
}

QCoro::Task<> CallAvatarBackground::loadPicture(quint64 generation, QString url)
{
    const QPointer<CallAvatarBackground> self(this);
    if (const std::optional<CachedFile> cached = AvatarCacheManager::instance().getFileFromCache(url)) {
        // Nothing has been awaited yet, so the widget and the generation are still those of the
        // caller and need no check.
        takePicture(cached->path);
        co_return;
    }
    auto fetching = AvatarCacheManager::instance().getSingleFile(url, url);
    const std::optional<CachedFile> file = co_await fetching;
    // The widget may have been destroyed or given another person during the wait. self is tested
    // first because reading m_generation needs a living widget.
    if (!self || generation != self->m_generation || !file) {
        co_return; // the gradient stays
    }
    self->takePicture(file->path);
}

void CallAvatarBackground::takePicture(const QString &path)
{
    const QImage decoded = decodeAtWidth(path, kDecodeWidth);
    if (decoded.isNull()) {
        return;
    }
    // With the default blur of 40 and a picture 256 px wide, sigma is 40 * 256 / 460, about 22.3,
    // which looks like 40 once stretched to 460.
    const double sigma = m_person.blur * decoded.width() / kReferenceWidth;
    m_blurred = sigma > 0 ? blurredImage(decoded, sigma) : decoded;
    ++m_blurCount;
    m_fade->setValue(0);
    m_fade->forward();
    Q_EMIT pictureReady();
    update();
}

bool CallAvatarBackground::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        fitParent();
    }
    return QWidget::eventFilter(watched, event);
}

void CallAvatarBackground::fitParent()
{
    if (QWidget *parent = parentWidget()) {
        setGeometry(parent->rect());
    }
}

void CallAvatarBackground::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF area = rect();
    // A top-to-bottom gradient stays the same gradient when blurred with clamped edges.
    QLinearGradient base(area.topLeft(), area.bottomLeft());
    base.setColorAt(0, m_gradient.first);
    base.setColorAt(1, m_gradient.second);
    painter.fillRect(area, base);
    if (!m_blurred.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setOpacity(m_fade->value());
        painter.drawImage(coverRect(m_blurred.size(), area), m_blurred);
        painter.setOpacity(1);
    }
    QLinearGradient shade(area.topLeft(), area.bottomLeft());
    shade.setColorAt(0, call_palette::black(kShadeTop));
    shade.setColorAt(kShadeMiddleStop, call_palette::black(kShadeMiddle));
    shade.setColorAt(1, call_palette::black(kShadeBottom));
    painter.fillRect(area, shade);
}

} // namespace nimbrel
