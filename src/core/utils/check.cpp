/*
 * Reports a failed check in the log, then ends the process if the environment asks for it.
 */
#include "core/utils/check.h"

#include "core/utils/log.h"

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

namespace nimbrel::detail {
namespace {

constexpr QStringView kCheckArea = u"Check";

// The path from the source root ("core/utils/clock.cpp"), whatever folder the build ran in.
QString sourcePath(const char *file)
{
    const QByteArrayView path(file);
    // The last "src/" counts: "/src/app/src/core/a.cpp" gives "core/a.cpp", while a path without
    // one stays whole.
    const qsizetype src = path.lastIndexOf(QByteArrayView("src/"));
    return QString::fromUtf8(src < 0 ? path : path.sliced(src + 4));
}

} // namespace

void checkFailed(const char *file, int line, const char *condition)
{
    // One arg() call fills the three places in a single pass, so a %1 inside the condition text
    // stays literal.
    const QString message = QStringLiteral("%1:%2: %3 failed")
                                .arg(sourcePath(file), QString::number(line), QString::fromUtf8(condition));
    log(kCheckArea, message);
    if (qEnvironmentVariableIntValue("NIMBREL_FATAL_CHECKS") == 1) {
        qFatal("[Check] %s", qPrintable(message));
    }
}

} // namespace nimbrel::detail
