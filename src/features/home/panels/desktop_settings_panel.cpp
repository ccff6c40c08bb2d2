/*
 * Stacks a title bar over a child screen and fills the background behind both. The theme is read
 * at paint time, so after a theme change applyTheme() has to restyle the bar and request a
 * repaint.
 */
#include "features/home/panels/desktop_settings_panel.h"

#include "core/theme/app_theme.h"
#include "features/home/widgets/desktop_panel_title_bar.h"

#include <QPainter>
#include <QVBoxLayout>

namespace nimbrel {
namespace {

constexpr QRgb kLightGroupedBackground = 0xFFF2F2F7;

} // namespace

DesktopSettingsPanel::DesktopSettingsPanel(const QString &title, QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_titleBar(new DesktopPanelTitleBar(title, this))
    , m_child(child)
{
    setObjectName(QStringLiteral("desktopSettingsPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_titleBar);
    // Adding the child to the layout makes this panel its parent, so it is deleted with the panel.
    // Stretch 1 gives it the height the bar leaves.
    layout->addWidget(m_child, 1);
}

void DesktopSettingsPanel::setTitle(const QString &title)
{
    m_titleBar->setTitle(title);
}

void DesktopSettingsPanel::applyTheme()
{
    m_titleBar->applyTheme();
    update();
}

void DesktopSettingsPanel::paintEvent(QPaintEvent *)
{
    const bool dark = AppTheme::current().isDark();
    QPainter(this).fillRect(rect(), dark ? QColor(Qt::black) : QColor::fromRgba(kLightGroupedBackground));
}

} // namespace nimbrel
