#pragma once

#include "shared/widgets/placeholder_page.h"

#include <QString>

namespace nimbrel {

// The privacy and security settings. Shows an empty page until the screen itself is built; keeps the values
// it was opened with.
class PrivacySettingsPage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit PrivacySettingsPage(bool embedded, QWidget *parent = nullptr)
        : PlaceholderPage(QStringLiteral("privacySettingsPage"), parent)
        , m_embedded(embedded)
    {
    }

    bool embedded() const { return m_embedded; }

private:
    bool m_embedded;
};

} // namespace nimbrel
