/*
 * Draws a filled, rounded button and decides when it takes input. The enabled and loading flags
 * meet in canPress(), which guards both the mouse path through hitButton() and the keyboard path
 * through keyPressEvent(). The enabled flag also drives m_fade, whose value opacity() turns into
 * the painter's opacity, while the loading flag swaps the painted label for the spinner child.
 */
#include "features/auth/widgets/auth_primary_button.h"

#include "core/widgets/animation_controller.h"
#include "core/widgets/progress_spinner.h"
#include "features/auth/widgets/auth_palette.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace nimbrel {
namespace {

constexpr double kAuthPrimaryButtonSpinnerStroke = 2;
constexpr int kAuthPrimaryButtonLabelWeight = 500;
constexpr double kPressedDarken = 0.9;

} // namespace

AuthPrimaryButton::AuthPrimaryButton(const QString &label, QWidget *parent)
    : QAbstractButton(parent)
    , m_fade(new AnimationController(kFade, this))
    , m_spinner(new ProgressSpinner(kSpinnerSize, this))
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(m_height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_spinner->setColor(Qt::white);
    m_spinner->setLineWidth(kAuthPrimaryButtonSpinnerStroke);
    m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spinner->hide();
    // The value is how far the button has faded: 0 fully opaque, 1 at the disabled opacity.
    connect(m_fade, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
}

void AuthPrimaryButton::setActionEnabled(bool enabled)
{
    // Repeating the current state returns early, so callers may set it after each edit without
    // starting the fade again.
    if (m_actionEnabled == enabled) {
        return;
    }
    m_actionEnabled = enabled;
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (enabled) {
        m_fade->reverse();
    } else {
        m_fade->forward();
    }
}

void AuthPrimaryButton::setLoading(bool loading)
{
    if (m_loading == loading) {
        return;
    }
    m_loading = loading;
    m_spinner->setVisible(loading);
    update();
}

double AuthPrimaryButton::opacity() const
{
    // Halfway through the fade this gives 1 - 0.55 * 0.5 = 0.725.
    return 1.0 - (1.0 - kDisabledOpacity) * m_fade->value();
}

void AuthPrimaryButton::setShape(int height, double radius)
{
    m_height = height;
    m_radius = radius;
    setFixedHeight(height);
    update();
}

QSize AuthPrimaryButton::sizeHint() const
{
    return QSize(fontMetrics().horizontalAdvance(text()) + 2 * m_height, m_height);
}

void AuthPrimaryButton::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    m_spinner->move((width() - kSpinnerSize) / 2, (height() - kSpinnerSize) / 2);
}

bool AuthPrimaryButton::hitButton(const QPoint &pos) const
{
    // QAbstractButton asks this on press and again on release, so a press that began before
    // loading started gives no click when it is released during loading.
    return canPress() && QAbstractButton::hitButton(pos);
}

void AuthPrimaryButton::keyPressEvent(QKeyEvent *event)
{
    // An ignored key event travels on to the parent instead of being swallowed by a blocked
    // button.
    if (!canPress()) {
        event->ignore();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void AuthPrimaryButton::paintEvent(QPaintEvent *)
{
    const AuthPalette palette = AuthPalette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity());
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    // darker() divides the brightness by a percentage: 100 / 0.9 is cut to 111, which leaves about
    // 90 % of it while the button is down.
    painter.fillPath(path, isDown() ? palette.accent.darker(int(100 / kPressedDarken)) : palette.accent);
    if (m_loading) {
        return;
    }
    QFont label = font();
    label.setPixelSize(kLabelSize);
    label.setWeight(QFont::Weight(kAuthPrimaryButtonLabelWeight));
    painter.setFont(label);
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace nimbrel
