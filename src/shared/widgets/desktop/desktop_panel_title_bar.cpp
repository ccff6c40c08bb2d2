/*
 * Lays out a fixed-height bar with a back chevron and a centred title. A click on the chevron
 * closes the desktop panel through the application's provider container, so the bar needs no
 * callback from its owner.
 */
#include "shared/widgets/desktop/desktop_panel_title_bar.h"

#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/check.h"
#include "shared/navigation/desktop_state.h"
#include "shared/widgets/glyph_icon.h"
#include "shared/widgets/label_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace nimbrel {
namespace {

// The button is larger than the chevron painted in it, which leaves a wider area to click. The
// same side is used again as the spacing that balances the title.
constexpr int kDesktopPanelTitleBarButtonSide = 44;
constexpr int kDesktopPanelTitleBarChevronSize = 20;
constexpr int kDesktopPanelTitleBarSideMargin = 4;
constexpr float kDesktopPanelTitleBarPressedOpacity = 0.5f;

// A left-pointing chevron in the brand blue.
class DesktopPanelBackButton : public QAbstractButton {
public:
    explicit DesktopPanelBackButton(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

DesktopPanelBackButton::DesktopPanelBackButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("panelBackButton"));
    setFixedSize(kDesktopPanelTitleBarButtonSide, kDesktopPanelTitleBarButtonSide);
    setCursor(Qt::PointingHandCursor);
}

QSize DesktopPanelBackButton::sizeHint() const
{
    return {kDesktopPanelTitleBarButtonSide, kDesktopPanelTitleBarButtonSide};
}

void DesktopPanelBackButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Read at paint time, so the chevron takes the current theme's colour on its next repaint,
    // while the title needs applyTheme().
    QColor color = AppTheme::current().brand();
    // Pressing is shown by the chevron alone, at half opacity; Qt repaints the button when its
    // down state changes.
    if (isDown()) {
        color.setAlphaF(kDesktopPanelTitleBarPressedOpacity);
    }
    const QRectF box((width() - kDesktopPanelTitleBarChevronSize) / 2.0,
                     (height() - kDesktopPanelTitleBarChevronSize) / 2.0, kDesktopPanelTitleBarChevronSize,
                     kDesktopPanelTitleBarChevronSize);
    paintGlyph(painter, Glyph::Back, box, color);
}

} // namespace

DesktopPanelTitleBar::DesktopPanelTitleBar(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_back(new DesktopPanelBackButton(this))
    , m_title(new QLabel(title, this))
{
    setObjectName(QStringLiteral("panelTitleBar"));
    setFixedHeight(kHeight);
    m_title->setObjectName(QStringLiteral("panelTitle"));
    m_title->setAlignment(Qt::AlignCenter);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(kDesktopPanelTitleBarSideMargin, 0, kDesktopPanelTitleBarSideMargin, 0);
    layout->setSpacing(0);
    layout->addWidget(m_back);
    layout->addWidget(m_title, 1);
    // As wide as the back button, so that the title stays centred.
    layout->addSpacing(kDesktopPanelTitleBarButtonSide);

    // The lambda captures nothing and looks the container up at the moment of the click. If there
    // is none by then, the check leaves the handler before providerContainer() is called.
    connect(m_back, &QAbstractButton::clicked, this, [] {
        NIMBREL_CHECK(hasProviderContainer(), return );
        closeDesktopPanel(providerContainer());
    });
    // Called last, once the label exists, as it styles that label directly.
    applyTheme();
}

void DesktopPanelTitleBar::setTitle(const QString &title)
{
    m_title->setText(title);
}

QString DesktopPanelTitleBar::title() const
{
    return m_title->text();
}

// Copies font and colour from the theme that is current at the time of the call. The label keeps
// them until the next call, so a theme change reaches the title only when this runs again.
void DesktopPanelTitleBar::applyTheme()
{
    const AppTheme &theme = AppTheme::current();
    styleLabel(m_title, theme.text(TextRole::TitleLarge), theme.textColor);
}

} // namespace nimbrel
