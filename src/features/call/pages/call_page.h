#pragma once

#include "shared/widgets/placeholder_page.h"

#include <QString>

namespace nimbrel {

// The full call screen. Shows an empty page until the screen itself is built; keeps the values it was
// opened with.
class CallPage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit CallPage(QWidget *parent = nullptr)
        : PlaceholderPage(QStringLiteral("callPage"), parent)
    {
    }
};

} // namespace nimbrel
