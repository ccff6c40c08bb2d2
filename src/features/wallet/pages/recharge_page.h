#pragma once

#include "shared/widgets/placeholder_page.h"

#include <QString>

namespace nimbrel {

// The recharge screen. Shows an empty page until the screen itself is built; keeps the values it was
// opened with.
class RechargePage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit RechargePage(QWidget *parent = nullptr)
        : PlaceholderPage(QStringLiteral("rechargePage"), parent)
    {
    }
};

} // namespace nimbrel
