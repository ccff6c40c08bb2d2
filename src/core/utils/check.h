#pragma once

// A soft check of something that holds unless the code itself is wrong. When it fails it logs one
// line with the place and the condition ("[Check] features/home/pages/home_desktop_page.cpp:240:
// hasProviderContainer() failed") and runs the recovery action, so a user's session goes on:
//
//   NIMBREL_CHECK(hasProviderContainer(), return);
//   NIMBREL_CHECK(row >= 0, return {});
//
// With NIMBREL_FATAL_CHECKS=1 in the environment (every test runs so) a failing check aborts
// instead, so no fault hides behind its recovery. Conditions that may really happen at run time (a
// failed reply, a closed page, an object gone at shut-down) stay plain ifs.

namespace nimbrel::detail {

// Logs the failed check; aborts when NIMBREL_FATAL_CHECKS is 1.
void checkFailed(const char *file, int line, const char *condition);

} // namespace nimbrel::detail

#define NIMBREL_CHECK(cond, action)                                                                          \
    do {                                                                                                     \
        if (!(cond)) [[unlikely]] {                                                                          \
            ::nimbrel::detail::checkFailed(__FILE__, __LINE__, #cond);                                       \
            action;                                                                                          \
        }                                                                                                    \
    } while (false)
