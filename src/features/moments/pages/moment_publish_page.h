#pragma once

#include "core/widgets/presentation.h"
#include "shared/widgets/placeholder_page.h"

namespace nimbrel {

// The publishing screen. Shows an empty page until the screen itself is built; keeps the values it
// was opened with.
class MomentPublishPage : public PlaceholderPage {
    Q_OBJECT
public:
    MomentPublishPage(bool dark, Presentation presentation, QWidget *parent = nullptr)
        : PlaceholderPage(QStringLiteral("momentPublishPage"), parent)
        , m_dark(dark)
        , m_presentation(presentation)
    {
    }

    bool dark() const { return m_dark; }
    Presentation presentation() const { return m_presentation; }

private:
    bool m_dark;
    Presentation m_presentation;
};

} // namespace nimbrel
