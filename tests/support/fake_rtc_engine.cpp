/*
 * Answers RTC operations from a table and moves no media. The coroutines store some of their
 * arguments for the test to inspect, then go through answer(), which logs the call and looks up
 * its result. Engines made by the service also log into its list, so one list shows the order of
 * calls across several engines.
 */
#include "support/fake_rtc_engine.h"

#include <QWidget>

namespace nimbrel::test {

FakeRtcEngine::FakeRtcEngine() = default;
FakeRtcEngine::~FakeRtcEngine() = default;

RtcResult FakeRtcEngine::answer(const QString &operation, const QString &entry)
{
    calls.append(entry.isEmpty() ? operation : entry);
    if (journal) {
        journal->append(calls.last());
    }
    // Looked up by the bare operation name, so one entry in results covers both
    // muteLocalAudioStream(true) and muteLocalAudioStream(false). An operation without an entry
    // gets a default-constructed RtcResult.
    return results.value(operation);
}

QCoro::Task<RtcResult> FakeRtcEngine::initialize(QString id, RtcChannelProfile)
{
    appId = id;
    co_return answer(QStringLiteral("initialize"), {});
}

QCoro::Task<RtcResult> FakeRtcEngine::enableAudio()
{
    co_return answer(QStringLiteral("enableAudio"), {});
}

QCoro::Task<RtcResult> FakeRtcEngine::enableVideo()
{
    co_return answer(QStringLiteral("enableVideo"), {});
}

QCoro::Task<RtcResult> FakeRtcEngine::disableVideo()
{
    co_return answer(QStringLiteral("disableVideo"), {});
}

QCoro::Task<RtcResult> FakeRtcEngine::startPreview()
{
    co_return answer(QStringLiteral("startPreview"), {});
}

QCoro::Task<RtcResult> FakeRtcEngine::stopPreview()
{
    co_return answer(QStringLiteral("stopPreview"), {});
}

QCoro::Task<RtcResult> FakeRtcEngine::joinChannel(QString token, QString channelId, int,
                                                  RtcChannelOptions options)
{
    joinedToken = token;
    joinedChannel = channelId;
    joinedOptions = options;
    co_return answer(QStringLiteral("joinChannel"), {});
}

QCoro::Task<RtcResult> FakeRtcEngine::leaveChannel()
{
    co_return answer(QStringLiteral("leaveChannel"), {});
}

QCoro::Task<RtcResult> FakeRtcEngine::muteLocalAudioStream(bool muted)
{
    co_return answer(QStringLiteral("muteLocalAudioStream"),
                     QStringLiteral("muteLocalAudioStream(%1)").arg(muted ? "true" : "false"));
}

QCoro::Task<RtcResult> FakeRtcEngine::muteLocalVideoStream(bool muted)
{
    co_return answer(QStringLiteral("muteLocalVideoStream"),
                     QStringLiteral("muteLocalVideoStream(%1)").arg(muted ? "true" : "false"));
}

QCoro::Task<RtcResult> FakeRtcEngine::renewToken(QString token)
{
    renewedTokens.append(token);
    co_return answer(QStringLiteral("renewToken"), {});
}

QCoro::Task<RtcResult> FakeRtcEngine::release()
{
    co_return answer(QStringLiteral("release"), {});
}

QWidget *FakeRtcEngine::createVideoView(const RtcVideoCanvas &canvas)
{
    // Bypasses answer(), so creating a view shows up in views but not in calls or the journal.
    views.append(canvas);
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("fakeVideoView"));
    return view;
}

std::unique_ptr<RtcEngine> FakeRtcEngineService::createEngine()
{
    auto engine = std::make_unique<FakeRtcEngine>();
    // A copy: later changes to the service's results reach only engines created afterwards.
    engine->results = results;
    // Points into this service, which must therefore outlive every operation asked of the engine.
    engine->journal = &calls;
    // The caller owns the engine; the QPointer stored here turns null once it is destroyed.
    engines.append(engine.get());
    ++created;
    return engine;
}

} // namespace nimbrel::test
