#pragma once

#include <core/platform/web_view.h>

#include <QList>
#include <QPointer>

#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QTextBrowser;

namespace nimbrel::host {

// The embedded web view of this platform: it fetches http and https pages itself and shows them as
// rich text (Qt's HTML subset), without running page scripts and without loading anything the page
// refers to (pictures show their alternative text, style sheets and frames are not fetched). Plain
// text and pictures show as themselves. Links lead only to http and https pages.
class LinuxWebView final : public WebView {
    Q_OBJECT
public:
    explicit LinuxWebView(QWidget *parent = nullptr);
    ~LinuxWebView() override;

    void loadUrl(const QUrl &url) override;
    // Shown through the same sanitizer as a fetched page: no scripts, frames or objects, pictures
    // as their alternative text.
    void loadHtml(const QString &html, const QUrl &baseUrl) override;
    void reload() override;
    void goBack() override;
    void goForward() override;
    bool canGoBack() const override { return !m_back.isEmpty(); }
    bool canGoForward() const override { return !m_forward.isEmpty(); }
    QString title() const override { return m_title; }
    QUrl currentUrl() const override { return m_current; }

    // The browser showing the page (tests read what it shows).
    QTextBrowser *browser() const { return m_browser; }

    // The page's HTML as it is shown: scripts, frames and embedded objects removed, pictures replaced
    // by their alternative text.
    static QString sanitizeHtml(const QString &html);

private:
    enum class History { Push, Keep };

    void navigate(const QUrl &url, History history);
    void onFinished(QNetworkReply *reply);
    void followLink(const QUrl &link);
    void showNothing();

    QTextBrowser *m_browser;
    QNetworkAccessManager *m_http;
    QPointer<QNetworkReply> m_reply;
    QList<QUrl> m_back;
    QList<QUrl> m_forward;
    QUrl m_current;
    std::optional<QString> m_document; // shown by loadHtml()
    QString m_title;
};

class LinuxWebViewService final : public WebViewService {
    Q_OBJECT
public:
    LinuxWebViewService()
        : WebViewService(Component::WebView)
    {
    }
    WebView *createView(QWidget *parent) override { return new LinuxWebView(parent); }
};

} // namespace nimbrel::host
