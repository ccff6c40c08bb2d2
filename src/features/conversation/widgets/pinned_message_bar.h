#pragma once

// The bar under the header that shows one pinned message at a time, with a segmented indicator of
// how many there are. A click jumps to the shown message and steps back to the previous one
// (wrapping); the button at its right opens the sheet of all pinned messages:
//
//   auto *bar = new PinnedMessageBar(chatId, canUnpin, [page](const QString &id) { page->jump(id); });
//
// followPinnedMessages() makes it follow pinnedMessagesProvider(chatId) (only for a signed-in user);
// setMessages() feeds it directly (tests). With no pinned message it takes no room.

#include "features/chat/providers/message_item.h"

#include "core/state/watch.h"

#include <QCoroTask>

#include <QList>
#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

namespace nimbrel {

class PinnedMessagesNotifier;

class PinnedMessageBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 54;          // px
    static constexpr int kIndicatorWidth = 3;   // px
    static constexpr int kIndicatorHeight = 34; // px
    static constexpr int kIndicatorGap = 3;     // px
    static constexpr auto kUnpinFailedDuration = std::chrono::seconds{1};

    PinnedMessageBar(QString chatId, bool canUnpin, std::function<void(const QString &)> onMessageTap,
                     QWidget *parent = nullptr);
    ~PinnedMessageBar() override;

    void followPinnedMessages();
    void setCanUnpin(bool canUnpin) { m_canUnpin = canUnpin; }
    bool canUnpin() const { return m_canUnpin; }
    void setMessages(QList<MessageItem> messages);
    const QList<MessageItem> &messages() const { return m_messages; }

    int currentIndex() const { return m_currentIndex; }
    int shownIndex() const;
    QString labelText() const;
    QString previewText() const;
    QToolButton *actionButton() const { return m_action; }

    // The sheet of all pinned messages, as they are now; completes when it closed.
    QCoro::Task<> showPinnedList();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();

    QString m_chatId;
    bool m_canUnpin = false;
    std::function<void(const QString &)> m_onMessageTap;
    Watch<PinnedMessagesNotifier> m_pinned;
    QList<MessageItem> m_messages;
    int m_currentIndex = -1;
    QLabel *m_label = nullptr;
    QLabel *m_preview = nullptr;
    QToolButton *m_action = nullptr;
};

// The sheet's content: its rows and buttons, for tests.
class PinnedListSheet : public QWidget {
    Q_OBJECT
public:
    PinnedListSheet(const QList<MessageItem> &messages, bool canUnpin, QWidget *parent = nullptr);

    // The message ids of the rows, top to bottom.
    const QStringList &rowIds() const { return m_ids; }

Q_SIGNALS:
    void rowClicked(const QString &messageId);
    void unpinClicked(const QString &messageId);
    void unpinAllClicked();

private:
    QStringList m_ids;
};

} // namespace nimbrel
