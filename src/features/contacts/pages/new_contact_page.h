#pragma once

#include "shared/widgets/placeholder_page.h"

#include <QString>

namespace nimbrel {

// The search for new contacts, groups and channels. Shows an empty page until the screen itself is built;
// keeps the values it was opened with.
class NewContactPage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit NewContactPage(bool embedded, QWidget *parent = nullptr)
        : PlaceholderPage(QStringLiteral("newContactPage"), parent)
        , m_embedded(embedded)
    {
    }

    bool embedded() const { return m_embedded; }

private:
    bool m_embedded;
};

} // namespace nimbrel
