#pragma once

#include "core/services/api/user.h"

#include <QWidget>

#include <array>
#include <optional>

class QVBoxLayout;

namespace nimbrel {

class AvatarWidget;
class DesktopRailItem;

// The desktop home's navigation rail: the signed-in user's avatar, then Chats, Contacts and
// Moments at the top and Me at the bottom.
class DesktopNavRail : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 68;
    static constexpr int kEntryCount = 4;

    explicit DesktopNavRail(QWidget *parent = nullptr);

    // Marks the item of `index` as active; any other value marks none.
    void setActiveIndex(qint64 index);
    void setUser(const std::optional<User> &user);
    void setChatsBadge(qint64 count);
    void setContactsBadge(qint64 count);
    // Looks the labels up again in the interface language.
    void retranslate();
    void applyTheme();

    DesktopRailItem *item(int index) const { return m_items.at(std::size_t(index)); }
    AvatarWidget *avatar() const { return m_avatar; }

Q_SIGNALS:
    // An item, or the avatar (Me), was clicked.
    void entryClicked(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::array<DesktopRailItem *, kEntryCount> m_items{};
    QVBoxLayout *m_layout = nullptr;
    AvatarWidget *m_avatar = nullptr;
    QWidget *m_avatarGap = nullptr;
    std::optional<User> m_user;
};

} // namespace nimbrel
