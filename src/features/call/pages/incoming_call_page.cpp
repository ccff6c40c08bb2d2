/*
 * Shows an incoming call with a pulsing avatar, a looping ringtone and repeated haptics until it
 * is answered, declined or gone from the service. A button click passes through beginActing, which
 * silences the page and blocks a second action, and then a coroutine waits for the service.
 * Changes in the service arrive at onCallChanged, which closes the page once the state is no
 * longer Incoming and no action is under way. These paths meet in closePage, which releases the
 * effects through shutDown and then emits finished. The flags m_acting, m_closeQueued, m_closed
 * and m_finished keep them from overlapping.
 */
#include "features/call/pages/incoming_call_page.h"

#include "core/i18n/app_localizations.h"
#include "core/platform/audio_player.h"
#include "core/platform/plugin_registry.h"
#include "core/services/global_haptics.h"
#include "core/theme/text_style.h"
#include "core/utils/async.h"
#include "core/utils/clock.h"
#include "core/utils/log.h"
#include "core/widgets/animation_controller.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/snack_bar_host.h"
#include "features/call/widgets/call_avatar_background.h"
#include "features/call/widgets/call_buttons.h"
#include "features/call/widgets/call_colors.h"
#include "features/call/widgets/call_glyph_label.h"
#include "features/call/widgets/call_pulse_avatar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

namespace nimbrel {
namespace {

constexpr auto kIncomingCallPageArea = u"IncomingCall";
constexpr int kIncomingCallPageAvatarSide = 108;   // px
// 32 px wider than the avatar, so a centred disc shows 16 px on each side of it.
constexpr int kDiscSide = 140;                     // px
constexpr int kIncomingCallPageButtonSide = 64;    // px
constexpr int kIncomingCallPageButtonGap = 60;     // px
constexpr int kIncomingCallPageNamePixelSize = 30; // px
constexpr int kKindPixelSize = 15;                 // px
constexpr int kIncomingCallPageBottomMargin = 96;  // px under the buttons
constexpr double kDiscTint = 0.18;

QColor acceptColor(double alpha)
{
    QColor color(call_palette::kAccept);
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

// The closing call to onCallChanged covers a call that left Incoming before the signal was
// connected. A null service counts as Idle there, so such a page queues its own close.
IncomingCallPage::IncomingCallPage(CallService *calls, CallInfo record, QWidget *parent)
    : QWidget(parent)
    , m_calls(calls)
    , m_record(std::move(record))
    , m_pulse(new AnimationController(kPulsePeriod, this))
    , m_haptics(new Timer(this))
{
    setObjectName(QStringLiteral("incomingCallPage"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(call_palette::kNearBlack));
    setPalette(palette);
    buildLayout();
    followThemeAndLanguage(this, [this] { retranslate(); });
    if (m_calls) {
        connect(m_calls, &NotifierBase::changed, this, &IncomingCallPage::onCallChanged);
    }
    startPulse();
    startRingtone();
    startHaptics();
    onCallChanged();
}

// Stops the effects while the child objects are still alive, since QWidget deletes them only after
// this body. It does not emit finished; only closePage does.
IncomingCallPage::~IncomingCallPage()
{
    shutDown();
}

void IncomingCallPage::buildLayout()
{
    m_backdrop = new CallAvatarBackground(this);
    m_backdrop->setPerson({.name = m_record.callerName,
                           .avatar = m_record.avatar.value_or(QString()),
                           .userId = m_record.callerId});

    m_avatar = new CallPulseAvatar(
        kIncomingCallPageAvatarSide,
        CallPulseAvatar::Disc{.side = kDiscSide, .fill = acceptColor(kDiscTint), .ring = acceptColor(1)},
        kPulseScale, this);
    m_avatar->setPerson(m_record.callerName, m_record.avatar.value_or(QString()), m_record.callerId);

    m_name = new QLabel(m_record.callerName, this);
    m_name->setObjectName(QStringLiteral("incomingCallName"));
    m_name->setFont(pixelFont(kIncomingCallPageNamePixelSize, QFont::DemiBold));
    m_name->setAlignment(Qt::AlignCenter);
    m_name->setStyleSheet(QStringLiteral("color: white; background: transparent;"));

    const bool video = m_record.callType == CallType::Video;
    m_kind = new CallGlyphLabel(kKindPixelSize, QColor(call_palette::kAcceptText),
                                CallGlyphLabel::Figures::Proportional, this);
    m_kind->setObjectName(QStringLiteral("incomingCallKind"));
    m_kind->setGlyph(video ? CallGlyph::Camera : CallGlyph::Phone);

    const CallControlButton::Shape shape{.side = kIncomingCallPageButtonSide,
                                         .iconSize = 28,
                                         .radius = 20,
                                         .labelPixelSize = 14,
                                         .glow = true};
    m_decline = new CallControlButton(shape, this);
    m_decline->setObjectName(QStringLiteral("declineButton"));
    m_decline->setGlyph(CallGlyph::HangUp);
    m_decline->setLook(CallControlButton::Look::End);
    m_answer = new CallControlButton(shape, this);
    m_answer->setObjectName(QStringLiteral("answerButton"));
    m_answer->setGlyph(video ? CallGlyph::Camera : CallGlyph::Phone);
    m_answer->setLook(CallControlButton::Look::Accept);
    connect(m_decline, &QAbstractButton::clicked, this, &IncomingCallPage::rejectCall);
    connect(m_answer, &QAbstractButton::clicked, this, &IncomingCallPage::acceptCall);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, kIncomingCallPageBottomMargin);
    column->setSpacing(0);
    // The stretches of 3 above and 4 below share the spare height: of 700 px, 300 go above the
    // avatar and 400 between the kind line and the buttons.
    column->addStretch(3);
    column->addWidget(m_avatar, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    column->addWidget(m_name);
    column->addSpacing(10);
    column->addWidget(m_kind);
    column->addStretch(4);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(kIncomingCallPageButtonGap);
    buttons->addStretch();
    buttons->addWidget(m_decline);
    buttons->addWidget(m_answer);
    buttons->addStretch();
    column->addLayout(buttons);
    m_backdrop->lower();
}

void IncomingCallPage::retranslate()
{
    const bool video = m_record.callType == CallType::Video;
    m_kind->setText(nimbrel::tr(video ? QStringLiteral("sv_incoming_video_call_ellipsis")
                                      : QStringLiteral("sv_incoming_voice_call_ellipsis")));
    m_decline->setLabel(nimbrel::tr(QStringLiteral("decline")));
    m_answer->setLabel(nimbrel::tr(QStringLiteral("answer")));
}

// Maps the eased progress to a scale: 0 gives 1.0 and 1 gives kPulseScale. With a kPulseScale of
// 1.1, for example, a progress of 0.5 would give 1.05.
double IncomingCallPage::pulseScale() const
{
    return 1.0 + (kPulseScale - 1.0) * m_pulse->curvedValue();
}

void IncomingCallPage::startPulse()
{
    m_pulse->setCurve(QEasingCurve::InOutCubic);
    connect(m_pulse, &AnimationController::valueChanged, this, [this] { m_avatar->setScale(pulseScale()); });
    // Back and forth for as long as the page lives.
    connect(m_pulse, &AnimationController::finished, this, [this] {
        // A finished signal that arrives during or after shutDown must not set the animation going
        // again.
        if (m_closed) {
            return;
        }
        // The raw value tells which end was reached: 1 means the forward run is over, otherwise
        // the reverse run is.
        if (m_pulse->value() >= 1.0) {
            m_pulse->reverse();
        } else {
            m_pulse->forward();
        }
    });
    m_pulse->forward();
}

void IncomingCallPage::startRingtone()
{
    auto *audio = platform().find<AudioPlayerService>();
    // Without a player the page still works, only silently; m_ringtone stays null, which is why
    // its later uses check it.
    if (!audio) {
        log(kIncomingCallPageArea, QStringLiteral("Play ringtone error: no audio player"));
        return;
    }
    m_ringtone = audio->createPlayer();
    m_ringtone->setLooping(true);
    connect(m_ringtone.get(), &AudioController::failed, this, [](const QString &error) {
        log(kIncomingCallPageArea, QStringLiteral("Play ringtone error: ") + error);
    });
    // The player starts once the page has come up; a page let go before then stays silent.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_closed && m_ringtone) {
                m_ringtone->play(QUrl(QString::fromLatin1(kRingtone)));
            }
        },
        Qt::QueuedConnection);
}

void IncomingCallPage::stopRingtone()
{
    if (m_ringtone) {
        m_ringtone->stop();
    }
}

void IncomingCallPage::startHaptics()
{
    m_haptics->setSingleShot(false);
    connect(m_haptics, &Timer::timeout, this, [] { GlobalHaptics::heavy(); });
    // The first pulse is given here because the timer fires only after a full interval.
    GlobalHaptics::heavy();
    m_haptics->start(kHapticInterval);
}

void IncomingCallPage::stopHaptics()
{
    m_haptics->stop();
}

CallState IncomingCallPage::callState() const
{
    return m_calls ? m_calls->state().state : CallState::Idle;
}

// Closes the page when the call is no longer incoming. The work is queued, so finished is never
// emitted from inside the constructor or the service's own change signal, and m_closeQueued folds
// several changes into one close.
void IncomingCallPage::onCallChanged()
{
    // While an answer or decline runs, the state may change because of it, so runAccept or
    // runReject decides when to close.
    if (m_closed || m_closeQueued || callState() == CallState::Incoming || m_acting) {
        return;
    }
    m_closeQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_closeQueued = false;
            // Checked again because a click or a new incoming state may have come between the
            // queueing and this call.
            if (m_closed || m_acting || callState() == CallState::Incoming) {
                return;
            }
            stopHaptics();
            stopRingtone();
            closePage();
        },
        Qt::QueuedConnection);
}

// Gate shared by both buttons: true means the caller now owns the action and must start its
// coroutine. Only a failed answer clears m_acting again.
bool IncomingCallPage::beginActing()
{
    if (m_acting || m_closed) {
        return false; // a click during an answer or a decline is ignored
    }
    m_acting = true;
    GlobalHaptics::medium();
    stopHaptics();
    stopRingtone();
    return true;
}

void IncomingCallPage::acceptCall()
{
    if (beginActing()) {
        spawn(kIncomingCallPageArea, runAccept());
    }
}

QCoro::Task<> IncomingCallPage::runAccept()
{
    // The page can be destroyed while the coroutine is suspended, so after the wait members are
    // reached only through this guarded pointer. The service pointer is copied for the same
    // reason.
    const QPointer<IncomingCallPage> self(this);
    const QPointer<CallService> calls = m_calls;
    bool accepted = false;
    bool threw = false;
    if (calls) {
        try {
            auto accepting = calls->acceptCall();
            accepted = co_await accepting;
        } catch (const std::exception &error) {
            log(kIncomingCallPageArea,
                QStringLiteral("Accept call error: ") + QString::fromUtf8(error.what()));
            threw = true;
        }
    }
    if (!self || self->m_closed) {
        co_return;
    }
    if (accepted) {
        self->closePage();
        co_return;
    }
    // Cleared before onCallChanged below, which would otherwise return at once. If the call is
    // still incoming, the page stays open and both buttons work again.
    self->m_acting = false;
    QString message;
    if (threw) {
        message = nimbrel::tr(QStringLiteral("sv_answer_error_retry"));
    } else {
        // The service's own message is preferred; a missing or empty one gives way to the general
        // text. With no service, accepted stays false and the general text is used too.
        const std::optional<QString> reason = calls ? calls->errorMessage() : std::nullopt;
        message = reason && !reason->isEmpty() ? *reason : nimbrel::tr(QStringLiteral("sv_answer_failed"));
    }
    SnackBarHost::show(self, SnackBarOptions(message).withKind(SnackBarKind::Error));
    // A service back in idle closes the page now that nothing is under way.
    self->onCallChanged();
}

void IncomingCallPage::rejectCall()
{
    if (beginActing()) {
        spawn(kIncomingCallPageArea, runReject());
    }
}

// Closes the page once the service has finished declining, without looking at a result. With no
// service there is nothing to wait for and it closes at once.
QCoro::Task<> IncomingCallPage::runReject()
{
    const QPointer<IncomingCallPage> self(this);
    if (QPointer<CallService> calls = m_calls) {
        auto rejecting = calls->rejectCall(QStringLiteral("decline"));
        co_await rejecting;
    }
    if (self) {
        self->closePage();
    }
}

// Safe to call repeatedly: m_finished is set before the signal, so a receiver that calls back in
// cannot cause a second one. The signal comes last, after the effects have stopped.
void IncomingCallPage::closePage()
{
    shutDown();
    if (!m_finished) {
        m_finished = true;
        Q_EMIT finished();
    }
}

void IncomingCallPage::shutDown()
{
    if (m_closed) {
        return;
    }
    // Set before anything is stopped, so handlers triggered by the stops, and the queued ringtone
    // start, already see a closed page.
    m_closed = true;
    m_pulse->stop();
    stopHaptics();
    stopRingtone();
    m_ringtone.reset();
}

} // namespace nimbrel
