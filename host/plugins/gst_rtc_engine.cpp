/*
 * Carries a call between two members: a GStreamer pipeline around webrtcbin moves the media, and a
 * WebSocket room relays the signalling. joinChannel() builds the pipeline and opens the room; the
 * member who finds someone already there makes the offer, and descriptions and candidates pass
 * through sendSignal() and onSignal(). GStreamer callbacks run on media threads, so they keep to
 * the counters and lists in Media and post engine work to the engine's thread. Each rebuild starts
 * with teardownPipeline(), which also resets the negotiation flags. initialize() must succeed
 * before joining, previewing or muting.
 */
#include "gst_rtc_engine.h"

#include <core/services/api/api_config.h>
#include <core/utils/clock.h>
#include <core/utils/json.h>
#include <core/utils/log.h>

#include <QDir>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QMutex>
#include <QNetworkInterface>
#include <QPainter>
#include <QRegularExpression>
#include <QUrl>
#include <QWebSocket>

#include <QCoroSignal>

#define GST_USE_UNSTABLE_API
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <mutex>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace nimbrel::host {
namespace {

constexpr auto kGstRtcEngineArea = u"Rtc";
constexpr int kAudioPayload = 111;
// The receive-only caps in buildPipeline() spell this number out as text, so the two must change
// together.
constexpr int kVideoPayload = 96;
constexpr auto kJoinWait = 10s;
// A click of the test tone: a buffer this loud after this much quiet.
constexpr int kClickPeak = 4000;
constexpr qint64 kClickQuietMs = 300;

// Looked up by initialize(), so that a missing plugin shows before a call and not as a pipeline
// that fails to parse. The device elements pulsesrc, pulsesink and v4l2src are not listed, because
// buildPipeline() probes them when it needs them.
const char *const kRequiredElements[] = {
    "webrtcbin", "nicesrc",      "opusenc",       "opusdec",      "rtpopuspay",   "rtpopusdepay",
    "vp8enc",    "vp8dec",       "rtpvp8pay",     "rtpvp8depay",  "videoconvert", "videoscale",
    "videorate", "audioconvert", "audioresample", "appsink",      "valve",        "tee",
    "queue",     "fakesink",     "audiotestsrc",  "videotestsrc",
};

void initGstreamer()
{
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

// One clock for the whole process, so the times noted by two engines in the same process, such as
// a click sent by one and heard by the other, can be subtracted from each other.
QElapsedTimer &mediaClock()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer;
}

// Whether an element of this factory can open its device (a sound server, a camera).
bool deviceOpens(const char *factory)
{
    GstElement *element = gst_element_factory_make(factory, nullptr);
    if (!element) {
        return false;
    }
    // READY is the state in which an element opens its device without streaming. It has to be back
    // in NULL before the last reference goes.
    const bool opens = gst_element_set_state(element, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
    gst_element_set_state(element, GST_STATE_NULL);
    gst_object_unref(element);
    return opens;
}

bool hasCamera()
{
    // The directory test runs first, so a machine without a video node does not load the capture
    // element at all.
    return !QDir(u"/dev"_s).entryList({u"video*"_s}, QDir::System).isEmpty() && deviceOpens("v4l2src");
}

QByteArray jsonBytes(const Json &value)
{
    return dumpJson(value);
}

// The peak of a buffer of 16-bit samples.
int peakOf(GstBuffer *buffer)
{
    GstMapInfo map;
    // A buffer that cannot be mapped counts as silence.
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        return 0;
    }
    int peak = 0;
    const auto *samples = reinterpret_cast<const qint16 *>(map.data);
    for (gsize i = 0; i < map.size / 2; ++i) {
        // Widened to int before abs(), since the lowest sample, -32768, has no positive
        // counterpart in 16 bits.
        peak = std::max(peak, std::abs(int(samples[i])));
    }
    gst_buffer_unmap(buffer, &map);
    return peak;
}

} // namespace

// --- feeds and views -------------------------------------------------------------------------------

void RtcVideoFeed::setFrame(QImage frame)
{
    m_frame = std::move(frame);
    Q_EMIT changed();
}

void RtcVideoFeed::clear()
{
    m_frame = QImage();
    Q_EMIT changed();
}

RtcVideoView::RtcVideoView(RtcVideoFeed *feed, QWidget *parent)
    : QWidget(parent)
    , m_feed(feed)
{
    // Tells Qt not to clear the background, which obliges paintEvent() to paint the whole widget;
    // the black fill there does so.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (feed) {
        connect(feed, &RtcVideoFeed::changed, this, qOverload<>(&QWidget::update));
    }
}

void RtcVideoView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const QImage frame = currentFrame();
    if (frame.isNull()) {
        return;
    }
    // Fits the frame inside the widget and centres it. A 640x480 frame in a 1000x600 widget
    // becomes 800x600 and starts at x = 100, y = 0, with black on both sides.
    QSize size = frame.size().scaled(this->size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, frame);
}

// The first answer wins. The room's reply, the timeout, leaving and the engine's destruction can
// all arrive here, and later ones must not change a result that a waiting joinChannel() is about
// to return.
void RtcJoinWait::answer(RtcResult value)
{
    if (answered) {
        return;
    }
    answered = true;
    result = std::move(value);
    Q_EMIT done();
}

// --- the pipeline ------------------------------------------------------------------------------------

// What the media threads share with the engine. The engine outlives the threads: the pipeline is
// stopped (which joins them) before any of this goes.
struct GstRtcEngine::Media {
    GstRtcEngine *engine = nullptr;
    GstElement *pipeline = nullptr;
    GstElement *webrtc = nullptr;
    bool hasVideo = false;
    bool receiveVideo = false;
    QString audioSink;
    RtcVideoFeed *localFeed = nullptr;
    RtcVideoFeed *remoteFeed = nullptr;

    std::atomic<qint64> audioSent{0};
    std::atomic<qint64> audioReceived{0};
    std::atomic<qint64> videoReceived{0};
    // 0 stands for "not yet" here and in peerConnectedAt; each is set once, by an exchange that
    // succeeds only from 0.
    std::atomic<qint64> firstRemoteFrameAt{0};
    std::atomic<qint64> peerConnectedAt{0};
    // Armed when the peer's picture starts. The first decoded frame takes it down, so one notice
    // reaches the engine and not one per frame.
    std::atomic<bool> frameWanted{true};
    // Guards the click lists, which the media threads append to while stats() copies them.
    QMutex clicksLock;
    QList<qint64> clicksSent;
    QList<qint64> clicksHeard;
    // Starts one quiet period in the past so that a click at time 0 still counts: 0 - (-300)
    // reaches 300.
    qint64 lastLoudSent = -kClickQuietMs;
    qint64 lastLoudHeard = -kClickQuietMs;

    ~Media()
    {
        if (pipeline) {
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(pipeline);
        }
    }

    // Runs on the engine's thread, later; dropped when the engine is gone by then.
    template <typename F> void post(F &&f)
    {
        QMetaObject::invokeMethod(engine, std::forward<F>(f), Qt::QueuedConnection);
    }

    // Returns a new reference that the caller must release, or null when the current pipeline has
    // no element of that name.
    GstElement *element(const char *name) const { return gst_bin_get_by_name(GST_BIN(pipeline), name); }

    // Counts the start of each loud stretch. With loud buffers at 1000, 1010 and 2000 ms, the
    // first counts, the second comes only 10 ms later and does not, and the third follows 990 ms
    // of quiet and counts.
    void noteClick(GstBuffer *buffer, qint64 &lastLoud, QList<qint64> &clicks)
    {
        if (peakOf(buffer) < kClickPeak) {
            return;
        }
        const qint64 now = mediaClockMs();
        QMutexLocker lock(&clicksLock);
        if (now - lastLoud >= kClickQuietMs) {
            clicks.append(now);
        }
        // Moved on by every loud buffer, counted or not, so a long sound stays one click however
        // long it lasts.
        lastLoud = now;
    }
};

qint64 GstRtcEngine::mediaClockMs()
{
    return mediaClock().elapsed();
}

// An unset variable, an empty one and "0" all mean real devices.
bool GstRtcEngine::testMedia()
{
    const QByteArray value = qgetenv(kTestMediaVariable);
    return !value.isEmpty() && value != "0";
}

namespace {

GstPadProbeReturn countBuffer(GstPad *, GstPadProbeInfo *, gpointer counter)
{
    static_cast<std::atomic<qint64> *>(counter)->fetch_add(1);
    return GST_PAD_PROBE_OK;
}

// Takes over the caller's reference to the element and releases it, which lets the result of
// Media::element() be passed straight in. Null is accepted, since not every pipeline has the
// element.
void addCounter(GstElement *element, const char *pad, std::atomic<qint64> *counter)
{
    if (!element) {
        return;
    }
    if (GstPad *p = gst_element_get_static_pad(element, pad)) {
        gst_pad_add_probe(p, GST_PAD_PROBE_TYPE_BUFFER, countBuffer, counter, nullptr);
        gst_object_unref(p);
    }
    gst_object_unref(element);
}

QImage imageOf(GstSample *sample)
{
    GstCaps *caps = gst_sample_get_caps(sample);
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    if (!caps || !buffer) {
        return {};
    }
    const GstStructure *s = gst_caps_get_structure(caps, 0);
    int width = 0;
    int height = 0;
    if (!gst_structure_get_int(s, "width", &width) || !gst_structure_get_int(s, "height", &height)) {
        return {};
    }
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        return {};
    }
    QImage image;
    // The expected layout is four bytes a pixel without row padding, so 640x480 needs 1228800
    // bytes. A smaller buffer gives a null image and is not read past its end.
    if (gsize(width) * gsize(height) * 4 <= map.size) {
        // The QImage only wraps the mapped memory, so copy() must make its own pixels before the
        // buffer is unmapped.
        image = QImage(map.data, width, height, width * 4, QImage::Format_RGB32).copy();
    }
    gst_buffer_unmap(buffer, &map);
    return image;
}

// User data of an appsink, saying which feed its frames go to. It is allocated for each sink and
// deleted by the destroy callback registered with it.
struct SinkTarget {
    GstRtcEngine::Media *media = nullptr;
    bool remote = false;
};

} // namespace

// Replaces whatever pipeline exists with one that fits the current state, so the m_ fields it
// reads must be set before the call. With no channel and no preview to show it leaves no pipeline
// and reports success.
RtcResult GstRtcEngine::buildPipeline()
{
    teardownPipeline();
    const bool joined = m_join != Join::None;
    const bool test = testMedia();
    // In a channel the published camera decides and the preview flag is ignored; outside one, only
    // a preview needs the camera.
    const bool wantVideo =
        joined ? m_options.publishCameraTrack && m_videoEnabled : m_previewing && m_videoEnabled;
    const bool wantAudio = joined && m_audioEnabled && m_options.publishMicrophoneTrack;
    if (!joined && !wantVideo) {
        return {};
    }
    // Devices are tried before anything is built, so the caller gets kNoDevice and not a general
    // pipeline failure.
    if (wantAudio && !test && !deviceOpens("pulsesrc")) {
        return RtcResult::failure(kNoDevice, u"No microphone can be opened"_s);
    }
    if (wantVideo && !test && !hasCamera()) {
        return RtcResult::failure(kNoDevice, u"No camera can be opened"_s);
    }

    QStringList parts;
    if (joined) {
        parts << u"webrtcbin name=webrtc bundle-policy=max-bundle latency=40"_s;
    }
    if (wantAudio) {
        const QString source =
            test ? u"audiotestsrc is-live=true wave=ticks volume=0.4 freq=880"_s : u"pulsesrc"_s;
        // The final "webrtc." links the branch to the webrtcbin named above. The aclick element
        // sits ahead of the amute valve, so test clicks count as sent even while the microphone is
        // muted. arg() fills both places of %1.
        parts << source + u" ! audioconvert ! audioresample ! audio/x-raw,format=S16LE,rate=48000,channels=1"
                          " ! identity name=aclick ! valve name=amute ! opusenc bitrate=32000 frame-size=10"
                          " ! rtpopuspay name=apay pt=%1 ! application/x-rtp,media=audio,encoding-name=OPUS,"
                          "payload=%1,clock-rate=48000 ! webrtc."_s.arg(kAudioPayload);
    }
    // Sinks do not wait for a first buffer: a closed preview or a peer not yet connected must not
    // hold the pipeline back from playing.
    if (wantVideo) {
        const QString source =
            test ? u"videotestsrc is-live=true pattern=smpte horizontal-speed=2"_s : u"v4l2src"_s;
        // The tee feeds the preview and the sender from one camera. Each branch has a leaky queue
        // of two buffers, so a slow branch drops old frames and does not stall the other, and a
        // valve of its own, so each can be shut alone. BGRx is the byte order that imageOf() reads
        // as RGB32 on little-endian machines.
        parts
            << source +
                   u" ! videoconvert ! videoscale ! videorate"
                   " ! video/x-raw,width=640,height=480,framerate=30/1 ! tee name=vtee"
                   " vtee. ! queue max-size-buffers=2 leaky=downstream ! valve name=pmute"
                   " ! videoconvert ! video/x-raw,format=BGRx ! appsink name=localsink sync=false async=false"
                   " max-buffers=1 drop=true"_s;
        if (joined) {
            parts << u"vtee. ! queue max-size-buffers=2 leaky=downstream ! valve name=vmute"
                     " ! vp8enc deadline=1 cpu-used=16 threads=1 target-bitrate=1000000 end-usage=cbr"
                     " lag-in-frames=0 keyframe-max-dist=60 ! rtpvp8pay pt=%1 ! application/x-rtp,"
                     "media=video,encoding-name=VP8,payload=%1,clock-rate=90000 ! webrtc."_s.arg(
                         kVideoPayload);
        }
    }

    GError *error = nullptr;
    GstElement *pipeline = gst_parse_launch(parts.join(u' ').toUtf8().constData(), &error);
    // gst_parse_launch() can return a partly built pipeline together with an error; that counts as
    // a failure too, and both results must be released.
    if (!pipeline || error) {
        const QString message = error ? QString::fromUtf8(error->message) : u"unknown"_s;
        log(kGstRtcEngineArea, u"The media pipeline could not be built: "_s + message);
        if (error) {
            g_error_free(error);
        }
        if (pipeline) {
            gst_object_unref(pipeline);
        }
        return RtcResult::failure(kFailed, u"The media pipeline could not be built"_s);
    }
    // A description with a single element comes back as that element and not as a pipeline. This
    // happens when joining with neither microphone nor camera, where only webrtcbin is described,
    // so it is put into a pipeline that has a bus and can be searched by name.
    if (!GST_IS_PIPELINE(pipeline)) {
        GstElement *bin = gst_pipeline_new(nullptr);
        gst_bin_add(GST_BIN(bin), pipeline);
        pipeline = bin;
    }
    m_media = std::make_unique<Media>();
    Media *media = m_media.get();
    media->engine = this;
    media->pipeline = pipeline;
    media->hasVideo = wantVideo;
    media->localFeed = m_localFeed;
    media->remoteFeed = m_remoteFeed;
    media->audioSink = test ? u"fakesink sync=true async=false"_s : u"pulsesink"_s;
    if (!test && !deviceOpens("pulsesink")) {
        media->audioSink = u"fakesink sync=true async=false"_s; // no sound server: the peer is heard nowhere
    }

    GstBus *bus = gst_element_get_bus(pipeline);
    // Runs on the thread that posts the message, so an error is only turned into text here and
    // handled later on the engine's thread. Messages are dropped because nothing reads the bus
    // queue, where they would pile up.
    gst_bus_set_sync_handler(
        bus,
        [](GstBus *, GstMessage *message, gpointer data) -> GstBusSyncReply {
            auto *media = static_cast<Media *>(data);
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
                GError *err = nullptr;
                gst_message_parse_error(message, &err, nullptr);
                const QString text = QString::fromUtf8(err ? err->message : "unknown");
                if (err) {
                    g_error_free(err);
                }
                QPointer<GstRtcEngine> engine = media->engine;
                media->post([engine, text] {
                    if (engine) {
                        engine->onPipelineError(text);
                    }
                });
            }
            return GST_BUS_DROP;
        },
        media, nullptr);
    gst_object_unref(bus);

    // Static so that the pad-added handler, which captures nothing, can use the same table for the
    // remote sink.
    static GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink *sink, gpointer data) -> GstFlowReturn {
        auto *target = static_cast<SinkTarget *>(data);
        GstSample *sample = gst_app_sink_pull_sample(sink);
        if (!sample) {
            return GST_FLOW_OK;
        }
        QImage image = imageOf(sample);
        gst_sample_unref(sample);
        Media *media = target->media;
        RtcVideoFeed *feed = target->remote ? media->remoteFeed : media->localFeed;
        if (target->remote) {
            media->videoReceived.fetch_add(1);
            qint64 expected = 0;
            // Succeeds only while the value is 0, so later frames leave the first time in place.
            media->firstRemoteFrameAt.compare_exchange_strong(expected, mediaClockMs());
            // The engine hears of the first frame after each time the peer's picture (re)starts.
            if (media->frameWanted.exchange(false)) {
                QPointer<GstRtcEngine> engine = media->engine;
                media->post([engine] {
                    if (engine) {
                        engine->onRemoteFrame();
                    }
                });
            }
        }
        // The feed belongs to the engine's thread, so the frame is handed over by a queued call
        // and not set from here.
        if (!image.isNull() && feed) {
            QMetaObject::invokeMethod(
                feed, [feed, image] { feed->setFrame(image); }, Qt::QueuedConnection);
        }
        return GST_FLOW_OK;
    };
    if (GstElement *local = media->element("localsink")) {
        gst_app_sink_set_callbacks(GST_APP_SINK(local), &callbacks, new SinkTarget{media, false},
                                   [](gpointer p) { delete static_cast<SinkTarget *>(p); });
        gst_object_unref(local);
    }
    addCounter(media->element("apay"), "src", &media->audioSent);
    if (test) {
        if (GstElement *click = media->element("aclick")) {
            GstPad *pad = gst_element_get_static_pad(click, "src");
            gst_pad_add_probe(
                pad, GST_PAD_PROBE_TYPE_BUFFER,
                [](GstPad *, GstPadProbeInfo *info, gpointer data) {
                    auto *m = static_cast<Media *>(data);
                    m->noteClick(GST_PAD_PROBE_INFO_BUFFER(info), m->lastLoudSent, m->clicksSent);
                    return GST_PAD_PROBE_OK;
                },
                media, nullptr);
            gst_object_unref(pad);
            gst_object_unref(click);
        }
    }

    if (joined) {
        media->webrtc = media->element("webrtc");
        GstElement *webrtc = media->webrtc;
        // Only the extra reference from the lookup is dropped; media->webrtc stays usable for as
        // long as the pipeline lives.
        gst_object_unref(webrtc); // the pipeline keeps it
        // Sound is never held back to match the picture: a call's voice must come at once.
        if (GstElement *rtpbin = gst_bin_get_by_name(GST_BIN(webrtc), "rtpbin")) {
            // Setting a property that an object lacks makes GLib print a warning, so it is looked
            // up first.
            if (g_object_class_find_property(G_OBJECT_GET_CLASS(rtpbin), "max-ts-offset")) {
                // The cast matters: g_object_set() reads its values as varargs and takes 64 bits
                // for this property.
                g_object_set(rtpbin, "max-ts-offset", gint64(1), nullptr);
            }
            gst_object_unref(rtpbin);
        }
        // This machine's addresses and loopback; no server finds others.
        GstWebRTCICE *ice = nullptr;
        g_object_get(webrtc, "ice-agent", &ice, nullptr);
        if (ice) {
            if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "ice-tcp")) {
                g_object_set(ice, "ice-tcp", FALSE, nullptr);
            }
            // Loopback is put in by hand once and skipped in the loop, so it is not added twice.
            // IPv6 addresses are left out.
            QStringList addresses{u"127.0.0.1"_s};
            for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
                if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback()) {
                    addresses.append(address.toString());
                }
            }
            for (const QString &address : addresses) {
                gboolean added = FALSE;
                g_signal_emit_by_name(ice, "add-local-ip-address", address.toUtf8().constData(), &added);
            }
            gst_object_unref(ice);
        }
        media->receiveVideo = m_options.autoSubscribeVideo;
        // Without a camera branch there is no video stream to negotiate, and the offer would hold
        // no video section. A receive-only transceiver asks for the peer's picture all the same.
        if (media->receiveVideo && !wantVideo) {
            GstCaps *caps = gst_caps_from_string(
                "application/x-rtp,media=video,encoding-name=VP8,payload=96,clock-rate=90000");
            GstWebRTCRTPTransceiver *transceiver = nullptr;
            g_signal_emit_by_name(webrtc, "add-transceiver", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY,
                                  caps, &transceiver);
            gst_caps_unref(caps);
            if (transceiver) {
                gst_object_unref(transceiver);
            }
        }
        // The request can come before or after a peer is known, so it only sets a flag and lets
        // maybeOffer() check the rest. m_media is tested because the pipeline may be gone by the
        // time the posted call runs.
        g_signal_connect(webrtc, "on-negotiation-needed", G_CALLBACK(+[](GstElement *, gpointer data) {
                             auto *media = static_cast<Media *>(data);
                             QPointer<GstRtcEngine> engine = media->engine;
                             media->post([engine] {
                                 if (engine && engine->m_media) {
                                     engine->m_negotiationReady = true;
                                     engine->maybeOffer();
                                 }
                             });
                         }),
                         media);
        g_signal_connect(webrtc, "on-ice-candidate",
                         G_CALLBACK(+[](GstElement *, guint mline, gchar *candidate, gpointer data) {
                             auto *media = static_cast<Media *>(data);
                             QPointer<GstRtcEngine> engine = media->engine;
                             // Turned into bytes here, because the candidate string belongs to the
                             // signal and may not be kept after the handler returns.
                             const QByteArray frame = jsonBytes(
                                 Json{{"candidate", std::string(candidate)}, {"sdpMLineIndex", mline}});
                             media->post([engine, frame] {
                                 if (engine) {
                                     engine->sendSignal(frame);
                                 }
                             });
                         }),
                         media);
        g_signal_connect(webrtc, "notify::connection-state",
                         G_CALLBACK(+[](GstElement *webrtc, GParamSpec *, gpointer data) {
                             auto *media = static_cast<Media *>(data);
                             GstWebRTCPeerConnectionState state{};
                             g_object_get(webrtc, "connection-state", &state, nullptr);
                             if (state == GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED) {
                                 qint64 never = 0;
                                 media->peerConnectedAt.compare_exchange_strong(never, mediaClockMs());
                             }
                             QPointer<GstRtcEngine> engine = media->engine;
                             media->post([engine, state] {
                                 if (engine) {
                                     engine->onPeerState(int(state));
                                 }
                             });
                         }),
                         media);
        // Runs on a media thread when a stream of the peer appears. It picks a decoding branch by
        // the encoding name, adds it to the running pipeline and links it to the new pad.
        g_signal_connect(
            webrtc, "pad-added", G_CALLBACK(+[](GstElement *webrtc, GstPad *pad, gpointer data) {
                auto *media = static_cast<Media *>(data);
                // webrtcbin also announces the sink pads that the sending branches are linked to;
                // only source pads carry the peer's media.
                if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) {
                    return;
                }
                GstCaps *caps = gst_pad_get_current_caps(pad);
                // The pad may have no negotiated caps yet; the caps it could produce name the
                // encoding as well.
                if (!caps) {
                    caps = gst_pad_query_caps(pad, nullptr);
                }
                const GstStructure *s = gst_caps_get_structure(caps, 0);
                const QByteArray encoding = gst_structure_get_string(s, "encoding-name");
                gst_caps_unref(caps);
                QByteArray description;
                const bool video = encoding == "VP8";
                if (encoding == "OPUS") {
                    description = "queue ! rtpopusdepay ! opusdec plc=true ! identity name=rclick"
                                  " ! audioconvert ! audioresample ! " +
                                  media->audioSink.toUtf8();
                } else if (video) {
                    description = "queue ! rtpvp8depay request-keyframe=true wait-for-keyframe=true"
                                  " ! vp8dec ! videoconvert ! video/x-raw,format=BGRx"
                                  " ! appsink name=remotesink sync=false async=false max-buffers=1 drop=true";
                } else {
                    // An unknown stream is still consumed, since data pushed into an unlinked pad
                    // would raise a flow error.
                    description = "fakesink";
                }
                GError *error = nullptr;
                // TRUE exposes the unlinked end of the branch as a pad of the bin called "sink",
                // which the lookups below rely on.
                GstElement *bin = gst_parse_bin_from_description(description.constData(), TRUE, &error);
                if (!bin) {
                    if (error) {
                        g_error_free(error);
                    }
                    return;
                }
                if (video) {
                    GstElement *sink = gst_bin_get_by_name(GST_BIN(bin), "remotesink");
                    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new SinkTarget{media, true},
                                               [](gpointer p) { delete static_cast<SinkTarget *>(p); });
                    gst_object_unref(sink);
                } else if (encoding == "OPUS") {
                    if (GstPad *sinkPad = gst_element_get_static_pad(bin, "sink")) {
                        // Sits at the entry of the branch, so it counts RTP packets as they arrive
                        // and not decoded buffers.
                        gst_pad_add_probe(sinkPad, GST_PAD_PROBE_TYPE_BUFFER, countBuffer,
                                          &media->audioReceived, nullptr);
                        gst_object_unref(sinkPad);
                    }
                    if (testMedia()) {
                        GstElement *click = gst_bin_get_by_name(GST_BIN(bin), "rclick");
                        GstPad *clickPad = gst_element_get_static_pad(click, "src");
                        gst_pad_add_probe(
                            clickPad, GST_PAD_PROBE_TYPE_BUFFER,
                            [](GstPad *, GstPadProbeInfo *info, gpointer data) {
                                auto *m = static_cast<Media *>(data);
                                m->noteClick(GST_PAD_PROBE_INFO_BUFFER(info), m->lastLoudHeard,
                                             m->clicksHeard);
                                return GST_PAD_PROBE_OK;
                            },
                            media, nullptr);
                        gst_object_unref(clickPad);
                        gst_object_unref(click);
                    }
                }
                GstElement *pipeline = GST_ELEMENT(gst_element_get_parent(webrtc));
                // The order matters: the bin joins the pipeline, is raised to its state and is
                // linked last, so the first packets meet a branch that already accepts data.
                // gst_bin_add() takes ownership of the bin.
                gst_bin_add(GST_BIN(pipeline), bin);
                gst_element_sync_state_with_parent(bin);
                GstPad *sinkPad = gst_element_get_static_pad(bin, "sink");
                gst_pad_link(pad, sinkPad);
                gst_object_unref(sinkPad);
                gst_object_unref(pipeline);
            }),
            media);
    }

    // Set before playing starts, so a call joined while muted does not let the first buffers
    // through.
    applyValves();
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        log(kGstRtcEngineArea, u"The media pipeline could not start"_s);
        teardownPipeline();
        return RtcResult::failure(kFailed, u"The media pipeline could not start"_s);
    }
    return {};
}

// Drops the media connection together with the flags that describe it, so the next pipeline can
// negotiate and announce the peer afresh. The peer's uid and the offerer role are kept, as they
// belong to the room.
void GstRtcEngine::teardownPipeline()
{
    m_media.reset(); // stops the pipeline and its threads first
    m_negotiationReady = false;
    m_offerSent = false;
    m_peerAnnounced = false;
    m_remoteDecoding = false;
}

// Brings the mute, publish and preview flags into the running pipeline. It must be called after
// any of them changes; valves that this pipeline lacks are skipped.
void GstRtcEngine::applyValves()
{
    if (!m_media) {
        return;
    }
    const auto set = [this](const char *name, bool drop) {
        if (GstElement *valve = m_media->element(name)) {
            g_object_set(valve, "drop", gboolean(drop), nullptr);
            gst_object_unref(valve);
        }
    };
    set("amute", m_audioMuted);
    set("vmute", !publishingVideo());
    set("pmute", !m_previewing);
}

// True only when a camera branch was actually built, so switching video on does not count as
// publishing while the current pipeline has none.
bool GstRtcEngine::publishingVideo() const
{
    return m_videoEnabled && !m_videoMuted && m_media && m_media->hasVideo;
}

// --- the engine --------------------------------------------------------------------------------------

GstRtcEngine::GstRtcEngine()
{
    // Starts the shared clock now if no earlier engine did, so that times count from here and not
    // from the first frame.
    mediaClock();
    m_localFeed = new RtcVideoFeed(this);
    m_remoteFeed = new RtcVideoFeed(this);
}

GstRtcEngine::~GstRtcEngine()
{
    teardownPipeline();
    if (m_room) {
        // Disconnected first, or abort() could bring onRoomClosed() into an object that is being
        // destroyed.
        m_room->disconnect(this);
        m_room->abort();
        delete m_room;
    }
    // Wakes a joinChannel() that is still waiting. After its wait it reads only the shared
    // RtcJoinWait, never the engine.
    if (m_joinWait) {
        m_joinWait->answer(RtcResult::failure(kNotInitialized, u"The engine was released"_s));
    }
}

QCoro::Task<RtcResult> GstRtcEngine::initialize(QString appId, RtcChannelProfile)
{
    initGstreamer();
    for (const char *factory : kRequiredElements) {
        if (GstElementFactory *found = gst_element_factory_find(factory)) {
            gst_object_unref(found);
        } else {
            log(kGstRtcEngineArea, u"The media element %1 is missing"_s.arg(QLatin1StringView(factory)));
            co_return RtcResult::failure(kFailed, u"The media libraries are incomplete"_s);
        }
    }
    if (appId.isEmpty()) {
        co_return RtcResult::failure(kFailed, u"No app id"_s);
    }
    // The room is a path on the API host only: an app id that is not a plain name opens no room.
    static const QRegularExpression plainName(u"^[A-Za-z0-9][A-Za-z0-9._-]{0,63}$"_s);
    m_roomUrl.clear();
    // A name that does not match leaves the URL empty and initialization still succeeds;
    // openRoom() then joins without a server.
    if (plainName.match(appId).hasMatch()) {
        QString origin = ApiConfig::apiOrigin();
        if (origin.startsWith(u"http"_s)) {
            // Only the first four characters change, so http becomes ws and https becomes wss.
            origin.replace(0, 4, u"ws"_s);
        }
        m_roomUrl = origin + u"/api/v1/rtc/"_s + appId;
    } else {
        log(kGstRtcEngineArea, u"The app id names no room; calls will wait alone"_s);
    }
    m_initialized = true;
    co_return RtcResult{};
}

QCoro::Task<RtcResult> GstRtcEngine::enableAudio()
{
    if (!m_initialized) {
        co_return RtcResult::failure(kNotInitialized, u"The engine is not initialised"_s);
    }
    // Only records the wish. The microphone branch is decided when a pipeline is built, so this
    // has to come before joinChannel() to take part in that call.
    m_audioEnabled = true;
    co_return RtcResult{};
}

QCoro::Task<RtcResult> GstRtcEngine::enableVideo()
{
    if (!m_initialized) {
        co_return RtcResult::failure(kNotInitialized, u"The engine is not initialised"_s);
    }
    m_videoEnabled = true;
    applyValves();
    // Tells the room that the picture is on. Nothing is sent while the video is muted or when the
    // pipeline has no camera branch.
    if (m_join == Join::Joined && publishingVideo()) {
        sendRoom(jsonBytes(Json{{"type", "video"}, {"on", true}}));
    }
    co_return RtcResult{};
}

QCoro::Task<RtcResult> GstRtcEngine::disableVideo()
{
    if (!m_initialized) {
        co_return RtcResult::failure(kNotInitialized, u"The engine is not initialised"_s);
    }
    // Read before the flag changes, since publishingVideo() depends on it; the room hears of the
    // change only if a picture was being sent.
    const bool was = publishingVideo();
    m_videoEnabled = false;
    applyValves();
    // Outside a channel the pipeline exists for the preview alone, so it can go and free the
    // camera.
    if (m_join == Join::None && m_media) {
        teardownPipeline();
    }
    if (was && m_join == Join::Joined) {
        sendRoom(jsonBytes(Json{{"type", "video"}, {"on", false}}));
    }
    co_return RtcResult{};
}

QCoro::Task<RtcResult> GstRtcEngine::startPreview()
{
    if (!m_initialized) {
        co_return RtcResult::failure(kNotInitialized, u"The engine is not initialised"_s);
    }
    m_previewing = true;
    // In a channel the pipeline is left alone, because a rebuild would cut the call; opening the
    // preview valve is enough.
    if (m_join == Join::None) {
        RtcResult built = buildPipeline();
        if (!built.ok()) {
            m_previewing = false;
            co_return built;
        }
    }
    applyValves();
    co_return RtcResult{};
}

QCoro::Task<RtcResult> GstRtcEngine::stopPreview()
{
    if (!m_initialized) {
        co_return RtcResult::failure(kNotInitialized, u"The engine is not initialised"_s);
    }
    m_previewing = false;
    // Outside a channel this frees the camera; within one the pipeline stays and applyValves()
    // shuts the preview branch.
    if (m_join == Join::None) {
        teardownPipeline();
    }
    applyValves();
    m_localFeed->clear();
    co_return RtcResult{};
}

// Builds the media, opens the room and waits until answerJoin() or the timeout gives a result. The
// timeout counts as success with the join still under way, so a refusal after it reaches the
// application only through the connection state event.
QCoro::Task<RtcResult> GstRtcEngine::joinChannel(QString token, QString channelId, int uid,
                                                 RtcChannelOptions options)
{
    Q_UNUSED(uid) // the room numbers its members
    if (!m_initialized) {
        co_return RtcResult::failure(kNotInitialized, u"The engine is not initialised"_s);
    }
    if (m_join != Join::None) {
        co_return RtcResult::failure(kJoinRejected, u"Already in a channel"_s);
    }
    // Set before buildPipeline(), which reads it to decide on webrtcbin and the microphone. A
    // failed build must take it back, or later joins would be rejected.
    m_join = Join::Joining;
    m_token = token;
    m_channel = channelId;
    m_options = options;
    m_peerUid = 0;
    m_localUid = 0;
    RtcResult built = buildPipeline();
    if (!built.ok()) {
        m_join = Join::None;
        if (m_previewing) {
            // The failed build has already torn down the preview's pipeline, so it is built again
            // for the state outside a channel.
            buildPipeline();
        }
        co_return built;
    }
    // Shared, because answerJoin() drops the engine's pointer while this coroutine still has to
    // read the result.
    auto wait = std::make_shared<RtcJoinWait>();
    m_joinWait = wait;
    // No answer in time: the join stays under way, as with a slow channel.
    RtcJoinWait *waiting = wait.get();
    // The timer hangs on the wait object, so it goes with it when the join ends sooner.
    Timer::singleShot(kJoinWait, waiting, [waiting] { waiting->answer({}); });
    emitConnectionStateChanged(RtcConnectionState::Connecting, 0);
    openRoom();
    // openRoom() can answer before it returns, as it does without a room URL. Its done() signal
    // has then passed already, and waiting for it would never end.
    if (!wait->answered) {
        auto answered = qCoro(wait.get(), &RtcJoinWait::done);
        co_await answered;
    }
    co_return wait->result;
}

void GstRtcEngine::answerJoin(RtcResult result)
{
    // The pointer is taken out before answering, since done() may resume the caller at once and
    // the caller may use the engine again. Later calls find null and do nothing.
    if (const std::shared_ptr<RtcJoinWait> wait = std::exchange(m_joinWait, nullptr)) {
        wait->answer(std::move(result));
    }
}

void GstRtcEngine::openRoom()
{
    if (m_roomUrl.isEmpty()) {
        m_join = Join::Joined;
        m_localUid = 1;
        answerJoin({});
        emitJoinChannelSuccess(m_channel, m_localUid);
        emitConnectionStateChanged(RtcConnectionState::Connected, 0);
        return;
    }
    m_room = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    // Each handler compares its own socket with m_room, so a late signal from a socket that has
    // been given up cannot disturb the current one.
    QWebSocket *room = m_room;
    connect(room, &QWebSocket::connected, this, [this, room] {
        if (room != m_room) {
            return;
        }
        sendRoom(jsonBytes(Json{{"type", "join"},
                                {"channel", m_channel.toStdString()},
                                {"token", m_token.toStdString()},
                                {"video", publishingVideo()}}));
    });
    connect(room, &QWebSocket::textMessageReceived, this, [this, room](const QString &text) {
        if (room == m_room) {
            onRoomText(text);
        }
    });
    connect(room, &QWebSocket::disconnected, this, [this, room] {
        if (room == m_room) {
            onRoomClosed();
        }
    });
    room->open(QUrl(m_roomUrl));
}

void GstRtcEngine::onRoomClosed()
{
    QWebSocket *room = std::exchange(m_room, nullptr);
    if (room) {
        // Deferred because this runs inside a signal of that very socket.
        room->deleteLater();
    }
    if (m_join == Join::Joining) {
        // No room took the join (another app id, or none on this server): in the channel alone.
        log(kGstRtcEngineArea, u"No room answered; waiting in the channel alone"_s);
        m_join = Join::Joined;
        m_localUid = 1;
        answerJoin({});
        emitJoinChannelSuccess(m_channel, m_localUid);
        emitConnectionStateChanged(RtcConnectionState::Connected, 0);
        return;
    }
    // Only the state is reported: the pipeline stays up and m_join stays Joined, so leaveChannel()
    // is still needed to end the call.
    if (m_join == Join::Joined) {
        log(kGstRtcEngineArea, u"The link to the channel dropped"_s);
        emitConnectionStateChanged(RtcConnectionState::Failed, kReasonLost);
    }
}

// Frames are dropped silently when no room is connected, so callers need not check; a member alone
// in a channel without a room takes this path.
void GstRtcEngine::sendRoom(const QByteArray &frame)
{
    if (m_room && m_room->state() == QAbstractSocket::ConnectedState) {
        m_room->sendTextMessage(QString::fromUtf8(frame));
    }
}

void GstRtcEngine::sendSignal(const QByteArray &data)
{
    if (m_peerUid == 0) {
        return;
    }
    // Parsed again so that the data is nested in the frame as an object and not as a quoted
    // string; onRoomText() accepts only an object there.
    const std::optional<Json> parsed = parseJson(data);
    if (parsed) {
        sendRoom(jsonBytes(Json{{"type", "signal"}, {"to", m_peerUid}, {"data", *parsed}}));
    }
}

void GstRtcEngine::onRoomText(const QString &text)
{
    const std::optional<Json> parsed = parseJson(text.toUtf8());
    if (!parsed || !parsed->is_object()) {
        return;
    }
    const Json &frame = *parsed;
    JsonReader r(frame);
    const QString type = r.string("type");
    if (type == u"joined") {
        m_join = Join::Joined;
        m_localUid = int(r.integer("uid"));
        answerJoin({});
        emitJoinChannelSuccess(m_channel, m_localUid);
        emitConnectionStateChanged(RtcConnectionState::Connected, 0);
        const auto members = frame.find("members");
        // Whoever arrives second finds the first in the list and becomes the offerer, while the
        // first hears member_joined and does not. So exactly one side makes the offer. Only the
        // first listed member is taken as the peer.
        if (members != frame.end() && members->is_array() && !members->empty()) {
            JsonReader peer(members->front());
            m_peerUid = int(peer.integer("uid"));
            m_peerVideo = peer.boolean("video");
            m_offerer = true;
            maybeOffer();
        }
    } else if (type == u"refused") {
        const int code = int(r.integer("code", kTokenRefused));
        const QString message = r.string("message", u"The channel refused the token"_s);
        if (m_join == Join::Joining) {
            // Reset before the teardown, so that a running preview is rebuilt as one outside a
            // channel.
            m_join = Join::None;
            if (QWebSocket *room = std::exchange(m_room, nullptr)) {
                room->disconnect(this);
                room->deleteLater();
            }
            teardownPipeline();
            if (m_previewing) {
                buildPipeline();
            }
            answerJoin(RtcResult::failure(code, message));
            emitConnectionStateChanged(RtcConnectionState::Failed, kReasonRefused);
        } else {
            emitError(code, message); // a renewal the room did not take
        }
    } else if (type == u"member_joined") {
        // A call has one peer: further members are ignored while that place is taken.
        if (m_peerUid == 0) {
            m_peerUid = int(r.integer("uid"));
            m_peerVideo = r.boolean("video");
            m_offerer = false;
        }
    } else if (type == u"member_left") {
        const int uid = int(r.integer("uid"));
        if (uid == m_peerUid) {
            // Cleared before the rebuild, so signals still arriving from the old peer are not
            // applied to the new connection.
            m_peerUid = 0;
            emitUserOffline(uid, 0);
            m_remoteFeed->clear();
            // A fresh connection for whoever comes next.
            if (m_join == Join::Joined) {
                buildPipeline();
            }
        }
    } else if (type == u"signal") {
        const int from = int(r.integer("from"));
        const auto data = frame.find("data");
        if (from == m_peerUid && data != frame.end() && data->is_object()) {
            onSignal(from, dumpJson(*data));
        }
    } else if (type == u"video") {
        if (int(r.integer("uid")) == m_peerUid) {
            m_peerVideo = r.boolean("on");
            m_remoteDecoding = false;
            if (m_media) {
                // Armed again when the picture comes back, so its first frame reports Decoding
                // once more.
                m_media->frameWanted = m_peerVideo;
            }
            emitRemoteVideoStateChanged(m_peerUid, m_peerVideo ? RtcRemoteVideoState::Starting
                                                               : RtcRemoteVideoState::Stopped);
            if (!m_peerVideo) {
                m_remoteFeed->clear();
            }
        }
    } else if (type == u"token_will_expire") {
        emitTokenPrivilegeWillExpire(m_token);
    } else if (type == u"token_expired") {
        emitRequestToken();
    }
}

void GstRtcEngine::maybeOffer()
{
    // Called both when a peer is found and when webrtcbin asks to negotiate, since either can come
    // first. The offer goes out on the call that finds all conditions met, and m_offerSent limits
    // it to one for each pipeline.
    if (!m_media || !m_media->webrtc || !m_offerer || m_offerSent || m_peerUid == 0 || !m_negotiationReady) {
        return;
    }
    m_offerSent = true;
    Media *media = m_media.get();
    GstPromise *promise = gst_promise_new_with_change_func(
        [](GstPromise *promise, gpointer data) {
            auto *media = static_cast<Media *>(data);
            GstWebRTCSessionDescription *offer = nullptr;
            const GstStructure *reply = gst_promise_get_reply(promise);
            if (reply) {
                gst_structure_get(reply, "offer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &offer, nullptr);
            }
            // gst_structure_get() gave out a copy of the offer, so it outlives the promise and its
            // reply.
            gst_promise_unref(promise);
            if (!offer) {
                return;
            }
            gchar *sdp = gst_sdp_message_as_text(offer->sdp);
            const QByteArray frame = jsonBytes(Json{{"sdp", std::string(sdp)}, {"kind", "offer"}});
            g_free(sdp);
            QPointer<GstRtcEngine> engine = media->engine;
            // Posted before the local description is set. Candidates are gathered only after that
            // step and go through the same queue, so the peer gets the offer ahead of them.
            media->post([engine, frame] {
                if (engine) {
                    engine->sendSignal(frame);
                }
            });
            g_signal_emit_by_name(media->webrtc, "set-local-description", offer, nullptr);
            gst_webrtc_session_description_free(offer);
        },
        media, nullptr);
    g_signal_emit_by_name(media->webrtc, "create-offer", nullptr, promise);
}

// Applies one message from the peer: a frame with a candidate goes straight to webrtcbin, and any
// other must be an offer or an answer with a description.
void GstRtcEngine::onSignal(int from, const QByteArray &data)
{
    Q_UNUSED(from)
    if (!m_media || !m_media->webrtc) {
        return;
    }
    const std::optional<Json> parsed = parseJson(data);
    if (!parsed) {
        return;
    }
    JsonReader r(*parsed);
    if (r.has("candidate")) {
        const QByteArray candidate = r.string("candidate").toUtf8();
        g_signal_emit_by_name(m_media->webrtc, "add-ice-candidate", guint(r.integer("sdpMLineIndex")),
                              candidate.constData());
        return;
    }
    const QString kind = r.string("kind");
    const QByteArray text = r.string("sdp").toUtf8();
    GstSDPMessage *sdp = nullptr;
    if (gst_sdp_message_new_from_text(text.constData(), &sdp) != GST_SDP_OK) {
        log(kGstRtcEngineArea, u"The peer sent a description that does not parse"_s);
        return;
    }
    const bool offer = kind == u"offer";
    if (!offer && kind != u"answer") {
        gst_sdp_message_free(sdp);
        return;
    }
    // Takes ownership of the parsed message, so from here on only the description is freed.
    GstWebRTCSessionDescription *description = gst_webrtc_session_description_new(
        offer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER, sdp);
    Media *media = m_media.get();
    GstPromise *promise = nullptr;
    if (offer) {
        // Once the offer is in, answer it.
        promise = gst_promise_new_with_change_func(
            [](GstPromise *done, gpointer data) {
                // Runs once the remote offer has been handled, since an answer can only be made
                // against it. For an answer the promise stays null, as nothing has to follow.
                gst_promise_unref(done);
                auto *media = static_cast<Media *>(data);
                GstPromise *answered = gst_promise_new_with_change_func(
                    [](GstPromise *promise, gpointer data) {
                        auto *media = static_cast<Media *>(data);
                        GstWebRTCSessionDescription *answer = nullptr;
                        if (const GstStructure *reply = gst_promise_get_reply(promise)) {
                            gst_structure_get(reply, "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &answer,
                                              nullptr);
                        }
                        gst_promise_unref(promise);
                        if (!answer) {
                            return;
                        }
                        gchar *sdp = gst_sdp_message_as_text(answer->sdp);
                        const QByteArray frame =
                            jsonBytes(Json{{"sdp", std::string(sdp)}, {"kind", "answer"}});
                        g_free(sdp);
                        QPointer<GstRtcEngine> engine = media->engine;
                        // As with the offer, the answer is queued before the local description is
                        // set, so that it precedes this side's candidates.
                        media->post([engine, frame] {
                            if (engine) {
                                engine->sendSignal(frame);
                            }
                        });
                        g_signal_emit_by_name(media->webrtc, "set-local-description", answer, nullptr);
                        gst_webrtc_session_description_free(answer);
                    },
                    media, nullptr);
                g_signal_emit_by_name(media->webrtc, "create-answer", nullptr, answered);
            },
            media, nullptr);
    }
    g_signal_emit_by_name(media->webrtc, "set-remote-description", description, promise);
    gst_webrtc_session_description_free(description);
}

void GstRtcEngine::onPeerState(int state)
{
    switch (GstWebRTCPeerConnectionState(state)) {
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED:
        // The state can reach connected again after a short loss; the flag keeps the user from
        // being announced twice on one pipeline.
        if (!m_peerAnnounced && m_peerUid != 0) {
            m_peerAnnounced = true;
            emitUserJoined(m_peerUid);
            if (m_peerVideo && m_options.autoSubscribeVideo) {
                emitRemoteVideoStateChanged(m_peerUid, RtcRemoteVideoState::Starting);
            }
        }
        break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED:
        log(kGstRtcEngineArea, u"The media connection to the peer failed"_s);
        emitConnectionStateChanged(RtcConnectionState::Failed, kReasonLost);
        break;
    default:
        break;
    }
}

void GstRtcEngine::onRemoteFrame()
{
    // A frame notice still queued when the peer left finds uid 0 and is ignored.
    if (!m_remoteDecoding && m_peerUid != 0) {
        m_remoteDecoding = true;
        emitRemoteVideoStateChanged(m_peerUid, RtcRemoteVideoState::Decoding);
    }
}

void GstRtcEngine::onPipelineError(const QString &message)
{
    log(kGstRtcEngineArea, u"The media pipeline reported: "_s + message);
    // Outside a channel, where only a preview can be running, an error is logged and not reported.
    if (m_join != Join::None) {
        emitError(kFailed, message);
    }
}

QCoro::Task<RtcResult> GstRtcEngine::leaveChannel()
{
    if (!m_initialized) {
        co_return RtcResult::failure(kNotInitialized, u"The engine is not initialised"_s);
    }
    if (QWebSocket *room = std::exchange(m_room, nullptr)) {
        // Disconnected from the engine first, so that closing on purpose is not reported as a lost
        // link.
        room->disconnect(this);
        if (room->state() == QAbstractSocket::ConnectedState) {
            room->sendTextMessage(dumpJsonText(Json{{"type", "leave"}}));
        }
        room->close();
        room->deleteLater();
    }
    // Ends a joinChannel() that is still waiting; without one this does nothing.
    answerJoin(RtcResult::failure(kNotInitialized, u"The channel was left"_s));
    m_join = Join::None;
    m_peerUid = 0;
    m_localUid = 0;
    m_token.clear();
    teardownPipeline();
    m_remoteFeed->clear();
    // m_join is None by now, so this builds the plain preview without webrtcbin or microphone.
    if (m_previewing) {
        buildPipeline();
    }
    co_return RtcResult{};
}

QCoro::Task<RtcResult> GstRtcEngine::muteLocalAudioStream(bool muted)
{
    if (!m_initialized) {
        co_return RtcResult::failure(kNotInitialized, u"The engine is not initialised"_s);
    }
    m_audioMuted = muted;
    applyValves();
    co_return RtcResult{};
}

QCoro::Task<RtcResult> GstRtcEngine::muteLocalVideoStream(bool muted)
{
    if (!m_initialized) {
        co_return RtcResult::failure(kNotInitialized, u"The engine is not initialised"_s);
    }
    const bool was = publishingVideo();
    m_videoMuted = muted;
    applyValves();
    // Compares the effect and not the flag: muting without a camera branch, or repeating the same
    // value, sends nothing.
    if (was != publishingVideo() && m_join == Join::Joined) {
        sendRoom(jsonBytes(Json{{"type", "video"}, {"on", publishingVideo()}}));
    }
    co_return RtcResult{};
}

QCoro::Task<RtcResult> GstRtcEngine::renewToken(QString token)
{
    if (!m_initialized) {
        co_return RtcResult::failure(kNotInitialized, u"The engine is not initialised"_s);
    }
    if (token.isEmpty()) {
        co_return RtcResult::failure(kTokenRefused, u"An empty token"_s);
    }
    // Kept even if the frame below cannot be sent: a room that is still connecting reads m_token
    // for its join message.
    m_token = token;
    sendRoom(jsonBytes(Json{{"type", "renew"}, {"token", token.toStdString()}}));
    co_return RtcResult{};
}

QCoro::Task<RtcResult> GstRtcEngine::release()
{
    if (m_join != Join::None) {
        QCoro::Task<RtcResult> leaving = leaveChannel();
        co_await leaving;
    }
    // Cleared after leaving, because leaveChannel() may have started the preview again; the
    // teardown below removes that pipeline.
    m_previewing = false;
    teardownPipeline();
    m_localFeed->clear();
    m_initialized = false;
    co_return RtcResult{};
}

QWidget *GstRtcEngine::createVideoView(const RtcVideoCanvas &canvas)
{
    // Uid 0 means the local picture. Any other uid shows the one remote feed, whoever the peer is
    // at the time.
    return new RtcVideoView(canvas.uid == 0 ? m_localFeed : m_remoteFeed);
}

// The numbers belong to the current pipeline: they start again from zero after each rebuild and
// are all defaults without one.
GstRtcEngine::Stats GstRtcEngine::stats() const
{
    Stats out;
    if (!m_media) {
        return out;
    }
    out.audioPacketsSent = m_media->audioSent;
    out.audioPacketsReceived = m_media->audioReceived;
    out.videoFramesReceived = m_media->videoReceived;
    out.firstRemoteFrameAt = m_media->firstRemoteFrameAt;
    out.peerConnectedAt = m_media->peerConnectedAt;
    // Needed for the two lists only; the counters above are atomic and may be read while the media
    // threads go on counting.
    QMutexLocker lock(&m_media->clicksLock);
    out.clicksSent = m_media->clicksSent;
    out.clicksHeard = m_media->clicksHeard;
    return out;
}

} // namespace nimbrel::host
