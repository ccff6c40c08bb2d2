#pragma once

// One of the two agreements a user accepts before signing in or registering, as the server keeps
// it: a title and a Markdown text. The class also keeps, for the whole process, the texts fetched
// so far and the fetches in flight, so a text is asked for once however many screens want it:
//
//   AgreementPage::prefetch(api);                         // the sign-in screens, when they open
//   openAgreement(this, AgreementType::PrivacyPolicy);    // auth_sheets.h: shows the page
//   const std::optional<QString> error = co_await fetch;  // none: the cache holds the text
//
// A cached agreement shows as soon as the page has come in, and is fetched again in the background
// on every opening: the newer text shows the next time. Links in the text do nothing and nothing
// is loaded from outside the text.

#include "core/utils/clock.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;
class QStackedWidget;
class QTextBrowser;

namespace nimbrel {

class ApiClient;

enum class AgreementType { UserAgreement, PrivacyPolicy };

// "/app/user-agreement" or "/app/privacy-policy".
QString agreementPath(AgreementType type);
// The title shown when the server gives none.
QString agreementDefaultTitleKey(AgreementType type);

class AgreementPage : public QWidget {
    Q_OBJECT
public:
    struct Text {
        QString content;
        QString title;
    };

    // The longest the page waits for its opening transition before it builds the text.
    static constexpr Millis kTransitionWait{800};

    explicit AgreementPage(AgreementType type, QWidget *parent = nullptr);
    ~AgreementPage() override;

    // The fetch in flight for the type, or a new one. Its result: none when the text was stored in
    // the cache, else the message to show.
    static QCoro::Task<std::optional<QString>> fetch(ApiClient &client, AgreementType type);
    // Starts a fetch of each type that is neither cached nor in flight; returns at once.
    static void prefetch(ApiClient &client);
    static std::optional<Text> cached(AgreementType type);
    static bool isFetching(AgreementType type);
    // Forgets the cached texts (tests start from an empty cache; the application never clears it).
    static void clearCache();

    AgreementType type() const { return m_type; }
    bool isLoading() const { return m_loading; }
    const QString &title() const { return m_title; }
    const QString &content() const { return m_content; }
    const std::optional<QString> &errorText() const { return m_error; }
    // The title in the top bar: the server's, else the type's default.
    QString shownTitle() const;

    QAbstractButton *backButton() const { return m_back; }
    QAbstractButton *retryButton() const { return m_retry; }
    QTextBrowser *body() const { return m_body; }

    // Loads the text again (the retry button).
    void reload();

Q_SIGNALS:
    // Back was pressed while the page is not shown in a route of its own.
    void closeRequested();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> loadAgreement();
    QCoro::Task<> waitForTransition();
    void rebuild();
    void restyle();
    void close();

    AgreementType m_type;
    bool m_loading = true;
    bool m_started = false;
    QString m_title;
    QString m_content;
    std::optional<QString> m_error;

    QLabel *m_titleLabel;
    QAbstractButton *m_back;
    QStackedWidget *m_stack;
    QWidget *m_loadingView;
    QWidget *m_errorView;
    QLabel *m_errorLabel;
    QAbstractButton *m_retry;
    QTextBrowser *m_body;
};

} // namespace nimbrel
