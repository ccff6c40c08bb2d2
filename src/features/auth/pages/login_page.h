#pragma once

#include "shared/widgets/placeholder_page.h"

#include <QString>

namespace nimbrel {

// The sign-in screen. Shows an empty page until the screen itself is built; keeps the values it was
// opened with.
class LoginPage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit LoginPage(QWidget *parent = nullptr)
        : PlaceholderPage(QStringLiteral("loginPage"), parent)
    {
    }
};

} // namespace nimbrel
