#pragma once

// The colours of the shared widgets that do not follow the theme, each with why; everything else
// they draw comes from the theme.

#include <QRgb>

namespace nimbrel {

// Behind the in-app browser: black at 54 % over whatever page opened it, in both schemes.
inline constexpr QRgb kBrowserBarrier = 0x8A000000;
// A toast floats over any content, so it is dark with white text in both schemes: black at 78 %.
inline constexpr QRgb kToastBox = 0xC7000000;
inline constexpr QRgb kToastText = 0xFFFFFFFF;
// The avatar cropper shows a photo: a black stage, white controls, the outside of the circle
// darkened to black at 70 %, in both schemes.
inline constexpr QRgb kCropStage = 0xFF000000;
inline constexpr QRgb kCropText = 0xFFFFFFFF;
inline constexpr QRgb kCropMask = 0xB3000000;
// The attachment sheet on dark, raised over the black page, and its picture tiles before they load.
inline constexpr QRgb kAttachmentSheetDark = 0xFF1C1C1E;
inline constexpr QRgb kAttachmentTileLight = 0xFFEEEEEE;
inline constexpr QRgb kAttachmentTileDark = 0xFF2C2C2E;

} // namespace nimbrel
