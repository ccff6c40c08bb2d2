/*
 * Shows the conversation list page: a header with title and two buttons above a lazily built list
 * of search box, announcements entry, conversations and a footer or empty state. Data comes from
 * the provider container: followChatList subscribes to it, rebuildRows feeds the rows model, and
 * RowDelegate turns model rows into widgets. Clicks go the other way, writing the selected
 * conversation or the side panel into providers. Rows exist only while built, so flags such as the
 * selection are kept in members and pushed to the live widgets as well.
 */
#include "features/chat_list/pages/chat_page.h"

#include "core/i18n/app_localizations.h"
#include "core/platform/app_lifecycle.h"
#include "core/services/api/auth_service.h"
#include "core/services/api/system_settings_service.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/check.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/lazy_list_view.h"
#include "core/widgets/progress_spinner.h"
#include "core/widgets/snack_bar_host.h"
#include "features/announcement/widgets/announcement_entry_tile.h"
#include "features/chat/providers/chat_list_provider.h"
#include "features/chat_list/widgets/chat_list_colors.h"
#include "features/chat_list/widgets/chat_list_icons.h"
#include "features/chat_list/widgets/chat_list_item.h"
#include "features/chat_list/widgets/chat_rows_model.h"
#include "features/chat_list/widgets/desktop_create_menu.h"
#include "features/contacts/providers/contact_list_provider.h"
#include "features/profiles/widgets/create_chat_sheets.h"
#include "shared/navigation/desktop_state.h"
#include "shared/widgets/page_gradient_background.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

// The label passed with the tasks this page spawns.
constexpr auto kChatPageArea = u"Chat";
constexpr int kChatPageHeaderHeight = 52;
constexpr int kChatPageHeaderPadX = 12;
constexpr int kHeaderButton = 32;
constexpr int kHeaderIcon = 24;
constexpr int kChatPageTitleSize = 17;
constexpr int kTitleSpinner = 14;
constexpr int kChatPageSearchHeight = 36;
constexpr int kSearchMarginX = 12;
constexpr int kSearchMarginY = 8;
constexpr int kSearchIcon = 16;
constexpr int kChatPageSearchRadius = 10;
constexpr int kSearchTextSize = 14;
constexpr int kChatPageFooterHeight = 20;
constexpr int kChatPageEmptyMinHeight = 220;
constexpr int kEmptyPicture = 72;
// The share of the free height that goes above the picture and its text.
constexpr double kEmptyPlacement = 0.4;
constexpr int kChatPageEmptyTextSize = 15;
// The empty list's picture is drawn at half opacity.
constexpr double kEmptyPictureOpacity = 128.0 / 255;

// A round icon button of the header, drawn with the list's icons.
class HeaderIconButton : public QAbstractButton {
public:
    HeaderIconButton(ChatListIcon icon, const QString &name, QWidget *parent)
        : QAbstractButton(parent)
        , m_icon(icon)
    {
        setObjectName(name);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(kHeaderButton, kHeaderButton);
        // Has Qt repaint the button when the pointer enters or leaves, which the underMouse() test
        // in paintEvent depends on.
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = AppTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            QColor hover = theme.textColor;
            hover.setAlpha(kHoverTintAlpha);
            p.setPen(Qt::NoPen);
            p.setBrush(hover);
            p.drawEllipse(rect());
        }
        // Centres the icon, leaving (32 - 24) / 2 = 4 pixels on each side.
        const QRectF box((width() - kHeaderIcon) / 2.0, (height() - kHeaderIcon) / 2.0, kHeaderIcon,
                         kHeaderIcon);
        paintChatListIcon(p, m_icon, box, theme.textColor);
    }

private:
    ChatListIcon m_icon;
};

// The search box: it takes no input, a click opens the search.
class SearchBox : public QWidget {
public:
    SearchBox(std::function<void()> onTap, QWidget *parent)
        : QWidget(parent)
        , m_onTap(std::move(onTap))
    {
        setObjectName(u"searchBox"_s);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(kChatPageSearchHeight);
    }

    // Does what a click does, without a mouse event.
    void tap() { m_onTap(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = AppTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(theme.inputFill);
        p.drawRoundedRect(rect(), kChatPageSearchRadius, kChatPageSearchRadius);
        QFont font = this->font();
        font.setPixelSize(kSearchTextSize);
        p.setFont(font);
        const QString text = nimbrel::tr(u"search"_s);
        const double textWidth = QFontMetricsF(font).horizontalAdvance(text);
        // Icon, a gap of 6 and the text are centred as one group. In a box 280 wide with a text of
        // 40 the total is 62 and the icon starts at 109.
        const double total = kSearchIcon + 6 + textWidth;
        const double x = (width() - total) / 2;
        paintChatListIcon(p, ChatListIcon::Search,
                          QRectF(x, (height() - kSearchIcon) / 2.0, kSearchIcon, kSearchIcon),
                          theme.secondaryText);
        p.setPen(theme.secondaryText);
        // The spare pixel keeps a fractional text width from clipping the last letter.
        p.drawText(QRectF(x + kSearchIcon + 6, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   text);
    }
    // Accepting the press makes this widget receive the release too; an ignored press would travel
    // up to the parents and the click would be lost here.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Letting go outside the box cancels the click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            m_onTap();
        }
    }

private:
    std::function<void()> m_onTap;
};

// The first row of the list: the search box and the announcements entry.
class TopBlock : public QWidget {
public:
    TopBlock(ChatPage *page, Presentation presentation, QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(u"chatListTop"_s);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *searchRow = new QVBoxLayout;
        searchRow->setContentsMargins(kSearchMarginX, kSearchMarginY, kSearchMarginX, kSearchMarginY);
        // The callbacks hold the bare page pointer, so the row must not outlive the page; the
        // page's destructor takes the model off the list for that reason among others.
        m_search = new SearchBox([page] { page->openSearch(); }, this);
        searchRow->addWidget(m_search);
        column->addLayout(searchRow);
        // The entry row spans the list's width, as the conversation rows do.
        m_tile = new AnnouncementEntryTile([page] { page->openAnnouncements(); }, presentation, this);
        column->addWidget(m_tile);
    }

    SearchBox *search() const { return m_search; }
    AnnouncementEntryTile *tile() const { return m_tile; }

    // The height is put together by hand: 36 + 2 * 8 = 52 for the search part, plus whatever the
    // announcements entry asks for.
    QSize sizeHint() const override
    {
        return {QWidget::sizeHint().width(),
                kChatPageSearchHeight + 2 * kSearchMarginY + m_tile->sizeHint().height()};
    }

private:
    SearchBox *m_search;
    AnnouncementEntryTile *m_tile;
};

// What stands where the rows would while there is no conversation: the chat picture above "no_chats",
// at 40 % of the free height.
class EmptyStateRow : public QWidget {
public:
    explicit EmptyStateRow(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(u"chatListEmpty"_s);
    }

    // Sets the height that sizeHint() reports. updateGeometry() announces the change to the
    // parent's layout, and an unchanged height causes no layout work.
    void setFill(int height)
    {
        if (height != m_fill) {
            m_fill = height;
            updateGeometry();
        }
    }

    // Until the list is known to be empty (the stored rows may still be on their way) the place
    // stays blank rather than telling a returning user there are no chats.
    void setShown(bool shown)
    {
        if (shown != m_shown) {
            m_shown = shown;
            update();
        }
    }
    bool isShown() const { return m_shown; }
    QSize sizeHint() const override { return {0, m_fill}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_shown) {
            return;
        }
        const AppTheme &theme = AppTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QFont font = this->font();
        font.setPixelSize(kChatPageEmptyTextSize);
        const QFontMetricsF metrics(font);
        const double pairHeight = kEmptyPicture + 12 + metrics.height();
        // With a height of 400 and a text line of 20 the pair is 104 high and starts at (400 -
        // 104) * 0.4 = 118.4. A row shorter than the pair starts at 0 instead of above its own
        // edge.
        const double top = std::max(0.0, (height() - pairHeight) * kEmptyPlacement);
        QImage picture(u":/assets/icons/tab_chat_active.png"_s);
        // If the picture cannot be loaded, the text still stands at its usual place below the gap.
        if (!picture.isNull()) {
            const QRectF box((width() - kEmptyPicture) / 2.0, top, kEmptyPicture, kEmptyPicture);
            p.setOpacity(kEmptyPictureOpacity);
            p.drawImage(box, picture);
            p.setOpacity(1);
        }
        p.setFont(font);
        p.setPen(theme.secondaryText);
        p.drawText(QRectF(0, top + kEmptyPicture + 12, width(), metrics.height()),
                   Qt::AlignHCenter | Qt::AlignTop, nimbrel::tr(u"no_chats"_s));
    }

private:
    int m_fill = kChatPageEmptyMinHeight;
    bool m_shown = false;
};

// Paints nothing; it only leaves 20 pixels of space below the last conversation.
class ChatPageFooterRow : public QWidget {
public:
    explicit ChatPageFooterRow(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(u"chatListFooter"_s);
    }
    QSize sizeHint() const override { return {0, kChatPageFooterHeight}; }
};

} // namespace

// Builds the row widgets: the top block, a conversation row, the footer or the empty state.
class ChatPage::RowDelegate : public LazyListDelegate {
public:
    RowDelegate(ChatPage *page, ChatRowsModel *rows)
        : m_page(page)
        , m_rows(rows)
    {
    }

    // The kind travels through the list as a plain int and createRow() casts it back, so both must
    // use the same enum.
    int rowType(const QModelIndex &index) const override { return int(m_rows->kindAt(index.row())); }

    QWidget *createRow(int type, QWidget *parent) override
    {
        switch (ChatRowsModel::Kind(type)) {
        case ChatRowsModel::Kind::Top:
            return new TopBlock(m_page, m_page->presentation(), parent);
        case ChatRowsModel::Kind::Chat: {
            auto *row = new ChatListItem(parent);
            // The conversation is read from the row at the moment of the tap. A row widget can be
            // bound to another conversation later, so capturing the id here would open the wrong
            // one.
            QObject::connect(row, &ChatListItem::tapped, m_page,
                             [page = m_page, row] { page->openChat(row->chat()); });
            QObject::connect(
                row, &ChatListItem::swipeAction, m_page,
                [page = m_page, row](SwipeAction action) { page->handleSwipeAction(row->chat(), action); });
            return row;
        }
        case ChatRowsModel::Kind::Footer:
            return new ChatPageFooterRow(parent);
        case ChatRowsModel::Kind::Empty:
            break;
        }
        // The empty kind leaves the switch to end up here. Height and visibility are set at once,
        // so the widget starts with the page's current state and not with its own defaults.
        auto *empty = new EmptyStateRow(parent);
        empty->setFill(m_page->m_emptyHeight);
        empty->setShown(m_page->m_knownEmpty);
        return empty;
    }

    void bindRow(QWidget *widget, const QModelIndex &index) override
    {
        switch (m_rows->kindAt(index.row())) {
        case ChatRowsModel::Kind::Chat: {
            auto *row = static_cast<ChatListItem *>(widget);
            const ChatItem &chat = m_rows->chatAt(index.row());
            row->bind(chat.id, chat);
            // Has to follow bind(), because it asks the row for the conversation it has just been
            // given.
            row->setOfficial(m_page->isOfficial(row->chat()));
            row->setSelected(m_page->m_selected == chat.id);
            break;
        }
        case ChatRowsModel::Kind::Empty:
            static_cast<EmptyStateRow *>(widget)->setFill(m_page->m_emptyHeight);
            static_cast<EmptyStateRow *>(widget)->setShown(m_page->m_knownEmpty);
            break;
        case ChatRowsModel::Kind::Top:
            // The entry may be built long after the panel changed, so its mark is taken from the
            // page's member.
            static_cast<TopBlock *>(widget)->tile()->setSelected(m_page->m_announcementsShown);
            break;
        case ChatRowsModel::Kind::Footer:
            break;
        }
    }

    void unbindRow(QWidget *widget) override
    {
        // Only conversation rows are bound to data; for the other kinds the cast gives null and
        // there is nothing to release.
        if (auto *row = qobject_cast<ChatListItem *>(widget)) {
            row->unbind();
        }
    }

    // Heights for rows that have no widget to measure. The top row's estimate is the search part
    // alone, 36 + 2 * 8 = 52; the announcements entry adds its height once the row is built.
    int estimatedHeight(const QModelIndex &index, int) const override
    {
        switch (m_rows->kindAt(index.row())) {
        case ChatRowsModel::Kind::Top:
            return kChatPageSearchHeight + 2 * kSearchMarginY;
        case ChatRowsModel::Kind::Chat:
            return ChatListItem::kHeight;
        case ChatRowsModel::Kind::Footer:
            return kChatPageFooterHeight;
        case ChatRowsModel::Kind::Empty:
            break;
        }
        return m_page->m_emptyHeight;
    }

private:
    ChatPage *m_page;
    ChatRowsModel *m_rows;
};

ChatPage::ChatPage(Presentation presentation, QWidget *parent)
    : QWidget(parent)
    , m_presentation(presentation)
{
    setObjectName(u"chatPage"_s);
    PageGradientBackground::layer(this, AppTheme::current().isDark());

    m_header = new QWidget(this);
    m_header->setObjectName(u"chatListHeader"_s);
    m_header->setFixedHeight(kChatPageHeaderHeight);
    auto *header = new QHBoxLayout(m_header);
    header->setContentsMargins(kChatPageHeaderPadX, 0, kChatPageHeaderPadX, 0);
    header->setSpacing(4);
    // The leading place stays empty on the desktop; it balances the two buttons so the title centres.
    header->addSpacing(2 * kHeaderButton + 4);
    // The gap before this is 2 * 32 + 4 = 68 wide, the same as the two buttons with the spacing
    // between them. The equal stretches on both sides then centre the title.
    header->addStretch(1);
    m_titleBox = new QWidget(m_header);
    auto *titleRow = new QHBoxLayout(m_titleBox);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(6);
    auto *spinner = new ProgressSpinner(kTitleSpinner, m_titleBox);
    spinner->setObjectName(u"titleSpinner"_s);
    m_titleSpinner = spinner;
    auto *title = new QLabel(m_titleBox);
    title->setObjectName(u"chatListTitle"_s);
    m_titleLabel = title;
    titleRow->addWidget(spinner);
    titleRow->addWidget(title);
    header->addWidget(m_titleBox);
    header->addStretch(1);
    m_createButton = new HeaderIconButton(ChatListIcon::PlusCircle, u"createButton"_s, m_header);
    m_composeButton = new HeaderIconButton(ChatListIcon::Compose, u"composeButton"_s, m_header);
    header->addWidget(m_createButton);
    header->addWidget(m_composeButton);
    connect(m_createButton, &QAbstractButton::clicked, this, &ChatPage::showCreateOptions);
    connect(m_composeButton, &QAbstractButton::clicked, this, &ChatPage::startNewChat);

    // Set before the list gets its delegate and model, since the delegate reads it for estimates
    // and for the empty row.
    m_emptyHeight = kChatPageEmptyMinHeight;
    m_rows = new ChatRowsModel(this);
    m_list = new LazyListView(this);
    m_list->setObjectName(u"chatList"_s);
    // Together with the two settings below this keeps the list from filling its own background, so
    // that the page's gradient shows through.
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    m_list->setStyleSheet(u"QAbstractScrollArea { background: transparent; }"_s);
    auto delegate = std::make_unique<RowDelegate>(this, m_rows);
    // A plain pointer for the page's own use; the list takes ownership in the next statement.
    m_delegate = delegate.get();
    m_list->setDelegate(std::move(delegate));
    m_list->setModel(m_rows);
    // Leads viewport resizes and wheel turns to eventFilter().
    m_list->viewport()->installEventFilter(this);
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &ChatPage::onScrollNotification);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(m_list, 1);

    // Gives the title its text before the subscriptions, which followChatList() skips when there
    // is no provider container.
    updateTitle(false);
    followChatList();
    connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this, [this](AppLifecycleState state) {
        // Only a return counts: the window's first activation is the start-up's business.
        if (state != AppLifecycleState::Resumed) {
            m_wasAway = true;
        } else if (std::exchange(m_wasAway, false)) {
            refreshOnResume();
        }
    });
    followThemeAndLanguage(this, [this] {
        retranslate();
        applyTheme();
    });
}

void ChatPage::followChatList()
{
    NIMBREL_CHECK(hasProviderContainer(), return );
    ProviderContainer &c = providerContainer();
    // Selects only the ids in their order, which is what decides the rows; other fields of a
    // conversation are not part of the comparison value.
    m_order = c.select(
        chatListProvider,
        [](const ChatListState &state) {
            QStringList ids;
            ids.reserve(state.pinnedChats.size() + state.regularChats.size() + 1);
            for (const ChatItem &row : state.pinnedChats) {
                ids.append(row.id);
            }
            // Marks the border between pinned and other conversations. Pinning b turns "a # b"
            // into "a b #", which differs although the order of the ids stayed the same.
            ids.append(u"#"_s);
            for (const ChatItem &row : state.regularChats) {
                ids.append(row.id);
            }
            return ids;
        },
        [this](const QStringList &) { rebuildRows(); }, FireImmediately::Yes);
    m_loadingFlag = c.select(
        chatListProvider,
        [](const ChatListState &state) {
            // Not while the stored rows are still on their way: a returning user's list is
            // about to appear, and the title would flash "refreshing" for that moment.
            return state.isLoading && state.isKnownEmpty();
        },
        [this](bool refreshing) { updateTitle(refreshing); }, FireImmediately::Yes);
    m_knownEmptyFlag = c.select(
        chatListProvider, [](const ChatListState &state) { return state.isKnownEmpty(); },
        [this](bool knownEmpty) {
            // Kept in the member as well as pushed to the widget, because the empty row may not be
            // built yet; the delegate reads the member when it is.
            m_knownEmpty = knownEmpty;
            if (auto *empty = static_cast<EmptyStateRow *>(emptyState())) {
                empty->setShown(knownEmpty);
            }
        },
        FireImmediately::Yes);
    m_selectedId = c.listen(
        selectedChatIdProvider,
        [this](const std::optional<QString> &id) {
            m_selected = id;
            // Rows may have been built by the subscription to the order above, before the
            // selection was known, so the live ones are corrected here.
            updateRowFlags();
        },
        FireImmediately::Yes);
    m_panel = c.listen(
        desktopProfileProvider,
        [this](const DesktopProfileInfo &panel) {
            m_announcementsShown = panel.type == DesktopPanelType::announcements;
            // Null while the top row is not built; bindRow() then sets the mark from the member.
            if (AnnouncementEntryTile *tile = announcementTile()) {
                tile->setSelected(m_announcementsShown);
            }
        },
        FireImmediately::Yes);
}

ChatPage::~ChatPage()
{
    // An open menu is closed along with the page whose button it belongs to.
    if (m_createMenu) {
        m_createMenu->close();
    }
    // The rows go before the model they show.
    m_list->setModel(nullptr);
}

QWidget *ChatPage::searchBox() const
{
    // Searches below the viewport, where the rows live, and gives null while the top row is not
    // built.
    return m_list->viewport()->findChild<QWidget *>(u"searchBox"_s);
}

AnnouncementEntryTile *ChatPage::announcementTile() const
{
    return m_list->viewport()->findChild<AnnouncementEntryTile *>();
}

QWidget *ChatPage::emptyState() const
{
    // The last row is either the footer or the empty state. The kind is checked here because
    // callers cast the result to EmptyStateRow without a check of their own.
    QWidget *tail = m_list->rowWidget(m_rows->tailRow());
    return tail && m_rows->kindAt(m_rows->tailRow()) == ChatRowsModel::Kind::Empty ? tail : nullptr;
}

bool ChatPage::showsEmptyState() const
{
    const auto *empty = static_cast<EmptyStateRow *>(emptyState());
    // The row can exist and be visible while still blank, so both its visibility and its shown
    // flag count.
    return empty && empty->isVisible() && empty->isShown();
}

ChatListItem *ChatPage::rowWidget(const QString &chatId) const
{
    const int row = m_rows->rowOf(chatId);
    // Null both for an unknown id and for a conversation whose row has no widget at present.
    return row < 0 ? nullptr : qobject_cast<ChatListItem *>(m_list->rowWidget(row));
}

QString ChatPage::title() const
{
    return static_cast<QLabel *>(m_titleLabel)->text();
}

bool ChatPage::isSignedIn() const
{
    NIMBREL_CHECK(hasProviderContainer(), return false);
    return providerContainer().read(authServiceProvider).state().isAuthenticated();
}

// --- start-up and refreshes ----------------------------------------------------------------------

void ChatPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The viewport may have a different height by the time the page appears, so the empty row's
    // height is worked out again.
    updateEmptyHeight();
    if (!m_started) {
        // Set before the call is queued, so another show event in the meantime does not queue a
        // second start-up.
        m_started = true;
        // Once the first frame is out.
        QMetaObject::invokeMethod(this, &ChatPage::startUp, Qt::QueuedConnection);
    }
}

void ChatPage::mousePressEvent(QMouseEvent *event)
{
    // A click that no control takes lets go of the keyboard focus.
    if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) {
        // Only reached when the focus lies inside this page; a focused field elsewhere in the
        // window keeps it.
        focused->clearFocus();
    }
    QWidget::mousePressEvent(event);
}

void ChatPage::startUp()
{
    if (!isSignedIn()) {
        return;
    }
    ProviderContainer &c = providerContainer();
    // The conversations are asked for first. Contacts and the sync of official contacts wait for
    // their delays, which keeps them out of the way of the first load.
    spawn(kChatPageArea, c.read(chatListProvider).initialize());
    // The official marks come with the server's settings (its cache, else a request).
    m_settings = c.watch(systemSettingsProvider);
    spawn(kChatPageArea, loadOfficialSets());
    Timer::singleShot(kContactsDelay, this, [] {
        spawn(kChatPageArea, providerContainer().read(contactListProvider).initialize());
    });
    // Captures the page because the coroutine is its method; the contacts timer above needs
    // nothing from the page and looks up the container when it fires.
    Timer::singleShot(kOfficialSyncDelay, this,
                      [this] { spawn(kChatPageArea, syncOfficialContactsThenReload()); });
}

QCoro::Task<> ChatPage::syncOfficialContactsThenReload()
{
    // The page may be destroyed during the wait. The guard is taken before it and tested after it,
    // before the code goes on.
    const QPointer<ChatPage> self(this);
    QCoro::Task<qint64> syncing =
        providerContainer().read(systemSettingsServiceProvider).syncOfficialContacts();
    // The returned number is not used: contacts and conversations are reloaded whatever it is.
    co_await syncing;
    if (!self) {
        co_return;
    }
    ProviderContainer &c = providerContainer();
    spawn(kChatPageArea, c.read(contactListProvider).loadFromServer());
    spawn(kChatPageArea, c.read(chatListProvider).silentRefresh());
}

void ChatPage::refreshOnResume()
{
    if (!isSignedIn()) {
        return;
    }
    ProviderContainer &c = providerContainer();
    spawn(kChatPageArea, c.read(chatListProvider).silentRefresh());
    spawn(kChatPageArea, c.read(contactListProvider).silentRefresh());
}

QCoro::Task<> ChatPage::loadOfficialSets()
{
    const QPointer<ChatPage> self(this);
    QCoro::Task<SystemSettings> reading = m_settings->get();
    const SystemSettings settings = co_await reading;
    if (!self) {
        co_return;
    }
    // The sets are replaced as a whole, and being hashed they keep the lookup cheap for each row
    // that is bound.
    m_officialUsers = QSet<QString>(settings.officialUsers.cbegin(), settings.officialUsers.cend());
    m_officialChats = QSet<QString>(settings.officialGroups.cbegin(), settings.officialGroups.cend());
    // Groups and channels share a set because isOfficial() looks both up by conversation id, while
    // private chats are looked up by the other person's user id.
    m_officialChats.unite(
        QSet<QString>(settings.officialChannels.cbegin(), settings.officialChannels.cend()));
    m_officialLoaded = true;
    // Rows bound before the settings arrived were marked against empty sets, so the live ones are
    // marked again.
    updateRowFlags();
}

bool ChatPage::isOfficial(const ChatItem &chat) const
{
    if (chat.type == ChatType::Private) {
        // A private chat with a missing or empty user id is not official; testing the optional
        // first keeps it from being read while empty.
        return chat.peerUserUuid && !chat.peerUserUuid->isEmpty() &&
               m_officialUsers.contains(*chat.peerUserUuid);
    }
    return m_officialChats.contains(chat.id);
}

// --- the rows ------------------------------------------------------------------------------------

void ChatPage::rebuildRows()
{
    const QList<ChatItem> chats = providerContainer().read(chatListProvider).state().allChats();
    // Read before the model changes, since replacing rows can move the scroll bar. If the list
    // became shorter, setValue() limits the old offset to the new range.
    const int offset = m_list->verticalScrollBar()->value();
    if (m_rows->setChats(chats)) {
        m_list->verticalScrollBar()->setValue(offset);
    }
    ++m_listRebuilds;
    // The last row may have changed between footer and empty state, and the latter needs a current
    // height.
    updateEmptyHeight();
}

void ChatPage::updateRowFlags()
{
    const auto [first, last] = m_list->builtRows();
    // A start of -1 is raised to 0; with an end of -1 the loop does not run at all.
    for (int row = std::max(first, 0); row <= last; ++row) {
        if (auto *item = qobject_cast<ChatListItem *>(m_list->rowWidget(row))) {
            // With no conversation selected the empty optional equals no id, so the mark is
            // removed from the row that had it.
            item->setSelected(m_selected == item->chatId());
            item->setOfficial(isOfficial(item->chat()));
        }
    }
}

void ChatPage::updateEmptyHeight()
{
    const int top = kChatPageSearchHeight + 2 * kSearchMarginY;
    // What the viewport has left below the search part, but at least 220. A viewport of 600 gives
    // 600 - 52 = 548, one of 250 would give 198 and gets 220.
    const int fill = std::max(kChatPageEmptyMinHeight, m_list->viewport()->height() - top);
    if (fill == m_emptyHeight) {
        return;
    }
    m_emptyHeight = fill;
    if (auto *empty = static_cast<EmptyStateRow *>(emptyState())) {
        empty->setFill(fill);
    }
    // The list has to measure the last row again; changing the widget's fill alone would leave the
    // list with the height it knew.
    m_list->invalidateRow(m_rows->tailRow());
}

void ChatPage::onScrollNotification()
{
    const QScrollBar *bar = m_list->verticalScrollBar();
    // True while the end is still far off or a request is already queued. In a list too short to
    // scroll, value and maximum are both 0, so the distance test does not hold a request back.
    if (bar->value() < bar->maximum() - kLoadMoreDistance || m_loadMoreQueued) {
        return;
    }
    NIMBREL_CHECK(hasProviderContainer(), return );
    // Asked once the frame that came near the end is drawn: starting a load republishes the list.
    m_loadMoreQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the load starts: the flag covers the wait for the event loop, not the
            // load itself.
            m_loadMoreQueued = false;
            spawn(kChatPageArea, providerContainer().read(chatListProvider).loadMoreChats());
        },
        Qt::QueuedConnection);
}

bool ChatPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->viewport()) {
        if (event->type() == QEvent::Resize) {
            updateEmptyHeight();
        } else if (event->type() == QEvent::Wheel) {
            // A wheel turn is a scroll notification even where the list cannot move (a short list).
            onScrollNotification();
        }
    }
    // The filter only watches. The base class returns false, so resizes and wheel turns still
    // reach the viewport.
    return QWidget::eventFilter(watched, event);
}

void ChatPage::updateTitle(bool refreshing)
{
    // Remembered so that a change of language or theme can redo the title without a new value from
    // the provider.
    m_refreshing = refreshing;
    m_titleSpinner->setVisible(refreshing);
    auto *label = static_cast<QLabel *>(m_titleLabel);
    label->setText(nimbrel::tr(refreshing ? u"refreshing"_s : u"tab_chat"_s));
    const AppTheme &theme = AppTheme::current();
    QFont font = label->font();
    font.setPixelSize(kChatPageTitleSize);
    font.setWeight(refreshing ? QFont::Normal : QFont::DemiBold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, refreshing ? theme.secondaryText : theme.textColor);
    label->setPalette(palette);
    static_cast<ProgressSpinner *>(m_titleSpinner)->setColor(theme.secondaryText);
    // The header is laid out again now, not on a later turn: a frame drawn in between would cut
    // the longer title to the width of the shorter one.
    m_header->layout()->activate();
}

void ChatPage::retranslate()
{
    updateTitle(m_refreshing);
    const auto [first, last] = m_list->builtRows();
    for (int row = std::max(first, 0); row <= last; ++row) {
        if (auto *item = qobject_cast<ChatListItem *>(m_list->rowWidget(row))) {
            item->relayout();
        }
    }
    // The search box and the empty state look up their texts while painting, so a repaint is
    // enough for them; the conversation rows needed the relayout above.
    m_list->viewport()->update();
}

void ChatPage::applyTheme()
{
    // The gradient layer was added by the constructor as a direct child. Limiting the search to
    // direct children leaves out any inside the rows.
    if (auto *background = findChild<PageGradientBackground *>(QString(), Qt::FindDirectChildrenOnly)) {
        background->setDark(AppTheme::current().isDark());
    }
    // The title's colours are stored in its palette and must be set again, whereas the header
    // buttons read the theme as they paint and only need the update below.
    updateTitle(m_refreshing);
    m_header->update();
    m_list->viewport()->update();
}

// --- actions -------------------------------------------------------------------------------------

void ChatPage::openChat(const ChatItem &chat)
{
    NIMBREL_CHECK(hasProviderContainer(), return );
    ProviderContainer &c = providerContainer();
    const DesktopProfileInfo &panel = c.read(desktopProfileProvider).state();
    // The profile of the conversation shown until now would stand, with its actions, beside
    // another conversation: it closes with it. Other panels stay.
    const std::optional<QString> &shown = c.read(selectedChatIdProvider).state();
    // Example: with "a" shown and its profile open, opening "b" closes the profile, while clicking
    // "a" again leaves it. The test runs before the providers are written, because shown and panel
    // are references to their present state.
    const bool ofShownChat = shown && *shown != chat.id && (panel.id == *shown || panel.chatId == shown);
    if (panel.type == DesktopPanelType::announcements || ofShownChat) {
        c.read(desktopProfileProvider).set(DesktopProfileInfo::closed());
    }
    // The info is written before the id, so a listener that reacts to the new id already finds the
    // matching name, avatar and type.
    c.read(selectedChatInfoProvider)
        .set(
            SelectedChatInfo{.chatId = chat.id, .name = chat.name, .avatar = chat.avatar, .type = chat.type});
    c.read(selectedChatIdProvider).set(chat.id);
}

void ChatPage::handleSwipeAction(const ChatItem &chat, SwipeAction action)
{
    NIMBREL_CHECK(hasProviderContainer(), return );
    ChatListNotifier &chats = providerContainer().read(chatListProvider);
    switch (action) {
    case SwipeAction::Pin:
        spawn(kChatPageArea, chats.togglePin(chat.id));
        break;
    case SwipeAction::Mute:
        spawn(kChatPageArea, chats.toggleMute(chat.id));
        break;
    case SwipeAction::Read:
        spawn(kChatPageArea, chats.toggleUnread(chat.id));
        break;
    case SwipeAction::Delete:
        // Deleting goes through the page's own coroutine because its outcome is reported to the
        // user; the other actions go straight to the notifier.
        spawn(kChatPageArea, deleteChat(chat.id));
        break;
    }
}

// Takes the id by value: the coroutine outlives the call, and the conversation it came from may be
// gone by the time it resumes.
QCoro::Task<> ChatPage::deleteChat(QString chatId)
{
    const QPointer<ChatPage> self(this);
    QCoro::Task<bool> deleting = providerContainer().read(chatListProvider).deleteChat(chatId);
    const bool hidden = co_await deleting;
    // The message is shown on this page, so without the page there is nowhere to put it.
    if (!self) {
        co_return;
    }
    // "deleted" only once the server hid it; a refusal put the row back.
    SnackBarOptions options(nimbrel::tr(hidden ? u"deleted"_s : u"operation_failed"_s));
    options = options.withDuration(kDeletedSnackDuration).withRadius(kSnackRadius);
    if (!hidden) {
        options = options.withKind(SnackBarKind::Error);
    }
    SnackBarHost::show(this, options);
}

// Only writes the wanted panel into the provider; whoever follows desktopProfileProvider does the
// showing. The same holds for startNewChat().
void ChatPage::openSearch()
{
    NIMBREL_CHECK(hasProviderContainer(), return );
    providerContainer()
        .read(desktopProfileProvider)
        .set(DesktopProfileInfo{.type = DesktopPanelType::search, .id = u"search"_s});
}

void ChatPage::startNewChat()
{
    NIMBREL_CHECK(hasProviderContainer(), return );
    providerContainer()
        .read(desktopProfileProvider)
        .set(DesktopProfileInfo{.type = DesktopPanelType::searchUsers, .id = u"search_users"_s});
}

void ChatPage::openAnnouncements()
{
    NIMBREL_CHECK(hasProviderContainer(), return );
    ProviderContainer &c = providerContainer();
    // The selection is cleared before the panel opens, so no conversation row stays marked beside
    // the announcements entry. openChat() is the way back: it closes this panel.
    c.read(selectedChatIdProvider).set(std::nullopt);
    c.read(selectedChatInfoProvider).set(std::nullopt);
    c.read(desktopProfileProvider)
        .set(DesktopProfileInfo{.type = DesktopPanelType::announcements, .id = u"announcements"_s});
}

void ChatPage::showCreateOptions()
{
    // The menu keeps these callbacks after this method returns, so each checks that the page still
    // exists before opening a sheet on it.
    const QPointer<ChatPage> self(this);
    m_createMenu = DesktopCreateMenu::open(
        m_createButton,
        {{u"group"_s, QColor(kGroupGreen), u"new_group"_s, u"create_group_hint"_s,
          [self] {
              if (self) {
                  showCreateGroupSheet(self);
              }
          }},
         {u"channel"_s, QColor(kChannelOrange), u"new_channel"_s, u"create_channel_hint"_s, [self] {
              if (self) {
                  showCreateChannelSheet(self);
              }
          }}});
}

} // namespace nimbrel
