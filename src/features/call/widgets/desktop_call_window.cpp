/*
 * Draws the floating call window and keeps it in step with the call service. refresh() is the hub:
 * it reads the service state, hides everything when there is no call, and otherwise rebuilds the
 * widgets only if the shape differs from the built one, then fills in texts and places the window.
 * Drags and the one-second tick take shorter paths, through place() and updateTexts() alone. The
 * label and button pointers belong to the current content widget, so rebuild() resets them before
 * making a new one. The shadow is a sibling widget under the window and has to be moved, shown and
 * deleted alongside it.
 */
#include "features/call/widgets/desktop_call_window.h"

#include "core/i18n/app_localizations.h"
#include "core/services/alert_feedback.h"
#include "core/theme/text_style.h"
#include "core/utils/async.h"
#include "core/utils/clock.h"
#include "core/utils/running_time.h"
#include "core/widgets/follow_theme_and_language.h"
#include "features/call/utils/call_screen_rules.h"
#include "features/call/widgets/call_avatar_background.h"
#include "features/call/widgets/call_buttons.h"
#include "features/call/widgets/call_colors.h"
#include "features/call/widgets/call_drag_area.h"
#include "features/call/widgets/call_glyph_label.h"
#include "features/call/widgets/call_glyphs.h"
#include "features/call/widgets/call_video_slot.h"
#include "features/call/widgets/call_view_parts.h"
#include "shared/widgets/avatar_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace nimbrel {
namespace {

using namespace std::chrono_literals;

constexpr auto kDesktopCallWindowTick = 1s;
constexpr int kDesktopCallWindowVoiceAvatar = 132;     // px
constexpr int kVideoAvatar = 96;                       // px
constexpr int kBarAvatar = 36;                         // px
constexpr int kDesktopCallWindowButtonGap = 18;        // px
// A 4:3 tile: 132 / 4 = 33 and 33 * 3 = 99.
constexpr QSize kDesktopCallWindowPreview{132, 99};    // px
constexpr int kPreviewInset = 12;                      // px from the top and right edges
constexpr int kBarEndButton = 34;                      // px
constexpr QSize kDesktopCallWindowTitleButton{44, 40}; // px
constexpr int kDesktopCallWindowTitleIcon = 15;        // px
constexpr int kBottomShadeHeight = 130;                // px
constexpr int kDesktopCallWindowRowBottom = 20;        // px under the video body's controls

// The radius is half the side, 54 / 2 = 27, which makes the button a circle.
const CallControlButton::Shape kCallButton{.side = 54, .iconSize = 22, .radius = 27, .labelPixelSize = 12};

// A soft shadow around the window, under it; the pointer passes through to the screen below.
class WindowShadow : public QWidget {
public:
    explicit WindowShadow(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("callWindowShadow"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // Takes the panel's rectangle in the parent's coordinates and grows this widget by kShadow on
    // each side. The panel is then kept in local coordinates for painting: a panel at (100, 50)
    // puts the shadow at (82, 32), and m_panel starts at (18, 18).
    void surround(const QRect &panel)
    {
        const int s = DesktopCallWindow::kShadow;
        setGeometry(panel.adjusted(-s, -s, s, s));
        m_panel = QRectF(panel.translated(-geometry().topLeft()));
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const double r = DesktopCallWindow::kRadius;
        // Six translucent rounded rectangles, with ring = 18, 15, 12, 9, 6 and 3, are painted over
        // one another, so the darkness adds up towards the panel. The corner radius grows with the
        // ring (14 + 18 = 32 for the outermost) to keep the corners concentric, and the 4 px shift
        // drops the shadow downwards.
        for (int ring = DesktopCallWindow::kShadow; ring > 0; ring -= 3) {
            painter.setBrush(call_palette::black(0.045));
            painter.drawRoundedRect(m_panel.adjusted(-ring, -ring + 4, ring, ring + 4), r + ring, r + ring);
        }
    }

private:
    QRectF m_panel;
};

} // namespace

DesktopCallWindow::DesktopCallWindow(CallService *calls, QWidget *parent)
    : QWidget(parent)
    , m_calls(calls)
    , m_timer(new Timer(this))
{
    setObjectName(QStringLiteral("desktopCallWindow"));
    m_timer->setSingleShot(false);
    connect(m_timer, &Timer::timeout, this, [this] {
        syncSeconds();
        updateTexts(state());
    });
    m_panel = new CallRoundedPanel(kRadius, CallRoundedPanel::Border::Thin, this);
    m_panel->setObjectName(QStringLiteral("callWindowPanel"));
    // The shadow is a child of the parent, not of this window, because it reaches outside the
    // window's rectangle and a child would be clipped to it. Without a parent there is no shadow,
    // hence the null checks on m_shadow elsewhere.
    if (parent) {
        m_shadow = new WindowShadow(parent);
        m_shadow->show();
    }
    followThemeAndLanguage(this, [this] {
        // m_shape stays empty until the first rebuild, and before that there are no labels or
        // buttons to update.
        if (m_shape) {
            updateTexts(state());
        }
    });
    // Runs before refresh() so that a window made during a connected call already has its elapsed
    // seconds when the first texts are set. The timer is then active, and the
    // maybeStartTimer(false) inside refresh() does nothing.
    maybeStartTimer(true);
    refresh();
}

DesktopCallWindow::~DesktopCallWindow()
{
    // The parent owns the shadow, so it would outlive this window if it were not deleted here. If
    // the parent has already destroyed it, the QPointer is null and the delete has no effect.
    delete m_shadow;
}

CallServiceState DesktopCallWindow::state() const
{
    // m_calls is a QPointer and turns null when the service is destroyed; callers then get a
    // default-constructed state instead of a dangling read.
    return m_calls ? m_calls->state() : CallServiceState{};
}

QRect DesktopCallWindow::panelGeometry() const
{
    // The window is exactly as large as its panel, since place() gives the panel the whole rect(),
    // so there is no shadow margin to subtract.
    return geometry();
}

bool DesktopCallWindow::isTimerRunning() const
{
    return m_timer->isActive();
}

void DesktopCallWindow::setCollapsed(bool collapsed)
{
    if (collapsed != m_collapsed) {
        m_collapsed = collapsed;
        // The collapsed flag is part of Shape, so this refresh finds a different shape and
        // rebuilds the content.
        refresh();
    }
}

// Decides when widgets must be made anew: states that give equal shapes reuse the built ones and
// only get new texts and button looks. Anything that needs different widgets therefore has to be
// reflected in Shape.
DesktopCallWindow::Shape DesktopCallWindow::shapeOf(const CallServiceState &state) const
{
    // The bar shows no video: what the video is made of does not change it.
    return {.collapsed = m_collapsed, .body = m_collapsed ? CallBodyShape{} : CallBodyShape::of(state)};
}

void DesktopCallWindow::refresh()
{
    const CallServiceState now = state();
    if (!now.callInfo) {
        hide();
        if (m_shadow) {
            m_shadow->hide();
        }
        return;
    }
    show();
    if (m_shadow) {
        m_shadow->show();
    }
    const Shape shape = shapeOf(now);
    // On the first pass m_shape is empty, which compares unequal to any shape, so the content is
    // built then. The new shape is stored only after rebuild() has finished.
    if (shape != m_shape) {
        rebuild(now);
        m_shape = shape;
    }
    updateTexts(now);
    // Placed on each refresh, even when the shape is unchanged, because the parent's area may have
    // been resized.
    place(now);
    maybeStartTimer(false);
}

void DesktopCallWindow::place(const CallServiceState &state)
{
    // The size follows from the collapsed flag and the video layout, never from the content.
    // Without a parent, the window's own size serves as the area.
    const QSize size = callWindowSize(m_collapsed, CallFlags::of(state).videoLayout());
    const QSize area = parentWidget() ? parentWidget()->size() : size;
    const QPoint shown = callWindowShownPosition(m_stored, area, size);
    setGeometry(QRect(shown, size));
    m_panel->setGeometry(rect());
    if (m_shadow) {
        // geometry() is in the parent's coordinates, which the shadow shares as a sibling;
        // stackUnder() also works only between siblings. The cast holds because the constructor
        // assigns nothing but a WindowShadow to m_shadow.
        static_cast<WindowShadow *>(m_shadow.data())->surround(geometry());
        m_shadow->stackUnder(this);
    }
    if (m_content) {
        m_content->setGeometry(m_panel->rect());
    }
}

void DesktopCallWindow::dragBy(QPointF delta)
{
    const CallServiceState now = state();
    const QSize size = callWindowSize(m_collapsed, CallFlags::of(now).videoLayout());
    const QSize area = parentWidget() ? parentWidget()->size() : size;
    // The first drag starts from the centred place, later ones from the stored corner. With a 1000
    // x 700 area and a 300 x 400 window, a first delta of (10, -5) stores (350, 150) + (10, -5) =
    // (360, 145). The sum is stored unclamped; place() works out the shown position from it.
    m_stored = m_stored.value_or(callWindowCentred(area, size)) + delta;
    place(now);
}

void DesktopCallWindow::rebuild(const CallServiceState &state)
{
    // These pointers refer to widgets inside m_content and would dangle after the delete below. A
    // layout that lacks one of them leaves it null, and updateTexts() skips it.
    m_buttons.clear();
    m_title = nullptr;
    m_status = nullptr;
    m_videoTime = nullptr;
    delete m_content;
    m_content = new QWidget(m_panel);
    m_content->setObjectName(QStringLiteral("callWindowContent"));
    if (m_collapsed) {
        buildCollapsed(state, m_content);
    } else {
        buildExpanded(state, m_content);
    }
    m_content->setGeometry(m_panel->rect());
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    m_content->show();
}

// Expects state.callInfo to be set, as do the other build methods; refresh() returns early when it
// is not.
void DesktopCallWindow::buildExpanded(const CallServiceState &state, QWidget *panel)
{
    const CallInfo &call = *state.callInfo;
    const bool videoLayout = CallFlags::of(state).videoLayout();
    if (!videoLayout) {
        // Called before the title and body are created, because Qt stacks later siblings above
        // earlier ones and the backdrop has to lie beneath them.
        callBackdrop(call, panel);
    }
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *title = new CallDragArea(panel);
    title->setObjectName(QStringLiteral("callWindowTitle"));
    title->setFixedHeight(kTitleHeight);
    connect(title, &CallDragArea::dragged, this, &DesktopCallWindow::dragBy);
    auto *titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(16, 0, 0, 0);
    titleRow->setSpacing(0);
    m_title = callLightLabel(QString(), 12, QFont::Normal, 0.6, title);
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titleRow->addWidget(m_title, 1);
    auto *collapse = new CallTitleButton(CallGlyph::Minus, kDesktopCallWindowTitleButton,
                                         kDesktopCallWindowTitleIcon, CallTitleButton::Role::Plain, title);
    collapse->setObjectName(QStringLiteral("callWindowCollapse"));
    connect(collapse, &QAbstractButton::clicked, this, [this] { setCollapsed(true); });
    auto *close = new CallTitleButton(CallGlyph::Cross, kDesktopCallWindowTitleButton,
                                      kDesktopCallWindowTitleIcon, CallTitleButton::Role::Close, title);
    close->setObjectName(QStringLiteral("callWindowClose"));
    connect(close, &QAbstractButton::clicked, this, &DesktopCallWindow::hangUp);
    titleRow->addWidget(collapse);
    titleRow->addWidget(close);
    column->addWidget(title);
    // The stretch of 1 gives the body all the height left under the fixed 40 px title row.
    column->addWidget(videoLayout ? buildVideoBody(state, panel) : buildVoiceBody(state, panel), 1);
    if (videoLayout) {
        // The title row lies over the top of the video.
        title->setAutoFillBackground(true);
        QPalette palette = title->palette();
        palette.setColor(QPalette::Window, QColor(call_palette::kPanel));
        title->setPalette(palette);
    }
}

QWidget *DesktopCallWindow::buildVoiceBody(const CallServiceState &state, QWidget *parent)
{
    const CallInfo &call = *state.callInfo;
    auto *body = new QWidget(parent);
    body->setObjectName(QStringLiteral("callVoiceBody"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(20, 8, 20, 28);
    column->setSpacing(0);
    // This stretch and the equal one below the status split the spare height, which centres the
    // avatar, name and status and keeps the buttons at the bottom margin.
    column->addStretch(1);
    column->addWidget(callRoundAvatar(call, kDesktopCallWindowVoiceAvatar, body), 0, Qt::AlignHCenter);
    column->addSpacing(16);
    column->addWidget(new CallNameLabel(call.callerName, 22, body));
    column->addSpacing(8);
    // Tabular figures have equal widths, so the running time does not jitter as its digits change.
    // The label is created empty; updateTexts() fills it later in the same refresh.
    m_status = new CallGlyphLabel(14, call_palette::white(0.75), CallGlyphLabel::Figures::Tabular, body);
    m_status->setObjectName(QStringLiteral("callStatus"));
    column->addWidget(m_status);
    column->addStretch(1);
    column->addWidget(buildButtonRow(callWindowButtons(state), body, kDesktopCallWindowButtonGap), 0,
                      Qt::AlignHCenter);
    return body;
}

// Layers the remote picture, preview, shade and buttons by hand, since a box layout cannot overlap
// them. It leaves m_status null, so statusText() is empty in this layout.
QWidget *DesktopCallWindow::buildVideoBody(const CallServiceState &state, QWidget *parent)
{
    const CallInfo &call = *state.callInfo;
    const CallBodyShape shape = CallBodyShape::of(state);
    auto *body = new QWidget(parent);
    body->setObjectName(QStringLiteral("callVideoBody"));

    QWidget *remote = nullptr;
    // Without a remote picture, or with the service gone, an avatar and a note take its place. The
    // note says the camera is off if the remote side's state is known, and otherwise that an
    // answer is awaited.
    if (shape.remoteShown && m_calls) {
        remote = CallVideoSlot::holding(m_calls->getRemoteView(), QStringLiteral("callRemoteVideo"), body);
    } else {
        auto *placeholder = new QWidget(body);
        QVBoxLayout *column = callRemotePlaceholderColumn(call, placeholder);
        column->addWidget(callRoundAvatar(call, kVideoAvatar, placeholder), 0, Qt::AlignHCenter);
        column->addSpacing(12);
        column->addWidget(new CallNameLabel(call.callerName, 18, placeholder));
        column->addSpacing(6);
        auto *note =
            callLightLabel(nimbrel::tr(shape.remoteKnown ? QStringLiteral("sv_peer_camera_off")
                                                         : QStringLiteral("sv_waiting_answer_ellipsis")),
                           13, QFont::Normal, 0.7, placeholder);
        note->setObjectName(QStringLiteral("callRemoteNote"));
        column->addWidget(note);
        column->addStretch(2);
        remote = placeholder;
    }

    QWidget *preview = nullptr;
    if (shape.localShown && m_calls) {
        preview = CallVideoSlot::holding(m_calls->getLocalView(), QStringLiteral("callLocalVideo"), body);
    } else {
        preview = new CallCameraOffTile(28, body);
    }
    preview->setFixedSize(kDesktopCallWindowPreview);
    roundCorners(preview, 10);

    auto *shade = new CallShadeStrip(Qt::BottomEdge, body);
    QWidget *row = buildButtonRow(callWindowVideoButtons(state), body, kDesktopCallWindowButtonGap);

    // Runs with the body's area to position the layers. For an area of 360 x 560 and a row of 270
    // x 76, the preview lands at x = 360 - 132 - 12 = 216, the shade at y = 560 - 130 = 430 and
    // the row at (45, 464), inside the shade.
    placeOnResize(body, [remote, preview, shade, row](const QRect &area) {
        remote->setGeometry(area);
        preview->move(area.width() - kDesktopCallWindowPreview.width() - kPreviewInset, kPreviewInset);
        shade->setGeometry(0, area.height() - kBottomShadeHeight, area.width(), kBottomShadeHeight);
        const QSize size = row->sizeHint();
        row->setGeometry((area.width() - size.width()) / 2,
                         area.height() - size.height() - kDesktopCallWindowRowBottom, size.width(),
                         size.height());
        // Each raise() puts its widget on top, so the order of the calls gives the stacking from
        // the bottom up: remote picture, preview, shade, buttons. Raising the shade last would
        // cover the controls.
        preview->raise();
        shade->raise();
        row->raise();
    });
    return body;
}

// One drag area fills the whole bar and tells a drag, which moves the window, from a tap, which
// expands it. The hang-up button is not added to m_buttons, so applyCallButtons() gets an empty
// list while collapsed.
void DesktopCallWindow::buildCollapsed(const CallServiceState &state, QWidget *panel)
{
    const CallInfo &call = *state.callInfo;
    auto *bar = new CallDragArea(panel);
    bar->setObjectName(QStringLiteral("callWindowBar"));
    bar->setCursor(Qt::PointingHandCursor);
    connect(bar, &CallDragArea::dragged, this, &DesktopCallWindow::dragBy);
    connect(bar, &CallDragArea::tapped, this, [this] { setCollapsed(false); });
    auto *outer = new QVBoxLayout(panel);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(bar);

    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(10);
    row->addWidget(callRoundAvatar(call, kBarAvatar, bar));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = new CallNameLabel(call.callerName, 14, bar);
    name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    texts->addStretch();
    texts->addWidget(name);
    m_status = new CallGlyphLabel(12, QColor(call_palette::kInfo), CallGlyphLabel::Figures::Tabular, bar);
    m_status->setObjectName(QStringLiteral("callStatus"));
    m_status->setAlignment(Qt::AlignLeft);
    m_status->setGlyph(CallFlags::of(state).video ? CallGlyph::Camera : CallGlyph::Phone);
    texts->addWidget(m_status);
    texts->addStretch();
    row->addLayout(texts, 1);
    auto *end =
        new CallControlButton({.side = kBarEndButton, .iconSize = 16, .radius = kBarEndButton / 2.0}, bar);
    end->setObjectName(QStringLiteral("callHangUpButton"));
    end->setGlyph(CallGlyph::HangUp);
    end->setLook(CallControlButton::Look::End);
    end->setFixedSize(end->sizeHint());
    connect(end, &QAbstractButton::clicked, this, &DesktopCallWindow::hangUp);
    row->addWidget(end);
}

QWidget *DesktopCallWindow::buildButtonRow(const QList<CallButtonSpec> &buttons, QWidget *parent, int spacing)
{
    auto *rowWidget = new QWidget(parent);
    rowWidget->setObjectName(QStringLiteral("callButtons"));
    auto *row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    for (const CallButtonSpec &spec : buttons) {
        auto *button = new CallControlButton(kCallButton, rowWidget);
        button->setObjectName(callButtonName(spec.kind));
        // Copied so that the click handler holds its own value; spec refers to a list element that
        // is gone by the time of a click. m_calls is read at click time for the same reason.
        const CallButtonKind kind = spec.kind;
        connect(button, &QAbstractButton::clicked, this, [this, kind] { pressCallButton(m_calls, kind); });
        m_buttons.append({kind, button});
        row->addWidget(button);
    }
    return rowWidget;
}

void DesktopCallWindow::updateTexts(const CallServiceState &state)
{
    if (!state.callInfo) {
        return;
    }
    const CallFlags flags = CallFlags::of(state);
    if (m_title) {
        m_title->setText(
            nimbrel::tr(flags.video ? QStringLiteral("video_call") : QStringLiteral("voice_call")));
    }
    if (m_status) {
        // Connected is tested first, so both shapes show the running time. Before that the bar has
        // one general text, while the expanded window picks a text by call state.
        if (flags.connected) {
            m_status->setText(runningTimeText(m_elapsed));
        } else if (m_collapsed) {
            m_status->setText(nimbrel::tr(QStringLiteral("sv_in_call")));
        } else {
            m_status->setText(nimbrel::tr(callWindowStatusKey(state)));
        }
    }
    // Chooses between the two button lists by videoLayout(), the same test buildExpanded() uses to
    // pick the body, so the specs correspond to the buttons that were built.
    applyCallButtons(m_buttons,
                     flags.videoLayout() ? callWindowVideoButtons(state) : callWindowButtons(state));
}

QString DesktopCallWindow::statusText() const
{
    return m_status ? m_status->text() : QString();
}

void DesktopCallWindow::hangUp()
{
    // Nothing here hides the window; that happens when a refresh finds no callInfo, or when its
    // owner destroys it.
    hangUpCall(m_calls);
}

void DesktopCallWindow::maybeStartTimer(bool atCreation)
{
    // Does nothing if the timer runs, a start is already queued or the call is not connected, so
    // refresh() can call it as often as it likes.
    if (m_timer->isActive() || m_timerQueued || state().state != CallState::Connected) {
        return;
    }
    if (atCreation) {
        startTimer();
        return;
    }
    // After the first frame built in the connected state.
    m_timerQueued = true;
    // Posted to the event loop, so the start comes after the current refresh. With this as the
    // context object, Qt drops the pending call if the window is destroyed first. The texts are
    // updated at once rather than a second later, at the first tick.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_timerQueued = false;
            startTimer();
            updateTexts(state());
        },
        Qt::QueuedConnection);
}

void DesktopCallWindow::startTimer()
{
    if (m_timer->isActive()) {
        return;
    }
    // The first timeout comes a full second after start(), so the seconds are read now.
    syncSeconds();
    m_timer->start(kDesktopCallWindowTick);
}

void DesktopCallWindow::syncSeconds()
{
    // Read afresh from the service instead of adding one per tick, so late ticks cannot make the
    // count drift.
    m_elapsed = callElapsedNow(m_calls);
}

} // namespace nimbrel
