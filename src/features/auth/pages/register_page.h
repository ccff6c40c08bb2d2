#pragma once

#include "shared/widgets/placeholder_page.h"

#include <QString>

namespace nimbrel {

// The registration screen. Shows an empty page until the screen itself is built; keeps the values it was
// opened with.
class RegisterPage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit RegisterPage(QWidget *parent = nullptr)
        : PlaceholderPage(QStringLiteral("registerPage"), parent)
    {
    }
};

} // namespace nimbrel
