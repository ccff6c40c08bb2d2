#pragma once

// The moment search: a keyword field, six suggested keywords, and the server's matches as list
// cards. Shown as a page of its own or embedded in the desktop home's side panel (back closes it):
//
//   root->pushPage(createPageRoute(new MomentSearchPage(Presentation::Standalone), u"momentSearch"_s));
//
// Only the newest search counts: an answer to an older one, or to one made before the field was
// cleared, is dropped. A search that fails or brings nothing usable shows the empty result.

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/models/moment.h"
#include "core/widgets/presentation.h"

#include <QList>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QStackedWidget;

namespace nimbrel {

class LazyListView;
class MomentSearchResultModel;

class MomentSearchPage : public QWidget {
    Q_OBJECT
public:
    enum class View { Searching, Suggestions, Empty, Results };
    Q_ENUM(View)

    // The keys of the suggested keywords, in their order.
    static const QStringList kKeywordKeys;

    explicit MomentSearchPage(Presentation presentation, QWidget *parent = nullptr);
    ~MomentSearchPage() override;

    Presentation presentation() const { return m_presentation; }
    View view() const;
    const QList<Moment> &results() const { return m_results; }
    bool isSearching() const { return m_searching; }

    QLineEdit *field() const { return m_field; }
    QAbstractButton *backButton() const { return m_back; }
    QAbstractButton *clearButton() const { return m_clear; }
    QList<QAbstractButton *> keywordChips() const { return m_chips; }
    LazyListView *resultList() const { return m_list; }

    // Runs one search; nothing for a keyword that is blank once trimmed (sent untrimmed otherwise).
    QCoro::Task<> search(QString keyword);
    // Empties the field and the results; the suggestions come back.
    void clearSearch();
    void goBack();

Q_SIGNALS:
    // A search's answer was handled or dropped (tests).
    void searchFinished();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildBar();
    QWidget *buildSuggestions();
    QWidget *buildEmpty();
    void retranslate();
    void applyTheme();
    void refresh();
    void setResults(QList<Moment> results);

    Presentation m_presentation;
    QList<Moment> m_results;
    bool m_searching = false;
    bool m_searched = false;
    bool m_focused = false;
    quint64 m_generation = 0;

    QWidget *m_bar = nullptr;
    QAbstractButton *m_back = nullptr;
    QLineEdit *m_field = nullptr;
    QAbstractButton *m_clear = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_spinnerBox = nullptr;
    QWidget *m_suggestions = nullptr;
    QWidget *m_empty = nullptr;
    QList<QAbstractButton *> m_chips;
    QWidget *m_chipWrap = nullptr;
    QLabel *m_hotTitle = nullptr;
    QLabel *m_historyTitle = nullptr;
    QLabel *m_noHistory = nullptr;
    QLabel *m_emptyTitle = nullptr;
    QLabel *m_emptyHint = nullptr;
    QList<QWidget *> m_headingIcons;
    QWidget *m_emptyIcon = nullptr;
    LazyListView *m_list = nullptr;
    MomentSearchResultModel *m_model = nullptr;
};

} // namespace nimbrel
