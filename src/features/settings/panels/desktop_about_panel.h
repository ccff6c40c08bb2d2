#pragma once

#include "core/state/watch.h"

#include <QWidget>

class QLabel;

namespace nimbrel {

class AppVersionNotifier;
class DesktopPanelTitleBar;

// The about page of the side panel: the application's mark, name, version and small print under a
// title bar whose back button closes the panel.
class DesktopAboutPanel : public QWidget {
    Q_OBJECT
public:
    explicit DesktopAboutPanel(QWidget *parent = nullptr);
    ~DesktopAboutPanel() override;

    DesktopPanelTitleBar *titleBar() const { return m_titleBar; }
    // Empty while the version loads and when it cannot be had; the line then takes no space.
    QString versionText() const;

private:
    // Run by followThemeAndLanguage().
    void retranslate();
    void applyTheme();
    void updateVersion();

    DesktopPanelTitleBar *m_titleBar;
    QWidget *m_mark;
    QLabel *m_name;
    QLabel *m_version;
    QWidget *m_versionGap;
    QLabel *m_copyright;
    Watch<AppVersionNotifier> m_appVersion;
};

} // namespace nimbrel
