/*
 * Draws a title bar with three flat buttons and turns its input into calls on WindowService. A
 * click does not change the bar itself: the maximise glyph is set from isMaximized() when
 * windowStateChanged arrives, so a change made elsewhere shows too. Colours are read from AppTheme
 * at paint time, which is why a theme change needs only a repaint. The button class is local to
 * this code, so the bar holds its buttons as QAbstractButton pointers.
 */
#include "core/widgets/window_title_bar.h"

#include "core/i18n/app_localizations.h"
#include "core/services/desktop/window_service.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_service.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace nimbrel {
namespace {

constexpr int kWindowTitleBarBarHeight = 32;
constexpr int kWindowTitleBarButtonWidth = 46;
constexpr int kWindowTitleBarGlyphSize = 10;
constexpr qreal kGlyphPen = 1.0;
constexpr int kWindowTitleBarHoverAlpha = 28;

enum class TitleBarGlyph { Minimize, Maximize, Restore, Close };

// Paints its glyph with plain strokes in a 10 px box centred in the button, so no icon or style is
// involved.
class TitleBarButton : public QAbstractButton {
public:
    TitleBarButton(TitleBarGlyph glyph, QWidget *parent)
        : QAbstractButton(parent)
        , m_glyph(glyph)
    {
        // Clicking a button must not take the keyboard focus from the window's content. WA_Hover
        // makes Qt repaint as the pointer enters and leaves, which the hover fill depends on.
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
    }

    void setGlyph(TitleBarGlyph glyph)
    {
        m_glyph = glyph;
        update();
    }
    TitleBarGlyph glyph() const { return m_glyph; }

    QSize sizeHint() const override { return {kWindowTitleBarButtonWidth, kWindowTitleBarBarHeight}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const AppTheme &theme = AppTheme::current();
        const bool hot = underMouse() || isDown();
        QColor ink = theme.topBar.foreground;
        if (hot) {
            QColor hover = ink;
            hover.setAlpha(kWindowTitleBarHoverAlpha);
            // Close swaps both colours for the error pair; the other glyphs keep their ink over a
            // faint wash of it, alpha 28 of 255.
            if (m_glyph == TitleBarGlyph::Close) {
                hover = theme.colors.error;
                ink = theme.colors.onError;
            }
            p.fillRect(rect(), hover);
        }
        // Only the diagonals of the cross need smoothing; the straight strokes stay crisp without
        // it.
        p.setRenderHint(QPainter::Antialiasing, m_glyph == TitleBarGlyph::Close);
        p.setPen(QPen(ink, kGlyphPen));
        const QRectF box(
            QPointF((width() - kWindowTitleBarGlyphSize) / 2.0, (height() - kWindowTitleBarGlyphSize) / 2.0),
            QSizeF(kWindowTitleBarGlyphSize, kWindowTitleBarGlyphSize));
        switch (m_glyph) {
        case TitleBarGlyph::Minimize:
            p.drawLine(QLineF(box.left(), box.center().y(), box.right(), box.center().y()));
            break;
        case TitleBarGlyph::Maximize:
            // The half-pixel inset keeps the 1 px stroke, which is centred on the outline, inside
            // the box.
            p.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
            break;
        case TitleBarGlyph::Restore: {
            // With the box at 0,0 the front square runs from 0.5,2.5 to 7.5,9.5. The back one is
            // an open path from 2.5,2.5 up to 2.5,0.5, across to 9.5,0.5, down to 9.5,7.5 and in
            // to 7.5,7.5, so its covered part is not drawn.
            const QRectF front = box.adjusted(0.5, 2.5, -2.5, -0.5);
            p.drawRect(front);
            QPainterPath back;
            back.moveTo(front.left() + 2, front.top());
            back.lineTo(front.left() + 2, box.top() + 0.5);
            back.lineTo(box.right() - 0.5, box.top() + 0.5);
            back.lineTo(box.right() - 0.5, front.bottom() - 2);
            back.lineTo(front.right(), front.bottom() - 2);
            p.drawPath(back);
            break;
        }
        case TitleBarGlyph::Close:
            p.drawLine(box.topLeft(), box.bottomRight());
            p.drawLine(box.topRight(), box.bottomLeft());
            break;
        }
    }

private:
    TitleBarGlyph m_glyph;
};

} // namespace

WindowTitleBar::WindowTitleBar(WindowService &window, QWidget *parent)
    : QWidget(parent)
    , m_window(window)
    , m_minimize(new TitleBarButton(TitleBarGlyph::Minimize, this))
    , m_maximize(new TitleBarButton(TitleBarGlyph::Maximize, this))
    , m_close(new TitleBarButton(TitleBarGlyph::Close, this))
{
    setObjectName(QStringLiteral("windowTitleBar"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_minimize->setObjectName(QStringLiteral("titleBarMinimize"));
    m_maximize->setObjectName(QStringLiteral("titleBarMaximize"));
    m_close->setObjectName(QStringLiteral("titleBarClose"));
    m_close->setAccessibleName(nimbrel::tr(QStringLiteral("close")));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch();
    layout->addWidget(m_minimize);
    layout->addWidget(m_maximize);
    layout->addWidget(m_close);

    connect(m_minimize, &QAbstractButton::clicked, this, [this] { m_window.minimize(); });
    connect(m_maximize, &QAbstractButton::clicked, this, [this] { m_window.toggleMaximized(); });
    connect(m_close, &QAbstractButton::clicked, this, [this] { m_window.closeWindow(); });
    connect(&m_window, &WindowService::windowStateChanged, this, &WindowTitleBar::updateMaximizeButton);
    connect(&ThemeService::instance(), &ThemeService::themeChanged, this, [this] {
        update();
        for (QAbstractButton *button : {m_minimize, m_maximize, m_close}) {
            button->update();
        }
    });
    // The signal reports later changes only, so the glyph for the present state is set here.
    updateMaximizeButton();
}

QSize WindowTitleBar::sizeHint() const
{
    return {3 * kWindowTitleBarButtonWidth, kWindowTitleBarBarHeight};
}

void WindowTitleBar::updateMaximizeButton()
{
    // The cast holds because the constructor creates m_maximize as a TitleBarButton.
    auto *button = static_cast<TitleBarButton *>(m_maximize);
    button->setGlyph(m_window.isMaximized() ? TitleBarGlyph::Restore : TitleBarGlyph::Maximize);
}

void WindowTitleBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_window.startDragging();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

// Qt delivers the second press of a double click here instead of to mousePressEvent, so that press
// does not start another drag.
void WindowTitleBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_window.toggleMaximized();
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void WindowTitleBar::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), AppTheme::current().topBar.background);
}

} // namespace nimbrel
