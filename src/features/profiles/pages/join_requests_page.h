#pragma once

// The review of a group's or channel's waiting join requests: one card per request with reject and
// approve buttons. A review removes nothing by itself: once the server accepted it the list is
// loaded again.
//
//   navigator->pushPage(createPageRoute(new JoinRequestsPage(chatId, ChatType::Channel)));

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/models/chat_type.h"
#include "core/services/api/models/join_request.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace nimbrel {

class LazyListView;
class ProgressSpinner;
class PullToRefresh;
class PageTopBar;
template <class T> class HeldListModel;

class JoinRequestsPage : public QWidget {
    Q_OBJECT
public:
    JoinRequestsPage(QString chatId, ChatType type, QWidget *parent = nullptr);
    ~JoinRequestsPage() override;

    const QString &chatId() const { return m_chatId; }
    bool isChannel() const { return m_type == ChatType::Channel; }

    // What the page shows (tests).
    enum class Body { Spinner, Error, Empty, List };
    Body body() const;
    QString title() const;
    const QList<wire::JoinRequest> &requests() const { return m_requests; }
    const std::optional<QString> &error() const { return m_error; }
    QLabel *errorLabel() const { return m_errorText; }
    QPushButton *retryButton() const { return m_retry; }
    LazyListView *list() const { return m_list; }
    PullToRefresh *refresher() const { return m_refresh; }

    QCoro::Task<> loadRequests();
    QCoro::Task<> reviewRequest(wire::JoinRequest request, bool approve);

private:
    void rebuild();
    void applyTheme();

    QString m_chatId;
    ChatType m_type;
    QList<wire::JoinRequest> m_requests;
    bool m_loading = true;
    std::optional<QString> m_error;

    PageTopBar *m_bar;
    QStackedWidget *m_stack;
    ProgressSpinner *m_spinner;
    QLabel *m_errorIcon;
    QLabel *m_errorText;
    QPushButton *m_retry;
    QLabel *m_emptyIcon;
    QLabel *m_emptyText;
    LazyListView *m_list;
    PullToRefresh *m_refresh;
    HeldListModel<wire::JoinRequest> *m_model;
};

} // namespace nimbrel
