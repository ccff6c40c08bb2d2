/*
 * Finds the picture for an address in stages and paints it, or a gradient with an initial, inside
 * a rounded square. A new address first tries the file table synchronously; on a miss a queued
 * call asks the cache, and when that gives no existing file a download coroutine starts. The later
 * stages carry the generation number of their address and give up when it has moved on. Results
 * land in two optional paths, from which content() derives what paintEvent draws.
 */
#include "shared/widgets/avatar_widget.h"

#include "core/avatar/avatar_identity.h"
#include "core/services/avatar_cache_manager.h"
#include "core/services/avatar_file_table.h"
#include "core/state/provider_container.h"
#include "core/utils/async.h"
#include "core/utils/check.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace nimbrel {
namespace {

constexpr double kDefaultRadiusShare = 0.2;
constexpr double kInitialFontShare = 0.43;
constexpr double kAvatarWidgetPointsPerInch = 72.0;
// Pictures are decoded at twice the logical side, not larger.
constexpr double kDecodeScale = 2.0;

// Table and cache entries can outlive their file, so paths from either are tested here before use.
// A directory at that path counts as missing.
bool fileExists(const QString &path)
{
    return QFileInfo(path).isFile();
}

// The signed-in account's table of known files.
AvatarFileTable *fileTable()
{
    // Without a provider container there is no table; the callers test for null and carry on
    // without it.
    NIMBREL_CHECK(hasProviderContainer(), return nullptr);
    return &providerContainer().read(avatarFileTableProvider);
}

} // namespace

AvatarWidget::AvatarWidget(Config config, QWidget *parent)
    : QWidget(parent)
    , m_config(std::move(config))
{
    setObjectName(QStringLiteral("avatar"));
    // The rounded corners leave pixels unpainted, so what lies behind the widget has to show
    // through there.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    applySize();
    computeVisuals();
    if (!m_config.avatar.isEmpty() && !trySyncHit()) {
        startLookup();
    }
}

AvatarWidget::~AvatarWidget() = default;

void AvatarWidget::setConfig(Config config)
{
    const Config previous = std::exchange(m_config, std::move(config));
    if (previous.size != m_config.size) {
        applySize();
    }
    if (previous.name != m_config.name || previous.nicknameColor != m_config.nicknameColor ||
        previous.id != m_config.id) {
        computeVisuals();
    }
    if (previous.avatar != m_config.avatar) {
        // Moving the generation before the new lookup starts makes a queued lookup or a running
        // download for the old address stale; startLookup() then captures the new number.
        ++m_generation;
        m_file.reset();
        m_lookupFinished = false;
        m_networkFile.reset();
        m_downloadStarted = false;
        if (!m_config.avatar.isEmpty() && !trySyncHit()) {
            startLookup();
        }
        Q_EMIT contentChanged();
    }
    // A changed radius enters none of the branches above but still needs a repaint.
    update();
}

// Without a configured radius a side of 40 gets corners of 0.2 x 40 = 8. A configured 0 counts as
// a value and gives square corners.
double AvatarWidget::radius() const
{
    return m_config.borderRadius.value_or(kDefaultRadiusShare * m_config.size);
}

AvatarWidget::Content AvatarWidget::content() const
{
    if (m_config.avatar.isEmpty()) {
        return Content::Placeholder;
    }
    if (m_file) {
        return Content::File;
    }
    // A downloaded file counts only once the cache lookup has finished, and a file from the table
    // or the cache wins over it.
    return m_lookupFinished && m_networkFile ? Content::Network : Content::Placeholder;
}

QString AvatarWidget::initialOf(const QString &name)
{
    if (name.isEmpty()) {
        return QStringLiteral("?");
    }
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    // The boundary falls after a whole grapheme: "e" followed by a combining accent gives 2, so
    // the accent stays with its letter.
    const qsizetype end = graphemes.toNextBoundary();
    return name.left(end > 0 ? end : name.size());
}

QSize AvatarWidget::sizeHint() const
{
    // Rounded up so a fractional side is not cut off: 40.5 gives a 41 pixel widget, while painting
    // still uses 40.5.
    const int side = int(std::ceil(m_config.size));
    return {side, side};
}

void AvatarWidget::applySize()
{
    setFixedSize(sizeHint());
}

void AvatarWidget::computeVisuals()
{
    // Stored so that paintEvent can tell when the identity data has changed since and compute
    // again.
    m_visualsCounter = AvatarIdentity::changeCounter();
    const std::optional<QString> canonical = AvatarIdentity::canonicalId(
        m_config.id.isEmpty() ? std::nullopt : std::optional<QString>(m_config.id));
    // A colour given in the config wins; otherwise the one known for the id is used.
    const std::optional<QString> colour = !m_config.nicknameColor.isEmpty()
                                              ? std::optional<QString>(m_config.nicknameColor)
                                              : AvatarIdentity::nicknameColorOf(canonical);
    const QString seed = canonical && !canonical->isEmpty() ? *canonical : m_config.name;
    m_gradient = AvatarPalette::backgroundGradient(seed, colour);
    m_initial = initialOf(m_config.name);
}

// On a miss no member changes, so the caller can go on to startLookup(). A hit also ends the
// lookup, since no cache query follows.
bool AvatarWidget::trySyncHit()
{
    const AvatarFileTable *table = fileTable();
    const std::optional<QString> file = table ? table->get(m_config.avatar) : std::nullopt;
    if (!file || !fileExists(*file)) {
        return false;
    }
    m_file = file;
    m_lookupFinished = true;
    return true;
}

void AvatarWidget::startLookup()
{
    // After this frame: the view's first frame shows the placeholder without waiting for the index.
    const quint64 generation = m_generation;
    // The widget is the context object, so Qt discards the queued call if the widget is destroyed
    // first.
    QMetaObject::invokeMethod(
        this, [this, generation] { loadFromCache(generation); }, Qt::QueuedConnection);
}

void AvatarWidget::loadFromCache(quint64 generation)
{
    if (generation != m_generation || m_config.avatar.isEmpty()) {
        return;
    }
    const QString url = m_config.avatar;
    const std::optional<CachedFile> cached = AvatarCacheManager::instance().getFileFromCache(url);
    if (cached && fileExists(cached->path)) {
        if (AvatarFileTable *table = fileTable()) {
            table->put(url, cached->path);
        }
        m_file = cached->path;
    } else {
        // Nothing usable on disk (missing, stale or an unreadable index): the download takes over.
        m_file.reset();
    }
    // Set on a miss too, because content() ignores a downloaded file until this is true.
    m_lookupFinished = true;
    if (!m_file) {
        startDownload();
    }
    Q_EMIT contentChanged();
    update();
}

void AvatarWidget::startDownload()
{
    // At most one download per address. A failure leaves the flag set, so another attempt needs a
    // changed address.
    if (m_downloadStarted) {
        return;
    }
    m_downloadStarted = true;
    spawn(u"Avatar", download(m_generation, m_config.avatar));
}

// The address is taken by value because the coroutine outlives the call and m_config may change
// while it waits.
QCoro::Task<> AvatarWidget::download(quint64 generation, QString url)
{
    const QPointer<AvatarWidget> self(this);
    auto getSingleFileTask = AvatarCacheManager::instance().getSingleFile(url, url);
    const std::optional<CachedFile> file = co_await getSingleFileTask;
    // The widget may have been destroyed during the wait, so members are reached through `self`
    // and only after this test.
    if (!self || generation != self->m_generation) {
        co_return;
    }
    // Decoding here also fills the pixmap cache, so the repaint below normally finds the picture
    // ready.
    if (!file || self->pictureOf(file->path).isNull()) {
        co_return; // the placeholder stays
    }
    self->m_networkFile = file->path;
    // Next time a view of this address draws the file in its first frame (an entry whose file has
    // gone is replaced as well).
    AvatarFileTable *table = fileTable();
    if (const std::optional<QString> known = table ? table->get(url) : std::nullopt;
        table && (!known || !fileExists(*known))) {
        if (const auto cached = AvatarCacheManager::instance().getFileFromCache(url);
            cached && fileExists(cached->path)) {
            table->put(url, cached->path);
        }
    }
    Q_EMIT self->contentChanged();
    self->update();
}

QPixmap AvatarWidget::pictureOf(const QString &path) const
{
    // A side of 40 decodes at 80. The size is part of the key, so one file shown at two sizes has
    // two cache entries.
    const int px = std::max(1, int(kDecodeScale * m_config.size));
    const QString key = QStringLiteral("avatar:%1:%2").arg(px).arg(path);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap)) {
        return pixmap;
    }
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // For px = 80 a 1600 x 1200 picture is decoded at 106 x 80. The target is square, so the
    // result still covers it when the orientation transform swaps the sides. If the size can't be
    // read up front, the picture is decoded in full.
    const QSize source = reader.size();
    if (source.isValid()) {
        // Decoded just large enough to cover the square, keeping the picture's proportions.
        reader.setScaledSize(source.scaled(px, px, Qt::KeepAspectRatioByExpanding));
    }
    const QImage image = reader.read();
    // Failures are not cached, so the next call tries the file again.
    if (image.isNull()) {
        return {};
    }
    pixmap = QPixmap::fromImage(image);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

void AvatarWidget::paintPlaceholder(QPainter &painter, const QRectF &box) const
{
    QLinearGradient gradient(box.center().x(), box.top(), box.center().x(), box.bottom());
    gradient.setColorAt(0, m_gradient.first);
    gradient.setColorAt(1, m_gradient.second);
    painter.fillRect(box, gradient);

    // For a side of 40 at 96 dpi the initial is 0.43 x 40 = 17.2 pixels, which is 17.2 x 72 / 96 =
    // 12.9 points.
    QFont font = this->font();
    // Pixel sizes are whole numbers in Qt; a point size keeps the fraction.
    font.setPointSizeF(
        std::max(1.0, kInitialFontShare * m_config.size * kAvatarWidgetPointsPerInch / logicalDpiY()));
    font.setWeight(QFont::Bold);
    const QString text = m_initial.toUpper();
    const QFontMetricsF metrics(font, this);
    // The glyph box (ascent to descent, no extra leading) is centred: the optical centre.
    const double baseline =
        box.top() + (box.height() - (metrics.ascent() + metrics.descent())) / 2.0 + metrics.ascent();
    const double x = box.left() + (box.width() - metrics.horizontalAdvance(text)) / 2.0;
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QPointF(x, baseline), text);
}

void AvatarWidget::paintEvent(QPaintEvent *)
{
    if (m_visualsCounter != AvatarIdentity::changeCounter()) {
        computeVisuals();
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(0, 0, m_config.size, m_config.size);
    QPainterPath clip;
    clip.addRoundedRect(box, radius(), radius());
    painter.setClipPath(clip);

    QPixmap picture;
    switch (content()) {
    case Content::File:
        picture = pictureOf(*m_file);
        break;
    case Content::Network:
        picture = pictureOf(*m_networkFile);
        break;
    case Content::Placeholder:
        break;
    }
    // Also reached when a known file can't be decoded, so the placeholder covers that case too.
    if (picture.isNull()) {
        paintPlaceholder(painter, box);
        return;
    }
    // Scaled to cover the square, centred.
    const QSizeF covered = QSizeF(picture.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    // A 106 x 80 picture in a 40 box is drawn 53 x 40 from x = 20 - 26.5 = -6.5; the clip cuts off
    // the overhang.
    const QRectF target(box.center().x() - covered.width() / 2.0, box.center().y() - covered.height() / 2.0,
                        covered.width(), covered.height());
    painter.drawPixmap(target, picture, QRectF(picture.rect()));
}

} // namespace nimbrel
