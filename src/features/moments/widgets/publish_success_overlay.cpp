/*
 * Paints a gift picture and a label pill in the middle of the window's overlay and takes itself
 * away once its animation has run back to zero. `show` finds the overlay host and inserts an
 * entry, whose constructor already starts the growth and the timer for the way back. One animation
 * value drives size, opacity and the time of removal, and its changes ask for a repaint.
 */
#include "features/moments/widgets/publish_success_overlay.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/text_style.h"
#include "core/utils/clock.h"
#include "core/widgets/animation_controller.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace nimbrel {

namespace {

constexpr auto kGrow = 400ms;
// Counted from the constructor, so after 400 ms of growth the label stands for about 1400 ms more.
constexpr auto kStay = 1800ms; // from the start to the fading out
constexpr double kSmallest = 0.5;
constexpr int kLabelFontPx = 15;
constexpr int kPublishSuccessOverlayLabelGap = 12;
const QColor kLabelBackground(0, 0, 0, 178);

} // namespace

PublishSuccessOverlay *PublishSuccessOverlay::show(QWidget *context)
{
    OverlayHost *host = OverlayHost::of(context);
    if (!host) {
        return nullptr;
    }
    auto *entry = new PublishSuccessOverlay;
    host->insert(entry);
    return entry;
}

PublishSuccessOverlay::PublishSuccessOverlay(QWidget *parent)
    : OverlayEntry(parent)
    , m_animation(new AnimationController(kGrow, this))
    , m_text(nimbrel::tr(u"mo_publish_success"_s))
{
    setObjectName(u"publishSuccessOverlay"_s);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(m_animation, &AnimationController::valueChanged, this, [this] { update(); });
    connect(m_animation, &AnimationController::finished, this, [this] {
        // The controller also finishes when the growth ends, at a value above 0; only the end of
        // the way back may remove the entry.
        if (m_animation->value() > 0) {
            return;
        }
        if (OverlayHost *host = OverlayHost::of(this); host && host->contains(this)) {
            host->remove(this);
        } else {
            deleteLater();
        }
    });
    m_animation->forward();
    Timer::singleShot(kStay, this, [this] { m_animation->reverse(); });
}

void PublishSuccessOverlay::paintEvent(QPaintEvent *)
{
    const double t = m_animation->value();
    if (t <= 0) {
        return;
    }
    static const QEasingCurve grow(QEasingCurve::OutElastic);
    static const QEasingCurve fade(QEasingCurve::OutCubic);
    // OutElastic swings past 1 before it settles, so the scale briefly exceeds full size on its
    // way from 0.5 to 1.
    const double scale = kSmallest + (1.0 - kSmallest) * grow.valueForProgress(t);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(std::clamp(fade.valueForProgress(t), 0.0, 1.0));
    const QFont font = pixelFont(kLabelFontPx, QFont::Medium);
    const QFontMetrics metrics(font);
    const QSize label(metrics.horizontalAdvance(m_text) + 32, metrics.height() + 16);
    const int total = kPictureSide + kPublishSuccessOverlayLabelGap + label.height();
    p.translate(width() / 2.0, height() / 2.0);
    p.scale(scale, scale);
    // The origin is now the window's centre, so scaling keeps the group centred. With a label 34
    // high the total is 120 + 12 + 34 = 166: the picture starts at -83 and the pill runs from 49
    // to 83.
    const double top = -total / 2.0;
    static const QPixmap gift(u":/assets/icons/chat/Gift.png"_s);
    p.drawPixmap(QRectF(-kPictureSide / 2.0, top, kPictureSide, kPictureSide), gift, gift.rect());
    const QRectF box(-label.width() / 2.0, top + kPictureSide + kPublishSuccessOverlayLabelGap, label.width(),
                     label.height());
    QPainterPath pill;
    pill.addRoundedRect(box, 10, 10);
    p.fillPath(pill, kLabelBackground);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, m_text);
}

} // namespace nimbrel
