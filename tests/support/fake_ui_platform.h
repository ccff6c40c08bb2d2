#pragma once

// Stand-ins for the native services of the shared interface kit: each records what the application
// asked of it and lets the test play the page's or the system's part.

#include "support/manual_clock.h"

#include <core/platform/image_compression.h>
#include <core/platform/plugin_registry.h>
#include <core/platform/share_sheet.h>
#include <core/platform/system_services.h>
#include <core/platform/web_view.h>

#include <QList>
#include <QPointer>
#include <QSize>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>

#include <functional>

namespace nimbrel::test {

class FakeUrlLauncher final : public UrlLauncherService {
public:
    FakeUrlLauncher()
        : UrlLauncherService(Component::UrlLauncher)
    {
    }
    QList<QUrl> launched;
    QStringList openedFiles;
    QStringList revealedFiles;
    bool openFileResult = true;
    bool revealFileResult = true;
    QCoro::Task<bool> launch(const QUrl &url) override;
    QCoro::Task<bool> openFile(QString path) override;
    QCoro::Task<bool> revealFile(QString path) override;
};

class FakeShareSheet final : public ShareSheetService {
public:
    FakeShareSheet()
        : ShareSheetService(Component::ShareSheet)
    {
    }
    QStringList shared;
    QStringList sharedFiles;
    QCoro::Task<bool> shareText(QString text) override;
    QCoro::Task<bool> shareFile(QString path) override;
};

// Answers every compression with what `behaviour` does (by default: writes `outputLength` bytes).
class FakeImageCompression final : public ImageCompressionService {
public:
    FakeImageCompression()
        : ImageCompressionService(Component::ImageCompression)
    {
    }

    struct Call {
        QString source;
        QString target;
        ImageCompressOptions options;
    };
    QList<Call> calls;
    qint64 outputLength = 10;
    std::function<ImageCompressResult(const Call &)> behaviour;

    QCoro::Task<ImageCompressResult> compressFile(QString source, QString target,
                                                  ImageCompressOptions options) override;
};

// A web view whose page events the test sends.
class FakeWebView final : public WebView {
public:
    explicit FakeWebView(QWidget *parent = nullptr)
        : WebView(parent)
    {
    }

    QList<QUrl> loaded;
    QStringList documents; // loadHtml(), in order
    QUrl documentBase;
    int reloads = 0;
    int backs = 0;
    int forwards = 0;
    bool back = false;
    bool forward = false;
    QString documentTitle;

    void loadUrl(const QUrl &url) override { loaded.append(url); }
    void loadHtml(const QString &html, const QUrl &baseUrl) override
    {
        documents.append(html);
        documentBase = baseUrl;
    }
    void reload() override { ++reloads; }
    void goBack() override { ++backs; }
    void goForward() override { ++forwards; }
    bool canGoBack() const override { return back; }
    bool canGoForward() const override { return forward; }
    QString title() const override { return documentTitle; }
    QUrl currentUrl() const override { return loaded.isEmpty() ? QUrl() : loaded.last(); }

    // The page leads to `url`; what the view's delegate decided.
    NavigationDecision requestNavigation(const QUrl &url) const { return decideNavigation(url); }
    void startPage(const QUrl &url) { Q_EMIT pageStarted(url); }
    void setProgress(int percent) { Q_EMIT progressChanged(percent); }
    void finishPage(const QUrl &url) { Q_EMIT pageFinished(url); }
    void failResource(const QString &description) { Q_EMIT resourceError(description); }
};

class FakeWebViewService final : public WebViewService {
public:
    FakeWebViewService()
        : WebViewService(Component::WebView)
    {
    }
    QList<QPointer<FakeWebView>> views;
    WebView *createView(QWidget *parent) override;
    FakeWebView *lastView() const { return views.isEmpty() ? nullptr : views.last().data(); }
};

// A shown window with an overlay layer over a platform whose web views, URL launcher and share
// sheet are the fakes above, on a manual clock; the platform is reset when it goes.
struct BrowserPlatform {
    explicit BrowserPlatform(QSize windowSize);
    ~BrowserPlatform();

    ScopedManualClock clock;
    QTemporaryDir dir;
    PluginRegistry registry;
    FakeWebViewService *webViews = nullptr;
    FakeUrlLauncher *launcher = nullptr;
    FakeShareSheet *share = nullptr;
    QWidget window;
};

} // namespace nimbrel::test
