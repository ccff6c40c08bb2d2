#pragma once

#include "shared/widgets/placeholder_page.h"

#include <QString>

namespace nimbrel {

// The withdraw screen. Shows an empty page until the screen itself is built; keeps the values it was
// opened with.
class WithdrawPage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit WithdrawPage(QWidget *parent = nullptr)
        : PlaceholderPage(QStringLiteral("withdrawPage"), parent)
    {
    }
};

} // namespace nimbrel
