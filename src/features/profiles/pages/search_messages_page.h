#pragma once

// The search inside one conversation. The group and channel screens are given the conversation and
// send the typed text 300 ms after it last changed, if it is still the latest; the user's screen
// finds the one-to-one conversation with that user when it opens and sends every change at once.
// Only the reply for the latest text fills the list:
//
//   auto *page = new SearchMessagesPage(groupId, groupName, ProfileVariant::Group);
//   auto *page = new SearchMessagesPage(userId, userName, ProfileVariant::User);
//   navigator->pushPage(createPageRoute(page));

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/services/api/models/search_message_result.h"
#include "features/profiles/utils/shared_media_format.h"

#include <QList>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QStackedWidget;

namespace nimbrel {

class LazyListView;
class ProgressSpinner;
class SearchHitsModel;

class SearchMessagesPage : public QWidget {
    Q_OBJECT
public:
    // `id` is the conversation's (group, channel) or the other user's (user).
    SearchMessagesPage(QString id, QString displayName, ProfileVariant variant, QWidget *parent = nullptr);
    ~SearchMessagesPage() override;

    ProfileVariant variant() const { return m_variant; }
    // The conversation searched; for a user, none until it is found.
    const std::optional<QString> &chatId() const { return m_chatId; }
    const QList<wire::SearchMessageItem> &hits() const { return m_hits; }
    bool isLoading() const { return m_loading; }
    const QString &latestText() const { return m_latest; }
    QLineEdit *field() const { return m_field; }
    LazyListView *list() const { return m_list; }
    enum class Body { Spinner, Hits, Idle, NoResults };
    Body body() const;
    QString bodyText() const;

private:
    void search(const QString &text);
    QCoro::Task<> searchInGroup(QString text);
    QCoro::Task<> searchInUserChat(QString text);
    // Sends the search for `text` and shows the reply while `text` is still the latest.
    QCoro::Task<> send(QString text);
    QCoro::Task<> findChat();
    void rebuild();
    void applyTheme();
    QString key(const char *groupKey, const char *userKey) const;

    QString m_id;
    QString m_displayName;
    ProfileVariant m_variant;
    std::optional<QString> m_chatId;
    QList<wire::SearchMessageItem> m_hits;
    bool m_loading = false;
    QString m_latest;

    QLabel *m_title;
    QLineEdit *m_field;
    QStackedWidget *m_stack;
    ProgressSpinner *m_spinner;
    LazyListView *m_list;
    SearchHitsModel *m_model;
    QLabel *m_message;
    QWidget *m_icon;
};

} // namespace nimbrel
