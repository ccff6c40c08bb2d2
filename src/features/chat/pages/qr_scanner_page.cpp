/*
 * Sets up the scanner's placeholder page, which takes no opening values.
 */
#include "features/chat/pages/qr_scanner_page.h"

namespace nimbrel {

QRScannerPage::QRScannerPage(QWidget *parent)
    : PlaceholderPage(QStringLiteral("qRScannerPage"), parent)
{
}

} // namespace nimbrel
