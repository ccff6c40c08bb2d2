#pragma once

#include "shared/widgets/placeholder_page.h"

#include <QString>

namespace nimbrel {

// The desktop home: navigation rail, list column, conversation area and side panel. Shows an empty page until
// the screen itself is built; keeps the values it was opened with.
class HomeDesktopPage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit HomeDesktopPage(QWidget *parent = nullptr)
        : PlaceholderPage(QStringLiteral("homeDesktopPage"), parent)
    {
    }
};

} // namespace nimbrel
