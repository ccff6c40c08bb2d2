#pragma once

#include "shared/widgets/placeholder_page.h"

#include <QString>

namespace nimbrel {

struct MomentsPageOptions {
    // Shown in the desktop home's middle column rather than as a page of its own.
    bool desktopMode = false;
    bool showBackButton = false;
};

// The moments feed. Shows an empty page until the screen itself is built; keeps the values it was
// opened with.
class MomentsPage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit MomentsPage(MomentsPageOptions options, QWidget *parent = nullptr)
        : PlaceholderPage(QStringLiteral("momentsPage"), parent)
        , m_options(options)
    {
    }

    bool desktopMode() const { return m_options.desktopMode; }
    bool showBackButton() const { return m_options.showBackButton; }

private:
    MomentsPageOptions m_options;
};

} // namespace nimbrel
