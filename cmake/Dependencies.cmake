# Every dependency comes from Debian packages installed by scripts/setup.

find_package(Qt6 6.4 REQUIRED COMPONENTS
  Core Gui Widgets Network WebSockets Svg SvgWidgets Multimedia MultimediaWidgets
  Concurrent DBus Test HttpServer)
find_package(QCoro6 REQUIRED COMPONENTS Core Network WebSockets DBus)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(simdjson REQUIRED)
find_package(Qt6Keychain REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
# rlottie through pkg-config: its CMake package hands "-Wl,--no-undefined" to every library linking
# it, which a sanitizer build of libApp.so cannot meet (the sanitizer run-time comes with the program).
pkg_check_modules(RLOTTIE REQUIRED IMPORTED_TARGET rlottie)
find_package(ZLIB REQUIRED)
find_package(ZXing REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)

# Qt Test puts the absolute source and build folders of every test target on its command line
# (QT_TESTCASE_SOURCEDIR/BUILDDIR, read only by QFINDTESTDATA, which the tests do not use: they find
# their data through NIMBREL_TEST_SOURCE_DIR). Absolute paths there make the compiler cache miss for
# every test unit of a checkout in another folder.
set_property(TARGET Qt6::Test PROPERTY INTERFACE_COMPILE_DEFINITIONS QT_TESTLIB_LIB)

# Coroutines come with C++20 under GCC only behind a flag; clang has them built in.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  qcoro_enable_coroutines()
endif()
