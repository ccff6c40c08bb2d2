/*
 * Computes what the moments feed displays from plain values, keeping no state between calls. A
 * card's height starts with momentCoverKind, which selects the cover's aspect ratio, and
 * momentTextLineCount, which reserves room for text; waterfallCardHeight adds them to the fixed
 * rows. masonryLayout then places a list of such heights in columns, taking them as given, so they
 * must have been computed for the width masonryColumnWidth returns. The remaining functions choose
 * the feed's body and footer, resolve picture addresses, format counts and count new interactions.
 */
#include "features/moments/utils/moment_feed_rules.h"

#include "core/services/api/api_config.h"
#include "core/utils/json.h"

#include <QFontMetrics>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <cmath>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

// Width : height of each kind of cover.
constexpr double kVideoAspect = 0.8;
constexpr double kMomentFeedRulesSingleAspect = 1.0;
constexpr double kSeveralAspect = 0.85;

// `count` in units of `unit` with one decimal, a half going up, in integer arithmetic.
QString momentFeedRulesOneDecimal(qint64 count, qint64 unit, QStringView suffix)
{
    // Half a unit is added before the division, which truncates: 1250 in thousands gives 13000 /
    // 1000 = 13 tenths, hence "1.3".
    const qint64 tenths = (count * 10 + unit / 2) / unit;
    return QString::number(tenths / 10) + u'.' + QString::number(tenths % 10) + suffix.toString();
}

} // namespace

MomentFeedBody momentFeedBody(bool feedEmpty, bool isLoading)
{
    // A feed that already has cards keeps its grid during a reload; isLoading matters only when
    // there is nothing to show.
    if (!feedEmpty) {
        return MomentFeedBody::Grid;
    }
    return isLoading ? MomentFeedBody::Spinner : MomentFeedBody::Empty;
}

MomentFeedFooter momentFeedFooter(bool isLoadingMore, bool hasMore, bool feedEmpty)
{
    // Loading takes precedence over the other two flags, so the footer shows it even when hasMore
    // is true.
    if (isLoadingMore) {
        return MomentFeedFooter::Loading;
    }
    if (hasMore || feedEmpty) {
        return MomentFeedFooter::Nothing;
    }
    return MomentFeedFooter::AllLoaded;
}

int masonryColumnWidth(int width)
{
    // A width of 400 leaves 400 - 16 - 8 = 376, so 188 per column. An odd remainder is dropped,
    // and a width too small for the margins still gives 1.
    const int inner = width - 2 * masonry::kMargin - (masonry::kColumns - 1) * masonry::kGap;
    return std::max(1, inner / masonry::kColumns);
}

MasonryLayout masonryLayout(const QList<int> &heights, int width)
{
    MasonryLayout layout;
    layout.cells.reserve(heights.size());
    const int column = masonryColumnWidth(width);
    std::array<int, masonry::kColumns> bottoms{};
    bottoms.fill(masonry::kMargin);
    for (int height : heights) {
        // min_element returns the first of equal values, which sends ties left. Heights 100, 50
        // and 30 go left at y 8, right at y 8, then right at y 66, because the columns then end at
        // 116 and 66.
        const auto shortest = std::min_element(bottoms.begin(), bottoms.end());
        const int index = int(shortest - bottoms.begin());
        const int x = masonry::kMargin + index * (column + masonry::kGap);
        layout.cells.append(QRect(x, *shortest, column, height));
        *shortest += height + masonry::kGap;
    }
    // With those three cards the tallest column stands at 116, giving a height of 116 - 8 + 16 =
    // 124. An empty list has no trailing gap to take off, so it is handled apart.
    const int tallest = *std::max_element(bottoms.begin(), bottoms.end());
    // The last card of each column left a gap below it; the bottom margin replaces it.
    layout.height = heights.isEmpty() ? masonry::kMargin + masonry::kBottomMargin
                                      : tallest - masonry::kGap + masonry::kBottomMargin;
    return layout;
}

MomentCoverKind momentCoverKind(const Moment &moment)
{
    if (moment.contentType == MomentContentType::Video) {
        // A video without a thumbnail still has a cover if it has a media address, matching the
        // fallback in momentCoverUrl.
        const bool hasPicture =
            (moment.videoThumbnail && !moment.videoThumbnail->isEmpty()) || !moment.mediaUrls.isEmpty();
        return hasPicture ? MomentCoverKind::Video : MomentCoverKind::None;
    }
    if (moment.mediaUrls.isEmpty()) {
        return MomentCoverKind::None;
    }
    return moment.mediaUrls.size() == 1 ? MomentCoverKind::SingleImage : MomentCoverKind::SeveralImages;
}

int momentCoverHeight(MomentCoverKind kind, int width)
{
    // Ratios below 1 make the cover taller than wide: at width 188 a video takes 235 and several
    // images take 221.
    switch (kind) {
    case MomentCoverKind::None:
        return 0;
    case MomentCoverKind::Video:
        return int(std::lround(width / kVideoAspect));
    case MomentCoverKind::SingleImage:
        return int(std::lround(width / kMomentFeedRulesSingleAspect));
    case MomentCoverKind::SeveralImages:
        return int(std::lround(width / kSeveralAspect));
    }
    return 0;
}

QString momentCoverUrl(const Moment &moment)
{
    if (moment.contentType == MomentContentType::Video && moment.videoThumbnail &&
        !moment.videoThumbnail->isEmpty()) {
        return ApiConfig::getMediaUrl(*moment.videoThumbnail);
    }
    return moment.mediaUrls.isEmpty() ? QString() : ApiConfig::getMediaUrl(moment.mediaUrls.first());
}

QStringList momentWarmUpUrls(const Moment &moment)
{
    QStringList urls;
    // Unlike momentCoverUrl, a video without a thumbnail yields nothing here; its media addresses
    // are not used instead.
    if (moment.contentType == MomentContentType::Video) {
        if (moment.videoThumbnail && !moment.videoThumbnail->isEmpty()) {
            urls.append(ApiConfig::getMediaUrl(*moment.videoThumbnail));
        }
        return urls;
    }
    for (const QString &url : moment.mediaUrls) {
        if (!url.isEmpty()) {
            urls.append(ApiConfig::getMediaUrl(url));
        }
    }
    return urls;
}

QStringList momentTextLines(const QString &content, int textWidth, const QFont &font)
{
    QStringList lines;
    if (content.isEmpty()) {
        return lines;
    }
    // Text that fits on one line skips the layout. The comparison admits an exact fit, as
    // momentTextLineCount does, so both treat that case as one line.
    if (!content.contains(u'\n') && QFontMetrics(font).horizontalAdvance(content) <= textWidth) {
        lines.append(content);
        return lines;
    }
    QString text = content;
    // QTextLayout breaks at a line separator, not at a newline. The swap is one character for one,
    // so positions in the text stay the same.
    text.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(text, font);
    layout.beginLayout();
    int consumed = 0;
    for (int i = 0; i < waterfall_card::kMaxTextLines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(textWidth);
        // Records how far the laid-out lines reach; anything beyond it is text that the line limit
        // left out.
        consumed = line.textStart() + line.textLength();
        lines.append(text.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator).trimmed());
    }
    layout.endLayout();
    if (consumed < text.size() && !lines.isEmpty()) {
        // More follows: the last line shown takes the rest, cut with an ellipsis.
        QString tail = lines.last() + u' ' + text.mid(consumed);
        // Breaks inside the remainder become spaces, so that it can be elided as a single line.
        tail.replace(QChar::LineSeparator, u' ');
        lines.last() = QFontMetrics(font).elidedText(tail.simplified(), Qt::ElideRight, textWidth);
    }
    return lines;
}

int momentTextLineCount(const QString &content, int textWidth, const QFontMetrics &metrics)
{
    if (content.isEmpty()) {
        return 0;
    }
    // A line break reserves the full two lines without measuring anything.
    if (content.contains(u'\n')) {
        return waterfall_card::kMaxTextLines;
    }
    // A text that does not fit on one line wraps, and the card shows two lines of it at most: only
    // whether it fits matters, and a prefix that is already too wide settles it.
    constexpr qsizetype kProbe = 48;
    if (content.size() > kProbe && metrics.horizontalAdvance(content.left(kProbe)) > textWidth) {
        return waterfall_card::kMaxTextLines;
    }
    return metrics.horizontalAdvance(content) > textWidth ? waterfall_card::kMaxTextLines : 1;
}

int waterfallCardHeight(const Moment &moment, int width, const QFont &font)
{
    using namespace waterfall_card;
    const int cover = momentCoverHeight(momentCoverKind(moment), width);
    // The text is measured inside the side padding. The result matches what momentTextLines breaks
    // only if that is given the same font and text width.
    const int lines = momentTextLineCount(moment.content, width - 2 * kPadding, QFontMetrics(font));
    // The gap belongs to the text and goes away with it. At width 188, a single image with one
    // line gives 188 + 10 + 28 + 22 + 10 = 258, and without text 230.
    const int text = lines > 0 ? lines * kTextLineHeight + kTextGap : 0;
    return cover + kPadding + text + kAuthorRow + kPadding;
}

QString formatWaterfallCount(qint64 count)
{
    if (count <= 0) {
        return QString();
    }
    // The larger unit is tested first because such counts also pass the next test. Just below the
    // boundary, 9999 rounds to "10.0k", while 10000 gives "1.0w".
    if (count >= 10000) {
        return momentFeedRulesOneDecimal(count, 10000, u"w");
    }
    if (count >= 1000) {
        return momentFeedRulesOneDecimal(count, 1000, u"k");
    }
    return QString::number(count);
}

int countNewInteractions(const QStringList &createdAts, const std::optional<QDateTime> &lastRead)
{
    // Without a last-read time the texts are not parsed, so even unreadable ones count.
    if (!lastRead) {
        return int(createdAts.size());
    }
    int count = 0;
    for (const QString &text : createdAts) {
        const std::optional<QDateTime> at = parseIsoTime(text);
        // The comparison is strict: an interaction at exactly the last-read time counts as read.
        if (at && at->isValid() && *at > *lastRead) {
            ++count;
        }
    }
    return count;
}

} // namespace nimbrel
