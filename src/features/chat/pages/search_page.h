#pragma once

#include "core/widgets/presentation.h"
#include "shared/widgets/placeholder_page.h"

#include <QString>

namespace nimbrel {

// The global search. Shows an empty page until the screen itself is built; keeps the values it was
// opened with.
class SearchPage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit SearchPage(Presentation presentation, QWidget *parent = nullptr)
        : PlaceholderPage(QStringLiteral("searchPage"), parent)
        , m_presentation(presentation)
    {
    }

    Presentation presentation() const { return m_presentation; }

private:
    Presentation m_presentation;
};

} // namespace nimbrel
