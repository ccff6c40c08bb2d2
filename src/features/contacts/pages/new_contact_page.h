#pragma once

#include "core/widgets/presentation.h"
#include "shared/widgets/placeholder_page.h"

#include <QString>

namespace nimbrel {

// The search for new contacts, groups and channels. Shows an empty page until the screen itself is built;
// keeps the values it was opened with.
class NewContactPage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit NewContactPage(Presentation presentation, QWidget *parent = nullptr)
        : PlaceholderPage(QStringLiteral("newContactPage"), parent)
        , m_presentation(presentation)
    {
    }

    Presentation presentation() const { return m_presentation; }

private:
    Presentation m_presentation;
};

} // namespace nimbrel
