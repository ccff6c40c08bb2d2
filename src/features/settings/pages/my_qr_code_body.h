#pragma once

#include "shared/widgets/placeholder_page.h"

#include <QString>

namespace nimbrel {

// The user's own QR code card. Shows an empty page until the screen itself is built; keeps the values it was
// opened with.
class MyQrCodeBody : public PlaceholderPage {
    Q_OBJECT
public:
    explicit MyQrCodeBody(bool embedded, QWidget *parent = nullptr)
        : PlaceholderPage(QStringLiteral("myQrCodeBody"), parent)
        , m_embedded(embedded)
    {
    }

    bool embedded() const { return m_embedded; }

private:
    bool m_embedded;
};

} // namespace nimbrel
