#pragma once

#include "shared/widgets/placeholder_page.h"

#include <QString>

namespace nimbrel {

// The frequently asked questions. Shows an empty page until the screen itself is built; keeps the values it
// was opened with.
class FAQPage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit FAQPage(bool embedded, QWidget *parent = nullptr)
        : PlaceholderPage(QStringLiteral("faqPage"), parent)
        , m_embedded(embedded)
    {
    }

    bool embedded() const { return m_embedded; }

private:
    bool m_embedded;
};

} // namespace nimbrel
