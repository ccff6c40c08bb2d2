#pragma once

#include "shared/widgets/placeholder_page.h"

#include <QString>

namespace nimbrel {

// The signed-in devices. Shows an empty page until the screen itself is built; keeps the values it was
// opened with.
class DevicesPage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit DevicesPage(bool embedded, QWidget *parent = nullptr)
        : PlaceholderPage(QStringLiteral("devicesPage"), parent)
        , m_embedded(embedded)
    {
    }

    bool embedded() const { return m_embedded; }

private:
    bool m_embedded;
};

} // namespace nimbrel
