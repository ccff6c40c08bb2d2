#pragma once

// Opening a file that came from someone else (a downloaded attachment). The desktop's default
// application opens it, unless the desktop would run it instead: a launcher, a script or a program
// is only ever shown in its folder, so a peer can never make this computer execute something by a
// click on a message.
//
//   auto opening = openReceivedFile(*shell, path);
//   switch (co_await opening) { case OpenOutcome::CannotOpen: showOptions(); break; ... }

#include <QString>

#include <QCoroTask>

namespace nimbrel {

class UrlLauncherService;

enum class OpenOutcome {
    Opened,     // handed to the default application
    Revealed,   // would execute: shown in its folder instead
    CannotOpen, // the desktop has nothing that opens it (or could not show it)
    Missing,    // no such file
};

QCoro::Task<OpenOutcome> openReceivedFile(UrlLauncherService &shell, QString path);

} // namespace nimbrel
