#pragma once

#include <QAbstractButton>
#include <QString>

namespace nimbrel {

class AppIcon;

// One entry of the desktop home's navigation rail: a rounded square with the entry's icon, tinted
// by whether it is active, and an optional count badge in its upper right corner.
class DesktopRailItem : public QAbstractButton {
    Q_OBJECT
public:
    DesktopRailItem(QString activeIcon, QString inactiveIcon, QWidget *parent = nullptr);

    void setActive(bool active);
    bool isActive() const { return m_active; }
    // The tooltip text; the tooltip prefers to open above the item.
    void setLabel(const QString &label);
    const QString &label() const { return m_label; }
    // A count of 0 or less shows no badge.
    void setBadgeCount(qint64 count);
    qint64 badgeCount() const { return m_badgeCount; }
    // What the badge shows: empty without a badge, the count up to 99, "99+" above.
    QString badgeText() const;
    static QString badgeTextFor(qint64 count);

    // Follows the theme in effect.
    void applyTheme();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    void updateIcon();

    QString m_activeIcon;
    QString m_inactiveIcon;
    QString m_label;
    AppIcon *m_icon = nullptr;
    qint64 m_badgeCount = 0;
    bool m_active = false;
};

} // namespace nimbrel
