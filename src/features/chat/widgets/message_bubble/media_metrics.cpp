/*
 * Works out the box of a picture bubble from its pixel size, and the day and time line of the
 * media viewer. Both are computed from the arguments, the current clock and the translations, with
 * no state kept.
 */
#include "features/chat/widgets/message_bubble/media_metrics.h"

#include "core/i18n/app_localizations.h"
#include "core/utils/clock.h"
#include "core/utils/local_time.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace nimbrel {

namespace {

constexpr double kUnknownSizeHeight = 201.6;
constexpr double kMinAspect = 0.5;
constexpr double kMaxAspect = 2.2;

} // namespace

QSizeF imageBubbleSize(std::optional<qint64> width, std::optional<qint64> height)
{
    if (!width || !height || *width <= 0 || *height <= 0) {
        return {kImageBubbleWidth, kUnknownSizeHeight};
    }
    // 4000 x 3000 gives 1.33 and a box of 280 x 210; 3000 x 1000 is clamped from 3 to 2.2 and gets
    // about 127 high.
    const double ratio = std::clamp(double(*width) / double(*height), kMinAspect, kMaxAspect);
    const double h = kImageBubbleWidth / ratio;
    if (h > kImageBubbleMaxHeight) {
        // The width shrinks with the height to keep the ratio: at 0.5 the height would be 560, so
        // the box becomes 200 x 400.
        return {kImageBubbleMaxHeight * ratio, kImageBubbleMaxHeight};
    }
    return {kImageBubbleWidth, h};
}

bool coversBox(std::optional<qint64> width, std::optional<qint64> height)
{
    return width && height && *width >= 1 && *height >= 1;
}

QString mediaSubtitle(const QDateTime &time)
{
    const QDateTime local = toDisplayTime(time);
    const QString clock = local.toString(u"HH:mm"_s);
    const QDate today = toDisplayTime(nimbrel::clock().now()).date();
    const QDate day = local.date();
    // Counts calendar days, not spans of 24 hours: 23:50 seen at 00:10 is already yesterday. A
    // future day gives a negative number and falls through to the dates.
    const qint64 days = day.daysTo(today);
    if (days == 0) {
        return tr(u"today"_s) + u' ' + clock;
    }
    if (days == 1) {
        return tr(u"yesterday"_s) + u' ' + clock;
    }
    if (day.year() == today.year()) {
        return tr(u"cd_date_month_day"_s, {{u"m"_s, day.month()}, {u"d"_s, day.day()}}) + u' ' + clock;
    }
    return tr(u"cd_date_full"_s, {{u"y"_s, day.year()}, {u"m"_s, day.month()}, {u"d"_s, day.day()}}) + u' ' +
           clock;
}

} // namespace nimbrel
