#pragma once

#include "core/widgets/presentation.h"
#include "shared/widgets/placeholder_page.h"

#include <QString>

namespace nimbrel {

// The frequently asked questions. Shows an empty page until the screen itself is built; keeps the values it
// was opened with.
class FAQPage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit FAQPage(Presentation presentation, QWidget *parent = nullptr)
        : PlaceholderPage(QStringLiteral("faqPage"), parent)
        , m_presentation(presentation)
    {
    }

    Presentation presentation() const { return m_presentation; }

private:
    Presentation m_presentation;
};

} // namespace nimbrel
