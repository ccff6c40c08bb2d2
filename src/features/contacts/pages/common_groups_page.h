#pragma once

// The groups the signed-in user shares with another user, as the profile received them, in that
// order; a tap opens the group's conversation as a page ("/chat/<id>?name=...&type=group"):
//
//   navigator->pushPage(createPageRoute(new CommonGroupsPage(groups, name)));
//
// A record without "id" names no conversation: its row shows but opens nothing.

#include "core/utils/json_fwd.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <memory>

namespace nimbrel {

class CommonGroupsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAvatarPx = 48;
    static constexpr int kRadius = 10;

    CommonGroupsPage(const QList<Json> &groups, QString userName, QWidget *parent = nullptr);
    ~CommonGroupsPage() override;

    int groupCount() const;
    // The row's title, subtitle and avatar address, as shown.
    QString titleAt(int row) const;
    QString subtitleAt(int row) const;
    QString avatarAt(int row) const;
    // Opens the row's conversation (what a click does).
    void openRow(int row);

private:
    void applyTheme();

    std::unique_ptr<QList<Json>> m_groups;
    QString m_userName;
    QList<QWidget *> m_rows;
};

} // namespace nimbrel
