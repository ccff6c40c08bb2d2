#pragma once

// An embedded view of web pages, made by the platform's web-view component:
//
//   WebViewService *service = platform().find<WebViewService>();
//   WebView *view = service ? service->createView(parent) : nullptr;
//   view->setNavigationDelegate([](const QUrl &url) { ... return NavigationDecision::Navigate; });
//   connect(view, &WebView::pageFinished, ...);
//   view->loadUrl(url);
//   view->loadHtml(document, QUrl(u"https://api.example.org"_s));   // a document of our own
//
// Views show http and https pages only and run no page scripts.

#include "core/platform/native_service.h"

#include <QUrl>
#include <QWidget>

#include <functional>

namespace nimbrel {

enum class NavigationDecision { Navigate, Prevent };

class WebView : public QWidget {
    Q_OBJECT
public:
    // Asked before the page leads elsewhere (a followed link); not for loadUrl().
    using NavigationDelegate = std::function<NavigationDecision(const QUrl &url)>;

    using QWidget::QWidget;

    void setNavigationDelegate(NavigationDelegate delegate) { m_delegate = std::move(delegate); }

    virtual void loadUrl(const QUrl &url) = 0;
    // Shows a document given as text; addresses in it resolve against `baseUrl`. Every link the
    // reader follows from it goes to the navigation delegate first.
    virtual void loadHtml(const QString &html, const QUrl &baseUrl) = 0;
    virtual void reload() = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    // The document's title; empty when it has none.
    virtual QString title() const = 0;
    virtual QUrl currentUrl() const = 0;

Q_SIGNALS:
    void pageStarted(const QUrl &url);
    // 0..100
    void progressChanged(int percent);
    void pageFinished(const QUrl &url);
    void resourceError(const QString &description);

protected:
    // What the delegate decides; Navigate without one.
    NavigationDecision decideNavigation(const QUrl &url) const
    {
        return m_delegate ? m_delegate(url) : NavigationDecision::Navigate;
    }

private:
    NavigationDelegate m_delegate;
};

class WebViewService : public NativeService {
    Q_OBJECT
public:
    static constexpr Component kComponent = Component::WebView;
    using NativeService::NativeService;

    virtual WebView *createView(QWidget *parent) = 0;
};

} // namespace nimbrel
