#pragma once

#include "shared/widgets/placeholder_page.h"

#include <QString>

namespace nimbrel {

// The personalisation screen. Shows an empty page until the screen itself is built; keeps the values it was
// opened with.
class PersonalizationPage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit PersonalizationPage(QWidget *parent = nullptr)
        : PlaceholderPage(QStringLiteral("personalizationPage"), parent)
    {
    }
};

} // namespace nimbrel
