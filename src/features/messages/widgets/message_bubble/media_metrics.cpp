/*
 * Works out bubble sizes from a medium's pixel size and formats lengths, file sizes and times for
 * display. The size functions accept absent or unusable dimensions and fall back to a default
 * shape, so callers need not check them first. mediaSubtitle also depends on the application
 * clock, so its text for the same time changes as days pass.
 */
#include "features/messages/widgets/message_bubble/media_metrics.h"

#include "core/i18n/app_localizations.h"
#include "core/utils/clock.h"
#include "core/utils/local_time.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace nimbrel {

namespace {

constexpr double kUnknownSizeHeight = 201.6;
constexpr double kMinAspect = 0.5;
constexpr double kMaxAspect = 2.2;
constexpr double kVideoMinAspect = 0.5;
constexpr double kVideoMaxAspect = 2.0;
constexpr double kVideoDefaultAspect = 16.0 / 9.0;
constexpr qint64 kMediaMetricsKiB = 1024;
constexpr qint64 kMediaMetricsMiB = 1024 * kMediaMetricsKiB;
constexpr qint64 kMediaMetricsGiB = 1024 * kMediaMetricsMiB;

} // namespace

QSizeF imageBubbleSize(std::optional<qint64> width, std::optional<qint64> height)
{
    if (!width || !height || *width <= 0 || *height <= 0) {
        return {kImageBubbleWidth, kUnknownSizeHeight};
    }
    // 4000 x 3000 gives a ratio of 1.33 and a box of 280 x 210. 1000 x 2000 gives 0.5 and a height
    // of 560, so the box shrinks to 200 x 400 and keeps the ratio.
    const double ratio = std::clamp(double(*width) / double(*height), kMinAspect, kMaxAspect);
    const double h = kImageBubbleWidth / ratio;
    if (h > kImageBubbleMaxHeight) {
        return {kImageBubbleMaxHeight * ratio, kImageBubbleMaxHeight};
    }
    return {kImageBubbleWidth, h};
}

bool coversBox(std::optional<qint64> width, std::optional<qint64> height)
{
    return width && height && *width >= 1 && *height >= 1;
}

QSizeF videoBubbleSize(std::optional<qint64> width, std::optional<qint64> height)
{
    double ratio = kVideoDefaultAspect;
    // The height check prevents a division by zero; a width of 0 or less ends at the lower clamp,
    // a 280 x 560 box.
    if (width && height && *height >= 1) {
        ratio = double(*width) / double(*height);
    }
    ratio = std::clamp(ratio, kVideoMinAspect, kVideoMaxAspect);
    return {kVideoBubbleWidth, kVideoBubbleWidth / ratio};
}

QString formatVideoLength(qint64 milliseconds)
{
    // Halves round away from zero: 59.5 s reads 1:00.
    const qint64 seconds = std::llround(double(milliseconds) / 1000.0);
    // Minutes are not split into hours, and seconds are padded to two digits: 65000 ms reads 1:05.
    return u"%1:%2"_s.arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString formatFileSize(qint64 bytes)
{
    if (bytes == 0) {
        return {};
    }
    if (bytes < kMediaMetricsKiB) {
        return u"%1 B"_s.arg(bytes);
    }
    // The unit is chosen before rounding, so one byte below a mebibyte reads "1024.0 KB".
    if (bytes < kMediaMetricsMiB) {
        return u"%1 KB"_s.arg(double(bytes) / double(kMediaMetricsKiB), 0, 'f', 1);
    }
    if (bytes < kMediaMetricsGiB) {
        return u"%1 MB"_s.arg(double(bytes) / double(kMediaMetricsMiB), 0, 'f', 1);
    }
    return u"%1 GB"_s.arg(double(bytes) / double(kMediaMetricsGiB), 0, 'f', 1);
}

QString mediaSubtitle(const QDateTime &time)
{
    const QDateTime local = toDisplayTime(time);
    const QString clock = local.toString(u"HH:mm"_s);
    const QDate today = toDisplayTime(nimbrel::clock().now()).date();
    const QDate day = local.date();
    // Calendar days count, not elapsed hours: 23:50 seen at 00:10 is yesterday. Both times are
    // converted to display time before their dates are taken. A future day gives a negative count
    // and gets a date form.
    const qint64 days = day.daysTo(today);
    if (days == 0) {
        return tr(u"today"_s) + u' ' + clock;
    }
    if (days == 1) {
        return tr(u"yesterday"_s) + u' ' + clock;
    }
    // Yesterday is tested before the year, so 31 December seen on 1 January still reads as
    // yesterday, while 30 December gets the full date.
    if (day.year() == today.year()) {
        return tr(u"cd_date_month_day"_s, {{u"m"_s, day.month()}, {u"d"_s, day.day()}}) + u' ' + clock;
    }
    return tr(u"cd_date_full"_s, {{u"y"_s, day.year()}, {u"m"_s, day.month()}, {u"d"_s, day.day()}}) + u' ' +
           clock;
}

} // namespace nimbrel
