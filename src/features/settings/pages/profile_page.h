#pragma once

#include "shared/widgets/placeholder_page.h"

#include <QString>

namespace nimbrel {

// The profile editor. Shows an empty page until the screen itself is built; keeps the values it was
// opened with.
class ProfilePage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit ProfilePage(bool embedded, QWidget *parent = nullptr)
        : PlaceholderPage(QStringLiteral("profilePage"), parent)
        , m_embedded(embedded)
    {
    }

    bool embedded() const { return m_embedded; }

private:
    bool m_embedded;
};

} // namespace nimbrel
