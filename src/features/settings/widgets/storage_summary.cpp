/*
 * Paints a storage usage panel from one stored StorageInfo: a title with the used size, a
 * segmented bar and a four-column legend. The show method replaces the data and asks for a
 * repaint; paintEvent then derives the sizes, segments and colours anew, so nothing computed is
 * cached. The spinner is the only child widget and takes the place of the used size while
 * calculating. Vertical positions are fixed constants, and the horizontal ones follow the width.
 */
#include "features/settings/widgets/storage_summary.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_theme.h"
#include "core/widgets/progress_spinner.h"
#include "features/settings/utils/settings_colors.h"

#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr int kStorageSummaryPadding = 0; // the card gives its rows their side margins
constexpr int kStorageSummaryTitleHeight = 24;
constexpr int kBarTop = 48;
constexpr int kStorageSummaryBarHeight = 8;
constexpr int kLegendTop = 70;
constexpr int kLegendHeight = 40;
// 70 + 40 + 8 = 118 px. The constant serves as both minimum height and size hint, so moving the
// legend moves the widget's height with it.
constexpr int kStorageSummaryHeight = kLegendTop + kLegendHeight + 8;
constexpr int kStorageSummaryDot = 8;
constexpr int kStorageSummarySpinnerSide = 18;
constexpr int kRemainderFactor = 4;

} // namespace

// Looked up on each call because the brand colour belongs to the current theme; the other three
// categories use fixed constants.
QColor StorageSummary::imageColor()
{
    return AppTheme::current().brand();
}

QColor StorageSummary::videoColor()
{
    return QColor::fromRgba(settings_colors::kTileGreen);
}

QColor StorageSummary::fileColor()
{
    return QColor::fromRgba(settings_colors::kTileOrange);
}

QColor StorageSummary::cacheColor()
{
    return QColor::fromRgba(settings_colors::kTileGrey);
}

StorageSummary::StorageSummary(QWidget *parent)
    : QWidget(parent)
    , m_spinner(new ProgressSpinner(kStorageSummarySpinnerSide, this))
{
    setObjectName(u"storageSummary"_s);
    setMinimumHeight(kStorageSummaryHeight);
}

QSize StorageSummary::sizeHint() const
{
    return {320, kStorageSummaryHeight};
}

// This overload hides QWidget::show() for callers that hold a StorageSummary, and it does not
// change the widget's visibility. Without info the stored data is reset to a default StorageInfo,
// so old figures do not linger.
void StorageSummary::show(const std::optional<StorageInfo> &info, bool calculating)
{
    m_info = info.value_or(StorageInfo{});
    m_calculating = calculating;
    m_spinner->setVisible(calculating);
    update();
}

QString StorageSummary::usedText() const
{
    // The cache is added on top of total, so total is taken as not including it. segmentsOf
    // computes its used figure the same way, and the two must stay in step.
    return m_calculating ? QString() : formatStorageSize(m_info.total + m_info.cache);
}

QStringList StorageSummary::legendSizes() const
{
    return {formatStorageSize(m_info.images), formatStorageSize(m_info.videos),
            formatStorageSize(m_info.files), formatStorageSize(m_info.cache)};
}

// Example: images 300, videos 100, files 0, cache 100 and total 400 give used = 500 and a
// remainder of 2000. The files segment is left out, and the coloured weights are 500 of 2500, a
// fifth of the bar.
QList<StorageSummary::Segment> StorageSummary::segmentsOf(const StorageInfo &info, const QColor &remainder)
{
    QList<Segment> segments;
    const std::pair<qint64, QColor> parts[] = {{info.images, imageColor()},
                                               {info.videos, videoColor()},
                                               {info.files, fileColor()},
                                               {info.cache, cacheColor()}};
    for (const auto &[bytes, color] : parts) {
        if (bytes > 0) {
            segments.append({color, bytes});
        }
    }
    const qint64 used = info.total + info.cache;
    // With nothing used, the remainder gets weight 1 and fills the whole bar. Without that 1 the
    // weights would sum to zero, and paintEvent divides by their sum.
    segments.append({remainder, used > 0 ? kRemainderFactor * used : 1});
    return segments;
}

QList<StorageSummary::Segment> StorageSummary::segments() const
{
    QColor remainder = AppTheme::current().secondaryText;
    // The low alpha lets the card show through, so the remainder reads as an empty track.
    remainder.setAlphaF(0.18f);
    return segmentsOf(m_info, remainder);
}

void StorageSummary::resizeEvent(QResizeEvent *)
{
    // The title box starts at y = 12 and is 24 px high, so the 18 px spinner sits at 12 + 3 = 15
    // to be centred in it. Its x depends on the width and is therefore set again on each resize.
    m_spinner->move(width() - kStorageSummaryPadding - kStorageSummarySpinnerSide,
                    (kStorageSummaryTitleHeight - kStorageSummarySpinnerSide) / 2 + 12);
}

void StorageSummary::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = AppTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect titleBox(kStorageSummaryPadding, 12, width() - 2 * kStorageSummaryPadding,
                         kStorageSummaryTitleHeight);
    p.setFont(theme.text(TextRole::BodyLarge).font(font()));
    p.setPen(theme.textColor);
    p.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter, nimbrel::tr(u"used_storage_space"_s));
    if (!m_calculating) {
        // Starting from the painter's font keeps the title's family and size and changes only the
        // weight.
        QFont bold = p.font();
        bold.setWeight(QFont::DemiBold);
        p.setFont(bold);
        p.setPen(theme.brand());
        p.drawText(titleBox, Qt::AlignRight | Qt::AlignVCenter, usedText());
    }

    // The bar: rounded ends, its segments side by side.
    const QRectF bar(kStorageSummaryPadding, kBarTop, width() - 2 * kStorageSummaryPadding,
                     kStorageSummaryBarHeight);
    QPainterPath clip;
    // The segments are plain rectangles; this clip rounds the outer ends of the bar, whichever
    // segment lies there.
    clip.addRoundedRect(bar, kStorageSummaryBarHeight / 2.0, kStorageSummaryBarHeight / 2.0);
    p.setClipPath(clip);
    const QList<Segment> parts = segments();
    // Summed as doubles, since the weights are only used as proportions from here on.
    double sum = 0;
    for (const Segment &part : parts) {
        sum += double(part.weight);
    }
    double x = bar.left();
    p.setPen(Qt::NoPen);
    for (const Segment &part : parts) {
        // On a bar 300 px wide, a weight of 300 out of 2500 gives 36 px. The widths stay
        // fractional so that rounding leaves no gaps between segments.
        const double w = bar.width() * double(part.weight) / sum;
        p.setBrush(part.color);
        p.drawRect(QRectF(x, bar.top(), w, bar.height()));
        x += w;
    }
    // The legend lies below the bar, so it would be clipped away if clipping stayed on.
    p.setClipping(false);

    // The legend: four equal columns, a dot, the label and the size under it.
    const QStringList labels = {nimbrel::tr(u"images"_s), nimbrel::tr(u"videos"_s), nimbrel::tr(u"files"_s),
                                nimbrel::tr(u"cache"_s)};
    // The labels, colours and sizes are matched by index: images, videos, files, cache. A change
    // of order here must also be made in legendSizes.
    const QColor colors[] = {imageColor(), videoColor(), fileColor(), cacheColor()};
    const QStringList sizes = legendSizes();
    // At a width of 320 each column is 80 px, of which the dot and its gap take 14 and leave 66
    // for the text.
    const double column = (width() - 2.0 * kStorageSummaryPadding) / 4;
    const QFont small = theme.text(TextRole::BodySmall).font(font());
    for (int i = 0; i < 4; ++i) {
        const double left = kStorageSummaryPadding + i * column;
        p.setPen(Qt::NoPen);
        p.setBrush(colors[i]);
        // The 5 px offset centres the 8 px dot on the 18 px label line.
        p.drawEllipse(QRectF(left, kLegendTop + 5, kStorageSummaryDot, kStorageSummaryDot));
        p.setFont(small);
        p.setPen(theme.secondaryText);
        p.drawText(QRectF(left + kStorageSummaryDot + 6, kLegendTop, column - kStorageSummaryDot - 6, 18),
                   Qt::AlignLeft | Qt::AlignVCenter, labels.at(i));
        p.setPen(theme.textColor);
        p.drawText(
            QRectF(left + kStorageSummaryDot + 6, kLegendTop + 18, column - kStorageSummaryDot - 6, 18),
            Qt::AlignLeft | Qt::AlignVCenter, sizes.at(i));
    }
}

} // namespace nimbrel
