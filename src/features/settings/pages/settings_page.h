#pragma once

// The settings root: the profile card, four groups of tiles and the version footer.
//
//   navigator->pushPage(createPageRoute(new SettingsPage(Presentation::Standalone)));  // "/settings"
//   new SettingsPage(Presentation::Embedded);   // the desktop home's settings column
//
// Standalone, a tile pushes its page on the root navigator (the wallet through "/wallet"); embedded it
// only writes the desktop panel state, and the tile of the open panel stays lit. Language and
// appearance are chosen in bottom sheets in both modes; "about" is a sheet standalone and the about
// panel embedded. The devices tile counts the devices again once its page is done (embedded: at once).

#include "core/state/watch.h"
#include "core/widgets/presentation.h"
#include "shared/navigation/desktop_panel_type.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace nimbrel {

class AppVersionNotifier;
class DeviceCountNotifier;
class LanguageNotifier;
class ModalRoute;
class SettingsProfileCard;
class ThemeModeNotifier;
template <class T> class ValueNotifier;
struct DesktopProfileInfo;

enum class SettingsTileIcon {
    Wallet,
    Bell,
    Padlock,
    Cloud,
    Chat,
    Devices,
    Globe,
    Brightness,
    Smile,
    Question,
    Info
};

// One row of the settings column: a coloured square with its icon, the title, a faint subtitle and,
// standalone, a chevron. Embedded it lights up while the panel shows its page and on hover.
class SettingsTile : public QWidget {
    Q_OBJECT
public:
    SettingsTile(QString titleKey, SettingsTileIcon icon, QColor tint, Presentation presentation,
                 std::optional<DesktopPanelType> panel, std::function<void()> onTap,
                 QWidget *parent = nullptr);

    const QString &titleKey() const { return m_titleKey; }
    std::optional<DesktopPanelType> panelType() const { return m_panel; }
    bool isSelected() const { return m_selected; }
    bool isHovered() const { return m_hovered; }
    const QString &subtitle() const { return m_subtitle; }
    void setSubtitle(const QString &subtitle);
    void setSelected(bool selected);
    void tap();
    QSize sizeHint() const override;

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_titleKey;
    SettingsTileIcon m_icon;
    QColor m_tint;
    Presentation m_presentation;
    std::optional<DesktopPanelType> m_panel;
    std::function<void()> m_onTap;
    QString m_subtitle;
    bool m_selected = false;
    bool m_hovered = false;
};

class SettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPage(Presentation presentation, QWidget *parent = nullptr);
    ~SettingsPage() override;

    Presentation presentation() const { return m_presentation; }
    SettingsProfileCard *profileCard() const { return m_card; }
    // The tile titled by `titleKey` ("devices", "language", ...).
    SettingsTile *tile(const QString &titleKey) const;
    QString footerText() const;

    ModalRoute *openLanguageSheet();
    ModalRoute *openThemeSheet();
    ModalRoute *openAboutSheet();

private:
    // Embedded: writes the panel state and calls `done` at once; standalone: pushes the page and
    // calls `done` when it has been popped.
    void openPage(const std::function<QWidget *()> &page, DesktopPanelType panel,
                  std::function<void()> done = {});
    void countDevicesAgain();
    void rebuild();
    void applyTheme();

    Presentation m_presentation;
    SettingsProfileCard *m_card;
    QWidget *m_background = nullptr;
    QList<SettingsTile *> m_tiles;
    QList<QWidget *> m_groups;
    QLabel *m_footer;
    QString m_deviceSubtitle;
    Watch<AppVersionNotifier> m_version;
    Watch<DeviceCountNotifier> m_devices;
    Watch<ThemeModeNotifier> m_themeMode;
    Watch<LanguageNotifier> m_language;
    Watch<ValueNotifier<DesktopProfileInfo>> m_panel;
};

} // namespace nimbrel
