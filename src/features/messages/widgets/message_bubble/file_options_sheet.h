#pragma once

// The options of a downloaded file the desktop cannot open: share it, or copy where it lies. The
// sheet closes itself before it runs the chosen action:
//
//   showFileOptionsSheet(this, path, [self] { ...share... }, [self] { ...copy... });

#include <QString>

#include <functional>

class QWidget;

namespace nimbrel {

void showFileOptionsSheet(QWidget *context, const QString &localPath, std::function<void()> onShare,
                          std::function<void()> onCopyPath);

} // namespace nimbrel
