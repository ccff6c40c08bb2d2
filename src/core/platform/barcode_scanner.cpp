/*
 * Names the scanner's errors; GenericError leaves the switch and shares the final return with any
 * value outside the enum.
 */
#include "core/platform/barcode_scanner.h"

namespace nimbrel {

QString barcodeScannerErrorName(BarcodeScannerError error)
{
    switch (error) {
    case BarcodeScannerError::PermissionDenied:
        return QStringLiteral("permissionDenied");
    case BarcodeScannerError::Unsupported:
        return QStringLiteral("unsupported");
    case BarcodeScannerError::GenericError:
        break;
    }
    return QStringLiteral("genericError");
}

} // namespace nimbrel
