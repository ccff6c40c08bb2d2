#pragma once

#include <QString>
#include <QWidget>

namespace nimbrel {

class DesktopPanelTitleBar;

// Frames a settings screen (shown without its own title bar) for the side panel: a title bar whose
// back button closes the panel, over the screen on the settings background.
class DesktopSettingsPanel : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of `child`; the title is the text of `titleKey` in the interface language.
    DesktopSettingsPanel(const QString &titleKey, QWidget *child, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    DesktopPanelTitleBar *titleBar() const { return m_titleBar; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Run by followThemeAndLanguage().
    void retranslate();
    void applyTheme();
    QString m_titleKey;
    DesktopPanelTitleBar *m_titleBar;
    QWidget *m_child;
};

} // namespace nimbrel
