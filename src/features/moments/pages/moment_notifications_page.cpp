/*
 * Fetches the user's own moments, the moments they liked and the likes and comments they received,
 * and shows them as three tabs with actions on the tiles. loadData() stores the replies as raw
 * JSON lists, applyLists() hands those to one model per tab, and NotificationRows turns model rows
 * into tiles and sends their clicks back to the page. The actions run as coroutines that reload
 * the lists once they have succeeded. m_currentTab, m_loaded and m_interactions decide what is
 * visible, so a change to one has to be followed by refreshTabs() or applyLists(). A coroutine
 * that touches the page after a wait first tests a QPointer, since the page may be gone by then.
 */
#include "features/moments/pages/moment_notifications_page.h"

#include "core/i18n/app_localizations.h"
#include "core/platform/platform_service.h"
#include "core/platform/preference_store.h"
#include "core/router/navigator.h"
#include "core/router/navigator_key.h"
#include "core/services/alert_feedback.h"
#include "core/services/api/api_client.h"
#include "core/services/api/api_path.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "core/utils/async.h"
#include "core/utils/clock.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/dialog_frame.h"
#include "core/widgets/lazy_list_view.h"
#include "core/widgets/progress_spinner.h"
#include "core/widgets/snack_bar_host.h"
#include "features/moments/models/moment_json.h"
#include "features/moments/pages/moment_detail_page.h"
#include "features/moments/providers/moment_provider.h"
#include "features/moments/utils/moment_notification_rules.h"
#include "features/moments/widgets/moment_glyphs.h"
#include "features/moments/widgets/moment_notification_tiles.h"
#include "features/moments/widgets/moment_screen_close.h"
#include "features/moments/widgets/moments_colors.h"
#include "shared/navigation/desktop_state.h"
#include "shared/widgets/qq_refresh_control.h"

#include <QAbstractListModel>
#include <QButtonGroup>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <QCoroSignal>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace nimbrel {

// Holds the time of the last clear in milliseconds since the epoch. Under another key the stored
// time would not be found, and interactions cleared earlier would show again after a restart.
const QString MomentNotificationsPage::kClearedAtKey = u"moment_notification_cleared_at"_s;

namespace {

constexpr int kMomentNotificationsPageBarHeight = 52;
constexpr int kMomentNotificationsPageTitleFontPx = 17;
constexpr int kTabFontPx = 13;
constexpr int kSwipeDistance = 80;   // px of a horizontal drag that switches tabs
// A larger value makes scrolling meet more ready tiles at the price of more widgets built while
// idle.
constexpr int kPrefetchExtent = 600; // px of tiles bound and drawn ahead while the list is idle
// This value and the next go into the "visibility" field that toggleMomentVisibility() sends, so
// they have to stay what the server expects.
constexpr int kPublicVisibility = 1;
constexpr int kMomentNotificationsPagePrivateVisibility = 4;

// The position is the tab index. kEmpty, the list array in applyLists() and the kind choice in
// createRow() use the same order, so a reordered tab has to move in all of them.
const std::array<const char16_t *, 3> kTabKeys = {u"mo_my_moments", u"mo_my_likes", u"mo_interactions"};

// Holds translation keys, not display text; buildEmpty() translates them when it makes the labels.
struct EmptyText {
    MomentGlyph glyph;
    const char16_t *title;
    const char16_t *hint;
};
// Indexed by tab, in the order of kTabKeys.
const std::array<EmptyText, 3> kEmpty = {{
    {MomentGlyph::Comment, u"mo_never_posted", u"mo_never_posted_hint"},
    {MomentGlyph::Heart, u"mo_never_liked", u"mo_never_liked_hint"},
    {MomentGlyph::Emoji, u"mo_no_interactions", u"mo_no_interactions_hint"},
}};

// Callers test the result for null: without a store the page still works, but a clear then lasts
// no longer than the page.
PreferenceStore *momentNotificationsPagePreferences()
{
    return platformService<PreferenceStore>();
}

// Takes the store and not the page, so the write does not depend on the page staying open. The
// parameters are by value because a coroutine keeps copies of those in its frame, while a
// reference could dangle after the first wait.
QCoro::Task<> storeClearedAt(QPointer<PreferenceStore> store, qint64 ms)
{
    if (store) {
        auto step1 = store->setInt(MomentNotificationsPage::kClearedAtKey, ms);
        co_await step1;
    }
}

// A missing message becomes an empty string, where value() on the empty optional would throw
// inside the calling coroutine.
QString momentNotificationsPageFailureText(const ApiResponse<Json> &reply)
{
    return reply.message.value_or(QString());
}

} // namespace

// The items of one tab, each row one raw item.
class NotificationListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // Replaces the whole list through a model reset, so the views drop their rows and indexes
    // instead of getting a diff. The swap has to sit between begin and end, or a view could ask
    // for rows of the old list while the model already holds the new one.
    void setItems(const QList<Json> &items)
    {
        beginResetModel();
        m_items = items;
        endResetModel();
    }
    // `row` must lie in 0 to rowCount() - 1, as there is no check here. The reference holds until
    // the next setItems().
    const Json &itemAt(int row) const { return m_items[row]; }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        // A flat list has no children, so a valid parent gets 0; otherwise each row would appear
        // to contain the whole list again.
        return parent.isValid() ? 0 : int(m_items.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Gives just the row number for display. The delegate reads the real content through
        // itemAt().
        return role == Qt::DisplayRole && index.isValid() ? QVariant(index.row()) : QVariant();
    }

private:
    QList<Json> m_items;
};

namespace {

// Connects one tab's model to its tiles: it picks the tile kind, fills tiles with items and routes
// their clicks to the page. The model is a child of the page, so both raw pointers share the
// page's lifetime.
class NotificationRows : public LazyListDelegate {
public:
    NotificationRows(MomentNotificationsPage *page, NotificationListModel *model, int tab)
        : m_page(page)
        , m_model(model)
        , m_tab(tab)
    {
    }

    int rowType(const QModelIndex &index) const override
    {
        // The first two tabs hold one sort of tile, so a single type lets their rows share
        // widgets.
        if (m_tab != int(NotificationTab::Interactions)) {
            return 0;
        }
        // Interactions mix two layouts. An item whose "type" is "like" gives 1 and anything else
        // gives 2; createRow() reads these numbers back, so the two methods must agree.
        return notificationText(m_model->itemAt(index.row()), "type") == u"like"_s ? 1 : 2;
    }

    QWidget *createRow(int type, QWidget *parent) override
    {
        using Kind = MomentNotificationTile::Kind;
        // The tab decides first, and `type` counts only on the interactions tab. Type 1 there
        // makes a Like tile and type 2 a Comment tile, while tab 1 makes a LikedMoment tile
        // whatever the type.
        const Kind kind = m_tab == 0   ? Kind::MyMoment
                          : m_tab == 1 ? Kind::LikedMoment
                          : type == 1  ? Kind::Like
                                       : Kind::Comment;
        auto *tile = new MomentNotificationTile(kind, parent);
        QPointer<MomentNotificationsPage> page = m_page;
        // The item is read from the tile at click time and not captured here, because bindRow()
        // can give the same tile another item later. With m_page as context object the connection
        // ends with the page.
        QObject::connect(tile, &MomentNotificationTile::clicked, m_page, [page, tile] {
            if (!page) {
                return;
            }
            // Like and comment items refer to their moment by id, so it has to be fetched first;
            // the items of the other tabs are parsed as the moment itself.
            if (tile->kind() == MomentNotificationTile::Kind::Like ||
                tile->kind() == MomentNotificationTile::Kind::Comment) {
                spawn(u"Moment", page->openCommentDetail(tile->item()));
            } else {
                spawn(u"Moment", page->openMomentDetail(tile->item()));
            }
        });
        QObject::connect(tile, &MomentNotificationTile::moreClicked, m_page, [page, tile] {
            if (page) {
                page->showMomentActions(tile->item());
            }
        });
        return tile;
    }

    void bindRow(QWidget *row, const QModelIndex &index) override
    {
        // The cast holds because createRow() makes no other widget class.
        static_cast<MomentNotificationTile *>(row)->setItem(m_model->itemAt(index.row()));
    }

    int estimatedHeight(const QModelIndex &, int) const override { return 150; }

    void prepareRow(QWidget *row) override { static_cast<MomentNotificationTile *>(row)->prepare(); }

private:
    MomentNotificationsPage *m_page;
    NotificationListModel *m_model;
    int m_tab;
};

} // namespace

// The starting tab is clamped before use, since it indexes the button, list and stack arrays. The
// widgets are built before the first refresh and load, as both write to them.
MomentNotificationsPage::MomentNotificationsPage(Presentation presentation, int initialTab, QWidget *parent)
    : QWidget(parent)
    , m_presentation(presentation)
    , m_initialTab(clampNotificationTab(initialTab))
    , m_currentTab(m_initialTab)
{
    setObjectName(u"momentNotificationsPage"_s);
    setAutoFillBackground(true);
    const AppTheme &theme = AppTheme::current();
    QPalette pal = palette();
    pal.setColor(QPalette::Window, theme.scaffoldBackground);
    setPalette(pal);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildBar());
    column->addWidget(buildTabs());

    // Page 0 is the loading indicator and page 1 the tabs. refreshTabs() and showsIndicator() rely
    // on these numbers, so the two addWidget() calls must keep their order.
    m_body = new QStackedWidget;
    m_body->setObjectName(u"notificationsBody"_s);
    auto *indicatorBox = new QWidget;
    indicatorBox->setObjectName(u"notificationsLoading"_s);
    auto *indicatorLayout = new QVBoxLayout(indicatorBox);
    auto *spinner = new ProgressSpinner(32);
    spinner->setColor(theme.brand());
    indicatorLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_body->addWidget(indicatorBox);
    m_tabsStack = new QStackedWidget;
    // Views are added in tab order, which makes the stack index equal to the tab index.
    for (int tab = 0; tab < kNotificationTabCount; ++tab) {
        m_tabsStack->addWidget(buildTabView(tab));
    }
    m_body->addWidget(m_tabsStack);
    column->addWidget(m_body, 1);

    // Selects the starting tab and, with m_loaded still false, shows the indicator. It needs the
    // bar's clear button, the tab buttons and both stacks to exist.
    refreshTabs();
    // A QCoro task runs at once up to its first suspension, so part of loadData() executes inside
    // this constructor. Should it fail that early, it goes straight to applyLists(), which is why
    // the models and stacks must be complete by now.
    spawn(u"Moment", loadData());
    // While the lists load: the faces and glyphs the tiles draw, so scrolling them in does not load them.
    MomentNotificationTile::warmUpGlyphs(font());
}

MomentNotificationsPage::~MomentNotificationsPage() = default;

QWidget *MomentNotificationsPage::buildBar()
{
    const AppTheme &theme = AppTheme::current();
    auto *bar = new QWidget;
    bar->setObjectName(u"notificationsBar"_s);
    bar->setFixedHeight(kMomentNotificationsPageBarHeight);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 0, 8, 0);
    auto *back = new MomentGlyphButton(MomentGlyph::Previous, 22);
    back->setObjectName(u"notificationsBack"_s);
    back->setColor(theme.textColor);
    connect(back, &QAbstractButton::clicked, this, &MomentNotificationsPage::goBack);
    m_back = back;
    auto *title = new QLabel(nimbrel::tr(u"moment_notifications"_s));
    title->setObjectName(u"notificationsTitle"_s);
    title->setFont(pixelFont(kMomentNotificationsPageTitleFontPx, QFont::DemiBold));
    title->setStyleSheet(u"color: %1;"_s.arg(theme.textColor.name()));
    title->setAlignment(Qt::AlignCenter);
    auto *clear = new QPushButton(nimbrel::tr(u"clear"_s));
    clear->setObjectName(u"notificationsClear"_s);
    clear->setFlat(true);
    clear->setCursor(Qt::PointingHandCursor);
    clear->setFont(pixelFont(15));
    clear->setStyleSheet(
        u"QPushButton { color: %1; border: none; padding: 4px 8px; }"_s.arg(theme.brand().name()));
    connect(clear, &QPushButton::clicked, this, [this] { spawn(u"Moment", showClearConfirmDialog()); });
    m_clear = clear;
    // Equal boxes on both sides keep the title centred while "clear" comes and goes.
    const int side = std::max(clear->sizeHint().width(), back->sizeHint().width());
    // Each outer box gets the wider of the two buttons' widths: with "clear" at 60 px and the back
    // button at 40, both are 60. A hidden "clear" then leaves its box in place.
    auto *left = new QWidget;
    left->setFixedWidth(side);
    auto *leftRow = new QHBoxLayout(left);
    leftRow->setContentsMargins(0, 0, 0, 0);
    leftRow->addWidget(back);
    leftRow->addStretch();
    auto *right = new QWidget;
    right->setFixedWidth(side);
    auto *rightRow = new QHBoxLayout(right);
    rightRow->setContentsMargins(0, 0, 0, 0);
    rightRow->addStretch();
    rightRow->addWidget(clear);
    row->addWidget(left);
    row->addWidget(title, 1);
    row->addWidget(right);
    return bar;
}

QWidget *MomentNotificationsPage::buildTabs()
{
    const AppTheme &theme = AppTheme::current();
    auto *box = new QWidget;
    box->setObjectName(u"notificationsTabs"_s);
    auto *outer = new QHBoxLayout(box);
    outer->setContentsMargins(16, 4, 16, 8);
    auto *segment = new QWidget;
    segment->setObjectName(u"notificationsSegment"_s);
    // The id selector limits the background to the segment. A bare declaration would also reach
    // the buttons inside it. HexArgb keeps the alpha of the fill colour, which the plain name()
    // drops.
    segment->setStyleSheet(u"#notificationsSegment { background: %1; border-radius: 10px; }"_s.arg(
        theme.inputFill.name(QColor::HexArgb)));
    auto *row = new QHBoxLayout(segment);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(0);
    auto *group = new QButtonGroup(this);
    // Exclusive, so checking one button unchecks the previous one and refreshTabs() needs to check
    // just the current one.
    group->setExclusive(true);
    const QColor raised = theme.isDark() ? QColor::fromRgba(kMomentsRaised3) : QColor(Qt::white);
    for (int tab = 0; tab < kNotificationTabCount; ++tab) {
        auto *button = new QPushButton(nimbrel::tr(QString::fromUtf16(kTabKeys[std::size_t(tab)])));
        button->setObjectName(u"notificationsTab_%1"_s.arg(tab));
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFont(pixelFont(kTabFontPx, QFont::Medium));
        button->setStyleSheet(u"QPushButton { color: %1; border: none; border-radius: 8px; padding: 7px 4px; "
                              u"background: transparent; }"
                              "QPushButton:checked { color: %2; background: %3; }"_s.arg(
                                  theme.secondaryText.name(), theme.textColor.name(), raised.name()));
        // The button's id in the group is its tab index, which idClicked passes on.
        group->addButton(button, tab);
        row->addWidget(button, 1);
        m_tabButtons[std::size_t(tab)] = button;
    }
    // idClicked comes from clicks and not from setChecked(), so the setChecked() in refreshTabs()
    // does not call setCurrentTab() again.
    connect(group, &QButtonGroup::idClicked, this, &MomentNotificationsPage::setCurrentTab);
    outer->addWidget(segment);
    return box;
}

// Builds a two-page stack for one tab, the list at index 0 and the empty view at index 1;
// applyLists() and showsEmptyView() depend on that order. Both pages sit in a refresh control, so
// a user with an empty tab can pull to reload as well.
QWidget *MomentNotificationsPage::buildTabView(int tab)
{
    auto *stack = new QStackedWidget;
    stack->setObjectName(u"notificationsTabView_%1"_s.arg(tab));
    // Parented to the page because a view does not take ownership of the model it is given.
    auto *model = new NotificationListModel(this);
    auto *list = new LazyListView;
    list->setObjectName(u"notificationsList_%1"_s.arg(tab));
    list->setFrameShape(QFrame::NoFrame);
    list->setDelegate(std::make_unique<NotificationRows>(this, model, tab));
    list->setPrefetchExtent(kPrefetchExtent);
    list->setModel(model);
    list->setStyleSheet(u"LazyListView { background: transparent; }"_s);
    list->viewport()->setAutoFillBackground(false);
    // The filter goes on the viewport, where a scroll area gets its mouse events. The empty view
    // gets the same filter further down, so a swipe works in either state.
    list->viewport()->installEventFilter(this);
    // The refresh action completes when loadData() does. One pull reloads the lists of all three
    // tabs, not just the one on screen.
    auto *refresh = new QQRefreshControl(list, [this]() -> QCoro::Task<> {
        auto step2 = loadData();
        co_await step2;
    });
    stack->addWidget(refresh);

    auto *emptyScroll = new QScrollArea;
    emptyScroll->setObjectName(u"notificationsEmpty_%1"_s.arg(tab));
    emptyScroll->setFrameShape(QFrame::NoFrame);
    emptyScroll->setWidgetResizable(true);
    emptyScroll->setWidget(buildEmpty(tab));
    emptyScroll->viewport()->setAutoFillBackground(false);
    emptyScroll->widget()->setAutoFillBackground(false);
    emptyScroll->viewport()->installEventFilter(this);
    stack->addWidget(new QQRefreshControl(emptyScroll, [this]() -> QCoro::Task<> {
        auto step3 = loadData();
        co_await step3;
    }));

    // Kept so that applyLists() can fill and switch this tab by its index.
    m_lists[std::size_t(tab)] = list;
    m_models[std::size_t(tab)] = model;
    m_tabStacks[std::size_t(tab)] = stack;
    return stack;
}

QWidget *MomentNotificationsPage::buildEmpty(int tab)
{
    const AppTheme &theme = AppTheme::current();
    const EmptyText &texts = kEmpty[std::size_t(tab)];
    auto *view = new QWidget;
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(32, 0, 32, 0);
    // The stretches of 7 and 13 share the spare height: with 400 px free, 140 go above the content
    // and 260 below.
    column->addStretch(7);
    auto *disc = new MomentGlyphButton(texts.glyph, 36);
    disc->setFixedSize(84, 84);
    disc->setColor(theme.brand());
    // A radius of 42 is half of the 84 px side, which makes the square a circle. The fill is the
    // brand colour at alpha 30 of 255.
    disc->setStyleSheet(u"background: %1; border-radius: 42px;"_s.arg(
        QColor(theme.brand().red(), theme.brand().green(), theme.brand().blue(), 30).name(QColor::HexArgb)));
    disc->setAutoFillBackground(false);
    // Without this attribute Qt may leave a style sheet background unpainted on a custom widget.
    disc->setAttribute(Qt::WA_StyledBackground);
    // The disc is decoration made from a button class, so it is disabled to take no clicks.
    disc->setEnabled(false);
    column->addWidget(disc, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    auto *title = new QLabel(nimbrel::tr(QString::fromUtf16(texts.title)));
    title->setObjectName(u"notificationsEmptyTitle"_s);
    title->setFont(pixelFont(17, QFont::Bold));
    title->setStyleSheet(u"color: %1;"_s.arg(theme.textColor.name()));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto *hint = new QLabel(nimbrel::tr(QString::fromUtf16(texts.hint)));
    hint->setFont(pixelFont(14));
    hint->setStyleSheet(u"color: %1;"_s.arg(theme.secondaryText.name()));
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    column->addWidget(hint);
    column->addStretch(13); // a little above the centre
    return view;
}

void MomentNotificationsPage::setCurrentTab(int tab)
{
    // Swipes pass the current tab plus or minus one without a bounds check of their own, so this
    // clamp is what keeps the index valid at either end.
    tab = clampNotificationTab(tab);
    if (tab == m_currentTab) {
        // Clicking the current tab changes no state, but the refresh puts the buttons back in line
        // with m_currentTab.
        refreshTabs();
        return;
    }
    m_currentTab = tab;
    refreshTabs();
}

// Copies the page's state into the widgets and fetches nothing, so it can be called repeatedly.
// applyLists() ends with it too, as new data can change both the indicator and the clear button.
void MomentNotificationsPage::refreshTabs()
{
    m_tabButtons[std::size_t(m_currentTab)]->setChecked(true);
    m_tabsStack->setCurrentIndex(m_currentTab);
    // m_loaded turns true after the first load whether it succeeded or not, and later reloads
    // leave the lists on screen.
    m_body->setCurrentIndex(m_loaded ? 1 : 0);
    refreshClear();
}

void MomentNotificationsPage::refreshClear()
{
    // Clearing affects interactions alone, so the button shows on that tab and there only while
    // something is left to clear.
    m_clear->setVisible(m_currentTab == int(NotificationTab::Interactions) && !m_interactions.isEmpty());
}

bool MomentNotificationsPage::showsIndicator() const
{
    return m_body->currentIndex() == 0;
}

bool MomentNotificationsPage::showsEmptyView(int tab) const
{
    return m_tabStacks[std::size_t(tab)]->currentIndex() == 1;
}

void MomentNotificationsPage::applyLists()
{
    // The order has to be the tab order. Pointers avoid copying three lists just to loop over
    // them.
    const std::array<const QList<Json> *, 3> lists = {&m_myMoments, &m_myLikes, &m_interactions};
    for (int tab = 0; tab < kNotificationTabCount; ++tab) {
        m_models[std::size_t(tab)]->setItems(*lists[std::size_t(tab)]);
        // Index 1 is the empty view. The choice is made per tab, so one tab can show its hint
        // while another shows tiles.
        m_tabStacks[std::size_t(tab)]->setCurrentIndex(lists[std::size_t(tab)]->isEmpty() ? 1 : 0);
    }
    refreshTabs();
}

// Fetches everything the page shows and replaces the lists in one go. It runs at start, on a pull
// to refresh and after actions, so two loads can overlap; the one that finishes last sets the
// lists.
QCoro::Task<> MomentNotificationsPage::loadData()
{
    const QPointer<MomentNotificationsPage> self(this);
    try {
        ApiClient &api = providerContainer().read(apiClientProvider);
        // Without a store m_clearedAt keeps its value in memory. With a store but no saved time it
        // becomes nullopt, meaning nothing was cleared.
        if (const PreferenceStore *store = momentNotificationsPagePreferences()) {
            const PrefRead<qint64> stored = store->getInt(kClearedAtKey);
            m_clearedAt = stored.value
                              ? std::optional<QDateTime>(QDateTime::fromMSecsSinceEpoch(*stored.value))
                              : std::nullopt;
        }
        // The four requests are created before the first wait, so they can run side by side.
        // Awaiting each one right here would add up their delays.
        auto moments = api.get(u"/moment/my/moments"_s);
        auto likes = api.get(u"/moment/my/likes"_s);
        auto comments = api.get(u"/moment/my/comments"_s, {{u"type"_s, u"all"_s}});
        auto received = api.get(u"/moment/my/received-likes"_s);
        // The order of the waits does not matter for the result: a reply that comes early is kept
        // by its task until its turn.
        const ApiResponse<Json> momentsReply = co_await moments;
        const ApiResponse<Json> likesReply = co_await likes;
        const ApiResponse<Json> commentsReply = co_await comments;
        const ApiResponse<Json> receivedReply = co_await received;
        // The lists are assigned after the last wait, so the tabs change together and an exception
        // from a request leaves the earlier lists intact.
        if (self) {
            // Judged against the cleared-at time as it stands now: a clear during the wait counts.
            m_interactions = mergeInteractions(notificationListOf(commentsReply),
                                               notificationListOf(receivedReply), m_clearedAt);
            m_myMoments = notificationListOf(momentsReply);
            m_myLikes = notificationListOf(likesReply);
            m_loaded = true;
            applyLists();
        }
    } catch (const std::exception &error) {
        qDebug().noquote() << u"加载失败: "_s + QString::fromUtf8(error.what());
    }
    if (self) {
        // Runs after a failed first load. Marking it as loaded replaces the endless indicator with
        // the empty views, from which a pull can try again. After a later failure m_loaded is
        // already true and the old lists stay.
        if (!m_loaded) {
            m_loaded = true;
            applyLists();
        }
        // Sent after success and failure alike, so a listener learns that the load is over, not
        // that it worked.
        Q_EMIT loadFinished();
    }
}

// Pushes `page` and returns once it has left the navigator, so callers can reload after the user
// comes back. It takes over `page` in every case.
QCoro::Task<> MomentNotificationsPage::pushAndWait(QWidget *page)
{
    Navigator *navigator = nullptr;
    // Looks for the nearest enclosing navigator first, so a page inside a nested one opens there
    // and not over the whole window. The root navigator is the fallback.
    for (QWidget *w = parentWidget(); w && !navigator; w = w->parentWidget()) {
        navigator = qobject_cast<Navigator *>(w);
    }
    if (!navigator) {
        navigator = rootNavigatorKey.currentNavigator();
    }
    if (!navigator) {
        // With no navigator nothing else would own the page, so it is deleted here to avoid a
        // leak.
        delete page;
        co_return;
    }
    const QPointer<QWidget> pushed(page);
    const QPointer<Navigator> stack(navigator);
    navigator->pushPage(createPageRoute(page, u"moment_detail"_s));
    // topChanged also fires when something is pushed above the page or popped from it, so one
    // signal is not enough. If a preview opens over the detail page and closes again, the page is
    // still in pages() both times and the loop waits on. The QPointers stop the loop if either
    // object is destroyed.
    while (pushed && stack && stack->pages().contains(pushed.data())) {
        auto step4 = qCoro(stack.data(), &Navigator::topChanged);
        co_await step4;
    }
}

// The item is a by-value copy, so a reload that rebinds or deletes the tile during the wait does
// not affect it.
QCoro::Task<> MomentNotificationsPage::openMomentDetail(Json item)
{
    const std::optional<Moment> moment = momentFromJson(item);
    // An item that cannot be parsed as a moment opens nothing and causes no reload.
    if (!moment) {
        co_return;
    }
    const QPointer<MomentNotificationsPage> self(this);
    auto step5 = pushAndWait(new MomentDetailPage(*moment, false, Presentation::Standalone));
    co_await step5;
    // The moment may have been liked, changed or deleted on the detail page, so the lists are
    // fetched again.
    if (self) {
        auto step6 = loadData();
        co_await step6;
    }
}

// Fetches the moment behind a like or comment and opens it with the comment input in focus. If the
// id, the request or the parsing fails, no page opens and control falls through to the reload,
// which can remove an outdated item.
QCoro::Task<> MomentNotificationsPage::openCommentDetail(Json item)
{
    const QPointer<MomentNotificationsPage> self(this);
    const QString momentId = notificationText(item, "moment_id");
    // The order of the tests matters: at() throws on a missing key, so the object and contains()
    // checks come first. A null id is rejected here before it can become part of a path.
    if (item.is_object() && item.contains("moment_id") && !item.at("moment_id").is_null()) {
        const std::optional<QString> path = apiPath(u"/moment/%1/detail"_s, {momentId});
        if (path) {
            auto fetching = providerContainer().read(apiClientProvider).get(*path);
            const ApiResponse<Json> reply = co_await fetching;
            // The page may have closed during the request; then nothing is pushed, and the user is
            // not pulled to a screen they have left.
            if (self && reply.isSuccess() && reply.data) {
                if (const std::optional<Moment> moment = momentFromJson(*reply.data)) {
                    auto step7 = pushAndWait(new MomentDetailPage(*moment, true, Presentation::Standalone));
                    co_await step7;
                }
            }
        }
    }
    if (self) {
        auto step8 = loadData();
        co_await step8;
    }
}

// Builds the action sheet and starts a coroutine that waits for the choice. `item` refers to data
// held by the tile, so the id and visibility are read out now and the reference is not used after
// the wait.
void MomentNotificationsPage::showMomentActions(const Json &item)
{
    const AppTheme &theme = AppTheme::current();
    const QString id = notificationMomentId(item);
    const bool isPrivate = isPrivateNotificationItem(item);
    auto *rows = new QWidget;
    rows->setObjectName(u"notificationActions"_s);
    auto *column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 10, 0, 12);
    column->setSpacing(0);
    auto *handle = new QFrame;
    handle->setFixedSize(36, 4);
    handle->setStyleSheet(u"background: %1; border-radius: 2px;"_s.arg(theme.divider.name(QColor::HexArgb)));
    column->addWidget(handle, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    // `result` is the number the sheet closes with: 1 changes the visibility, 2 deletes and 0
    // cancels. The coroutine below tests for the same numbers.
    const auto addRow = [&](const QString &name, const QString &text, const QColor &color, int result) {
        auto *button = new QPushButton(text);
        button->setObjectName(name);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFont(pixelFont(16));
        button->setStyleSheet(u"QPushButton { color: %1; border: none; padding: 14px; }"_s.arg(color.name()));
        // Captures by value, because the click comes long after addRow's locals are gone. The
        // route is looked up at click time, as the content has none yet while it is being built.
        connect(button, &QPushButton::clicked, rows, [rows, result] {
            if (ModalRoute *route = ModalRoute::of(rows)) {
                route->close(result);
            }
        });
        column->addWidget(button);
    };
    addRow(u"notificationActionVisibility"_s,
           (isPrivate ? u"🌐  "_s : u"🔒  "_s) +
               nimbrel::tr(isPrivate ? u"mo_set_public"_s : u"mo_set_private"_s),
           theme.textColor, 1);
    addRow(u"notificationActionDelete"_s, nimbrel::tr(u"mo_delete_moment"_s),
           AppTheme::current().colors.error, 2);
    addRow(u"notificationActionCancel"_s, nimbrel::tr(u"cancel"_s), theme.secondaryText, 0);
    const QPointer<MomentNotificationsPage> self(this);
    // The lambda captures nothing and gets its data as parameters. Captures live in the lambda
    // object, which ends when showMomentActions() returns, while parameters are kept in the
    // coroutine's frame.
    auto flow = [](QPointer<MomentNotificationsPage> page, QWidget *content, QString momentId,
                   bool wasPrivate) -> QCoro::Task<> {
        auto showing = showModalBottomSheet(page, content);
        const QVariant chosen = co_await showing;
        if (!page) {
            co_return;
        }
        // An invalid QVariant converts to 0, so closing without a result counts as cancel.
        if (chosen.toInt() == 1) {
            auto step9 = page->toggleMomentVisibility(momentId, wasPrivate);
            co_await step9;
        } else if (chosen.toInt() == 2) {
            auto step10 = page->confirmDeleteMoment(momentId);
            co_await step10;
        }
    };
    spawn(u"Moment", flow(self, rows, id, isPrivate));
}

// `isPrivate` is the state before the change, as it was when the menu opened. The method sends the
// opposite and picks the success text to match.
QCoro::Task<> MomentNotificationsPage::toggleMomentVisibility(QString id, bool isPrivate)
{
    const QPointer<MomentNotificationsPage> self(this);
    const std::optional<QString> path = apiPath(u"/moment/%1"_s, {id});
    // No valid path means no request; the user gets a failure text with "no id" in place of a
    // server message.
    if (!path) {
        showSnack(nimbrel::tr(u"mo_operation_failed_error"_s, {{u"error", u"no id"_s}}));
        co_return;
    }
    Json body = Json::object();
    // A private moment sends 1 to become public, and a public one sends 4 to become private.
    body["visibility"] = isPrivate ? kPublicVisibility : kMomentNotificationsPagePrivateVisibility;
    auto putting = providerContainer().read(apiClientProvider).put(*path, body);
    const ApiResponse<Json> reply = co_await putting;
    if (!self) {
        co_return;
    }
    if (!reply.isSuccess()) {
        showSnack(momentNotificationsPageFailureText(reply));
        co_return;
    }
    showSnack(nimbrel::tr(isPrivate ? u"mo_set_public_done"_s : u"mo_set_private_done"_s));
    // Reloads instead of editing the local item, so the tile shows what the server now holds.
    auto step11 = loadData();
    co_await step11;
}

QCoro::Task<> MomentNotificationsPage::confirmDeleteMoment(QString id)
{
    const AppTheme &theme = AppTheme::current();
    auto *body = new QWidget;
    body->setObjectName(u"notificationDeleteDialog"_s);
    body->setMinimumWidth(300);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 20, 24, 12);
    column->setSpacing(12);
    auto *title = new QLabel(nimbrel::tr(u"confirm_delete_title"_s));
    title->setFont(pixelFont(17, QFont::DemiBold));
    title->setStyleSheet(u"color: %1;"_s.arg(theme.textColor.name()));
    column->addWidget(title);
    auto *text = new QLabel(nimbrel::tr(u"mo_delete_confirm"_s));
    text->setWordWrap(true);
    text->setStyleSheet(u"color: %1;"_s.arg(theme.secondaryText.name()));
    column->addWidget(text);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    // One loop makes both buttons; the last tuple element is the answer the dialog closes with,
    // false for cancel and true for delete.
    for (const auto &[name, key, color, result] :
         {std::tuple{u"notificationDeleteCancel"_s, u"cancel"_s, theme.brand(), false},
          std::tuple{u"notificationDeleteConfirm"_s, u"delete"_s, AppTheme::current().colors.error, true}}) {
        auto *button = new QPushButton(nimbrel::tr(key));
        button->setObjectName(name);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(
            u"QPushButton { color: %1; border: none; padding: 6px 12px; }"_s.arg(color.name()));
        // The init-capture copies the answer into the handler, since the loop's bindings end with
        // each pass.
        connect(button, &QPushButton::clicked, body, [body, result = result] {
            if (ModalRoute *route = ModalRoute::of(body)) {
                route->close(result);
            }
        });
        buttons->addWidget(button);
    }
    column->addLayout(buttons);
    const QPointer<MomentNotificationsPage> self(this);
    auto showing = showDialog(this, body);
    const QVariant answer = co_await showing;
    // An invalid QVariant converts to false, so a dialog closed without an answer deletes nothing.
    if (self && answer.toBool()) {
        auto step12 = deleteMoment(id);
        co_await step12;
    }
}

QCoro::Task<> MomentNotificationsPage::deleteMoment(QString id)
{
    const QPointer<MomentNotificationsPage> self(this);
    const std::optional<QString> path = apiPath(u"/moment/%1"_s, {id});
    if (!path) {
        showSnack(nimbrel::tr(u"mo_delete_failed_error"_s, {{u"error", u"no id"_s}}));
        co_return;
    }
    auto deleting = providerContainer().read(apiClientProvider).del(*path);
    const ApiResponse<Json> reply = co_await deleting;
    // A closed page skips the message and the reloads, but the deletion on the server stands.
    if (!self) {
        co_return;
    }
    if (!reply.isSuccess()) {
        showSnack(momentNotificationsPageFailureText(reply));
        co_return;
    }
    showSnack(nimbrel::tr(u"mo_delete_success"_s));
    auto step13 = loadData();
    co_await step13;
    // The feed holds its own copy of the moments, so it is refreshed as well or the deleted one
    // would stay there. The page is tested again because the reload was another wait.
    if (self) {
        auto step14 = providerContainer().read(momentProvider).refresh();
        co_await step14;
    }
}

QCoro::Task<> MomentNotificationsPage::showClearConfirmDialog()
{
    const AppTheme &theme = AppTheme::current();
    auto *body = new QWidget;
    body->setObjectName(u"notificationClearDialog"_s);
    // Takes 80 percent of the window width less 48, but at least 280. A window of 1000 px gives
    // 752; one of 400 gives 272, which is raised to 280.
    body->setMinimumWidth(std::max(280, int(window()->width() * 0.8) - 48));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 22, 24, 16);
    column->setSpacing(10);
    auto *title = new QLabel(u"🧹  "_s + nimbrel::tr(u"mo_clear_all_notifications"_s));
    title->setFont(pixelFont(17, QFont::Bold));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(u"color: %1;"_s.arg(theme.textColor.name()));
    column->addWidget(title);
    auto *text = new QLabel(nimbrel::tr(u"mo_clear_all_notifications_confirm"_s));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setStyleSheet(u"color: %1;"_s.arg(theme.secondaryText.name()));
    column->addWidget(text);
    auto *buttons = new QHBoxLayout;
    for (const auto &[name, key, color, result] :
         {std::tuple{u"notificationClearCancel"_s, u"cancel"_s, theme.textColor, false},
          std::tuple{u"notificationClearConfirm"_s, u"clear"_s, AppTheme::current().colors.error, true}}) {
        auto *button = new QPushButton(nimbrel::tr(key));
        button->setObjectName(name);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(
            u"QPushButton { color: %1; border: none; border-radius: 10px; padding: 10px; background: %2; }"_s
                .arg(color.name(), theme.inputFill.name(QColor::HexArgb)));
        connect(button, &QPushButton::clicked, body, [body, result = result] {
            if (ModalRoute *route = ModalRoute::of(body)) {
                route->close(result);
            }
        });
        buttons->addWidget(button, 1);
    }
    column->addLayout(buttons);
    const QPointer<MomentNotificationsPage> self(this);
    auto showing = showDialog(this, body);
    const QVariant answer = co_await showing;
    if (self && answer.toBool()) {
        clearAllNotifications();
    }
}

// Clears on this device: no request goes to the server. The stored time is what keeps older
// interactions out of later loads.
void MomentNotificationsPage::clearAllNotifications()
{
    alertFeedback().haptic(HapticKind::Medium);
    const QDateTime now = clock().now();
    // Set before anything else can run, so a load still waiting for its replies uses the new time
    // when it merges them.
    m_clearedAt = now;
    m_interactions.clear();
    applyLists();
    // The same instant goes to memory and to the store, so a later load reads back the limit
    // already in use. The write runs on its own and does not hold up the screen.
    spawn(u"Moment", storeClearedAt(momentNotificationsPagePreferences(), now.toMSecsSinceEpoch()));
}

void MomentNotificationsPage::goBack()
{
    closeMomentScreen(this, m_presentation);
}

void MomentNotificationsPage::showSnack(const QString &text)
{
    SnackBarHost::show(this, SnackBarOptions(text).fixed());
}

void MomentNotificationsPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Showing the page again must not reset the count a second time. The flag is set before the
    // timer fires, so a quick hide and show does not queue another call.
    if (!m_unreadCleared) {
        m_unreadCleared = true;
        // After the first frame.
        Timer::singleShot(0ms, this, [] { providerContainer().read(momentProvider).clearUnreadCount(); });
    }
}

bool MomentNotificationsPage::eventFilter(QObject *, QEvent *event)
{
    // A horizontal drag over a tab switches to its neighbour.
    if (event->type() == QEvent::MouseButtonPress) {
        // Start and end are both in the watched viewport's coordinates, so their difference is the
        // drag distance even though several viewports share this filter.
        m_dragStart = static_cast<QMouseEvent *>(event)->position().toPoint();
        // A release without a press seen here is ignored, as m_dragStart would be left over from
        // an earlier drag.
        m_dragging = true;
    } else if (event->type() == QEvent::MouseButtonRelease && m_dragging) {
        m_dragging = false;
        const QPoint delta = static_cast<QMouseEvent *>(event)->position().toPoint() - m_dragStart;
        // Needs 80 px sideways and more than twice the vertical movement, so scrolling does not
        // switch tabs. A drag of (-100, 30) passes, as 100 exceeds 60; (-100, 60) does not, as 100
        // is below 120.
        if (std::abs(delta.x()) >= kSwipeDistance && std::abs(delta.x()) > 2 * std::abs(delta.y())) {
            // Dragging left moves to the next tab and dragging right to the previous one, so from
            // tab 1 a left drag leads to tab 2.
            setCurrentTab(m_currentTab + (delta.x() < 0 ? 1 : -1));
        }
    }
    // Returning false passes the events on, so scrolling still works while drags are being
    // watched.
    return false;
}

} // namespace nimbrel
