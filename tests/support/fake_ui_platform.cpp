#include "support/fake_ui_platform.h"

#include <QFile>

namespace nimbrel::test {

QCoro::Task<bool> FakeUrlLauncher::launch(const QUrl &url)
{
    launched.append(url);
    co_return isLaunchable(url);
}

QCoro::Task<bool> FakeShareSheet::shareText(QString text)
{
    shared.append(text);
    co_return true;
}

QCoro::Task<ImageCompressResult> FakeImageCompression::compressFile(QString source, QString target,
                                                                    ImageCompressOptions options)
{
    const Call call{source, target, options};
    calls.append(call);
    if (behaviour) {
        co_return behaviour(call);
    }
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        co_return ImageCompressResult{{}, file.errorString()};
    }
    file.write(QByteArray(outputLength, 'x'));
    co_return ImageCompressResult{target, {}};
}

WebView *FakeWebViewService::createView(QWidget *parent)
{
    auto *view = new FakeWebView(parent);
    views.append(view);
    return view;
}

} // namespace nimbrel::test
