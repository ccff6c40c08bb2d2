/*
 * Answers Missing for an empty path, a directory or a path that does not exist, and otherwise lets
 * desktopWouldExecute choose between showing the file in its folder and opening it.
 */
#include "core/services/open_received_file.h"

#include "core/platform/system_services.h"
#include "core/utils/safe_file_name.h"

#include <QFileInfo>

namespace nimbrel {

QCoro::Task<OpenOutcome> openReceivedFile(UrlLauncherService &shell, QString path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        co_return OpenOutcome::Missing;
    }
    if (desktopWouldExecute(path)) {
        auto revealed = shell.revealFile(path);
        co_return co_await revealed ? OpenOutcome::Revealed : OpenOutcome::CannotOpen;
    }
    auto opened = shell.openFile(path);
    co_return co_await opened ? OpenOutcome::Opened : OpenOutcome::CannotOpen;
}

} // namespace nimbrel
