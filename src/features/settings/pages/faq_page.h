#pragma once

// The frequently asked questions: six categories of questions in the current language, a search over
// questions and answers, and an answer sheet asking whether it helped (nothing is sent or kept).
//
//   navigator->pushPage(createPageRoute(new FAQPage(Presentation::Standalone)));   // with a title bar
//   new FAQPage(Presentation::Embedded);   // the desktop panel "settings_faq"

#include "core/widgets/presentation.h"
#include "features/settings/utils/settings_root_rules.h"

#include <QList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class QAbstractButton;

namespace nimbrel {

class ModalRoute;
class ProfileTitleBar;

class FAQPage : public QWidget {
    Q_OBJECT
public:
    explicit FAQPage(Presentation presentation, QWidget *parent = nullptr);
    ~FAQPage() override;

    Presentation presentation() const { return m_presentation; }
    QLineEdit *searchField() const { return m_search; }
    QAbstractButton *clearButton() const { return m_clear; }
    // The categories as shown for the current query.
    const QList<FaqCategory> &shownCategories() const { return m_shown; }
    // Whether "no_questions_found" shows instead of the list.
    bool showsEmptyState() const;
    // The count each shown card's header gives, in order.
    QStringList cardCounts() const;

    ModalRoute *showAnswer(const FaqItem &item);

private:
    void rebuild();
    void applyTheme();

    Presentation m_presentation;
    ProfileTitleBar *m_titleBar = nullptr;
    QLineEdit *m_search;
    QAbstractButton *m_clear;
    QScrollArea *m_scroll;
    QWidget *m_cards;
    QVBoxLayout *m_cardsLayout;
    QWidget *m_empty;
    QLabel *m_emptyText;
    QString m_query;
    QList<FaqCategory> m_shown;
};

} // namespace nimbrel
