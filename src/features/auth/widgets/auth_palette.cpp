/*
 * Produces one complete set of sign-in colours for a light or a dark appearance. of() takes the
 * theme that matches the flag, copies some of its colours, unpacks the screens' own ARGB constants
 * and derives the translucent colours through withOpacity(). Nothing is cached, so current() works
 * the palette out again at each call.
 */
#include "features/auth/widgets/auth_palette.h"

#include "core/theme/app_theme.h"
#include "features/auth/widgets/auth_colors.h"

namespace nimbrel {
namespace {

using namespace auth_colors;

constexpr double kFieldFillDark = 0.06;
constexpr double kFieldFillDarkFocused = 0.10;
constexpr double kShadowOpacity = 0.10;
constexpr double kDarkOverlayOpacity = 0.78;
constexpr double kLightOverlayOpacity = 0.92;
constexpr double kHandleOpacity = 0.25;
constexpr double kCardShadowOpacity = 0.08;

} // namespace

QColor withOpacity(QColor color, double opacity)
{
    // Scales the alpha the colour already has instead of replacing it: a colour at alpha 0.5 taken
    // at 0.25 ends at 0.125.
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

AuthPalette AuthPalette::of(bool dark)
{
    const AppTheme theme = dark ? AppTheme::dark() : AppTheme::light();
    AuthPalette p;
    p.dark = dark;
    p.accent = theme.brand();
    p.text = theme.textColor;
    p.grey = theme.secondaryText;
    p.link = QColor::fromRgba(dark ? kLinkDark : kLinkLight);
    p.error = theme.colors.error;
    p.success = QColor::fromRgba(kSuccessGreen);
    p.background = dark ? QColor::fromRgba(kNearBlack) : QColor(Qt::white);
    p.sheetBackground = dark ? QColor::fromRgba(kSheetDark) : QColor(Qt::white);
    p.handle = withOpacity(theme.secondaryText, kHandleOpacity);
    // The dark fill is a thin white film that lets the background show through, 6 % at rest and 10
    // % in focus; the light fill is the same opaque white in both states.
    p.fieldFill = dark ? withOpacity(Qt::white, kFieldFillDark) : QColor(Qt::white);
    p.fieldFillFocused = dark ? withOpacity(Qt::white, kFieldFillDarkFocused) : QColor(Qt::white);
    p.fieldShadow = withOpacity(QColor::fromRgba(kGreyBlue), kShadowOpacity);
    p.fieldShadowFocused = withOpacity(p.accent, kShadowOpacity);
    p.darkOverlay = withOpacity(Qt::black, kDarkOverlayOpacity);
    p.lightOverlay = withOpacity(Qt::white, kLightOverlayOpacity);
    p.qrInk = QColor::fromRgba(kQrInk);
    p.cardShadow = withOpacity(Qt::black, kCardShadowOpacity);
    return p;
}

AuthPalette AuthPalette::current()
{
    return of(AppTheme::current().isDark());
}

} // namespace nimbrel
