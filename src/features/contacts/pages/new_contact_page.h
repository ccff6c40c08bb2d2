#pragma once

// The search for new contacts, groups and channels on the server. Typing searches 350 ms after the
// last change (Enter at once); only the reply of the latest search is shown, and emptying the field
// drops every reply still on its way. A result opens a user's profile, or a group's or channel's
// conversation:
//
//   new NewContactPage(Presentation::Embedded);    // the desktop home's side panel
//   router.push(u"/search-users"_s);               // on its own, as a modal page
//
// Embedded, a user opens in the side panel in place of the search and a conversation in the
// conversation area; standalone, both push their page.

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/utils/clock.h"
#include "core/widgets/presentation.h"
#include "features/contacts/models/search_result.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <chrono>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace nimbrel {

class AppIcon;
class LazyListView;
class ProgressSpinner;
class SearchResultModel;

class NewContactPage : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDebounce{350};

    // What the body shows.
    enum class Body { Prompt, Loading, NoResults, Results, Failure };
    Q_ENUM(Body)

    explicit NewContactPage(Presentation presentation, QWidget *parent = nullptr);
    ~NewContactPage() override;

    Presentation presentation() const { return m_presentation; }

    // Trimmed; one leading "@" removed and the rest trimmed again.
    static QString normalize(const QString &text);

    QLineEdit *searchField() const { return m_field; }
    QAction *clearAction() const { return m_clear; }
    Body body() const { return m_body; }
    const QList<SearchResult> &results() const { return m_results; }
    const std::optional<QString> &errorText() const { return m_error; }
    bool isSearching() const { return m_searching; }
    const QString &shownQuery() const { return m_shownQuery; }
    qint64 requestCounter() const { return m_counter; }
    LazyListView *resultList() const { return m_list; }

    // The field's text changed (typing, or the clear icon).
    void onChanged(const QString &text);
    // Searches at once (Enter, the retry button, the end of the delay).
    QCoro::Task<> search(QString text);
    void clear();
    void openResult(const SearchResult &result);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void updateBody();
    void showMessage(const QString &title, const QString &subtitle, bool retry);
    void closePanelOrPage();
    void retranslate();
    void applyTheme();

    Presentation m_presentation;
    Timer m_debounce;
    QString m_pendingText;
    bool m_searching = false;
    QList<SearchResult> m_results;
    std::optional<QString> m_error;
    QString m_shownQuery;
    qint64 m_counter = 0;
    Body m_body = Body::Prompt;

    QWidget *m_titleBar = nullptr;
    QLabel *m_title = nullptr;
    QWidget *m_back = nullptr;
    QLineEdit *m_field = nullptr;
    QAction *m_searchIcon = nullptr;
    QAction *m_clear = nullptr;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_messageView = nullptr;
    AppIcon *m_messageIcon = nullptr;
    QLabel *m_messageTitle = nullptr;
    QLabel *m_messageSubtitle = nullptr;
    QPushButton *m_retry = nullptr;
    QWidget *m_loadingView = nullptr;
    QWidget *m_resultsView = nullptr;
    LazyListView *m_list = nullptr;
    SearchResultModel *m_model = nullptr;
    ProgressSpinner *m_busy = nullptr;
};

} // namespace nimbrel
