#pragma once

#include "core/widgets/presentation.h"
#include "shared/widgets/placeholder_page.h"

namespace nimbrel {

// The moment notifications with three tabs. Shows an empty page until the screen itself is built;
// keeps the values it was opened with.
class MomentNotificationsPage : public PlaceholderPage {
    Q_OBJECT
public:
    MomentNotificationsPage(Presentation presentation, int initialTab, QWidget *parent = nullptr)
        : PlaceholderPage(QStringLiteral("momentNotificationsPage"), parent)
        , m_presentation(presentation)
        , m_initialTab(initialTab)
    {
    }

    Presentation presentation() const { return m_presentation; }
    int initialTab() const { return m_initialTab; }

private:
    Presentation m_presentation;
    int m_initialTab;
};

} // namespace nimbrel
