#pragma once

#include "core/widgets/presentation.h"
#include "shared/widgets/placeholder_page.h"

#include <QString>

namespace nimbrel {

// The privacy and security settings. Shows an empty page until the screen itself is built; keeps the values
// it was opened with.
class PrivacySettingsPage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit PrivacySettingsPage(Presentation presentation, QWidget *parent = nullptr)
        : PlaceholderPage(QStringLiteral("privacySettingsPage"), parent)
        , m_presentation(presentation)
    {
    }

    Presentation presentation() const { return m_presentation; }

private:
    Presentation m_presentation;
};

} // namespace nimbrel
