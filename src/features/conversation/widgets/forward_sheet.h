#pragma once

// The sheet that picks the conversation a message is forwarded to: a grab handle, a title and the
// user's conversations (pinned first, then the others, in the list's order), the open conversation
// left out. Rows are built only for what is in sight. A tap on a row closes the sheet with the target:
//
//   auto *sheet = new ForwardSheet({.title = tr(u"cd_forward_to"_s), .excludedChatId = chatId});
//   const QVariant picked = co_await showModalBottomSheet(this, sheet, ForwardSheet::sheetOptions());
//   if (const std::optional<ForwardTarget> target = ForwardSheet::targetOf(picked)) { ... }
//
// The list follows the conversation list state for as long as the sheet is open.

#include "core/state/subscription.h"
#include "core/widgets/bottom_sheet.h"
#include "features/chat/providers/chat_item.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <memory>
#include <optional>

namespace nimbrel {

class LazyListView;
struct ChatListState;

struct ForwardTarget {
    QString chatId;
    QString name;
};

// The rows of the sheet.
class ForwardTargetsModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit ForwardTargetsModel(QString excludedChatId, QObject *parent = nullptr);

    void setState(const ChatListState &state);
    const ChatItem &chatAt(int row) const { return m_rows.at(row); }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QString m_excluded;
    QList<ChatItem> m_rows;
};

class ForwardSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 64; // px
    static constexpr int kAvatarPx = 48;
    static constexpr int kRadius = 20;
    static constexpr int kHandleWidth = 36;
    static constexpr int kHandleHeight = 4;

    struct Options {
        QString title;
        QString excludedChatId;
        // Shares of the window's height: at opening, and the bounds of a drag of the handle.
        double initialShare = 0.7;
        double minShare = 0.5;
        double maxShare = 0.9;
    };

    explicit ForwardSheet(Options options, QWidget *parent = nullptr);
    ~ForwardSheet() override;

    // How the sheet is shown: scroll-controlled, drawing its own rounded background.
    static BottomSheetOptions sheetOptions();
    static std::optional<ForwardTarget> targetOf(const QVariant &result);

    ForwardTargetsModel *model() const { return m_model.get(); }
    LazyListView *list() const { return m_list; }
    double share() const { return m_share; }
    // Moves the sheet's top edge by a drag of the handle (px down).
    void dragBy(int dy);
    // Closes the sheet with the conversation of this row.
    void pick(int row);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    Options m_options;
    std::unique_ptr<ForwardTargetsModel> m_model;
    LazyListView *m_list;
    Subscription m_chats;
    double m_share;
    int m_dragY = -1;
};

} // namespace nimbrel

Q_DECLARE_METATYPE(nimbrel::ForwardTarget)
