/*
 * Shows the running call as a card centred on a dark page and keeps it in step with the call
 * service. Each change of the service reaches rebuild(), which compares the shape of the new state
 * with the one on screen: a new shape builds a new card, the same shape only refreshes texts and
 * buttons, and no call closes the page. An animation drives the pulsing avatar and the status
 * dots, and a one-second timer the call time. Closing and some timer starts are queued, so they
 * run from the event loop and not inside a service notification.
 */
#include "features/call/pages/call_page.h"

#include "core/i18n/app_localizations.h"
#include "core/router/navigator.h"
#include "core/services/alert_feedback.h"
#include "core/services/desktop/window_service.h"
#include "core/state/provider_container.h"
#include "core/utils/async.h"
#include "core/utils/check.h"
#include "core/utils/clock.h"
#include "core/utils/log.h"
#include "core/utils/running_time.h"
#include "core/widgets/animation_controller.h"
#include "core/widgets/follow_theme_and_language.h"
#include "features/call/widgets/call_avatar_background.h"
#include "features/call/widgets/call_buttons.h"
#include "features/call/widgets/call_colors.h"
#include "features/call/widgets/call_drag_area.h"
#include "features/call/widgets/call_glyph_label.h"
#include "features/call/widgets/call_pulse_avatar.h"
#include "features/call/widgets/call_video_slot.h"
#include "features/call/widgets/call_view_parts.h"
#include "shared/widgets/avatar_widget.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace nimbrel {
namespace {

using namespace std::chrono_literals;

constexpr auto kCallPageArea = u"CallPage";
constexpr auto kCallPagePulsePeriod = 1s;
constexpr auto kCallPageTick = 1s;
// Used for the panel and, with the ring width added, for its shadow, so both corners match.
constexpr double kCallPageCardRadius = 14;    // px
constexpr int kCallPageVoiceAvatar = 168;     // px
constexpr int kPlaceholderAvatar = 80;        // px
constexpr int kTopAvatar = 40;                // px
constexpr int kVoiceButtonGap = 20;           // px
constexpr int kVideoButtonGap = 24;           // px
constexpr QSize kCallPagePreview{180, 135};   // px
constexpr int kPreviewRight = 20;             // px
constexpr int kPreviewBottom = 100;           // px
constexpr int kTopStripHeight = 84;           // px
constexpr int kBottomStripHeight = 120;       // px
constexpr int kCallPageRowBottom = 22;        // px
constexpr QSize kCallPageTitleButton{46, 40}; // px
constexpr int kCallPageTitleIcon = 16;        // px
constexpr int kCallPageShadowSpread = 24;     // px

// A radius of half the side, 30 of 60, makes the voice buttons round; the video buttons, 14 of 52,
// are rounded squares.
const CallControlButton::Shape kVoiceButton{
    .side = 60, .iconSize = 24, .radius = 30, .labelPixelSize = 13, .glow = true};
const CallControlButton::Shape kVideoButton{
    .side = 52, .iconSize = 22, .radius = 14, .labelPixelSize = 11, .glow = true};

} // namespace

CallPage::CallPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("callPage"));
    // Without a container the constructor ends here: nothing is subscribed, built or queued.
    NIMBREL_CHECK(hasProviderContainer(), return );
    // The service may be missing, so the methods below test the pointer or fall back to an empty
    // state.
    m_calls = providerContainer().find(callServiceProvider);
    if (m_calls) {
        connect(m_calls, &NotifierBase::changed, this, &CallPage::rebuild);
    }
    followThemeAndLanguage(this, [this] { updateTexts(); });
    // The first card is built before the animation exists; until start() has run, a missing pulse
    // counts as 0.
    rebuild();
    // Queued, so the caller can finish placing and connecting the page first. With the page as
    // context, the call is dropped if the page is deleted before it runs.
    QMetaObject::invokeMethod(
        this, [this] { start(); }, Qt::QueuedConnection);
}

CallPage::~CallPage()
{
    // The callbacks are stored in the service, which may live on after the page, so they are taken
    // out again.
    if (m_listening) {
        m_listening->onCallConnected = nullptr;
        m_listening->onCallEnded = nullptr;
    }
    stopTimer();
}

// Returns a copy, which gives each caller one consistent snapshot. Without a service it is a
// default state.
CallServiceState CallPage::state() const
{
    return m_calls ? m_calls->state() : CallServiceState{};
}

// Reduces a state to what decides which widgets exist. Changes that leave it equal, such as those
// of a button's look, need no new card.
CallPage::Shape CallPage::shapeOf(const CallServiceState &state) const
{
    if (!state.callInfo || state.state == CallState::Idle) {
        return Shape{};
    }
    return {.empty = false, .body = CallBodyShape::of(state)};
}

void CallPage::start()
{
    // Without a call, rebuild() in the constructor has queued closePage() ahead of this, so such a
    // page sets up neither animation nor callbacks.
    if (m_closing) {
        return;
    }
    m_pulse = new AnimationController(kCallPagePulsePeriod, this);
    connect(m_pulse, &AnimationController::valueChanged, this, [this] {
        // The video layout has no pulsing avatar, so the pointer is null there. The texts are
        // refreshed on each step because the dots depend on the pulse.
        if (m_avatar) {
            m_avatar->setScale(avatarScale());
        }
        updateTexts();
    });
    // Runs from 0 to 1 and starts again, for as long as the page lives.
    connect(m_pulse, &AnimationController::finished, this, [this] {
        m_pulse->setValue(0);
        m_pulse->forward();
    });
    m_pulse->forward();
    setupCallListener();
    rebuild();
}

void CallPage::setupCallListener()
{
    if (!m_calls) {
        return;
    }
    m_listening = m_calls;
    // The page can open in the middle of a call, when the moment of connecting has passed and no
    // callback for it can be counted on.
    if (m_calls->state().state == CallState::Connected) {
        log(kCallPageArea, QStringLiteral("Already connected, starting timer immediately"));
        startTimer();
    }
    // The callbacks capture a guarded pointer, since the service may call them when the page is
    // already gone.
    const QPointer<CallPage> self(this);
    m_calls->onCallConnected = [self] {
        log(kCallPageArea, QStringLiteral("onCallConnected triggered"));
        if (self) {
            self->startTimer();
        }
    };
    m_calls->onCallEnded = [self](const QString &reason) {
        log(kCallPageArea, QStringLiteral("onCallEnded: ") + reason);
        if (!self) {
            return;
        }
        self->stopTimer();
        // The clock stops at once, but closing waits for the event loop, so the page is not taken
        // down while the service is still inside its callback.
        QMetaObject::invokeMethod(
            self, [self] { self->closePage(); }, Qt::QueuedConnection);
    };
}

// Brings the page in line with the current state. One snapshot is used throughout, so the
// comparison and the new card agree.
void CallPage::rebuild()
{
    const CallServiceState now = state();
    const Shape shape = shapeOf(now);
    if (shape.empty) {
        if (m_shape != shape) {
            // Avatar, labels and buttons are children of the card and die with it, so the pointers
            // to them are cleared along with it.
            delete m_card;
            m_card = nullptr;
            m_avatar = nullptr;
            m_status = nullptr;
            m_videoTime = nullptr;
            m_buttons.clear();
            m_shape = shape;
        }
        // Each further notification without a call queues this again; closePage() ignores the
        // repeats.
        QMetaObject::invokeMethod(
            this, [this] { closePage(); }, Qt::QueuedConnection);
        update();
        return;
    }
    // Covers a call that becomes connected without the callback having started the timer. The flag
    // keeps several notifications in a row from queuing several starts.
    if (now.state == CallState::Connected && !isTimerRunning() && !m_timerQueued) {
        m_timerQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_timerQueued = false;
                // Looks again, because the timer may have been started or the call may have ended
                // since this was queued.
                if (!isTimerRunning() && state().state == CallState::Connected) {
                    log(kCallPageArea, QStringLiteral("State changed to connected, starting timer"));
                    startTimer();
                }
            },
            Qt::QueuedConnection);
    }
    // Widgets are replaced only when the shape differs. Otherwise avatar, video slots and buttons
    // stay, and only their contents are updated.
    if (m_shape != shape) {
        buildCard(now);
        m_shape = shape;
    }
    updateTexts();
    update();
}

// Replaces the card and everything on it. The state must carry call info, which rebuild() has made
// sure of by leaving early for an empty shape.
void CallPage::buildCard(const CallServiceState &state)
{
    m_buttons.clear();
    m_avatar = nullptr;
    m_status = nullptr;
    m_videoTime = nullptr;
    delete m_card;
    m_card = new CallRoundedPanel(kCallPageCardRadius, CallRoundedPanel::Border::None, this);
    m_card->setObjectName(QStringLiteral("callPageCard"));
    const CallInfo &call = *state.callInfo;
    const bool videoLayout = CallFlags::of(state).videoLayout();
    // Made before the column's widgets, since Qt stacks later siblings above earlier ones. The
    // video layout fills its own ground instead.
    if (!videoLayout) {
        callBackdrop(call, m_card);
    }
    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildTitleBar(m_card));
    column->addWidget(videoLayout ? buildVideoBody(state, m_card) : buildVoiceBody(state, m_card), 1);
    // A new child has no useful geometry and, added to a visible page, stays hidden until shown,
    // so both are done by hand.
    layoutCard();
    m_card->show();
}

QWidget *CallPage::buildTitleBar(QWidget *parent)
{
    auto *bar = new CallDragArea(parent);
    bar->setObjectName(QStringLiteral("callPageTitleBar"));
    bar->setFixedHeight(kTitleHeight);
    // The platform moves the main window; a failure leaves it where it is.
    connect(bar, &CallDragArea::dragStarted, this, [] { WindowService::instance().startDragging(); });
    connect(bar, &CallDragArea::doubleTapped, this, &CallPage::toggleMaximizeWindow);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch();
    auto *minimize = new CallTitleButton(CallGlyph::Minus, kCallPageTitleButton, kCallPageTitleIcon,
                                         CallTitleButton::Role::Plain, bar);
    minimize->setObjectName(QStringLiteral("callPageMinimize"));
    connect(minimize, &QAbstractButton::clicked, this, &CallPage::minimize);
    auto *maximize = new CallTitleButton(CallGlyph::Square, kCallPageTitleButton, kCallPageTitleIcon,
                                         CallTitleButton::Role::Plain, bar);
    maximize->setObjectName(QStringLiteral("callPageMaximize"));
    connect(maximize, &QAbstractButton::clicked, this, &CallPage::toggleMaximizeWindow);
    // This button goes to hangUp(), whereas minimize leaves the page without asking to end the
    // call.
    auto *close = new CallTitleButton(CallGlyph::Cross, kCallPageTitleButton, kCallPageTitleIcon,
                                      CallTitleButton::Role::Close, bar);
    close->setObjectName(QStringLiteral("callPageClose"));
    connect(close, &QAbstractButton::clicked, this, &CallPage::hangUp);
    row->addWidget(minimize);
    row->addWidget(maximize);
    row->addWidget(close);
    return bar;
}

QWidget *CallPage::buildVoiceBody(const CallServiceState &state, QWidget *parent)
{
    const CallInfo &call = *state.callInfo;
    auto *body = new QWidget(parent);
    body->setObjectName(QStringLiteral("callPageVoiceBody"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 0, 24, 44);
    column->setSpacing(0);
    column->addStretch(1);
    // The largest scale the avatar will be given, 1 + kSwell at the end of a pulse, is passed up
    // front.
    m_avatar = new CallPulseAvatar(kCallPageVoiceAvatar, std::nullopt, 1.0 + kSwell, body);
    m_avatar->setPerson(call.callerName, call.avatar.value_or(QString()), call.callerId);
    // Takes the current point of the pulse at once, so a card rebuilt halfway does not jump at the
    // next step.
    m_avatar->setScale(avatarScale());
    column->addWidget(m_avatar, 0, Qt::AlignHCenter);
    column->addSpacing(18);
    column->addWidget(new CallNameLabel(call.callerName, 28, body));
    column->addSpacing(10);
    // Figures of equal width keep the running time from shifting sideways each second.
    m_status = new CallGlyphLabel(16, call_palette::white(0.75), CallGlyphLabel::Figures::Tabular, body);
    m_status->setObjectName(QStringLiteral("callStatus"));
    column->addWidget(m_status);
    column->addStretch(1);
    auto *rowWidget = new QWidget(body);
    rowWidget->setObjectName(QStringLiteral("callButtons"));
    auto *row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kVoiceButtonGap);
    // Buttons are created without texts and noted with their kind. updateTexts(), which rebuild()
    // calls after building, fills them in.
    for (const CallButtonSpec &spec : callPageButtons(state)) {
        auto *button = new CallControlButton(kVoiceButton, rowWidget);
        button->setObjectName(callButtonName(spec.kind));
        connect(button, &QAbstractButton::clicked, this,
                [this, kind = spec.kind] { pressCallButton(m_calls, kind); });
        m_buttons.append({spec.kind, button});
        row->addWidget(button);
    }
    column->addWidget(rowWidget, 0, Qt::AlignHCenter);
    return body;
}

// Stacks the video call in layers: remote picture or placeholder over the whole body, shaded
// strips at top and bottom, the local preview and the buttons. No layout manages the layers; the
// resize callback at the end places them.
QWidget *CallPage::buildVideoBody(const CallServiceState &state, QWidget *parent)
{
    const CallInfo &call = *state.callInfo;
    const CallBodyShape shape = CallBodyShape::of(state);
    auto *body = new QWidget(parent);
    body->setObjectName(QStringLiteral("callPageVideoBody"));
    body->setAutoFillBackground(true);
    QPalette palette = body->palette();
    palette.setColor(QPalette::Window, QColor(call_palette::kVideoGround));
    body->setPalette(palette);

    QWidget *remote = nullptr;
    // The remote view is used only when it is to be shown and a service can supply it. Otherwise a
    // placeholder with avatar and name fills the same place.
    if (shape.remoteShown && m_calls) {
        remote = CallVideoSlot::holding(m_calls->getRemoteView(), QStringLiteral("callRemoteVideo"), body);
    } else {
        auto *placeholder = new QWidget(body);
        QVBoxLayout *column = callRemotePlaceholderColumn(call, placeholder);
        // The disc is 88 px for an 80 px avatar, so 4 px of ring show on each side. The avatar is
        // not stored in m_avatar, so it does not pulse.
        auto *ringed = new CallPulseAvatar(kPlaceholderAvatar,
                                           CallPulseAvatar::Disc{.side = kPlaceholderAvatar + 8,
                                                                 .fill = Qt::transparent,
                                                                 .ring = call_palette::white(0.3)},
                                           1.0, placeholder);
        ringed->setPerson(call.callerName, call.avatar.value_or(QString()), call.callerId);
        column->addWidget(ringed, 0, Qt::AlignHCenter);
        column->addSpacing(12);
        column->addWidget(new CallNameLabel(call.callerName, 20, placeholder));
        column->addSpacing(8);
        auto *note = new CallGlyphLabel(13, call_palette::white(0.7), CallGlyphLabel::Figures::Proportional,
                                        placeholder);
        note->setObjectName(QStringLiteral("callRemoteNote"));
        // Once the state of the remote side is known, a missing picture means that its camera is
        // off; before that the note says the page is still waiting.
        note->setGlyph(shape.remoteKnown ? CallGlyph::CameraOff : CallGlyph::Hourglass);
        note->setText(nimbrel::tr(shape.remoteKnown ? QStringLiteral("sv_peer_camera_off")
                                                    : QStringLiteral("sv_waiting_answer")));
        column->addWidget(note);
        column->addStretch(1);
        remote = placeholder;
    }

    auto *top = new CallShadeStrip(Qt::TopEdge, body);
    auto *topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(20, 12, 20, 12);
    topRow->setSpacing(12);
    topRow->addWidget(callRoundAvatar(call, kTopAvatar, top), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = new CallNameLabel(call.callerName, 16, top);
    name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    texts->addWidget(name);
    // Takes the place of m_status, which stays null in this layout. Both carry the same object
    // name, and statusText() reads whichever exists.
    m_videoTime =
        new CallGlyphLabel(13, QColor(call_palette::kAccept), CallGlyphLabel::Figures::Tabular, top);
    m_videoTime->setObjectName(QStringLiteral("callStatus"));
    m_videoTime->setAlignment(Qt::AlignLeft);
    m_videoTime->setGlyph(CallGlyph::Camera);
    texts->addWidget(m_videoTime);
    texts->addStretch();
    topRow->addLayout(texts, 1);

    QWidget *preview = nullptr;
    if (shape.localShown && m_calls) {
        preview = CallVideoSlot::holding(m_calls->getLocalView(), QStringLiteral("callLocalVideo"), body);
    } else {
        auto *tile = new CallCameraOffTile(28, body);
        tile->setText(nimbrel::tr(QStringLiteral("sv_camera_off")));
        preview = tile;
    }
    // Live view and camera-off tile get the same fixed size, so the resize callback only has to
    // move the preview.
    preview->setFixedSize(kCallPagePreview);
    roundCorners(preview, 12);

    auto *bottom = new CallShadeStrip(Qt::BottomEdge, body);
    auto *rowWidget = new QWidget(body);
    rowWidget->setObjectName(QStringLiteral("callButtons"));
    auto *row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kVideoButtonGap);
    for (const CallButtonSpec &spec : callPageVideoButtons(state)) {
        auto *button = new CallControlButton(kVideoButton, rowWidget);
        button->setObjectName(callButtonName(spec.kind));
        // The video layout exists only once connected: its red button ends the call.
        const CallButtonKind kind = spec.kind;
        connect(button, &QAbstractButton::clicked, this, [this, kind] {
            if (kind != CallButtonKind::HangUp) {
                pressCallButton(m_calls, kind);
                return;
            }
            alertFeedback().haptic(HapticKind::Medium);
            if (m_calls) {
                spawn(kCallPageArea, m_calls->endCall());
            }
        });
        m_buttons.append({spec.kind, button});
        row->addWidget(button);
    }

    // Places the layers by hand. In an area of 1000 x 700 the preview lands at x = 1000 - 180 - 20
    // = 800 and y = 700 - 135 - 100 = 465, and a button row 204 px wide starts at (1000 - 204) / 2
    // = 398.
    placeOnResize(body, [remote, top, preview, bottom, rowWidget](const QRect &area) {
        remote->setGeometry(area);
        top->setGeometry(0, 0, area.width(), kTopStripHeight);
        preview->move(area.width() - kCallPagePreview.width() - kPreviewRight,
                      area.height() - kCallPagePreview.height() - kPreviewBottom);
        bottom->setGeometry(0, area.height() - kBottomStripHeight, area.width(), kBottomStripHeight);
        const QSize size = rowWidget->sizeHint();
        rowWidget->setGeometry((area.width() - size.width()) / 2,
                               area.height() - size.height() - kCallPageRowBottom, size.width(),
                               size.height());
        // The order of raising is the stacking order: the buttons come last, so the bottom strip
        // neither covers them nor takes their clicks.
        top->raise();
        preview->raise();
        bottom->raise();
        rowWidget->raise();
    });
    return body;
}

// Refreshes what changes without a new card. It runs on each pulse step, each timer tick and each
// change of state, theme or language, so it creates no widgets.
void CallPage::updateTexts()
{
    const CallServiceState now = state();
    if (!now.callInfo || !m_card) {
        return;
    }
    const CallFlags flags = CallFlags::of(now);
    const double pulse = m_pulse ? m_pulse->value() : 0.0;
    if (m_status) {
        // A connected voice call shows the running time; before that the status text is followed
        // by a number of dots taken from the pulse.
        if (flags.connected) {
            m_status->setText(runningTimeText(m_elapsed));
        } else {
            m_status->setText(nimbrel::tr(callPageStatusKey(now)) +
                              QString(callPageStatusDots(pulse), QLatin1Char('.')));
        }
    }
    if (m_videoTime) {
        m_videoTime->setText(runningTimeText(m_elapsed));
    }
    // The list of specs has to come from the same function that was used to create the buttons of
    // this layout.
    applyCallButtons(m_buttons, flags.videoLayout() ? callPageVideoButtons(now) : callPageButtons(now));
}

QString CallPage::statusText() const
{
    if (m_status) {
        return m_status->text();
    }
    return m_videoTime ? m_videoTime->text() : QString();
}

// Grows from 1 to 1 + kSwell over one pulse: halfway, at 0.5, it is 1 + kSwell / 2. Once
// connected, the avatar rests at 1.
double CallPage::avatarScale() const
{
    if (state().state == CallState::Connected || !m_pulse) {
        return 1.0;
    }
    return 1.0 + kSwell * m_pulse->value();
}

bool CallPage::isVideoLayout() const
{
    return m_shape && m_shape->body.videoLayout;
}

QRect CallPage::cardGeometry() const
{
    return m_card ? m_card->geometry() : QRect();
}

// Centres the box that callPageBox() gives for the layout and window size, then pulls the card in
// by kCardInset on each side. A box of 800 in a width of 1000 starts at 100.
void CallPage::layoutCard()
{
    if (!m_card) {
        return;
    }
    const QSize box = callPageBox(CallFlags::of(state()).videoLayout(), size());
    const QRect boxRect(QPoint((width() - box.width()) / 2, (height() - box.height()) / 2), box);
    m_card->setGeometry(boxRect.adjusted(kCardInset, kCardInset, -kCardInset, -kCardInset));
}

void CallPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutCard();
}

void CallPage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(call_palette::kNearBlack));
    if (!m_card) {
        return;
    }
    // A deep shadow under the card.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF card = m_card->geometry();
    // Draws six rings, 24, 20 and so on down to 4 px wide, each shifted down by 8 px. They
    // overlap, so the shadow is darkest next to the card, and the card itself covers the middle as
    // a child widget.
    for (int ring = kCallPageShadowSpread; ring > 0; ring -= 4) {
        painter.setBrush(call_palette::black(0.08));
        painter.drawRoundedRect(card.adjusted(-ring, -ring + 8, ring, ring + 8), kCallPageCardRadius + ring,
                                kCallPageCardRadius + ring);
    }
}

void CallPage::hangUp()
{
    hangUpCall(m_calls);
}

// Tells the service first and then closes this page.
void CallPage::minimize()
{
    alertFeedback().haptic(HapticKind::Selection);
    if (m_calls) {
        m_calls->toggleMinimize();
    }
    closePage();
}

void CallPage::toggleMaximizeWindow()
{
    WindowService::instance().toggleMaximized();
}

void CallPage::startTimer()
{
    // Also serves as a restart, so callers need not know whether the timer is running. The timer
    // object is created and connected once and then reused.
    stopTimer();
    if (!m_timer) {
        m_timer = new Timer(this);
        m_timer->setSingleShot(false);
        connect(m_timer, &Timer::timeout, this, [this] {
            syncSeconds();
            updateTexts();
        });
    }
    // Read before the first tick, so a page opened in the middle of a call shows the right time at
    // once instead of a second later.
    syncSeconds();
    m_timer->start(kCallPageTick);
    updateTexts();
}

void CallPage::stopTimer()
{
    // The timer is created only when first needed, and closing or deleting the page can come
    // before that.
    if (m_timer) {
        m_timer->stop();
    }
}

bool CallPage::isTimerRunning() const
{
    return m_timer && m_timer->isActive();
}

void CallPage::syncSeconds()
{
    // Asks for the elapsed time afresh instead of counting ticks, so late or missed ticks and a
    // restart of the timer do not make it drift.
    m_elapsed = callElapsedNow(m_calls);
}

// Several paths lead here, among them the end of the call, an empty state and minimize. The flag
// lets only the first one through, so the navigator is not popped twice.
void CallPage::closePage()
{
    if (m_closing) {
        return;
    }
    m_closing = true;
    stopTimer();
    Q_EMIT closeRequested();
    for (QWidget *up = parentWidget(); up; up = up->parentWidget()) {
        if (auto *navigator = qobject_cast<Navigator *>(up)) {
            QWidget *top = navigator->topPage();
            // The top page may be this widget or a wrapper round it. If another page lies on top,
            // nothing is popped, since that would remove the wrong one.
            const bool onTop = top && (top == this || top->isAncestorOf(this));
            if (onTop && navigator->canPop()) {
                navigator->maybePop();
            }
            // Only the nearest navigator is asked. Without one, the signal is all that happens,
            // and its receiver has to remove the page.
            return;
        }
    }
}

} // namespace nimbrel
