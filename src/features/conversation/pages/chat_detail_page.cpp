/*
 * Builds a conversation screen from hand-placed layers and drives it from provider state. The
 * constructor makes the widgets, then subscribes, then adds the relation bars, actions and
 * selection; the initial load and the read mark wait for the first show. Message changes go from
 * the list holder into the row model, which a bottom-up list draws with inputs this page supplies
 * per bubble. Scrolling and jumps use an offset counted from the newest message. Coroutines that
 * use the page after a wait test a QPointer to it first, and one flag makes the leave steps run
 * once.
 */
#include "features/conversation/pages/chat_detail_page.h"
#include "features/conversation/pages/chat_detail_actions.h"
#include "features/conversation/pages/chat_detail_conversation.h"
#include "features/conversation/pages/chat_detail_selection.h"
#include "features/conversation/widgets/selection_bar.h"

#include "core/i18n/app_localizations.h"
#include "core/router/navigator.h"
#include "core/router/navigator_key.h"
#include "core/services/api/auth_service.h"
#include "core/services/api/websocket_provider.h"
#include "core/services/api/websocket_service.h"
#include "core/services/global_haptics.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/theme/bubble_colors.h"
#include "core/theme/chat_background_notifier.h"
#include "core/utils/async.h"
#include "core/utils/check.h"
#include "core/utils/clock.h"
#include "core/utils/log.h"
#include "core/utils/owned_delay.h"
#include "core/widgets/animation_controller.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/lazy_list_view.h"
#include "core/widgets/snack_bar_host.h"
#include "features/chat/providers/chat_detail_provider.h"
#include "features/chat/providers/chat_list_provider.h"
#include "features/chat/providers/message_list_provider.h"
#include "features/chat/providers/pinned_messages_provider.h"
#include "features/conversation/utils/message_runs.h"
#include "features/conversation/widgets/chat_background_widget.h"
#include "features/conversation/widgets/chat_detail_parts.h"
#include "features/conversation/widgets/composer/chat_input_bar.h"
#include "features/conversation/widgets/composer/composer_attachments.h"
#include "features/conversation/widgets/composer/pending_media_strip.h"
#include "features/conversation/widgets/conversation_colors.h"
#include "features/conversation/widgets/message_list/message_list_placeholders.h"
#include "features/conversation/widgets/message_list/message_rows_model.h"
#include "features/messages/widgets/reply_preview/reply_edit_strip.h"
#include "features/messages/widgets/reply_preview/reply_preview.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace nimbrel {
namespace {

// Holds until installConversationParts gives the slot the height of the conversation header.
constexpr int kChatDetailPageHeaderHeight = 56; // px of the default top bar
constexpr int kChatDetailPageTitlePx = 17;
constexpr int kChatDetailPageBottomPadding = 8; // px around the input

// False once the user has signed out.
bool stillSignedIn()
{
    NIMBREL_CHECK(hasProviderContainer(), return false);
    // Every status except Unauthenticated passes, so a sign-in state that is not settled yet
    // doesn't keep the screen from subscribing.
    return providerContainer().read(authServiceProvider).state().status != AuthStatus::Unauthenticated;
}

// The background the user chose for conversations.
ChatBackground chosenBackground()
{
    NIMBREL_CHECK(hasProviderContainer(), return ChatBackground::defaultValue());
    return providerContainer().read(chatBackgroundProvider).state();
}

// The unread messages of every conversation but this one.
int unreadOfOthers(const ChatListState &state, const QString &chatId)
{
    int sum = 0;
    for (const QList<ChatItem> *section : {&state.pinnedChats, &state.regularChats}) {
        for (const ChatItem &row : *section) {
            // Negative counts are skipped, so they can't lower the total. Rows of 3, 5 and this
            // conversation's own 4 give 8.
            if (row.id != chatId && row.unreadCount > 0) {
                sum += row.unreadCount;
            }
        }
    }
    return sum;
}

// Accepts null, so callers can pass rowOfMessage's result straight in; it is null for rows that
// are not built.
bool isBubbleRow(const MessageRow *row)
{
    return row && (row->type() == MessageRow::Type::Bubble || row->type() == MessageRow::Type::Selectable);
}

} // namespace

// The order matters: the widgets come first because subscriptions with FireImmediately call into
// them, the messages enter the model before refreshMessageArea picks what to show, and the
// relation bars come after m_messages, whose presence tells them whether to subscribe.
ChatDetailPage::ChatDetailPage(ChatDetailArgs args, QWidget *parent)
    : QWidget(parent)
    , m_args(std::move(args))
    , m_model(std::make_unique<MessageRowsModel>())
    , m_outgoing(QColor::fromRgba(BubbleColors::kDefaultOutgoing))
    , m_incoming(QColor::fromRgba(BubbleColors::kDefaultIncoming))
{
    setObjectName(u"chatDetailPage"_s);
    setAcceptDrops(true);
    setAutoFillBackground(true);
    buildLayers();

    // Takes the focus from the input some time after a scroll; onScroll starts it, and the focus
    // is tested again at the end because it may have moved meanwhile.
    m_unfocusTimer = new Timer(this);
    m_unfocusTimer->setSingleShot(true);
    connect(m_unfocusTimer, &Timer::timeout, this, [this] {
        if (m_input->hasFocus()) {
            m_input->clearFocus();
        }
    });

    // Lifecycle: a return to the foreground counts after the application was away.
    connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this, &ChatDetailPage::onLifecycle);
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &ChatDetailPage::onScroll);
    // Grabbing the handle drops the focus at once, where scrolling by other means goes through the
    // delay.
    connect(m_list->verticalScrollBar(), &QScrollBar::sliderPressed, this,
            &ChatDetailPage::dropInputFocusForScroll);

    // A screen built once the user has signed out asks nothing (its requests would only be refused).
    if (!m_args.chatId.isEmpty() && stillSignedIn()) {
        ProviderContainer &c = providerContainer();
        m_messages = c.watch(messageListProvider(m_args.chatId), [this] { onMessagesChanged(); });
        // The page's own view of the details: chat type, profile access and title. The bars keep a
        // separate subscription with their own rule for reloads.
        m_detailsWatch = c.listen(
            chatDetailProvider(m_args.chatId),
            [this](const ChatDetailState &state) { onDetailsChanged(state); }, FireImmediately::Yes);
        m_colorsWatch = c.listen(
            bubbleColorProvider,
            [this](const BubbleColors &colors) {
                // Rebuilding rows is costly next to this comparison, so equal colours, as on the
                // immediate first call, stop here.
                if (colors.outgoing != m_outgoing || colors.incoming != m_incoming) {
                    m_outgoing = colors.outgoing;
                    m_incoming = colors.incoming;
                    restyleRows();
                }
            },
            FireImmediately::Yes);
        // The new value is ignored because applyTheme reads the chosen background itself.
        m_backgroundWatch =
            c.listen(chatBackgroundProvider, [this](const ChatBackground &) { applyTheme(); });
        m_model->setMessages(m_messages->state());
    }
    refreshMessageArea();
    installConversationParts();
    m_actions = new ChatDetailActions(*this);
    // Handed the bottom area's layout, because the selection bar takes the place of the input
    // there.
    m_selection = new ChatDetailSelection(*this, static_cast<QBoxLayout *>(m_bottomArea->layout()));
    followThemeAndLanguage(this, [this] { applyTheme(); });
}

// Covers a page destroyed without a regular leave, such as an embedded one, and ends whatever
// could still call into it. The child widgets are still alive here, as QWidget's destructor
// deletes them after this body.
ChatDetailPage::~ChatDetailPage()
{
    // Disposal: no read report here, only the conversation is no longer the open one.
    qApp->removeEventFilter(this);
    // Cut explicitly, since AppLifecycle is a singleton that outlives the page and could otherwise
    // report during teardown.
    disconnect(&AppLifecycle::instance(), nullptr, this, nullptr);
    stopTyping();
    abandonVoiceRecord();
    // Skipped when cleanupOnExit has run. Each notifier may be gone or disposed by now, so both
    // are tested.
    if (!m_exitCleanupDone) {
        m_exitCleanupDone = true;
        if (m_messageListNotifier && !m_messageListNotifier->isDisposed()) {
            m_messageListNotifier->setActive(false);
        }
        if (m_chatListNotifier && !m_chatListNotifier->isDisposed()) {
            m_chatListNotifier->clearActiveChatId(m_args.chatId);
        }
    }
    // Deletes the timers before the set they would change is cleared.
    qDeleteAll(m_typingExpiryTimers);
    m_typingExpiryTimers.clear();
    m_typingHandlerId.reset();
    m_typingUsers.clear();
    for (const QPointer<QWidget> &overlay : std::as_const(m_activeOverlays)) {
        delete overlay.data(); // one already gone is skipped
    }
    m_activeOverlays.clear();
    // The rows go before the model they read.
    delete std::exchange(m_list, nullptr);
}

// ---- layout ------------------------------------------------------------------------------------

void ChatDetailPage::buildLayers()
{
    // The page has no layout: resizeEvent and layoutArea place the layers. Creation order is
    // stacking order, so the background has to come first, then the column, then the scroll button
    // and the drop overlay.
    m_background = new ChatBackgroundWidget(this);

    m_column = new QWidget(this);
    m_column->setObjectName(u"chatColumn"_s);
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_headerSlot = new QWidget(m_column);
    m_headerSlot->setObjectName(u"chatHeaderSlot"_s);
    auto *header = new QHBoxLayout(m_headerSlot);
    header->setContentsMargins(0, 0, 12, 0);
    header->setSpacing(4);
    m_headerSlot->setFixedHeight(kChatDetailPageHeaderHeight);
    m_headerSlot->setAutoFillBackground(true);
    header->addWidget(buildBackButton());
    m_title = new QLabel(m_args.name, m_headerSlot);
    m_title->setObjectName(u"chatTitle"_s);
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(kChatDetailPageTitlePx);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    header->addWidget(m_title, 1);

    m_barsSlot = new QWidget(m_column);
    m_barsSlot->setObjectName(u"chatBarsSlot"_s);
    (new QVBoxLayout(m_barsSlot))->setContentsMargins(0, 0, 0, 0);
    m_pinnedSlot = new QWidget(m_column);
    m_pinnedSlot->setObjectName(u"chatPinnedBarSlot"_s);
    (new QVBoxLayout(m_pinnedSlot))->setContentsMargins(0, 0, 0, 0);

    m_area = new QWidget(m_column);
    m_area->setObjectName(u"chatConversationArea"_s);
    // The area's children are placed by hand, so its resize has to be caught in eventFilter.
    m_area->installEventFilter(this);
    column->addWidget(m_headerSlot);
    column->addWidget(m_barsSlot);
    column->addWidget(m_pinnedSlot);
    column->addWidget(m_area, 1);

    // The list, the placeholders and the bottom area share one parent without a layout, so that
    // the list can run on beneath the input.
    m_list = new LazyListView(m_area);
    m_list->setObjectName(u"messageList"_s);
    m_list->setDelegate(std::make_unique<MessageListDelegate>(static_cast<MessageRowHost *>(this)));
    // Index 0 of the model is the newest message, and this order puts it at the bottom.
    m_list->setOrder(LazyListView::Order::BottomUp);
    m_list->setCacheExtent(kCacheExtent);
    m_list->setPrefetchExtent(kPrefetchExtent);
    m_list->setModel(m_model.get());
    // Together with the viewport's missing background fill this lets the wallpaper show through
    // between the rows.
    m_list->setAttribute(Qt::WA_TranslucentBackground);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->viewport()->installEventFilter(this);
    // Presses on the rows (children of the viewport) are seen on their way to the row.
    qApp->installEventFilter(this);
    // A thin handle over the wallpaper, no track.
    m_list->verticalScrollBar()->setStyleSheet(
        u"QScrollBar:vertical { background: transparent; width: 6px; margin: 2px; }"
        u"QScrollBar::handle:vertical { background: rgba(128, 128, 128, 0.45); border-radius: 3px;"
        u" min-height: 32px; }"
        u"QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
        u"QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"_s);
    m_skeleton = new MessageListSkeleton(m_area);
    m_empty = new EmptyChatView(m_area);
    m_empty->setChatType(m_args.chatType);

    m_bottomArea = new QWidget(m_area);
    m_bottomArea->setObjectName(u"chatBottomArea"_s);
    m_bottomArea->installEventFilter(this);
    auto *bottom = new QVBoxLayout(m_bottomArea);
    bottom->setContentsMargins(kChatDetailPageBottomPadding, kChatDetailPageBottomPadding,
                               kChatDetailPageBottomPadding, kChatDetailPageBottomPadding);
    // Sets m_inputBar, m_input and m_composer, which later steps of the constructor rely on.
    buildComposer(bottom);
    m_bottomArea->setAutoFillBackground(true);

    m_scrollButton = new ScrollToBottomButton(this);
    m_scrollButton->hide();
    connect(m_scrollButton, &QAbstractButton::clicked, this, &ChatDetailPage::scrollToBottom);
    m_dropOverlay = new FileDropOverlay(this);
    m_dropOverlay->hide();
}

// Also called by installConversationParts when the header slot holds no leading widget. The result
// has no parent yet; the layout that takes it supplies one.
QWidget *ChatDetailPage::buildBackButton()
{
    if (isEmbedded()) {
        auto *gap = new QWidget;
        gap->setFixedWidth(kEmbeddedBackGap);
        return gap;
    }
    auto *button = new ChatBackButton;
    m_backButton = button;
    connect(button, &QAbstractButton::clicked, this, &ChatDetailPage::handleBackButton);
    // Without a container the button still works and just has no unread count.
    NIMBREL_CHECK(hasProviderContainer(), return button);
    // Narrows the chat list to one number, so the button is given a total and not the whole list.
    m_unreadSelection = providerContainer().select(
        chatListProvider,
        [chatId = m_args.chatId](const ChatListState &s) { return unreadOfOthers(s, chatId); },
        [this](int unread) {
            // The button may be deleted while the selection lives on, hence the test.
            if (m_backButton) {
                m_backButton->setUnread(unread);
            }
        },
        FireImmediately::Yes);
    return button;
}

// Sets colours again from the current theme; it can run at any time after buildLayers. Widgets
// with a dark setter are told, while the reply strip, which takes the flag in its constructor, is
// built anew.
void ChatDetailPage::applyTheme()
{
    const AppTheme &theme = AppTheme::current();
    const bool dark = theme.isDark();
    QPalette pal = palette();
    pal.setColor(QPalette::Window, theme.groupedBackground);
    setPalette(pal);
    // One palette serves the header and the bottom area, so the two bars keep the same colour.
    QPalette bars = m_headerSlot->palette();
    bars.setColor(QPalette::Window, dark ? QColor::fromRgb(kConversationDarkBar) : theme.canvas);
    m_headerSlot->setPalette(bars);
    m_bottomArea->setPalette(bars);
    m_title->setStyleSheet(u"color: %1;"_s.arg(theme.textColor.name()));
    m_inputBar->applyTheme();
    refreshStrip();
    m_background->setBackground(chosenBackground(), dark);
    m_scrollButton->setDark(dark);
    m_dropOverlay->setDark(dark);
    // Still null until the constructor has made it.
    if (m_selection) {
        m_selection->bar()->applyTheme();
    }
    restyleRows();
}

// Lays out the page's direct children by hand. The column's own layout goes on from there, and the
// resulting resize of m_area leads through eventFilter to layoutArea.
void ChatDetailPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_background->setGeometry(rect());
    m_column->setGeometry(rect());
    m_dropOverlay->setGeometry(rect());
    const QSize button = m_scrollButton->sizeHint();
    m_scrollButton->setGeometry(width() - kScrollButtonRight - button.width(),
                                height() - kScrollButtonBottom - button.height(), button.width(),
                                button.height());
    // Raised in this order so the drop overlay covers the button too.
    m_scrollButton->raise();
    m_dropOverlay->raise();
}

// The list gets the whole area and passes beneath the input; the bottom inset in the model keeps
// the newest message clear of it. The placeholders end above the input instead.
void ChatDetailPage::layoutArea()
{
    const QRect area = m_area->rect();
    m_list->setGeometry(area);
    m_skeleton->setGeometry(area.adjusted(0, 0, 0, -m_bottomAreaHeight));
    m_empty->setGeometry(area.adjusted(0, 0, 0, -m_bottomAreaHeight));
    // The preferred height decides, so strips appearing or going move the top edge while the
    // bottom stays put: in an area of 600 px a hint of 64 puts the bottom area at y = 536.
    const int h = m_bottomArea->sizeHint().height();
    m_bottomArea->setGeometry(0, area.height() - h, area.width(), h);
    m_bottomArea->raise();
    // Comes last because it reads the height just set and corrects the placeholders, which were
    // placed with the previous one.
    updateBottomAreaHeight();
}

// Passes a changed height of the bottom area on to the model and the placeholders. Before the page
// is shown isVisible is false and the height counts as 0; the Show event then brings layoutArea
// back here.
void ChatDetailPage::updateBottomAreaHeight()
{
    const int h = m_bottomArea->isVisible() ? m_bottomArea->height() : 0;
    // An unchanged height stops here, so a layout request without effect doesn't touch the model.
    if (h == m_bottomAreaHeight) {
        return;
    }
    m_bottomAreaHeight = h;
    m_model->setBottomInset(h + kListBottomGap);
    m_skeleton->setGeometry(m_area->rect().adjusted(0, 0, 0, -h));
    m_empty->setGeometry(m_area->rect().adjusted(0, 0, 0, -h));
}

// Serves the message area, the bottom area, the list's viewport and, through the application
// filter, presses on any widget. It passes each event on to the base class, so nothing is
// consumed.
bool ChatDetailPage::eventFilter(QObject *watched, QEvent *event)
{
    // The same test holds during destruction, where m_list is set to null before its widgets go.
    if (!m_list || !m_bottomArea) {
        return QWidget::eventFilter(watched, event); // still being built
    }
    if (watched == m_area && event->type() == QEvent::Resize) {
        layoutArea();
    } else if (watched == m_bottomArea && (event->type() == QEvent::LayoutRequest ||
                                           event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        // The bottom area changed its height: place it again after this frame's layout.
        QMetaObject::invokeMethod(this, &ChatDetailPage::layoutArea, Qt::QueuedConnection);
    } else if (watched == m_list->viewport() && event->type() == QEvent::Wheel) {
        dropInputFocusForScroll();
    } else if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType() &&
               (watched == m_list->viewport() ||
                m_list->viewport()->isAncestorOf(static_cast<QWidget *>(watched)))) {
        // A tap anywhere on the message area (it still reaches the row) takes the focus from the
        // input and closes the emoji panel.
        dismissKeyboardAndEmoji();
    }
    return QWidget::eventFilter(watched, event);
}

// ---- start, leave, resume ----------------------------------------------------------------------

void ChatDetailPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Showing the page again, after a tab change for instance, must not start it twice.
    if (!m_started) {
        m_started = true;
        // After the first frame.
        QMetaObject::invokeMethod(this, &ChatDetailPage::startAfterFirstFrame, Qt::QueuedConnection);
    }
}

// Connects the page to its notifiers and begins the loading, once. A page without a conversation
// id, or built while signed out, has no m_messages and stays inert.
void ChatDetailPage::startAfterFirstFrame()
{
    if (m_args.chatId.isEmpty() || !m_messages) {
        return;
    }
    NIMBREL_CHECK(hasProviderContainer(), return );
    setupTypingListener();
    ProviderContainer &c = providerContainer();
    // From here on cleanupOnExit has something to undo; before this it returns early because the
    // pointer is null.
    m_chatListNotifier = &c.read(chatListProvider);
    m_messageListNotifier = &m_messages.get();
    m_chatListNotifier->activeChatId = m_args.chatId;
    // Both helpers were built in the constructor without notifiers, so they get them before the
    // load or an action can lead to a send.
    m_composer->setNotifiers(m_messageListNotifier, m_chatListNotifier);
    m_attachments->setNotifiers(m_messageListNotifier, m_chatListNotifier);
    // Looks the service up on each call, since the container may be gone by the time typing is
    // reported.
    m_composer->hooks().sendTyping = [this](bool start) {
        NIMBREL_CHECK(hasProviderContainer(), return );
        providerContainer().read(webSocketServiceProvider).sendTyping(m_args.chatId, start);
    };
    spawn(u"Chat", runInitialLoad());
    m_chatListNotifier->markAsRead(m_args.chatId);
    watchRoutePops();
    // Queued once more, so that the focus is set after the work already waiting, and not taken
    // from another window that is active.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (isVisible() && window()->isActiveWindow()) {
                m_input->setFocus();
            }
        },
        Qt::QueuedConnection);
    if (m_args.action) {
        spawn(u"Chat", runAction(*m_args.action));
    }
}

// Ends the skeleton phase. A failed or empty load also arrives here if initialize returns, and the
// screen then shows the empty view instead of waiting for ever.
QCoro::Task<> ChatDetailPage::runInitialLoad()
{
    const QPointer<ChatDetailPage> self(this);
    QPointer<MessageListNotifier> messages = m_messageListNotifier;
    if (messages) {
        QCoro::Task<> loading = messages->initialize();
        co_await loading;
    }
    if (!self) {
        co_return;
    }
    // Set before refreshMessageArea, which uses it to choose between the skeleton and the empty
    // view; entry animations are also allowed from now on.
    m_initialLoadDone = true;
    refreshMessageArea();
    if (m_pendingJump) {
        // The slot is emptied before the jump starts, so the request can't be taken twice.
        const auto [messageId, seq] = *std::exchange(m_pendingJump, std::nullopt);
        spawn(u"Chat", jumpToMessageById(messageId, seq));
    }
}

// Before the first load has ended the request is kept, not run, as the index it needs can't be
// looked up yet. There is one slot: a second request replaces the first.
void ChatDetailPage::showMessage(const QString &messageId, qint64 seq)
{
    if (!m_initialLoadDone) {
        m_pendingJump = {messageId, seq};
        return;
    }
    spawn(u"Chat", jumpToMessageById(messageId, seq));
}

QCoro::Task<> ChatDetailPage::runAction(QString action)
{
    const QPointer<ChatDetailPage> self(this);
    QCoro::Task<> waiting = ownedDelay(kActionDelay, this);
    co_await waiting;
    // The user may have left during the delay, and a call must not start from a screen already
    // closed.
    if (!self || m_exitCleanupDone) {
        co_return;
    }
    // Other values are ignored.
    if (action == u"call") {
        startCall(false);
    } else if (action == u"video") {
        startCall(true);
    }
}

void ChatDetailPage::watchRoutePops()
{
    // An embedded page is not a route of the root navigator, so its absence from the stack would
    // be read as a pop.
    if (isEmbedded()) {
        return;
    }
    Navigator *navigator = rootNavigatorKey.currentNavigator();
    if (!navigator) {
        return;
    }
    // The pop guard: any pop that takes this page off the stack runs the leave steps.
    connect(navigator, &Navigator::topChanged, this, [this, nav = QPointer<Navigator>(navigator)] {
        // Other changes of the top, such as a page pushed over this one, keep it in the list and
        // run nothing.
        if (nav && !nav->pages().contains(this)) {
            cleanupOnExit();
        }
    });
}

// The regular leave: unlike the destructor it also marks the conversation as read. The flag lets
// the back button, the route watch and the destructor all ask for it while it runs once.
void ChatDetailPage::cleanupOnExit()
{
    if (m_exitCleanupDone || !m_chatListNotifier) {
        return;
    }
    m_exitCleanupDone = true;
    if (m_messageListNotifier && !m_messageListNotifier->isDisposed()) {
        m_messageListNotifier->setActive(false);
    }
    if (!m_chatListNotifier->isDisposed()) {
        m_chatListNotifier->clearActiveChatId(m_args.chatId);
        // Covers messages that arrived while the conversation was open.
        m_chatListNotifier->markAsRead(m_args.chatId);
    }
}

void ChatDetailPage::handleBackButton()
{
    // Runs before the pop; the topChanged that follows finds the flag set and does nothing.
    cleanupOnExit();
    if (Navigator *navigator = rootNavigatorKey.currentNavigator()) {
        navigator->maybePop();
    }
}

void ChatDetailPage::onLifecycle(AppLifecycleState state)
{
    static_cast<void>(state);
    // The notifier is null until startAfterFirstFrame, so a resume before the first show asks for
    // nothing.
    if (state != AppLifecycleState::Resumed || !m_messageListNotifier ||
        m_messageListNotifier->isDisposed()) {
        return;
    }
    spawn(u"Chat", m_messageListNotifier->loadMessages());
    NIMBREL_CHECK(hasProviderContainer(), return );
    // Its watchers keep the kind they have until the new details arrive.
    providerContainer().invalidate(chatDetailProvider(m_args.chatId));
}

// ---- state -------------------------------------------------------------------------------------

ChatType ChatDetailPage::currentChatType() const
{
    // The loaded type wins; the one from the arguments serves until details have arrived.
    return m_detailType.value_or(m_args.chatType);
}

void ChatDetailPage::onDetailsChanged(const ChatDetailState &state)
{
    // A reload keeps the last known type and profile access, so the rows don't change twice.
    if (state.isLoading || !state.value) {
        return;
    }
    // Both old values are taken before the assignments below, or the comparison at the end could
    // never differ.
    const ChatType before = currentChatType();
    const bool couldOpen = m_canOpenProfile;
    m_detailType = state.value->type;
    m_canOpenProfile = state.value->canViewMemberProfile();
    // Only a screen opened without a name takes its title from the details.
    if (m_args.name.isEmpty() && state.value->name && !state.value->name->isEmpty()) {
        m_title->setText(*state.value->name);
    }
    // Bubbles depend on the type and on profile access, so they are rebuilt when either changes
    // and left alone otherwise.
    if (before != currentChatType() || couldOpen != m_canOpenProfile) {
        m_empty->setChatType(currentChatType());
        restyleRows();
    }
}

void ChatDetailPage::onMessagesChanged()
{
    // Read only a holder that is alive: a change may be its disposal (sign-out, the container's end).
    NIMBREL_CHECK(hasProviderContainer(), return );
    // find can return null, unlike the references read gives, so a holder that is already gone is
    // noticed.
    MessageListNotifier *messages = providerContainer().find(messageListProvider(m_args.chatId));
    if (!m_messages || !messages || messages->isDisposed()) {
        return;
    }
    // Read before setMessages, while the model still holds the previous list; a different first id
    // afterwards means an arrival.
    const QString newestBefore = m_model->messageCount() > 0 ? m_model->messageAt(0)->id : QString();
    m_model->setMessages(messages->state());
    refreshMessageArea();
    // Only arrivals grow the list without the user asking: an older page was scrolled to.
    const bool arrived = m_model->messageCount() > 0 && m_model->messageAt(0)->id != newestBefore;
    // Trimming starts above twice the kept number and goes down to that number, so at least as
    // many messages have to arrive again before the next trim. The flag keeps a burst of arrivals
    // to one scheduled run.
    if (arrived && m_model->messageCount() > 2 * kKeptMessages && !m_releaseScheduled) {
        // Not from inside the holder's own change.
        m_releaseScheduled = true;
        Timer::singleShot(Millis(0), this, [this] { releaseOffScreenMessages(); });
    }
}

// Runs from the event loop after an arrival and drops old messages to bound the list.
void ChatDetailPage::releaseOffScreenMessages()
{
    m_releaseScheduled = false;
    // Tested again because time has passed: the list may have shrunk, or the user may have
    // scrolled up into the very messages that would go.
    if (!m_messageListNotifier || m_model->messageCount() <= 2 * kKeptMessages ||
        scrollOffset() > kScrollButtonThreshold) {
        return;
    }
    m_messageListNotifier->releaseOlderThan(kKeptMessages);
    // The entry animation needs to know only the messages still listed.
    QSet<QString> kept;
    for (const MessageItem &item : m_model->messages()) {
        // Each message is remembered under two keys, so both have to be carried over.
        for (const QString &key : {entryKey(item), u"i:"_s + item->id}) {
            if (m_shownMessageKeys.contains(key)) {
                kept.insert(key);
            }
        }
    }
    m_shownMessageKeys = std::move(kept);
}

// Shows exactly one of the three: the list if there are messages, else the skeleton before the
// first load has ended and the empty view after it.
void ChatDetailPage::refreshMessageArea()
{
    const bool empty = m_model->messageCount() == 0;
    m_list->setVisible(!empty);
    m_skeleton->setVisible(empty && !m_initialLoadDone);
    m_empty->setVisible(empty && m_initialLoadDone);
}

void ChatDetailPage::restyleRows()
{
    if (m_model && m_model->messageCount() > 0) {
        m_model->refreshAll();
    }
}

const MessageRowsModel &ChatDetailPage::rowsModel() const
{
    return *m_model;
}

// Collects what one bubble needs to draw itself and, if it is interactive, to act. Rows built from
// it keep copies, so a change of colours or chat type reaches them through restyleRows.
MessageBubble::Inputs ChatDetailPage::bubbleInputs(const MessageItem &item, bool isFirstInGroup,
                                                   bool isLastInGroup, bool interactive)
{
    const ChatType type = currentChatType();
    MessageBubble::Inputs in;
    in.message = item;
    in.isFirstInGroup = isFirstInGroup;
    in.isLastInGroup = isLastInGroup;
    in.showSenderInfo = type != ChatType::Private && !item->isMe;
    in.canOpenProfile = m_canOpenProfile;
    in.outgoingColor = m_outgoing;
    in.incomingColor = m_incoming;
    if (item->replyTo) {
        // A quoted message that is loaded supplies its current type, thumbnail and text.
        if (const std::optional<MessageItem> quoted = m_model->findById(item->replyTo->msgId)) {
            in.replyType = (*quoted)->type;
            in.replyThumbnail = ReplyPreview::thumbForMessage(*quoted);
            in.replyFileName = (*quoted)->fileName;
            in.replyContent = (*quoted)->content;
            in.replySenderName = (*quoted)->isMe ? nimbrel::tr(u"cd_you"_s) : (*quoted)->senderName;
        } else if (item->replyTo->fromMe) {
            // The quoted message is not loaded: the quote itself says whose it is.
            in.replySenderName = nimbrel::tr(u"cd_you"_s);
        }
    }
    // A bubble shown for display alone gets no callbacks.
    if (!interactive) {
        return in;
    }
    const QPointer<ChatDetailPage> self(this);
    const QString id = item->id;
    // Captures the id and a weak page pointer: the bubble may be used after the message was
    // replaced in the model or the page has gone.
    in.onLongPressStart = [self, id](QPoint global) {
        if (self) {
            self->showMessageOptions(id, global);
        }
    };
    in.onSecondaryTapDown = in.onLongPressStart;
    in.onDoubleTap = [] { GlobalHaptics::light(); };
    if (item->replyTo) {
        // Holds its own copy of the quote, as the message it came from may be released.
        in.onReplyTap = [self, quote = *item->replyTo] {
            if (self) {
                self->scrollToReply(quote);
            }
        };
    }
    // Mentions are for conversations with several members and call taps for private ones, so a
    // bubble gets one or the other.
    if (type != ChatType::Private) {
        in.onAvatarLongPress = [self](const QString &, const QString &senderName) {
            if (self) {
                self->mentionUser(senderName);
            }
        };
    } else {
        in.onCallTap = [self](bool video) {
            if (self) {
                self->startCall(video);
            }
        };
    }
    return in;
}

// Answers whether the row should animate in and records it as shown in the same step, so a row
// rebuilt by scrolling or restyling doesn't animate again.
bool ChatDetailPage::takeEntryAnimation(int index, const MessageItem &item)
{
    const QString key = entryKey(item);
    const QString idKey = u"i:"_s + item->id;
    // Only the newest message from someone else qualifies, and only after the first load; older
    // pages have a higher index and own messages are left out.
    const bool animate = m_initialLoadDone && index == 0 && !item->isMe &&
                         !m_shownMessageKeys.contains(key) && !m_shownMessageKeys.contains(idKey);
    m_shownMessageKeys.insert(key);
    // The second key is the id alone, so a message is still recognised if its entryKey comes out
    // differently next time.
    m_shownMessageKeys.insert(idKey);
    return animate;
}

// ---- scrolling ---------------------------------------------------------------------------------

int ChatDetailPage::maxScrollOffset() const
{
    return m_list->verticalScrollBar()->maximum();
}

// Counts from the bottom: 0 is the newest message. With a maximum of 1000 and a bar value of 900
// the offset is 100, and it stays 100 if older rows raise both numbers by 200.
int ChatDetailPage::scrollOffset() const
{
    const QScrollBar *bar = m_list->verticalScrollBar();
    return bar->maximum() - bar->value();
}

// The inverse of scrollOffset, with the offset held in range: for a maximum of 1000, 100 sets the
// bar to 900 and -5 sets it to 1000.
void ChatDetailPage::setScrollOffset(int offset)
{
    QScrollBar *bar = m_list->verticalScrollBar();
    bar->setValue(bar->maximum() - std::clamp(offset, 0, bar->maximum()));
}

void ChatDetailPage::onScroll()
{
    const int offset = scrollOffset();
    const bool show = offset > kScrollButtonThreshold && m_model->messageCount() > 0;
    // The button is touched on a crossing of the threshold, not on each step of a scroll.
    if (show != m_showScrollToBottom) {
        m_showScrollToBottom = show;
        m_scrollButton->setVisible(show);
    }
    // Compares offsets and not bar values, so older rows added at the top, which move the bar but
    // not the view, leave the focus alone.
    if (offset != m_lastOffset && m_input->hasFocus()) {
        m_unfocusTimer->start(kUnfocusDelay);
    }
    m_lastOffset = offset;
    loadOlderIfNearTop();
}

// Called on each scroll and after each loaded page. The busy flag keeps it from starting a second
// load while one is running.
void ChatDetailPage::loadOlderIfNearTop()
{
    // The distance to the top is the top-based value of the bar.
    if (m_model->messageCount() > 0 && !m_isLoadingMore &&
        m_list->verticalScrollBar()->value() < kLoadOlderDistance) {
        spawn(u"Chat", loadMoreMessages());
    }
}

// Sets the page's flag and the bar's panel together; emojiToggleRequested flips the flag, so the
// two have to agree.
void ChatDetailPage::dismissKeyboardAndEmoji()
{
    if (m_input->hasFocus()) {
        m_input->clearFocus();
    }
    m_showEmojiPicker = false;
    m_inputBar->setShowEmojiPicker(false);
}

void ChatDetailPage::dropInputFocusForScroll()
{
    if (m_input->hasFocus()) {
        m_input->clearFocus();
    }
}

QCoro::Task<> ChatDetailPage::loadMoreMessages()
{
    if (m_isLoadingMore || !m_messageListNotifier) {
        co_return;
    }
    // Set before the wait, since scrolls keep arriving while the page of messages loads.
    m_isLoadingMore = true;
    const QPointer<ChatDetailPage> self(this);
    QPointer<MessageListNotifier> messages = m_messageListNotifier;
    const int before = m_model->messageCount();
    QCoro::Task<> loading = messages->loadMoreMessages();
    co_await loading;
    if (!self) {
        co_return;
    }
    // Cleared before the look for another page, which would otherwise see a load in progress and
    // stop.
    m_isLoadingMore = false;
    // A wheel held against the top moves the bar no further, so no scroll reports that the page
    // just added still leaves the view near the top: look again while pages keep coming.
    if (m_model->messageCount() > before) {
        // A load that added nothing doesn't get here, which ends the chain at the start of the
        // conversation.
        loadOlderIfNearTop();
    }
}

// Moves the view to an offset from the bottom and completes when the animation has ended. One
// controller is shared by all scrolls, so a new run takes over from one still going.
QCoro::Task<> ChatDetailPage::animateOffsetTo(int offset, std::chrono::milliseconds duration,
                                              QEasingCurve curve)
{
    dropInputFocusForScroll();
    if (!m_scroller) {
        m_scroller = new AnimationController(duration, this);
    }
    m_scroller->stop();
    // Removes the previous run's callback; left in place, it would keep pulling the view towards
    // the old target.
    m_scroller->disconnect(this);
    m_scroller->setDuration(duration);
    m_scroller->setCurve(curve);
    // Read after the stop, so a run that replaces another continues from where the view is now.
    const int from = scrollOffset();
    connect(m_scroller, &AnimationController::valueChanged, this, [this, from, offset](double) {
        const double t = m_scroller->curvedValue();
        // From 300 to 0 at a curved value of 0.5 this gives 150.
        setScrollOffset(int(std::lround(from + (offset - from) * t)));
    });
    const QPointer<ChatDetailPage> self(this);
    const QPointer<AnimationController> scroller = m_scroller;
    m_scroller->setValue(0);
    m_scroller->forward();
    // Until the run ends (or another scroll replaces it).
    while (self && scroller && scroller->isAnimating()) {
        // Waits in short pauses and tests both pointers after each one, as the page and its
        // controller can go during any of them.
        QCoro::Task<> pause = ownedDelay(kJumpCheckPause, self);
        co_await pause;
    }
}

void ChatDetailPage::scrollToBottom()
{
    // An empty list has nothing to scroll to, and the list widget is hidden then.
    if (m_model->messageCount() == 0) {
        return;
    }
    spawn(u"Chat", animateOffsetTo(0, kScrollToBottomDuration, QEasingCurve::OutQuad));
}

// ---- composer hooks ----------------------------------------------------------------------------

void ChatDetailPage::mentionUser(const QString &name)
{
    const QTextCursor cursor = m_input->textCursor();
    // The caret sits at the end of a selection; the selection itself stays.
    const std::optional<int> caret = m_input->toPlainText().isEmpty() && !m_input->hasFocus()
                                         ? std::optional<int>()
                                         : std::optional<int>(cursor.position());
    // An empty, unfocused input passes no caret, which leaves the position to insertMention.
    const auto [text, at] = insertMention(m_input->toPlainText(), caret, name);
    m_input->setPlainText(text);
    // setPlainText resets the cursor, so the new position is set afterwards.
    QTextCursor moved = m_input->textCursor();
    moved.setPosition(at);
    m_input->setTextCursor(moved);
    m_input->setFocus();
}

void ChatDetailPage::handleReEdit(const MessageItem &message)
{
    // Reply and edit modes end first, so the restored text isn't sent as an edit or an answer to
    // something else.
    m_composer->clearModes();
    m_input->setPlainText(message->content);
    QTextCursor end = m_input->textCursor();
    end.movePosition(QTextCursor::End);
    m_input->setTextCursor(end);
    m_input->setFocus();
}

// The set answers membership quickly and the list keeps the order of picking; both change
// together, here and in enterSelectionMode. remove() also tells whether the message was selected.
void ChatDetailPage::toggleMessageSelection(const QString &messageId)
{
    if (m_selectedMessageIds.remove(messageId)) {
        m_selectionOrder.removeAll(messageId);
        // Deselecting the last message ends selection mode.
        if (m_selectedMessageIds.isEmpty()) {
            setSelectionMode(false);
        }
    } else {
        m_selectedMessageIds.insert(messageId);
        m_selectionOrder.append(messageId);
    }
    if (m_selection) {
        m_selection->sync();
    }
}

// Adds the message before the mode is switched on, so the rows and the bar are refreshed with it
// already selected.
void ChatDetailPage::enterSelectionMode(const MessageItem &message)
{
    if (!m_selectedMessageIds.contains(message->id)) {
        m_selectedMessageIds.insert(message->id);
        m_selectionOrder.append(message->id);
    }
    // setSelectionMode returns early when the mode is on, so the refresh has to happen here.
    if (m_isSelectionMode) {
        restyleRows();
        m_selection->sync();
        return;
    }
    setSelectionMode(true);
}

void ChatDetailPage::setSelectionMode(bool on)
{
    if (on == m_isSelectionMode) {
        return;
    }
    m_isSelectionMode = on;
    // Leaving forgets the selection, so the next one starts empty.
    if (!on) {
        m_selectedMessageIds.clear();
        m_selectionOrder.clear();
    }
    restyleRows();
    // The selection bar takes the input area's place (and a membership bar comes back after it).
    if (on && m_parts) {
        // On entering, this restores hidden composer widgets before the selection bar is
        // synchronised.
        refreshBottomChoice();
    }
    if (m_selection) {
        m_selection->sync();
    }
    // On leaving, the selection bar is synchronised first, as refreshBottomChoice records which
    // widgets of the bottom area are visible.
    if (!on && m_parts) {
        refreshBottomChoice();
    }
}

void ChatDetailPage::handleDroppedFiles(const QStringList &paths)
{
    Q_EMIT filesDropped(paths);
    spawn(u"Chat", m_attachments->handleDroppedFiles(paths));
}

void ChatDetailPage::showMessageOptions(const QString &messageId, QPoint globalPos)
{
    // While messages are being selected the options menu stays closed.
    if (!m_isSelectionMode && m_actions) {
        m_actions->showMessageOptions(messageId, globalPos);
    }
}

void ChatDetailPage::stopTyping()
{
    m_composer->stopTyping();
}

// ---- composer ----------------------------------------------------------------------------------

void ChatDetailPage::buildComposer(QLayout *bottom)
{
    // The input bar comes first because the composer works on its text field. The hooks are set
    // before the signals are connected, and the attachments come last because they use both.
    m_inputBar = new ChatInputBar(m_bottomArea);
    m_input = m_inputBar->input();
    m_composer = new Composer(m_args.chatId, m_input, this);
    m_composer->hooks().scrollToBottom = [this] { scrollToBottom(); };
    // A peer who takes messages from friends only stops the send with the need-friend flow.
    m_composer->hooks().friendGuard = [this] { return guardFriendship(); };
    m_composer->hooks().showError = [this](const QString &key) {
        SnackBarHost::show(this, SnackBarOptions(nimbrel::tr(key)).withKind(SnackBarKind::Error));
    };
    bottom->addWidget(m_inputBar);
    connect(
        m_inputBar, &ChatInputBar::sendRequested, m_composer,
        [composer = m_composer](const QString &text) { spawn(u"Chat", composer->sendWithContext(text)); });
    connect(m_inputBar, &ChatInputBar::fieldPressedWithEmojiOpen, this, [this] {
        m_showEmojiPicker = false;
        m_inputBar->setShowEmojiPicker(false);
    });
    connect(m_inputBar, &ChatInputBar::emojiToggleRequested, this, [this] {
        m_showEmojiPicker = !m_showEmojiPicker;
        m_inputBar->setShowEmojiPicker(m_showEmojiPicker);
    });
    connect(m_inputBar, &ChatInputBar::stickerPicked, m_composer, &Composer::sendSticker);
    connect(m_inputBar, &ChatInputBar::voiceRequested, this, [this] { spawn(u"Chat", startVoiceRecord()); });
    connect(m_composer, &Composer::modeChanged, this, &ChatDetailPage::refreshStrip);
    // Tells the bar about pending media, independently of the strip, which installAttachments
    // connects to the same signal.
    connect(m_composer, &Composer::pendingMediaChanged, this,
            [this] { m_inputBar->setHasPendingMedia(!m_composer->pendingMedia().isEmpty()); });
    installAttachments();
}

// Replaces the guard for attachments too, because their hook calls the composer's.
void ChatDetailPage::setFriendGuard(std::function<bool()> guard)
{
    m_composer->hooks().friendGuard = std::move(guard);
}

void ChatDetailPage::refreshStrip()
{
    // The edit wins when both are somehow set.
    const std::optional<MessageItem> &target =
        m_composer->editingMessage() ? m_composer->editingMessage() : m_composer->replyingTo();
    // The strip is rebuilt and not updated, as its mode, message and dark flag are fixed in the
    // constructor.
    delete m_strip;
    if (target) {
        const auto mode =
            m_composer->editingMessage() ? ReplyEditStrip::Mode::Edit : ReplyEditStrip::Mode::Reply;
        m_strip = new ReplyEditStrip(mode, *target, AppTheme::current().isDark(), m_bottomArea);
        m_strip->setObjectName(u"replyEditStrip"_s);
        // The mode is captured, so closing cancels what this strip was built for.
        connect(m_strip, &ReplyEditStrip::closeRequested, this, [this, mode] {
            if (mode == ReplyEditStrip::Mode::Edit) {
                m_composer->cancelEdit();
            } else {
                m_composer->cancelReply();
            }
        });
        // Index 0 puts it at the top of the bottom area, above pending media and the input bar.
        static_cast<QBoxLayout *>(m_bottomArea->layout())->insertWidget(0, m_strip);
    }
}

// ---- drop target -------------------------------------------------------------------------------

void ChatDetailPage::dragEnterEvent(QDragEnterEvent *event)
{
    // Drags without URLs are not accepted, so the overlay stays hidden for them.
    if (!event->mimeData()->hasUrls()) {
        return;
    }
    event->acceptProposedAction();
    m_isDragging = true;
    m_dropOverlay->show();
    m_dropOverlay->raise();
}

// Applies the same test as dragEnterEvent, so a drag accepted there stays accepted while it moves.
void ChatDetailPage::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

void ChatDetailPage::dragLeaveEvent(QDragLeaveEvent *event)
{
    QWidget::dragLeaveEvent(event);
    m_isDragging = false;
    m_dropOverlay->hide();
}

void ChatDetailPage::dropEvent(QDropEvent *event)
{
    // A drop ends the drag without a leave event, so the overlay has to be hidden here as well.
    m_isDragging = false;
    m_dropOverlay->hide();
    QStringList paths;
    for (const QUrl &url : event->mimeData()->urls()) {
        // Web addresses also count as URLs; they are left out because the attachments take file
        // paths.
        if (url.isLocalFile()) {
            paths.append(url.toLocalFile());
        }
    }
    event->acceptProposedAction();
    if (!paths.isEmpty()) {
        handleDroppedFiles(paths);
    }
}

// ---- jump and highlight ------------------------------------------------------------------------

MessageRow *ChatDetailPage::rowOfMessage(int index) const
{
    // Null means either an index outside the list or a row that is not built now, so the result
    // has to be tested.
    if (index < 0 || index >= m_model->messageCount()) {
        return nullptr;
    }
    return static_cast<MessageRow *>(m_list->rowWidget(MessageRowsModel::rowOfIndex(index)));
}

// Brings a message on screen, loading older ones first if needed. The id comes by value because it
// is used after waits, and the index is looked up again after loading since new rows shift it.
QCoro::Task<> ChatDetailPage::jumpToMessageById(QString messageId, qint64 knownSeq)
{
    int index = m_model->indexOfId(messageId);
    if (index < 0) {
        if (!m_messageListNotifier) {
            co_return;
        }
        std::optional<qint64> seq;
        // A positive seq from the caller is used as it is; 0 or less means unknown, and the pinned
        // messages are then searched for it.
        if (knownSeq > 0) {
            seq = knownSeq;
        } else {
            NIMBREL_CHECK(hasProviderContainer(), co_return );
            if (auto *pinned = providerContainer().find(pinnedMessagesProvider(m_args.chatId))) {
                for (const MessageItem &item : pinned->state()) {
                    if (item->id == messageId) {
                        seq = item->seq;
                        break;
                    }
                }
            }
        }
        const QPointer<ChatDetailPage> self(this);
        QPointer<MessageListNotifier> messages = m_messageListNotifier;
        QCoro::Task<bool> paging = messages->ensureMessageLoaded(messageId, seq);
        const bool found = co_await paging;
        if (!self) {
            co_return;
        }
        // Without the message there is nothing to scroll to, so the user is told and the view
        // stays where it is.
        if (!found) {
            showSnack(u"cd_original_unavailable"_s);
            co_return;
        }
        index = m_model->indexOfId(messageId);
        if (index < 0) {
            co_return;
        }
    }
    QCoro::Task<> showing = ensureVisibleAndHighlight(messageId, index);
    co_await showing;
}

// Finds the quoted message among the loaded ones, by id and then by sender and trimmed text.
// Unlike jumpToMessageById it loads nothing.
void ChatDetailPage::scrollToReply(const ReplyInfo &quote)
{
    int index = m_model->indexOfId(quote.msgId);
    const QString wanted = quote.content.trimmed();
    // A quote without text skips the second search, as it would match any message of that sender
    // with empty content.
    if (index < 0 && !wanted.isEmpty()) {
        const QList<MessageItem> &items = m_model->messages();
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (items.at(i)->senderName == quote.senderName && items.at(i)->content.trimmed() == wanted) {
                // The first match is the newest, since the list starts with the newest message.
                index = int(i);
                break;
            }
        }
    }
    if (index < 0) {
        showSnack(u"cd_original_not_in_view"_s);
        return;
    }
    spawn(u"Chat", ensureVisibleAndHighlight(m_model->messageAt(index)->id, index));
}

// Scrolls to the row if it is built and returns true; false means nothing has moved and the caller
// has to get the row built first.
QCoro::Task<bool> ChatDetailPage::revealIfBuilt(QString messageId, int index)
{
    MessageRow *row = rowOfMessage(index);
    // The index may be out of date after arrivals, so the row has to carry the wanted id as well.
    if (!isBubbleRow(row) || row->message()->id != messageId) {
        co_return false;
    }
    const QRect rect = m_list->rowRect(MessageRowsModel::rowOfIndex(index));
    const int view = m_list->viewport()->height();
    // Zero for a row taller than the view, which then has its lower edge at the bottom of the
    // list.
    const int free = std::max(0, view - rect.height());
    // The row's lower edge lies 35 % of the free space above the list's bottom edge.
    const int wantedBottom = view - int(std::lround(kRevealBottomShare * free));
    // A larger offset moves rows down. In a view of 600 a row of 100 leaves 500 free, so its lower
    // edge should be at 425; if it is at 300 now, the offset grows by 125.
    const int target = scrollOffset() + (wantedBottom - (rect.y() + rect.height()));
    QCoro::Task<> scrolling =
        animateOffsetTo(std::clamp(target, 0, maxScrollOffset()), kRevealDuration, QEasingCurve::InOutCubic);
    co_await scrolling;
    co_return true;
}

// Tries the direct reveal first. Otherwise it scrolls to the estimated place, waits for the row to
// be built and repeats, because rows measured on the way make the next estimate better.
QCoro::Task<> ChatDetailPage::ensureVisibleAndHighlight(QString messageId, int target)
{
    if (m_model->messageCount() == 0 || !m_list->isVisible()) {
        co_return;
    }
    const QPointer<ChatDetailPage> self(this);
    QCoro::Task<bool> revealing = revealIfBuilt(messageId, target);
    if (co_await revealing) {
        if (self) {
            highlightMessage(messageId);
        }
        co_return;
    }
    for (int pass = 0; pass < kJumpPasses; ++pass) {
        if (!self || m_model->messageCount() == 0) {
            co_return;
        }
        // The list knows every row's place (estimated until the row was measured): go where the
        // target's lower edge meets the list's bottom edge.
        const int row = MessageRowsModel::rowOfIndex(std::min(target, m_model->messageCount() - 1));
        const QRect rect = m_list->rowRect(row);
        const int view = m_list->viewport()->height();
        // The row rectangle is relative to the view. With a view of 600, an offset of 200 and a
        // lower edge at -800, the estimate is 200 + 1400 = 1600.
        const int estimate =
            std::clamp(scrollOffset() + (view - (rect.y() + rect.height())), 0, maxScrollOffset());
        // Long distances are jumped, as an animation would have to build the rows in between.
        if (std::abs(estimate - scrollOffset()) > kJumpWithoutAnimation) {
            setScrollOffset(estimate);
        } else {
            QCoro::Task<> scrolling = animateOffsetTo(estimate, kJumpAnimation, QEasingCurve::OutCubic);
            co_await scrolling;
        }
        for (int check = 0; check < kJumpChecks; ++check) {
            if (!self) {
                co_return;
            }
            // Looked up on every check, since messages can arrive or be released during the
            // pauses.
            const int index = m_model->indexOfId(messageId);
            if (index >= 0 && isBubbleRow(rowOfMessage(index))) {
                QCoro::Task<bool> reveal = revealIfBuilt(messageId, index);
                co_await reveal;
                if (self) {
                    highlightMessage(messageId);
                }
                co_return;
            }
            QCoro::Task<> pause = ownedDelay(kJumpCheckPause, self);
            co_await pause;
        }
        if (self) {
            // Aims the next pass at the current index; a message no longer listed gives -1, which
            // becomes 0.
            target = std::max(0, m_model->indexOfId(messageId));
        }
    }
    if (!self) {
        co_return;
    }
    // One last attempt after the passes. The highlight is set whether or not it succeeds, so the
    // row can still show it if it is built in time.
    QCoro::Task<bool> lastReveal = revealIfBuilt(messageId, std::max(0, m_model->indexOfId(messageId)));
    co_await lastReveal;
    if (self) {
        highlightMessage(messageId);
    }
}

void ChatDetailPage::highlightMessage(const QString &messageId)
{
    // The number makes a second highlight of the same message differ from the first, so rows can
    // tell the two apart.
    ++m_highlightSeq;
    m_highlight = std::make_pair(messageId, m_highlightSeq);
    refreshHighlights();
    const QPointer<ChatDetailPage> self(this);
    auto *timer = new Timer(this);
    timer->setSingleShot(true);
    connect(timer, &Timer::timeout, this, [this, timer, messageId] {
        timer->deleteLater();
        // A newer highlight on another message is left alone when this older timer ends.
        if (m_highlight && m_highlight->first == messageId) {
            m_highlight.reset();
        }
    });
    timer->start(kHighlightDuration);
}

// Touches built rows only. With nothing built the range may start at -1; the lower bound of 0
// keeps the loop from asking for a negative row.
void ChatDetailPage::refreshHighlights()
{
    const auto [first, last] = m_list->builtRows();
    for (int row = std::max(first, 0); row <= last; ++row) {
        if (auto *widget = static_cast<MessageRow *>(m_list->rowWidget(row))) {
            widget->refreshHighlight();
        }
    }
}

void ChatDetailPage::showSnack(const QString &key)
{
    SnackBarHost::show(this, SnackBarOptions(nimbrel::tr(key)).withDuration(kSnackDuration));
}

} // namespace nimbrel
