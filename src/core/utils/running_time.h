#pragma once

// The running time of a call or a recording: whole minutes with at least two digits, a colon and
// two-digit seconds, with no hours field, so a long call keeps counting minutes.
//
//   label->setText(runningTimeText(elapsedSeconds));   // 65 -> "01:05", 6000 -> "100:00"

#include <QString>

namespace nimbrel {

// A negative count reads as 0.
QString runningTimeText(qint64 seconds);

} // namespace nimbrel
