/*
 * Combines the chosen mode with the platform's appearance into one light or dark theme. Mode
 * changes and appearance changes both end in update(), which acts only when the outcome flips.
 */
#include "core/theme/theme_service.h"

#include "core/theme/system_appearance.h"

#include <QApplication>

namespace nimbrel {

ThemeService &ThemeService::instance()
{
    // The first call belongs after the application object is created, since that object becomes
    // the parent.
    static ThemeService *service = new ThemeService(QCoreApplication::instance());
    return *service;
}

ThemeService::ThemeService(QObject *parent)
    : QObject(parent)
    , m_system(new SystemAppearance(this))
{
    m_theme = m_system->isDark() ? AppTheme::dark() : AppTheme::light();
    connect(m_system, &SystemAppearance::darkChanged, this, &ThemeService::update);
}

ThemeService::~ThemeService() = default;

void ThemeService::setThemeMode(ThemeMode mode)
{
    m_mode = mode;
    update();
}

void ThemeService::update()
{
    const bool dark = m_mode == ThemeMode::Dark || (m_mode == ThemeMode::System && m_system->isDark());
    // Going from System on a dark platform to Dark changes the mode but not the theme, so no
    // signal is sent.
    if (dark == m_theme.isDark()) {
        return;
    }
    Q_EMIT themeAboutToChange();
    m_theme = dark ? AppTheme::dark() : AppTheme::light();
    // Installed before themeChanged(), so its listeners find the new palette in place.
    if (m_attached) {
        install();
    }
    Q_EMIT themeChanged();
}

void ThemeService::attachToApplication()
{
    m_attached = true;
    install();
}

void ThemeService::install()
{
    QApplication::setPalette(m_theme.palette());
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) {
        app->setStyleSheet(m_theme.styleSheet());
    }
}

} // namespace nimbrel
