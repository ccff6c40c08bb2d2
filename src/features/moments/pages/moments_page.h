#pragma once

#include "shared/widgets/placeholder_page.h"

#include <QString>

namespace nimbrel {

// The moments feed. Shows an empty page until the screen itself is built; keeps the values it was
// opened with.
class MomentsPage : public PlaceholderPage {
    Q_OBJECT
public:
    MomentsPage(bool desktopMode, bool showBackButton, QWidget *parent = nullptr)
        : PlaceholderPage(QStringLiteral("momentsPage"), parent)
        , m_desktopMode(desktopMode)
        , m_showBackButton(showBackButton)
    {
    }

    bool desktopMode() const { return m_desktopMode; }
    bool showBackButton() const { return m_showBackButton; }

private:
    bool m_desktopMode;
    bool m_showBackButton;
};

} // namespace nimbrel
