/*
 * Formats seconds as a minutes and seconds text.
 */
#include "core/utils/running_time.h"

#include <algorithm>

namespace nimbrel {

namespace {
constexpr qint64 kRunningTimeSecondsPerMinute = 60;
}

QString runningTimeText(qint64 seconds)
{
    // Clamped first, since division and remainder would each carry a minus sign. 3661 gives 61 and
    // 1, "61:01".
    const qint64 s = std::max<qint64>(0, seconds);
    return QStringLiteral("%1:%2")
        .arg(s / kRunningTimeSecondsPerMinute, 2, 10, QLatin1Char('0'))
        .arg(s % kRunningTimeSecondsPerMinute, 2, 10, QLatin1Char('0'));
}

} // namespace nimbrel
