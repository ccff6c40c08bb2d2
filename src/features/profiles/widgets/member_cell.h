#pragma once

// One member row of a group's profile: the avatar with an online dot, the coloured name with the
// emoji status and the role badge, online or offline with the mute state under it, and a chevron.
// The whole row answers a click with its callback:
//
//   auto *cell = new MemberCell;
//   cell->setMember(member, [=] { onMemberTapped(member); });

#include "core/services/api/models/chat_member.h"

#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

namespace nimbrel {

class AvatarWidget;
class ColoredNameWidget;
class EmojiStatusWidget;

// Replaces a row's emoji status (deleting the old one): a new view for a non-empty status, else none.
EmojiStatusWidget *replaceEmojiStatus(QWidget *row, EmojiStatusWidget *old,
                                      const std::optional<QString> &status, double size);

class MemberCell : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 64;
    static constexpr int kAvatarSize = 40;

    explicit MemberCell(QWidget *parent = nullptr);

    void setMember(const wire::ChatMember &member, std::function<void()> onTap);
    // A hairline under the row (every row but the last of a list).
    void setDivider(bool divider);
    const wire::ChatMember &member() const { return m_member; }

    // What the row shows (tests).
    QString badgeText() const;
    QString statusText() const;
    QString muteText() const;
    bool showsOnlineDot() const { return m_member.isOnline; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutRow();
    void paintDivider(QPainter &p);

    wire::ChatMember m_member;
    std::function<void()> m_onTap;
    bool m_divider = false;
    AvatarWidget *m_avatar;
    ColoredNameWidget *m_name;
    EmojiStatusWidget *m_emoji = nullptr;
};

} // namespace nimbrel
