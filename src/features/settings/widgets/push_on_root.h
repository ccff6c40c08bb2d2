#pragma once

// Pushes a settings page on the root navigator, also from a page embedded in the desktop home's
// panel; `done` runs once the page is no longer among the navigator's pages:
//
//   pushOnRoot(new BlockedUsersPage, u"blocked_users"_s, [self] { if (self) self->countAgain(); });

#include <QString>

#include <functional>

class QWidget;

namespace nimbrel {

void pushOnRoot(QWidget *page, const QString &name, std::function<void()> done);

} // namespace nimbrel
