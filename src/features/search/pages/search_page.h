#pragma once

// The global search: as the user types, the loaded conversations and contacts by name (and pinyin),
// and the messages kept on the device by their text, in three sections. Nothing is asked of the
// server. A tap opens the conversation, the contact's profile or the conversation of a message.
//
//   new SearchPage(Presentation::Embedded);      // the desktop home's side panel
//   router.push(u"/search"_s);                   // standalone, closed by popping
//
// Every keystroke starts a search of the store at once; an answer is shown only while the field
// still holds the text it was made for, so a late answer for an older text never replaces the hits
// of the current one.

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/state/watch.h"
#include "core/widgets/presentation.h"
#include "features/search/utils/global_search.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <variant>

class QAction;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace nimbrel {

class ChatListNotifier;
class ContactListNotifier;
class LazyListView;
class SearchEmptyView;
class SearchResultsModel;

class SearchPage : public QWidget {
    Q_OBJECT
public:
    // The store search for a text: stored messages, newest first (tests give a search of their own).
    using MessageSearch = std::function<QCoro::Task<QList<storage::MessageModel>>(QString query)>;
    enum class Body { Start, Results, NoResults };
    Q_ENUM(Body)

    // One line of the results: a section title or a match.
    struct SectionTitle {
        QString key;
        bool operator==(const SectionTitle &) const = default;
    };
    using Entry = std::variant<SectionTitle, ChatItem, ContactItem, MessageSearchHit>;

    explicit SearchPage(Presentation presentation, QWidget *parent = nullptr);
    ~SearchPage() override;

    Presentation presentation() const { return m_presentation; }
    void setMessageSearch(MessageSearch search);

    // The text as typed, untrimmed.
    const QString &query() const { return m_query; }
    const QList<MessageSearchHit> &messageHits() const { return m_messageHits; }
    // The text whose message hits are shown ("" before the first answer and after clearing).
    const QString &answeredQuery() const { return m_answeredQuery; }
    const QList<ChatItem> &chatMatches() const { return m_chatMatches; }
    const QList<ContactItem> &contactMatches() const { return m_contactMatches; }
    const QList<Entry> &entries() const { return m_entries; }
    Body body() const { return m_body; }
    QLineEdit *field() const { return m_field; }
    LazyListView *results() const { return m_list; }

    // What a tap on a row does, once the tap has been handled.
    void openEntry(int row);
    void openChat(const ChatItem &row);
    void openContact(const ContactItem &contact);
    void openMessageHit(const MessageSearchHit &hit);
    // The field's clear icon.
    void clearSearch();
    // The "cancel" button: closes the panel, or pops the page.
    void cancel();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void onTextChanged(const QString &text);
    void searchMessages();
    QCoro::Task<> runMessageSearch(QString query);
    // Recomputes the name matches and shows what there is to show.
    void rebuild();
    void applyTheme();
    bool isEmbedded() const { return m_presentation == Presentation::Embedded; }

    Presentation m_presentation;
    MessageSearch m_search;
    Watch<ChatListNotifier> m_chats;
    Watch<ContactListNotifier> m_contacts;
    SearchNameIndex m_names;

    QString m_query;
    QString m_lastSearchedQuery;
    QString m_answeredQuery;
    QString m_listQuery; // the text the list shows the rows of
    QList<MessageSearchHit> m_messageHits;
    QList<ChatItem> m_chatMatches;
    QList<ContactItem> m_contactMatches;
    QList<Entry> m_entries;
    Body m_body = Body::Start;
    bool m_focusedOnce = false;

    QWidget *m_topBar;
    QLineEdit *m_field;
    QAction *m_searchIcon;
    QAction *m_clearAction;
    QPushButton *m_cancel;
    QStackedWidget *m_stack;
    SearchEmptyView *m_startView;
    SearchEmptyView *m_noResultView;
    LazyListView *m_list;
    std::unique_ptr<SearchResultsModel> m_model;
};

} // namespace nimbrel
