#pragma once

#include <QString>

namespace nimbrel::test {

// The absolute path of a file or folder of the source tree ("tests/i18n/data", "src"), found through
// NIMBREL_TEST_SOURCE_DIR (set by CTest) or, when the test runs by hand, by walking up from the test
// program's folder. Empty when it cannot be found.
QString sourcePath(const QString &relative);

} // namespace nimbrel::test
