#pragma once

#include "shared/widgets/placeholder_page.h"

namespace nimbrel {

// The publishing screen. Shows an empty page until the screen itself is built; keeps the values it
// was opened with.
class MomentPublishPage : public PlaceholderPage {
    Q_OBJECT
public:
    MomentPublishPage(bool dark, bool embedded, QWidget *parent = nullptr)
        : PlaceholderPage(QStringLiteral("momentPublishPage"), parent)
        , m_dark(dark)
        , m_embedded(embedded)
    {
    }

    bool dark() const { return m_dark; }
    bool embedded() const { return m_embedded; }

private:
    bool m_dark;
    bool m_embedded;
};

} // namespace nimbrel
