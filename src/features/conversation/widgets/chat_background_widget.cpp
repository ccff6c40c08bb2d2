/*
 * Paints a conversation's wallpaper in two layers: the base in paintEvent, and a child widget
 * above it that draws the pattern. setBackground is the entry point: it stores the choice, tints
 * or hides the pattern, starts reading a picture if the reference changed, and asks for a repaint.
 * A network picture arrives later and triggers a repaint of its own. The pattern and the base both
 * go through effective() and the same dark theme test, which keeps the two layers in step.
 */
#include "features/conversation/widgets/chat_background_widget.h"

#include "core/state/provider_container.h"
#include "core/theme/relative_luminance.h"
#include "core/utils/async.h"
#include "core/utils/check.h"
#include "features/conversation/widgets/conversation_colors.h"
#include "features/messages/widgets/message_bubble/chat_picture_cache.h"
#include "shared/widgets/pattern_overlay.h"

#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

// The two solid values are chosen by the luminance of the colour itself, not by the theme.
constexpr double kSolidDarkPattern = 0.06;
constexpr double kSolidLightPattern = 0.12;
constexpr double kGradientDarkPattern = 0.08;
constexpr double kGradientLightPattern = 0.15;
constexpr double kImagePattern = 0.1;
constexpr double kLuminanceSplit = 0.5;
constexpr int kPictureDecodeWidth = 1080; // px

// The settings' previews paint the wallpaper with this widget.
[[maybe_unused]] const bool kRegistered = [] {
    // Runs while this file's statics are initialised; the constant exists to give the call a place
    // to run.
    ChatWallpaper::registerFactory(
        [](QWidget *parent) -> ChatWallpaper * { return new ChatBackgroundWidget(parent); });
    return true;
}();

bool hasPictureRef(const ChatBackground &background)
{
    return background.type == ChatBackgroundType::Image && background.imagePath &&
           !background.imagePath->isEmpty();
}

// An image background without a picture is drawn as a gradient background without a gradient.
ChatBackground effective(const ChatBackground &background)
{
    if (background.type == ChatBackgroundType::Image && !hasPictureRef(background)) {
        ChatBackground gradient = background;
        gradient.type = ChatBackgroundType::Gradient;
        // Drops a gradient left over in the settings, so that paintGradient falls back to the
        // default one.
        gradient.gradient.reset();
        return gradient;
    }
    return background;
}

} // namespace

ChatBackgroundWidget::ChatBackgroundWidget(QWidget *parent)
    : ChatWallpaper(parent)
    , m_overlay(new PatternOverlay(Qt::black, 0, this))
{
    setObjectName(u"chatBackground"_s);
    // Clicks pass through to whatever lies beneath the wallpaper.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Brings the pattern into line with the default members before the first paint. Called from a
    // constructor, the virtual function resolves to this class's own version.
    setBackground(m_background, m_dark);
}

QList<QColor> ChatBackgroundWidget::defaultGradient(bool isDark)
{
    if (isDark) {
        return {QColor::fromRgb(kWallpaperGradientDark[0]), QColor::fromRgb(kWallpaperGradientDark[1])};
    }
    return {QColor::fromRgb(kWallpaperGradientLight[0]), QColor::fromRgb(kWallpaperGradientLight[1]),
            QColor::fromRgb(kWallpaperGradientLight[2])};
}

std::optional<ChatBackgroundWidget::Overlay> ChatBackgroundWidget::overlayFor(const ChatBackground &given,
                                                                              bool isDark)
{
    const ChatBackground background = effective(given);
    // Matches the early return in paintEvent: the plain dark fill carries no pattern. The two
    // conditions must change together.
    if (isDark && background.type != ChatBackgroundType::Image) {
        return std::nullopt;
    }
    switch (background.type) {
    case ChatBackgroundType::Solid: {
        const QColor base =
            background.color.value_or(QColor::fromRgb(isDark ? kDarkFill : kDefaultSolidLight));
        // White has luminance 1 and gets a black pattern at 0.12; black has 0 and gets a white one
        // at 0.06.
        if (relativeLuminance(base) < kLuminanceSplit) {
            return Overlay{Qt::white, kSolidDarkPattern};
        }
        return Overlay{Qt::black, kSolidLightPattern};
    }
    case ChatBackgroundType::Gradient:
    case ChatBackgroundType::Pattern:
        return Overlay{Qt::white, isDark ? kGradientDarkPattern : kGradientLightPattern};
    case ChatBackgroundType::Image:
        return Overlay{isDark ? QColor(Qt::white) : QColor(Qt::black), kImagePattern};
    }
    return std::nullopt;
}

void ChatBackgroundWidget::setBackground(const ChatBackground &background, bool isDark)
{
    m_background = background;
    m_dark = isDark;
    const std::optional<Overlay> overlay = overlayFor(background, isDark);
    m_overlay->setVisible(overlay.has_value());
    if (overlay) {
        m_overlay->setColor(overlay->color);
        m_overlay->setOpacity(overlay->opacity);
    }
    loadPicture();
    update();
}

void ChatBackgroundWidget::loadPicture()
{
    const QString ref = hasPictureRef(m_background) ? *m_background.imagePath : QString();
    // An unchanged reference keeps the present picture, so a change of theme does not read it
    // again. This also means that a picture which failed to load is not tried again until the
    // reference changes.
    if (ref == m_pictureRef) {
        return;
    }
    // Set before loading begins, because the coroutine below compares against it to recognise an
    // outdated result.
    m_pictureRef = ref;
    m_picture = QImage();
    if (ref.isEmpty()) {
        return;
    }
    // Local pictures are read at once, in this call. A path starting with "/" or ":" is used as it
    // is; "assets/bg.png" becomes the resource path ":/assets/bg.png".
    if (!ref.startsWith(u"http"_s)) {
        // An application asset ("assets/..."), or a file of this computer given by its full path.
        m_picture = QImage(ref.startsWith(u'/') || ref.startsWith(u':') ? ref : u":/"_s + ref);
        return;
    }
    NIMBREL_CHECK(hasProviderContainer(), return );
    const QPointer<ChatBackgroundWidget> self(this);
    // The pointer and the reference are passed as parameters, not captured. Parameters are copied
    // into the coroutine's frame, while captures would die with the temporary lambda at the end of
    // this statement, before the load resumes.
    spawn(u"Chat", [](QPointer<ChatBackgroundWidget> self, QString ref) -> QCoro::Task<> {
        ChatPictureCache &pictures = providerContainer().read(chatPictureCacheProvider);
        QCoro::Task<std::optional<QImage>> loading =
            pictures.load(MediaSource::network(ref), kPictureDecodeWidth);
        const std::optional<QImage> image = co_await loading;
        // The result is dropped when the widget is gone, when another background was chosen
        // meanwhile, or when nothing usable was loaded.
        if (self && self->m_pictureRef == ref && image && !image->isNull()) {
            self->m_picture = *image;
            self->update();
        }
    }(self, ref));
}

void ChatBackgroundWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The pattern is in no layout, so it has to follow the widget's size here.
    m_overlay->setGeometry(rect());
}

void ChatBackgroundWidget::paintGradient(QPainter &painter, const std::optional<ChatGradient> &gradient) const
{
    if (gradient && !gradient->colors.isEmpty()) {
        painter.fillRect(rect(), gradient->toLinearGradient(QRectF(rect())));
        return;
    }
    const QList<QColor> colors = defaultGradient(m_dark);
    QLinearGradient fill(0, 0, 0, height());
    for (qsizetype i = 0; i < colors.size(); ++i) {
        // Spreads the colours evenly: three land at 0, 0.5 and 1, two at 0 and 1. The division
        // needs at least two colours, which defaultGradient provides.
        fill.setColorAt(double(i) / double(colors.size() - 1), colors.at(i));
    }
    painter.fillRect(rect(), fill);
}

void ChatBackgroundWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const ChatBackground background = effective(m_background);
    if (m_dark && background.type != ChatBackgroundType::Image) {
        painter.fillRect(rect(), QColor::fromRgb(kDarkFill));
        return;
    }
    switch (background.type) {
    case ChatBackgroundType::Solid:
        painter.fillRect(rect(), background.color.value_or(QColor::fromRgb(kDefaultSolidLight)));
        break;
    case ChatBackgroundType::Gradient:
        paintGradient(painter, background.gradient);
        break;
    case ChatBackgroundType::Pattern:
        // The pattern kind ignores a stored gradient and uses the default one.
        paintGradient(painter, std::nullopt);
        break;
    case ChatBackgroundType::Image:
        // Until the picture is read the page's own background shows through.
        if (!m_picture.isNull()) {
            // Covers the area and keeps the proportions. A 1000 × 1000 picture in a 400 × 800
            // widget scales to 800 × 800 and is placed at (-200, 0), so 200 px are cut off on each
            // side.
            const QSize scaled = m_picture.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
            const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2),
                               scaled);
            painter.setOpacity(m_dark ? kImageOpacityDark : kImageOpacityLight);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, m_picture);
        }
        break;
    }
}

} // namespace nimbrel
