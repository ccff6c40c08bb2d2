/*
 * Lays out and paints the composer's parts by hand and turns presses on their crosses into
 * signals. The widgets do not remove anything themselves: they emit `removeRequested`, and their
 * content changes when the owner calls a setter again. Grid and chips have a height that depends
 * on their width, so their content setters also call `updateGeometry`. Painting and hit testing
 * take their rectangles from the same methods, which keeps a cross clickable where it is drawn.
 */
#include "features/moments/widgets/publish_widgets.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "core/widgets/progress_spinner.h"
#include "features/moments/widgets/moments_colors.h"

#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace nimbrel {

namespace {

constexpr int kToolIcon = 24;
constexpr int kToolLabelPx = 10;
constexpr int kPublishWidgetsTileRadius = 8;
constexpr int kCross = 22;
constexpr int kPublishWidgetsChipHeight = 30;
constexpr int kChipGap = 8;
constexpr int kPublishWidgetsChipFontPx = 14;
constexpr int kChipCross = 14;

void paintCross(QPainter &p, const QRectF &box)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 150));
    p.drawEllipse(box);
    paintPublishGlyph(p, PublishGlyph::Cross, box.adjusted(4, 4, -4, -4), Qt::white);
    p.restore();
}

// Decodes a picture no larger than needed to cover `size`, which saves memory for big photos. A
// 4000x3000 file for a 200x200 tile is read at 266x200. A file that cannot be read gives a null
// pixmap, which `drawCover` skips.
QPixmap coverPixmap(const QString &path, QSize size)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // `size` reports the stored picture before its orientation is applied. With a quarter turn
    // width and height would be swapped in the sum below, so such files are decoded in full.
    if (full.isValid() && !(reader.transformation() & QImageIOHandler::TransformationRotate90)) {
        const QSize covered = full.scaled(size, Qt::KeepAspectRatioByExpanding);
        // Only ever scales down; a picture smaller than the tile keeps its own pixels and is
        // stretched when drawn.
        if (covered.width() < full.width()) {
            reader.setScaledSize(covered);
        }
    }
    return QPixmap::fromImage(reader.read());
}

// Fills the box with the middle of the pixmap and keeps its proportions. `source` is in pixmap
// pixels: a 400x200 pixmap in a 100x100 box scales to 200x100, so sx and sy are 2 and the source
// is the 200x200 square starting at x = 100.
void drawCover(QPainter &p, const QRectF &box, const QPixmap &pixmap)
{
    if (pixmap.isNull()) {
        return;
    }
    const QSizeF scaled = QSizeF(pixmap.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    const double sx = pixmap.width() / scaled.width();
    const double sy = pixmap.height() / scaled.height();
    const QRectF source((scaled.width() - box.width()) / 2 * sx, (scaled.height() - box.height()) / 2 * sy,
                        box.width() * sx, box.height() * sy);
    p.drawPixmap(box, pixmap, source);
}

} // namespace

PublishPalette PublishPalette::of(bool dark)
{
    if (dark) {
        const AppTheme theme = AppTheme::dark();
        // The values are matched by position: background, text, secondary, faint, surface,
        // divider. Reordering the struct's fields silently mixes up the colours of both schemes.
        return {theme.canvas,
                theme.textColor,
                QColor::fromRgba(kMomentsSecondary),
                QColor::fromRgba(kMomentsFaintDark),
                QColor::fromRgba(kMomentsRaised),
                QColor::fromRgba(kMomentsHairlineDark)};
    }
    const AppTheme theme = AppTheme::light();
    return {theme.canvas,
            QColor::fromRgba(kMomentsRaised),
            QColor::fromRgba(kMomentsSecondary),
            QColor::fromRgba(kMomentsFaint),
            theme.groupedBackground,
            QColor::fromRgba(kMomentsHairline)};
}

PublishToolButton::PublishToolButton(Icon icon, bool dark, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_dark(dark)
{
    setCursor(Qt::PointingHandCursor);
}

void PublishToolButton::setIcon(Icon icon)
{
    m_icon = icon;
    update();
}

void PublishToolButton::setActive(bool active)
{
    m_active = active;
    update();
}

// The label counts towards the width, with 44 as the least. The 12 extra pixels of height are 4
// above the icon, 2 between icon and label and 6 below, matching the offsets in `paintEvent`.
QSize PublishToolButton::sizeHint() const
{
    const QFontMetrics m(pixelFont(kToolLabelPx));
    return {std::max(44, m.horizontalAdvance(text()) + 8), kToolIcon + m.height() + 12};
}

void PublishToolButton::paintEvent(QPaintEvent *)
{
    const PublishPalette palette = PublishPalette::of(m_dark);
    QPainter p(this);
    // Disabled wins over active: a disabled button is faint even while `m_active` is set.
    QColor color = !isEnabled() ? palette.faint : m_active ? AppTheme::current().brand() : palette.secondary;
    if (!isEnabled()) {
        p.setOpacity(0.5);
    }
    const QRectF icon((width() - kToolIcon) / 2.0, 4, kToolIcon, kToolIcon);
    if (const auto *glyph = std::get_if<MomentGlyph>(&m_icon)) {
        paintMomentGlyph(p, *glyph, icon, color);
    } else {
        paintPublishGlyph(p, std::get<PublishGlyph>(m_icon), icon, color);
    }
    p.setPen(color);
    p.setFont(pixelFont(kToolLabelPx));
    p.drawText(QRectF(0, icon.bottom() + 2, width(), height() - icon.bottom() - 2),
               Qt::AlignHCenter | Qt::AlignTop, text());
}

PublishImagesGrid::PublishImagesGrid(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"publishImagesGrid"_s);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PublishImagesGrid::setImages(const QStringList &paths)
{
    m_paths = paths;
    // Forgets the pixmaps of pictures no longer chosen and keeps the rest, so removing or
    // reordering pictures decodes nothing again.
    for (auto it = m_pictures.begin(); it != m_pictures.end();) {
        it = paths.contains(it.key()) ? std::next(it) : m_pictures.erase(it);
    }
    updateGeometry();
    update();
}

void PublishImagesGrid::setWindowWidth(int width)
{
    if (width != m_windowWidth) {
        m_windowWidth = width;
        updateGeometry();
        update();
    }
}

QRect PublishImagesGrid::tileRect(int index) const
{
    const PublishGridLayout grid = gridLayout();
    // n tiles need n * tile + (n - 1) * spacing, hence the spacing added to both sides of the
    // division: a width of 320 with tiles of 100 and a spacing of 10 gives 330 / 110 = 3. The
    // lower bound of 1 also keeps the divisions below from dividing by zero in a very narrow
    // widget.
    const int columns =
        std::max(1, std::min(grid.columns, (width() + grid.spacing) / (grid.tile.width() + grid.spacing)));
    const int row = index / columns;
    const int column = index % columns;
    return {column * (grid.tile.width() + grid.spacing), row * (grid.tile.height() + grid.spacing),
            grid.tile.width(), grid.tile.height()};
}

QRect PublishImagesGrid::removeRect(int index) const
{
    const QRect tile = tileRect(index);
    // `QRect::right` is the last pixel inside, so subtracting 3 leaves 4 free pixels, the same as
    // at the top: in a tile from 0 to 99 the cross covers 74 to 95.
    return {tile.right() - kCross - 3, tile.top() + 4, kCross, kCross};
}

int PublishImagesGrid::heightForWidth(int width) const
{
    // Without this the formula below would give a negative height, minus one spacing, for zero
    // rows.
    if (m_paths.isEmpty()) {
        return 0;
    }
    const PublishGridLayout grid = gridLayout();
    const int columns = std::max(1, (width + grid.spacing) / (grid.tile.width() + grid.spacing));
    // Rounds up: 7 pictures in 3 columns take (7 + 2) / 3 = 3 rows.
    const int rows = (int(m_paths.size()) + columns - 1) / columns;
    return rows * grid.tile.height() + (rows - 1) * grid.spacing;
}

QSize PublishImagesGrid::sizeHint() const
{
    const int w = gridLayout().rowWidth;
    return {w, heightForWidth(w)};
}

void PublishImagesGrid::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int i = 0; i < m_paths.size(); ++i) {
        const QRect tile = tileRect(i);
        auto it = m_pictures.find(m_paths[i]);
        if (it == m_pictures.end()) {
            // Decoded at the first paint, in device pixels so that it stays sharp on a scaled
            // screen. A failed decode is stored too, so it is not tried again at the next paint;
            // the tile then shows its grey ground.
            it = m_pictures.insert(m_paths[i], coverPixmap(m_paths[i], tile.size() * devicePixelRatioF()));
        }
        QPainterPath clip;
        clip.addRoundedRect(QRectF(tile), kPublishWidgetsTileRadius, kPublishWidgetsTileRadius);
        p.save();
        p.setClipPath(clip);
        p.fillRect(tile, QColor(0x80, 0x80, 0x80, 60));
        drawCover(p, QRectF(tile), *it);
        // Lifts the tile's rounded clip before the cross and the number are drawn.
        p.restore();
        paintCross(p, QRectF(removeRect(i)));
        if (m_paths.size() >= 2) {
            const QRectF badge(tile.left() + 6, tile.bottom() - 24, 20, 18);
            QPainterPath back;
            back.addRoundedRect(badge, 4, 4);
            p.fillPath(back, QColor(0, 0, 0, 140));
            p.setPen(Qt::white);
            p.setFont(pixelFont(11, QFont::DemiBold));
            p.drawText(badge, Qt::AlignCenter, QString::number(i + 1));
        }
    }
}

void PublishImagesGrid::mousePressEvent(QMouseEvent *event)
{
    for (int i = 0; i < m_paths.size(); ++i) {
        // The target is 4 pixels larger on each side than the 22 pixel cross, so 30x30. The loop
        // ends with the signal, because a slot may replace the list right away.
        if (removeRect(i).adjusted(-4, -4, 4, 4).contains(event->position().toPoint())) {
            Q_EMIT removeRequested(i);
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

PublishVideoCard::PublishVideoCard(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"publishVideoCard"_s);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PublishVideoCard::setPoster(const std::optional<QByteArray> &jpeg)
{
    // Cleared first, so that no poster, or data that cannot be decoded, brings back the spinner
    // rather than leaving the previous video's picture.
    m_poster = QPixmap();
    if (jpeg) {
        m_poster.loadFromData(*jpeg);
    }
    update();
}

QRect PublishVideoCard::removeRect() const
{
    return {width() - kCross - 8, 8, kCross, kCross};
}

void PublishVideoCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 12, 12);
    p.setClipPath(clip);
    p.fillRect(rect(), Qt::black);
    if (!m_poster.isNull()) {
        drawCover(p, QRectF(rect()), m_poster);
    } else {
        // Sits at 24 to 44 from the top, clear of the play circle, which starts at 74 in a card
        // 200 high.
        ProgressSpinner::paint(p, QRectF(width() / 2.0 - 10, 24, 20, 20), Qt::white, 2, m_angle);
    }
    const QRectF play(width() / 2.0 - 26, height() / 2.0 - 26, 52, 52);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 110));
    p.drawEllipse(play);
    // The uneven insets move the glyph one pixel to the right of the circle's centre.
    paintMomentGlyph(p, MomentGlyph::Play, play.adjusted(14, 14, -12, -14), Qt::white);
    const QRectF label(10, height() - 32, 80, 22);
    QPainterPath back;
    back.addRoundedRect(label, 6, 6);
    p.fillPath(back, QColor(0, 0, 0, 140));
    paintPublishGlyph(p, PublishGlyph::Video, QRectF(label.left() + 5, label.top() + 3, 16, 16), Qt::white);
    p.setPen(Qt::white);
    p.setFont(pixelFont(12, QFont::Medium));
    p.drawText(label.adjusted(25, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, nimbrel::tr(u"video"_s));
    paintCross(p, QRectF(removeRect()));
}

void PublishVideoCard::mousePressEvent(QMouseEvent *event)
{
    if (removeRect().adjusted(-4, -4, 4, 4).contains(event->position().toPoint())) {
        Q_EMIT removeRequested();
        return;
    }
    QWidget::mousePressEvent(event);
}

PublishTopicChips::PublishTopicChips(bool dark, QWidget *parent)
    : QWidget(parent)
    , m_dark(dark)
{
    setObjectName(u"publishTopicChips"_s);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PublishTopicChips::setTopics(const QStringList &topics)
{
    m_topics = topics;
    updateGeometry();
    update();
}

// Places the chips from left to right and starts a new row when one does not fit. At a width of
// 300, chips of 120, 120 and 100 start at 0 and 128, and the third would end at 356, so it goes to
// x = 0, y = 38. The result has one rectangle per topic in the same order, which `paintEvent`
// relies on.
QList<QRectF> PublishTopicChips::chipRects(int width) const
{
    const QFontMetrics metrics(pixelFont(kPublishWidgetsChipFontPx, QFont::Medium));
    QList<QRectF> rects;
    double x = 0;
    double y = 0;
    for (const QString &topic : m_topics) {
        // The text plus 44 pixels: `paintEvent` keeps 42 of them free for margins and cross, so an
        // uncapped chip has 2 to spare and its text is not elided.
        const double w =
            std::min<double>(width, metrics.horizontalAdvance(u"#"_s + topic) + 24 + kChipCross + 6);
        // The first chip of a row never wraps; otherwise one as wide as the widget would leave an
        // empty row above it.
        if (x > 0 && x + w > width) {
            x = 0;
            y += kPublishWidgetsChipHeight + kChipGap;
        }
        rects.append(QRectF(x, y, w, kPublishWidgetsChipHeight));
        x += w + kChipGap;
    }
    return rects;
}

QRectF PublishTopicChips::crossRect(int index) const
{
    // An index out of range yields an empty rectangle instead of a failed access.
    const QRectF chip = chipRects(width()).value(index);
    return {chip.right() - 10 - kChipCross, chip.center().y() - kChipCross / 2.0, kChipCross, kChipCross};
}

int PublishTopicChips::heightForWidth(int width) const
{
    const QList<QRectF> rects = chipRects(width);
    // The last chip is always in the lowest row, so its bottom is the height of all rows.
    return rects.isEmpty() ? 0 : int(rects.last().bottom());
}

QSize PublishTopicChips::sizeHint() const
{
    return {300, heightForWidth(300)};
}

void PublishTopicChips::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = AppTheme::current().brand();
    QColor tint = accent;
    tint.setAlpha(m_dark ? 50 : 26);
    const QList<QRectF> rects = chipRects(width());
    p.setFont(pixelFont(kPublishWidgetsChipFontPx, QFont::Medium));
    for (int i = 0; i < rects.size(); ++i) {
        QPainterPath chip;
        chip.addRoundedRect(rects[i], kPublishWidgetsChipHeight / 2.0, kPublishWidgetsChipHeight / 2.0);
        p.fillPath(chip, tint);
        p.setPen(accent);
        const QRectF textBox = rects[i].adjusted(12, 0, -(kChipCross + 16), 0);
        p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                   p.fontMetrics().elidedText(u"#"_s + m_topics[i], Qt::ElideRight, int(textBox.width())));
        paintPublishGlyph(p, PublishGlyph::Cross, crossRect(i), accent);
    }
}

void PublishTopicChips::mousePressEvent(QMouseEvent *event)
{
    for (int i = 0; i < m_topics.size(); ++i) {
        // Reaches 6 pixels beyond the cross, a 26x26 target that still ends 4 pixels inside the
        // chip's right edge.
        if (crossRect(i).adjusted(-6, -6, 6, 6).contains(event->position())) {
            Q_EMIT removeRequested(m_topics[i]);
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

} // namespace nimbrel
