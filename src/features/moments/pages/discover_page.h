#pragma once

#include "shared/widgets/placeholder_page.h"

#include <QString>

namespace nimbrel {

// The discover screen. Shows an empty page until the screen itself is built; keeps the values it was
// opened with.
class DiscoverPage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit DiscoverPage(QWidget *parent = nullptr)
        : PlaceholderPage(QStringLiteral("discoverPage"), parent)
    {
    }
};

} // namespace nimbrel
