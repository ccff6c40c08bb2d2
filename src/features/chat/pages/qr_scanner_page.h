#pragma once

#include "shared/widgets/placeholder_page.h"

#include <QString>

namespace nimbrel {

// The QR-code scanner. Shows an empty page until the screen itself is built; keeps the values it was
// opened with.
class QRScannerPage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit QRScannerPage(QWidget *parent = nullptr)
        : PlaceholderPage(QStringLiteral("qRScannerPage"), parent)
    {
    }
};

} // namespace nimbrel
