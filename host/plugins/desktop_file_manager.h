#pragma once

#include <QString>

#include <QCoroTask>

namespace nimbrel::host {

// Shows a local file selected in the user's file manager through the freedesktop FileManager1
// interface on the session bus; when no file manager answers, opens the file's folder instead.
// False when neither worked. `service` is the bus name asked (tests run their own).
QCoro::Task<bool> revealInFileManager(QString path,
                                      QString service = QStringLiteral("org.freedesktop.FileManager1"));

} // namespace nimbrel::host
