#pragma once

#include "shared/widgets/placeholder_page.h"

namespace nimbrel {

// The moment notifications with three tabs. Shows an empty page until the screen itself is built;
// keeps the values it was opened with.
class MomentNotificationsPage : public PlaceholderPage {
    Q_OBJECT
public:
    MomentNotificationsPage(bool embedded, int initialTab, QWidget *parent = nullptr)
        : PlaceholderPage(QStringLiteral("momentNotificationsPage"), parent)
        , m_embedded(embedded)
        , m_initialTab(initialTab)
    {
    }

    bool embedded() const { return m_embedded; }
    int initialTab() const { return m_initialTab; }

private:
    bool m_embedded;
    int m_initialTab;
};

} // namespace nimbrel
