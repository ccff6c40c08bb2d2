/*
 * Implements fakes that log each request before answering it, and the fixture that puts three of
 * them behind a real window. The launcher and share sheet answer at once, while compression either
 * follows the test's function or writes a filler file. The fixture's constructor completes the
 * registry before it shows the window.
 */
#include "support/fake_ui_platform.h"

#include <core/widgets/overlay_host.h>

#include <QCoreApplication>

#include <QFile>

namespace nimbrel::test {

QCoro::Task<bool> FakeUrlLauncher::launch(const QUrl &url)
{
    launched.append(url);
    co_return isLaunchable(url);
}

QCoro::Task<bool> FakeUrlLauncher::openFile(QString path)
{
    openedFiles.append(path);
    co_return openFileResult;
}

QCoro::Task<bool> FakeUrlLauncher::revealFile(QString path)
{
    revealedFiles.append(path);
    co_return revealFileResult;
}

QCoro::Task<bool> FakeShareSheet::shareText(QString text)
{
    shared.append(text);
    co_return true;
}

QCoro::Task<bool> FakeShareSheet::shareFile(QString path)
{
    sharedFiles.append(path);
    co_return true;
}

QCoro::Task<ImageCompressResult> FakeImageCompression::compressFile(QString source, QString target,
                                                                    ImageCompressOptions options)
{
    const Call call{source, target, options};
    calls.append(call);
    // A test's behaviour replaces the default entirely: no target file appears unless that
    // function writes one.
    if (behaviour) {
        co_return behaviour(call);
    }
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        co_return ImageCompressResult{{}, file.errorString()};
    }
    // Filler rather than an image: the default outputLength of 10 gives ten 'x' bytes.
    file.write(QByteArray(outputLength, 'x'));
    co_return ImageCompressResult{target, {}};
}

WebView *FakeWebViewService::createView(QWidget *parent)
{
    auto *view = new FakeWebView(parent);
    // Tracked without ownership, so lastView() gives null after the newest view is deleted.
    views.append(view);
    return view;
}

BrowserPlatform::BrowserPlatform(QSize windowSize)
{
    registry.setDirectories(AppDirectories::under(dir.path()));
    auto web = std::make_unique<FakeWebViewService>();
    webViews = web.get();
    registry.replaceService(std::move(web));
    auto launch = std::make_unique<FakeUrlLauncher>();
    launcher = launch.get();
    registry.replaceService(std::move(launch));
    auto shareSheet = std::make_unique<FakeShareSheet>();
    share = shareSheet.get();
    registry.replaceService(std::move(shareSheet));
    setPlatform(&registry);

    window.resize(windowSize);
    OverlayHost::install(&window);
    window.show();
    // Lets the events posted by show() be handled before the test body starts.
    QCoreApplication::processEvents();
}

BrowserPlatform::~BrowserPlatform()
{
    // Members are destroyed after this body, so the platform stops pointing at the registry while
    // it still exists.
    setPlatform(nullptr);
}

} // namespace nimbrel::test
