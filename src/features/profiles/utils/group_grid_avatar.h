#pragma once

// The picture a new group gets when its creator chose none: up to nine member avatars in a centred
// grid on a grey square, the first row holding the remainder; a member without a usable picture is
// drawn as the shared avatar view's gradient placeholder with its first character.
//
//   const std::optional<QString> file = co_await composeGroupGridAvatar(
//       {{.avatar = me.avatar, .name = me.nickname, .identity = me.uuid}, ...});
//   if (file) { url = co_await uploads.uploadAvatar(*file); }
//
// The PNG goes to the application's private temporary folder as "group_grid_<ms>.png".

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

namespace nimbrel {

struct GroupAvatarMember {
    std::optional<QString> avatar = std::nullopt; // absolute address or server path; empty: none
    QString name;                                 // its first character labels the placeholder
    std::optional<QString> nicknameColor = std::nullopt;
    std::optional<QString> identity = std::nullopt; // the placeholder colour's seed
};

inline constexpr int kGroupGridSide = 480;
inline constexpr int kGroupGridMaxMembers = 9;

// The cells of `count` members (at most nine are placed), in member order.
QList<QRectF> groupGridCells(int count);

// The picture of the first nine members; `pictures[i]` is member i's decoded picture (a null
// image: the placeholder). A null image when `members` is empty.
QImage renderGroupGrid(const QList<GroupAvatarMember> &members, const QList<QImage> &pictures);

// Loads the pictures side by side through the avatar cache, draws the grid and writes the PNG. The
// file's path; none for an empty list or when drawing, encoding or writing fails.
QCoro::Task<std::optional<QString>> composeGroupGridAvatar(QList<GroupAvatarMember> members);

} // namespace nimbrel
