/*
 * Stacks a title bar over a child screen and paints the background behind both. The title's key is
 * kept, not just its text, so retranslate() can look the text up again when the language changes,
 * while applyTheme() passes a theme change on to the bar and repaints.
 */
#include "shared/widgets/desktop/desktop_settings_panel.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_theme.h"
#include "core/widgets/follow_theme_and_language.h"
#include "shared/widgets/desktop/desktop_panel_title_bar.h"

#include <QPainter>
#include <QVBoxLayout>

namespace nimbrel {

DesktopSettingsPanel::DesktopSettingsPanel(const QString &titleKey, QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_titleKey(titleKey)
    , m_titleBar(new DesktopPanelTitleBar(nimbrel::tr(titleKey), this))
    , m_child(child)
{
    setObjectName(QStringLiteral("desktopSettingsPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_titleBar);
    // The stretch of 1 gives the child the height left over by the bar.
    layout->addWidget(m_child, 1);
    followThemeAndLanguage(this, [this] {
        retranslate();
        applyTheme();
    });
}

void DesktopSettingsPanel::retranslate()
{
    m_titleBar->setTitle(nimbrel::tr(m_titleKey));
}

void DesktopSettingsPanel::applyTheme()
{
    m_titleBar->applyTheme();
    update();
}

void DesktopSettingsPanel::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), AppTheme::current().groupedBackground);
}

} // namespace nimbrel
