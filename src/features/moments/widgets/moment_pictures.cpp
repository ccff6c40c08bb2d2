/*
 * Paints a moment's pictures as single boxes and arranges them in a grid of square cells. A
 * MomentPicture hands its address to a ChatPicture, repaints whenever that reports a change, and
 * draws the video mark and the "+N" veil over it. The grid creates its cells once in the
 * constructor and forwards their clicks with the index. Its height and its cell positions both
 * come from cellSideFor, so the cells fit the height the layout was told.
 */
#include "features/moments/widgets/moment_pictures.h"

#include "core/services/api/api_config.h"
#include "core/theme/text_style.h"
#include "features/messages/widgets/message_bubble/chat_picture.h"
#include "features/moments/widgets/moment_glyphs.h"
#include "features/moments/widgets/moments_colors.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

using namespace Qt::StringLiterals;

namespace nimbrel {

namespace {

const QColor kWidgetsMomentPicturesVeil(0, 0, 0, 115); // black at 45 %
constexpr int kOverflowFontPx = 20;
constexpr int kDefaultGridWidth = 360; // px, before the layout gives a width
constexpr int kWidgetsMomentPicturesBadgeFontPx = 10;

void paintVideoMark(QPainter &p, const QRectF &box, const QString &label)
{
    const QRectF mark(box.center().x() - 14, box.center().y() - 14, 28, 28);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 110));
    p.drawEllipse(mark);
    // The insets leave a 14 px square for the glyph, 1 px right of the circle's centre.
    paintMomentGlyph(p, MomentGlyph::Play, mark.adjusted(8, 7, -6, -7), Qt::white);
    p.setFont(pixelFont(kWidgetsMomentPicturesBadgeFontPx, QFont::Medium));
    // The badge is the label plus 5 px on either side, and ends 4 px from the right and bottom
    // edges of the box.
    const double w = p.fontMetrics().horizontalAdvance(label) + 10;
    const QRectF badge(box.right() - w - 4, box.bottom() - 18, w, 14);
    p.setBrush(QColor::fromRgba(kMomentsTopicBlue));
    p.drawRoundedRect(badge, 4, 4);
    p.setPen(Qt::white);
    p.drawText(badge, Qt::AlignCenter, label);
}

} // namespace

MomentPicture::MomentPicture(const QString &url, int decodeWidth, double cornerRadius, QWidget *parent)
    : QWidget(parent)
    , m_url(url)
    , m_decodeWidth(decodeWidth)
    , m_radius(cornerRadius)
    , m_picture(new ChatPicture(this))
{
    setObjectName(u"momentPicture"_s);
    setCursor(Qt::PointingHandCursor);
    connect(m_picture, &ChatPicture::changed, this, qOverload<>(&QWidget::update));
    m_picture->setSource(
        url.isEmpty() ? MediaSource::none() : MediaSource::network(ApiConfig::getMediaUrl(url)), decodeWidth);
}

void MomentPicture::setUrl(const QString &url)
{
    // Rebinding a reused row to the same address keeps the current source instead of setting it
    // again.
    if (url == m_url) {
        return;
    }
    m_url = url;
    m_picture->setSource(url.isEmpty() ? MediaSource::none()
                                       : MediaSource::network(ApiConfig::getMediaUrl(url)),
                         m_decodeWidth);
}

void MomentPicture::setVideoMark(const QString &label)
{
    m_videoMark = label;
    update();
}

void MomentPicture::setOverflowText(const QString &text)
{
    m_overflow = text;
    update();
}

void MomentPicture::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_radius > 0) {
        QPainterPath clip;
        // The clip stays on for the whole paint, so the video mark and the veil are cut to the
        // rounded corners too.
        clip.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        p.setClipPath(clip);
    }
    if (!m_videoMark.isEmpty() && m_url.isEmpty()) {
        p.fillRect(rect(), QColor::fromRgba(kMomentsVideoBox));
    } else {
        m_picture->paint(p, QRectF(rect()), ChatPicture::Fit::Cover);
    }
    if (!m_videoMark.isEmpty()) {
        paintVideoMark(p, QRectF(rect()), m_videoMark);
    }
    // Drawn last, so the veil darkens the picture and any video mark while the text stays at full
    // white.
    if (!m_overflow.isEmpty()) {
        p.fillRect(rect(), kWidgetsMomentPicturesVeil);
        p.setPen(Qt::white);
        p.setFont(pixelFont(kOverflowFontPx, QFont::Bold));
        p.drawText(rect(), Qt::AlignCenter, m_overflow);
    }
}

void MomentPicture::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    // An accepted press does not go on to the parent, so a tile or card around the picture does
    // not take it as its own click. It also makes this widget receive the release.
    event->accept();
}

void MomentPicture::mouseReleaseEvent(QMouseEvent *event)
{
    // A click needs a left press here and a left release inside the box; dragging off before
    // letting go cancels it.
    const bool click =
        m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (click) {
        // Emitted after the state is reset and with nothing touched afterwards, as a slot may
        // rebind the picture.
        Q_EMIT clicked();
    }
}

MomentPictureGrid::MomentPictureGrid(const QStringList &urls, Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(options)
{
    setObjectName(u"momentPictureGrid"_s);
    const int shown =
        options.maxCells > 0 ? std::min<int>(int(urls.size()), options.maxCells) : int(urls.size());
    for (int i = 0; i < shown; ++i) {
        auto *cell = new MomentPicture(urls[i], options.decodeWidth, options.cornerRadius, this);
        cell->setObjectName(u"momentPicture_%1"_s.arg(i));
        // Cells follow the order of the list from its start, so i is also the picture's index in
        // the full list given to the constructor.
        connect(cell, &MomentPicture::clicked, this, [this, i] { Q_EMIT pictureClicked(i); });
        m_cells.append(cell);
    }
    if (options.maxCells > 0 && urls.size() > options.maxCells) {
        // Counts the pictures that got no cell: 12 pictures with maxCells 9 give 9 cells and "+3"
        // on the last. maxCells is above 0 here, so there is a last cell.
        m_cells.last()->setOverflowText(u"+%1"_s.arg(urls.size() - options.maxCells));
    }
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int MomentPictureGrid::rows() const
{
    // Rounds up, so 7 cells in 3 columns make (7 + 2) / 3 = 3 rows. columns must be above 0.
    return (int(m_cells.size()) + m_options.columns - 1) / m_options.columns;
}

double MomentPictureGrid::cellSideFor(int width) const
{
    // The gaps come off first: 308 px with 3 columns and a spacing of 4 leaves 300, so 100 a cell.
    // A width smaller than the gaps gives 0, not a negative side.
    return std::max(0.0, (width - (m_options.columns - 1) * m_options.spacing) / m_options.columns);
}

int MomentPictureGrid::heightForWidth(int width) const
{
    const int n = rows();
    // Without the test an empty grid would get a height of minus one gap. Three rows of 100 px
    // cells need 300 + 8 = 308.
    return n == 0 ? 0 : int(std::ceil(n * cellSideFor(width) + (n - 1) * m_options.spacing));
}

QSize MomentPictureGrid::sizeHint() const
{
    return {kDefaultGridWidth, heightForWidth(kDefaultGridWidth)};
}

void MomentPictureGrid::resizeEvent(QResizeEvent *)
{
    const double side = cellSideFor(width());
    for (int i = 0; i < m_cells.size(); ++i) {
        const int row = i / m_options.columns;
        const int col = i % m_options.columns;
        const QPointF at(col * (side + m_options.spacing), row * (side + m_options.spacing));
        // Positions are worked out in fractions and widened to whole pixels per cell, so rounding
        // does not add up along a row. At 300 px the side is 97.33, and the second cell, 101.33 to
        // 198.67, covers 101 to 199.
        m_cells[i]->setGeometry(QRectF(at, QSizeF(side, side)).toAlignedRect());
    }
}

} // namespace nimbrel
