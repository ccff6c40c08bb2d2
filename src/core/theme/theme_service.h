#pragma once

#include "core/theme/app_theme.h"
#include "core/theme/theme_mode.h"

#include <QObject>

namespace nimbrel {

class SystemAppearance;

// Decides the theme in effect from the theme mode and the platform's appearance, and, once attached
// to the application, installs it as the application palette and style sheet. One per process
// (instance()); screens read it through AppTheme::current().
//
// The root view feeds it the mode it watches: ThemeService::instance().setThemeMode(mode).
class ThemeService : public QObject {
    Q_OBJECT
public:
    static ThemeService &instance();

    explicit ThemeService(QObject *parent = nullptr);
    ~ThemeService() override;

    const AppTheme &theme() const { return m_theme; }
    bool isDark() const { return m_theme.isDark(); }
    ThemeMode themeMode() const { return m_mode; }
    void setThemeMode(ThemeMode mode);

    SystemAppearance &systemAppearance() { return *m_system; }

    // From now on every change of the theme in effect (and the current one, at once) is installed
    // as the application palette and style sheet.
    void attachToApplication();
    bool isAttached() const { return m_attached; }

Q_SIGNALS:
    // The theme in effect is about to change (the old one is still installed), then has changed,
    // from light to dark or back.
    void themeAboutToChange();
    void themeChanged();

private:
    void update();
    void install();

    SystemAppearance *m_system = nullptr;
    ThemeMode m_mode = ThemeMode::System;
    AppTheme m_theme;
    bool m_attached = false;
};

} // namespace nimbrel
