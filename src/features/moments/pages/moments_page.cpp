/*
 * Shows the moments feed: a top bar over a stack that holds a spinner, an empty view or the card
 * grid. Feed state comes in through listeners set up in the constructor, which refill the grid and
 * its footer, while taps go back out as coroutines started with spawn on the feed's notifier. The
 * first show event queues the start-up, which for a signed-in user loads the feed, then the last
 * read time, then the notification count that is compared with it. Destinations open in the
 * desktop side panel in desktop mode and as pushed pages otherwise. Coroutines that use the page
 * after waiting hold a QPointer to it, because it may be gone by then.
 */
#include "features/moments/pages/moments_page.h"

#include "core/i18n/app_localizations.h"
#include "core/platform/platform_service.h"
#include "core/platform/preference_store.h"
#include "core/router/navigator.h"
#include "core/router/navigator_key.h"
#include "core/services/alert_feedback.h"
#include "core/services/api/api_client.h"
#include "core/services/api/auth_service.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "core/utils/async.h"
#include "core/utils/check.h"
#include "core/utils/clock.h"
#include "core/utils/json.h"
#include "core/utils/log.h"
#include "core/widgets/dialog_frame.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/progress_spinner.h"
#include "core/widgets/pull_to_refresh.h"
#include "core/widgets/snack_bar_host.h"
#include "features/moments/pages/moment_detail_page.h"
#include "features/moments/pages/moment_notifications_page.h"
#include "features/moments/pages/moment_publish_page.h"
#include "features/moments/pages/moment_search_page.h"
#include "features/moments/providers/moment_provider.h"
#include "features/moments/utils/moment_menu_rules.h"
#include "features/moments/widgets/discover_icon.h"
#include "features/moments/widgets/moment_action_menu.h"
#include "features/moments/widgets/moment_feed_grid.h"
#include "features/moments/widgets/moments_colors.h"
#include "shared/navigation/desktop_state.h"
#include "shared/widgets/page_gradient_background.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kMomentsPageArea = u"Moment";
const QString kMyCommentsPath = u"/moment/my/comments"_s;
const QString kReceivedLikesPath = u"/moment/my/received-likes"_s;
constexpr int kMomentsPageButtonSize = 36;
constexpr int kBarPaddingX = 16;
constexpr int kBarSpacing = 10;
constexpr int kMomentsPageTitleSize = 20;
constexpr int kMomentsPageDotSize = 10;
// Pen width of the outline around the red dot. Half of it falls outside the dot's rectangle, so
// the dot's position has to leave room for it.
constexpr double kMomentsPageDotRing = 1.5;
constexpr int kEmptyBadge = 80;
constexpr int kMomentsPageEmptyIcon = 40;
constexpr int kMomentsPageEmptyTitleSize = 17;
constexpr int kMomentsPageEmptyTextSize = 14;
constexpr int kMomentsPageSpinnerSize = 28;
constexpr int kMomentsPageDialogWidth = 300;

// Chooses both the drawing and whether the shared translucent circle is used, so a new value needs
// its own case in the paint event's switch.
enum class BarIcon { Back, Publish, Bell, Search };

// A round button of the top bar, painted: the blue publish circle, or a translucent circle with a
// bell (and its red dot) or a magnifier; the back arrow has no circle.
class MomentsPageBarButton : public QAbstractButton {
public:
    MomentsPageBarButton(BarIcon icon, const QString &name, QWidget *parent)
        : QAbstractButton(parent)
        , m_icon(icon)
    {
        setObjectName(name);
        setFixedSize(kMomentsPageButtonSize, kMomentsPageButtonSize);
        setCursor(Qt::PointingHandCursor);
    }
    void setDark(bool dark)
    {
        m_dark = dark;
        update();
    }
    // Repaints only when the value changes, so setting the same state again after a recount costs
    // nothing.
    void setDot(bool dot)
    {
        if (dot != m_dot) {
            m_dot = dot;
            update();
        }
    }
    bool hasDot() const { return m_dot; }

protected:
    // Back and Publish draw everything inside the switch and return. Bell and Search break out of
    // it to share the translucent circle; Search then returns too, which leaves the rest of the
    // method to the bell.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset keeps the antialiased edge inside the widget. For the 36 pixel
        // button the box runs from 0.5 to 35.5 and its centre is (18, 18), the point every icon is
        // drawn around.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QColor ink = m_dark ? QColor(Qt::white) : QColor::fromRgba(kMomentsInk);
        QPen pen(ink, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        const QPointF c = box.center();
        switch (m_icon) {
        case BarIcon::Back:
            p.setPen(pen);
            // Around the centre (18, 18) the arrow runs from (22, 10) to its tip at (14, 18) and
            // back to (22, 26).
            p.drawPolyline(
                QPolygonF(QList<QPointF>{c + QPointF(4, -8), c + QPointF(-4, 0), c + QPointF(4, 8)}));
            return;
        case BarIcon::Publish:
            p.setPen(Qt::NoPen);
            p.setBrush(AppTheme::current().brand());
            p.drawEllipse(box);
            p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(c + QPointF(-7, 0), c + QPointF(7, 0));
            p.drawLine(c + QPointF(0, -7), c + QPointF(0, 7));
            return;
        case BarIcon::Bell:
        case BarIcon::Search:
            break;
        }
        p.setPen(Qt::NoPen);
        QColor fill(Qt::white);
        fill.setAlphaF(m_dark ? 0.10 : 0.75);
        p.setBrush(fill);
        p.drawEllipse(box);
        p.setPen(pen);
        // The brush still holds the circle's fill; without this reset the magnifier's ring and the
        // bell would be filled with it as well.
        p.setBrush(Qt::NoBrush);
        if (m_icon == BarIcon::Search) {
            p.drawEllipse(c + QPointF(-1.5, -1.5), 5.5, 5.5);
            p.drawLine(c + QPointF(2.5, 2.5), c + QPointF(7, 7));
            return;
        }
        QPainterPath bell;
        bell.moveTo(c + QPointF(-6.5, 4));
        bell.cubicTo(c + QPointF(-5, 2), c + QPointF(-6, -7), c + QPointF(0, -7.5));
        bell.cubicTo(c + QPointF(6, -7), c + QPointF(5, 2), c + QPointF(6.5, 4));
        bell.closeSubpath();
        p.drawPath(bell);
        p.drawLine(c + QPointF(-2, 6.5), c + QPointF(2, 6.5));
        if (m_dot) {
            // With the box's right edge at 35.5 and its top at 0.5, the dot covers x 24.5 to 34.5
            // and y 1.5 to 11.5. The ring adds 0.75 on each side and reaches 35.25, still within
            // the 36 pixel button.
            const QRectF dot(box.right() - kMomentsPageDotSize - 1, box.top() + 1, kMomentsPageDotSize,
                             kMomentsPageDotSize);
            // The ring takes the opposite tone to the bell's ink, black on dark and white on
            // light, so the dot stands apart from the strokes under it.
            p.setPen(QPen(m_dark ? QColor(Qt::black) : QColor(Qt::white), kMomentsPageDotRing));
            p.setBrush(AppTheme::current().colors.error);
            p.drawEllipse(dot);
        }
    }

private:
    BarIcon m_icon;
    bool m_dark = false;
    bool m_dot = false;
};

// The nearest navigator that shows `widget`, else the root one.
Navigator *momentsPageNavigatorOf(const QWidget *widget)
{
    // The walk begins at the parent, so the widget itself is not tested. A null widget skips the
    // loop and gets the root navigator; the result can still be null, which callers check.
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *navigator = qobject_cast<Navigator *>(w)) {
            return navigator;
        }
    }
    return rootNavigatorKey.currentNavigator();
}

// The "created_at" of every item of a reply's "data"."list"; a failed reply or a missing list is
// none. Throws for a "data" that is no object, which the caller logs.
QStringList createdAtsOf(const ApiResponse<Json> &reply)
{
    QStringList times;
    if (!reply.isSuccess() || !reply.data) {
        return times;
    }
    if (!reply.data->is_object()) {
        throw std::runtime_error("data is not an object");
    }
    const auto list = reply.data->find("list");
    if (list == reply.data->end() || !list->is_array()) {
        return times;
    }
    for (const Json &item : *list) {
        // An item that is no object yields its own end(), so the test on the next line stops
        // before reading through the iterator.
        const auto at = item.is_object() ? item.find("created_at") : item.end();
        // An item without a text time still adds a null string, so the result has one entry per
        // list item. A list of three items with one bad time gives three entries, one of them
        // null.
        times.append(at != item.end() && at->is_string() ? QString::fromStdString(at->get<std::string>())
                                                         : QString());
    }
    return times;
}

// The report dialog's content: its title, the five reasons and "cancel"; closes with the reason's key.
class ReportBody : public QWidget {
public:
    explicit ReportBody(bool dark, QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(u"momentReportDialog"_s);
        setFixedWidth(kMomentsPageDialogWidth);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(16, 18, 16, 8);
        column->setSpacing(0);
        auto *title = new QLabel(nimbrel::tr(u"mo_report_moment"_s), this);
        title->setFont(pixelFont(17, QFont::DemiBold));
        title->setAlignment(Qt::AlignCenter);
        column->addWidget(title);
        column->addSpacing(8);
        // The buttons are built from the shared key list, and the same key serves as translation
        // key, object name suffix and dialog result.
        for (const QString &key : momentReportReasonKeys()) {
            auto *option = new MomentReportOption(nimbrel::tr(key), dark, this);
            option->setObjectName(u"momentReportReason_"_s + key);
            connect(option, &QAbstractButton::clicked, this,
                    [this, key] { ModalRoute::of(this)->close(key); });
            column->addWidget(option);
        }
        auto *cancel = new QPushButton(nimbrel::tr(u"cancel"_s), this);
        cancel->setObjectName(u"momentReportCancel"_s);
        cancel->setFlat(true);
        // The null string arrives in showReportDialog as an empty reason, which ends the report
        // without a request.
        connect(cancel, &QPushButton::clicked, this, [this] { ModalRoute::of(this)->close(QString()); });
        column->addWidget(cancel);
    }
};

// The delete confirmation: title, text, "cancel" and a red "delete"; closes with true to delete.
class DeleteConfirmBody : public QWidget {
public:
    explicit DeleteConfirmBody(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(u"momentDeleteConfirm"_s);
        setFixedWidth(kMomentsPageDialogWidth);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(20, 20, 20, 12);
        column->setSpacing(10);
        auto *title = new QLabel(nimbrel::tr(u"confirm_delete_title"_s), this);
        title->setFont(pixelFont(17, QFont::DemiBold));
        auto *text = new QLabel(nimbrel::tr(u"mo_delete_moment_confirm"_s), this);
        text->setWordWrap(true);
        column->addWidget(title);
        column->addWidget(text);
        auto *buttons = new QHBoxLayout;
        auto *cancel = new QPushButton(nimbrel::tr(u"cancel"_s), this);
        cancel->setObjectName(u"momentDeleteCancel"_s);
        cancel->setFlat(true);
        auto *remove = new QPushButton(nimbrel::tr(u"delete"_s), this);
        remove->setObjectName(u"momentDeleteAccept"_s);
        remove->setFlat(true);
        remove->setStyleSheet(
            u"QPushButton { color: %1; }"_s.arg(QColor::fromRgba(kMomentsDestructive).name()));
        buttons->addStretch();
        buttons->addWidget(cancel);
        buttons->addWidget(remove);
        column->addLayout(buttons);
        // The value given to close comes back as the QVariant that confirmDelete awaits; only a
        // true one leads to the delete request.
        connect(cancel, &QPushButton::clicked, this, [this] { ModalRoute::of(this)->close(false); });
        connect(remove, &QPushButton::clicked, this, [this] { ModalRoute::of(this)->close(true); });
    }
};

} // namespace

// The bar over the feed: back (page form), the title, publish, the bell and search.
class MomentsTopBar : public QWidget {
public:
    // The back button exists only when asked for, so `back` may be null and each use has to test
    // it. The other buttons are created in every case and are children of the bar.
    MomentsTopBar(bool showBack, QWidget *parent)
        : QWidget(parent)
        , back(showBack ? new MomentsPageBarButton(BarIcon::Back, u"momentsBack"_s, this) : nullptr)
        , title(new QLabel(this))
        , publish(new MomentsPageBarButton(BarIcon::Publish, u"momentsPublish"_s, this))
        , bell(new MomentsPageBarButton(BarIcon::Bell, u"momentsBell"_s, this))
        , search(new MomentsPageBarButton(BarIcon::Search, u"momentsSearch"_s, this))
    {
        setObjectName(u"momentsTopBar"_s);
        title->setObjectName(u"momentsTitle"_s);
        title->setFont(pixelFont(kMomentsPageTitleSize, QFont::Bold));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(kBarPaddingX, 0, kBarPaddingX, 0);
        row->setSpacing(kBarSpacing);
        if (back) {
            row->addWidget(back);
        }
        row->addWidget(title);
        row->addStretch();
        row->addWidget(publish);
        row->addWidget(bell);
        row->addWidget(search);
    }
    void setDark(bool dark)
    {
        for (MomentsPageBarButton *b : {back, publish, bell, search}) {
            if (b) {
                b->setDark(dark);
            }
        }
        // The title is a plain label, so its colour goes through the palette; the buttons paint
        // their own ink and get the flag instead.
        QPalette palette = title->palette();
        palette.setColor(QPalette::WindowText, dark ? QColor(Qt::white) : QColor::fromRgba(kMomentsInk));
        title->setPalette(palette);
        if (slice) {
            slice->setDark(dark);
        }
    }

    MomentsPageBarButton *back;
    QLabel *title;
    MomentsPageBarButton *publish;
    MomentsPageBarButton *bell;
    MomentsPageBarButton *search;
    // Set by MomentsPage once the bar exists, and null until then, which is why setDark tests it.
    PageGradientBackground *slice = nullptr;
};

// Builds the widgets, wires the signals, then subscribes to the feed. The spinner and empty views
// start without a parent and are adopted by the stack when they are added to it; the empty view's
// labels are adopted through its layout. The provider container must already exist, since the
// subscriptions at the end use it directly.
MomentsPage::MomentsPage(MomentsPageOptions options, QWidget *parent)
    : QWidget(parent)
    , m_options(options)
    , m_topBar(new MomentsTopBar(options.showBackButton, this))
    , m_bodyStack(new QStackedWidget(this))
    , m_spinnerView(new QWidget)
    , m_emptyView(new QWidget)
    , m_emptyTitle(new QLabel)
    , m_emptySubtitle(new QLabel)
    , m_grid(new MomentFeedGrid)
{
    setObjectName(u"momentsPage"_s);
    const bool dark = AppTheme::current().isDark();
    m_background = PageGradientBackground::layer(
        this, dark, dark ? QColor(Qt::black) : QColor::fromRgba(kMomentsLightBase));
    m_topBar->slice = PageGradientBackground::appBarSlice(
        m_topBar, dark, dark ? QColor(Qt::black) : QColor::fromRgba(kMomentsLightBase));
    // The slice is created after the bar's title and buttons, and a later sibling lies on top, so
    // it is lowered to stay behind them.
    m_topBar->slice->lower();

    auto *spinnerColumn = new QVBoxLayout(m_spinnerView);
    // The stretches of 2 above and 3 below put the spinner a little over the middle: of 500 spare
    // pixels, 200 go above it and 300 below. The empty view uses the same split.
    spinnerColumn->addStretch(2);
    auto *spinner = new ProgressSpinner(kMomentsPageSpinnerSize, m_spinnerView);
    spinner->setObjectName(u"momentsSpinner"_s);
    spinnerColumn->addWidget(spinner, 0, Qt::AlignHCenter);
    spinnerColumn->addStretch(3);

    m_emptyView->setObjectName(u"momentsEmpty"_s);
    auto *emptyColumn = new QVBoxLayout(m_emptyView);
    emptyColumn->setSpacing(10);
    emptyColumn->addStretch(2);
    auto *badge = new QWidget(m_emptyView);
    badge->setFixedSize(kEmptyBadge, kEmptyBadge);
    badge->setObjectName(u"momentsEmptyBadge"_s);
    // A radius of half the side turns the 80 pixel square into a circle with radius 40.
    badge->setStyleSheet(u"#momentsEmptyBadge { background: rgba(0,122,255,30); border-radius: %1px; }"_s.arg(
        kEmptyBadge / 2));
    auto *badgeIcon = new DiscoverIcon(u"square"_s, kMomentsPageEmptyIcon, badge);
    // The badge has no layout, so the icon is centred by hand: (80 - 40) / 2 puts it at 20, 20.
    badgeIcon->move((kEmptyBadge - kMomentsPageEmptyIcon) / 2, (kEmptyBadge - kMomentsPageEmptyIcon) / 2);
    emptyColumn->addWidget(badge, 0, Qt::AlignHCenter);
    m_emptyTitle->setFont(pixelFont(kMomentsPageEmptyTitleSize, QFont::DemiBold));
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    m_emptySubtitle->setFont(pixelFont(kMomentsPageEmptyTextSize));
    m_emptySubtitle->setAlignment(Qt::AlignCenter);
    m_emptySubtitle->setWordWrap(true);
    emptyColumn->addWidget(m_emptyTitle);
    emptyColumn->addWidget(m_emptySubtitle);
    auto *newPost = new QPushButton(m_emptyView);
    newPost->setObjectName(u"momentsNewPost"_s);
    newPost->setCursor(Qt::PointingHandCursor);
    newPost->setFont(pixelFont(kMomentsPageEmptyTextSize, QFont::DemiBold));
    newPost->setStyleSheet(
        u"QPushButton { background: %1; color: white; border: none; border-radius: 18px; padding: 9px 22px; }"_s
            .arg(AppTheme::current().brand().name()));
    m_newPostButton = newPost;
    emptyColumn->addWidget(newPost, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(3);
    connect(newPost, &QPushButton::clicked, this, &MomentsPage::openPublish);

    m_refresh = new PullToRefresh(m_grid);
    // The lambda captures nothing, so the coroutine does not depend on the closure object while it
    // is suspended. Awaiting the notifier's refresh makes this task last as long as the refresh
    // itself.
    m_refresh->setOnRefresh([]() -> QCoro::Task<> {
        NIMBREL_CHECK(hasProviderContainer(), co_return );
        QCoro::Task<> refreshing = providerContainer().read(momentProvider).refresh();
        co_await refreshing;
    });
    // The order of these three pages must match the numeric values of MomentFeedBody, because
    // rebuildGrid casts the enum straight to a stack index. Adding or moving a page here means
    // changing the enum with it.
    m_bodyStack->addWidget(m_spinnerView);
    m_bodyStack->addWidget(m_emptyView);
    m_bodyStack->addWidget(m_refresh);
    m_grid->setBottomSpacer(options.desktopMode ? kDesktopBottomSpacer : kPageBottomSpacer);
    // The desktop list runs under the bar; the page starts below it.
    m_grid->setTopInset(options.desktopMode ? kTopBarHeight : 0);
    // The stack was created after the bar and would cover it, which matters in desktop mode where
    // the grid starts at the top edge.
    m_topBar->raise();

    // The click only hands the id to the notifier; the grid is not changed here and follows
    // through the listeners below.
    connect(m_grid, &MomentFeedGrid::likeClicked, this, [](const QString &id) {
        NIMBREL_CHECK(hasProviderContainer(), return );
        spawn(kMomentsPageArea, providerContainer().read(momentProvider).toggleLike(id));
    });
    connect(m_grid, &MomentFeedGrid::cardOpened, this, &MomentsPage::openMomentDetail);
    // The menu coroutine takes its own copy of the moment, as it goes on long after this signal's
    // reference has ended.
    connect(m_grid, &MomentFeedGrid::menuRequested, this, [this](const Moment &moment, QPoint press) {
        spawn(kMomentsPageArea, showCardMenu(moment, press));
    });
    connect(m_grid, &MomentFeedGrid::scrolled, this, &MomentsPage::onScroll);
    if (m_topBar->back) {
        connect(m_topBar->back, &QAbstractButton::clicked, this, [this] {
            // The navigator is looked up at the click and not in the constructor, when the page
            // may not have been placed under one yet.
            if (Navigator *navigator = momentsPageNavigatorOf(this); navigator && navigator->canPop()) {
                navigator->maybePop();
            }
        });
    }
    connect(m_topBar->publish, &QAbstractButton::clicked, this, &MomentsPage::openPublish);
    connect(m_topBar->bell, &QAbstractButton::clicked, this,
            [this] { spawn(kMomentsPageArea, openNotifications()); });
    connect(m_topBar->search, &QAbstractButton::clicked, this, &MomentsPage::openSearch);

    ProviderContainer &container = providerContainer();
    m_structure = container.listen(momentsStructureProvider, [this](quint64) { rebuildGrid(); });
    m_loading = container.select(momentProvider, &MomentState::isLoading, [this](bool) { rebuildGrid(); });
    // Reduces the state to the one footer value the grid needs, so paging progress can change the
    // footer without refilling the cards. It fires at once to give the grid a footer before the
    // first change.
    m_footerState = container.select(
        momentProvider,
        [](const MomentState &s) {
            return momentFeedFooter(s.isLoadingMore, s.hasMore, s.moments.isEmpty());
        },
        [this](MomentFeedFooter footer) { m_grid->setFooter(footer); }, FireImmediately::Yes);
    // Fills the grid from the state as it is now and sets m_body, which the layout reads, without
    // waiting for a change in the feed.
    rebuildGrid();
    // The bar's title, the empty view's texts and the button's label are set only in applyTheme,
    // so a language change has to pass through it as well as a theme change.
    followThemeAndLanguage(this, [this] { applyTheme(); });
}

MomentsPage::~MomentsPage() = default;

// A missing provider container counts as signed out, so start() then loads nothing.
bool MomentsPage::isSignedIn() const
{
    NIMBREL_CHECK(hasProviderContainer(), return false);
    return providerContainer().read(authServiceProvider).state().isAuthenticated();
}

void MomentsPage::applyTheme()
{
    const bool dark = AppTheme::current().isDark();
    const QColor base = dark ? QColor(Qt::black) : QColor::fromRgba(kMomentsLightBase);
    if (m_background) {
        m_background->setDark(dark);
        m_background->setBase(base);
    }
    if (m_topBar->slice) {
        m_topBar->slice->setBase(base);
    }
    m_topBar->setDark(dark);
    m_topBar->title->setText(m_options.showBackButton ? nimbrel::tr(u"mo_square_moments"_s)
                                                      : nimbrel::tr(u"tab_square"_s));
    const AppTheme &theme = AppTheme::current();
    m_emptyTitle->setText(nimbrel::tr(u"mo_empty_title"_s));
    m_emptySubtitle->setText(nimbrel::tr(u"mo_empty_subtitle"_s));
    // The constructor stores a QPushButton in this member, which the cast relies on; putting
    // another kind of button there would break it.
    static_cast<QPushButton *>(m_newPostButton)->setText(u"✎  "_s + nimbrel::tr(u"new_post"_s));
    // One palette serves both labels: it is given the main text colour for the title, then
    // overwritten with the secondary one for the subtitle.
    QPalette palette = m_emptyTitle->palette();
    palette.setColor(QPalette::WindowText, theme.textColor);
    m_emptyTitle->setPalette(palette);
    palette.setColor(QPalette::WindowText, theme.secondaryText);
    m_emptySubtitle->setPalette(palette);
    m_grid->setDark(dark);
    m_grid->relayout();
}

void MomentsPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOutLayers();
}

// Places the bar and the body by hand, as they may overlap and no layout manages them. It depends
// on the size and on m_body, so it runs on every resize and again at the end of rebuildGrid.
void MomentsPage::layOutLayers()
{
    m_topBar->setGeometry(0, 0, width(), kTopBarHeight);
    if (m_topBar->slice) {
        m_topBar->slice->setGeometry(m_topBar->rect());
    }
    // Only the desktop grid starts at 0 and scrolls under the bar, with its top inset keeping the
    // first cards clear. The spinner and the empty view have no such inset and start below the
    // bar. If the bar were 50 high in a page of 600, they would get 550 pixels from y 50, the
    // desktop grid all 600.
    const int top = m_options.desktopMode && m_body == MomentFeedBody::Grid ? 0 : kTopBarHeight;
    m_bodyStack->setGeometry(0, top, width(), height() - top);
    m_topBar->raise();
}

// Picks the visible page from two facts, whether the list is empty and whether it is loading, and
// hands the cards to the grid. m_body has to be set before layOutLayers, which derives the body's
// top edge from it.
void MomentsPage::rebuildGrid()
{
    NIMBREL_CHECK(hasProviderContainer(), return );
    const MomentState &state = providerContainer().read(momentProvider).state();
    // `state` refers to the notifier's live state; this copy shares its data cheaply and stays the
    // same for the rest of the method even if the state is replaced meanwhile.
    const QList<Moment> moments = state.moments;
    m_body = momentFeedBody(moments.isEmpty(), state.isLoading);
    m_bodyStack->setCurrentIndex(int(m_body));
    ++m_gridRebuilds;
    m_grid->setMoments(moments);
    layOutLayers();
}

void MomentsPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget is shown again each time it comes back from being hidden; the flag keeps the
    // start-up to the first time.
    if (m_started) {
        return;
    }
    m_started = true;
    // After the first frame: one more turn of the event loop once shown.
    QMetaObject::invokeMethod(this, &MomentsPage::start, Qt::QueuedConnection);
}

void MomentsPage::start()
{
    if (!isSignedIn()) {
        return;
    }
    spawn(kMomentsPageArea, providerContainer().read(momentProvider).initialize());
    // This runs to its end before the next line, so m_lastRead is in place when the notifications
    // are counted. Swapping the two would make the count depend on timing.
    loadLastReadTime();
    spawn(kMomentsPageArea, loadNotificationCount());
}

// Leaves m_lastRead as it was when there is no store, no stored value or a value of the wrong
// type; only the last of these is logged, since a missing value is normal on a first run.
void MomentsPage::loadLastReadTime()
{
    auto *store = platformService<PreferenceStore>();
    if (!store) {
        return;
    }
    const PrefRead<qint64> stored = store->getInt(kLastReadKey.toString());
    if (stored.wrongType) {
        log(kMomentsPageArea, u"加载上次查看时间失败: the stored value is not an integer"_s);
        return;
    }
    if (stored.value) {
        // Milliseconds since the epoch, the same unit markNotificationsAsRead writes; a stored
        // 60000 is one minute after it. The two must change together.
        m_lastRead = QDateTime::fromMSecsSinceEpoch(*stored.value);
    }
}

QCoro::Task<> MomentsPage::loadNotificationCount()
{
    NIMBREL_CHECK(hasProviderContainer(), co_return );
    const QPointer<MomentsPage> self(this);
    ApiClient &api = providerContainer().read(apiClientProvider);
    // Both at once, joined before counting.
    QCoro::Task<ApiResponse<Json>> comments = api.get(kMyCommentsPath, {{u"type"_s, u"all"_s}});
    // A QCoro task starts running when it is called, so this request is already under way before
    // the first one is awaited.
    QCoro::Task<ApiResponse<Json>> likes = api.get(kReceivedLikesPath);
    const ApiResponse<Json> commentsReply = co_await comments;
    const ApiResponse<Json> likesReply = co_await likes;
    // The page can be closed while the replies are pending; everything below touches its members.
    if (!self) {
        co_return;
    }
    try {
        // A failed reply adds no times, so the other one can still be counted alone.
        const QStringList times = createdAtsOf(commentsReply) + createdAtsOf(likesReply);
        m_notificationCount = countNewInteractions(times, m_lastRead);
    } catch (const std::exception &error) {
        log(kMomentsPageArea, u"加载通知数量失败: "_s + QString::fromUtf8(error.what()));
        // Leaves the earlier count and dot in place, as an unreadable reply says nothing about
        // what is new.
        co_return;
    }
    m_topBar->bell->setDot(m_notificationCount > 0);
}

// Writes the present time as the last read time and reports whether that worked; no store counts
// as a failure. It leaves m_lastRead to the caller and uses no member after its await, so it needs
// no guard for a page closed meanwhile.
QCoro::Task<bool> MomentsPage::markNotificationsAsRead()
{
    auto *store = platformService<PreferenceStore>();
    const QDateTime now = clock().now();
    bool stored = false;
    if (store) {
        QCoro::Task<bool> writing = store->setInt(kLastReadKey.toString(), now.toMSecsSinceEpoch());
        stored = co_await writing;
    }
    if (!stored) {
        log(kMomentsPageArea, u"保存查看时间失败: the preference was not written"_s);
        co_return false;
    }
    co_return true;
}

QCoro::Task<> MomentsPage::openNotifications()
{
    const QPointer<MomentsPage> self(this);
    // Read before the count is set to 0 below, since the notifications page is still to be told
    // whether something was unseen.
    const bool hadUnseen = m_notificationCount > 0;
    const QDateTime pressed = clock().now();
    QCoro::Task<bool> marking = markNotificationsAsRead();
    const bool stored = co_await marking;
    if (!self) {
        co_return;
    }
    // The time in memory moves only with the stored one, so after a failed write a recount still
    // measures from the old time. The count and the dot are cleared either way, because the user
    // is about to see the notifications.
    if (stored) {
        m_lastRead = pressed;
    }
    m_notificationCount = 0;
    m_topBar->bell->setDot(false);
    if (m_options.desktopMode) {
        NIMBREL_CHECK(hasProviderContainer(), co_return );
        providerContainer()
            .read(desktopProfileProvider)
            .set({.type = DesktopPanelType::momentNotifications, .id = u"notifications"_s});
        co_return;
    }
    Navigator *navigator = momentsPageNavigatorOf(this);
    if (!navigator) {
        co_return;
    }
    auto *page = new MomentNotificationsPage(Presentation::Standalone, hadUnseen ? 2 : 0);
    // The count is asked again once the notifications page has closed.
    connect(page, &QObject::destroyed, this, [this] { spawn(kMomentsPageArea, loadNotificationCount()); });
    // The recount is connected before the page is handed over. With this page as the connection's
    // context, Qt drops it if this page goes first.
    navigator->pushPage(createPageRoute(page, u"momentNotifications"_s));
}

void MomentsPage::openPublish()
{
    alertFeedback().haptic(HapticKind::Selection);
    if (m_options.desktopMode) {
        NIMBREL_CHECK(hasProviderContainer(), return );
        providerContainer()
            .read(desktopProfileProvider)
            .set({.type = DesktopPanelType::momentPublish, .id = u"publish"_s});
        return;
    }
    // Publishing uses the root navigator, whereas search and notifications use the nearest one
    // above this page.
    if (Navigator *root = rootNavigatorKey.currentNavigator()) {
        root->pushPage({.page = new MomentPublishPage(AppTheme::current().isDark(), Presentation::Standalone),
                        .kind = PageKind::IOSModalPage,
                        .name = u"momentPublish"_s});
    }
}

void MomentsPage::openSearch()
{
    if (m_options.desktopMode) {
        NIMBREL_CHECK(hasProviderContainer(), return );
        providerContainer()
            .read(desktopProfileProvider)
            .set({.type = DesktopPanelType::momentSearch, .id = u"search"_s});
        return;
    }
    // The search page is created only once a navigator is found, so there is no page left without
    // an owner when there is none.
    if (Navigator *navigator = momentsPageNavigatorOf(this)) {
        navigator->pushPage(
            createPageRoute(new MomentSearchPage(Presentation::Standalone), u"momentSearch"_s));
    }
}

void MomentsPage::openMomentDetail(const Moment &moment)
{
    if (m_options.desktopMode) {
        NIMBREL_CHECK(hasProviderContainer(), return );
        // The panel gets the whole moment along with its id, so the detail starts from the card's
        // data just as the pushed page does.
        providerContainer()
            .read(desktopProfileProvider)
            .set({.type = DesktopPanelType::momentDetail, .id = moment.id, .moment = moment});
        return;
    }
    if (Navigator *root = rootNavigatorKey.currentNavigator()) {
        root->pushPage(createPageRoute(new MomentDetailPage(moment, false, Presentation::Standalone),
                                       u"momentDetail"_s));
    }
}

// Asks for the next page near the end of the list. If kLoadMoreDistance were 300 and the maximum
// 5000, a value of 4700 would be enough and 4699 would not. A list that does not fill the view has
// a maximum of 0, so it passes this test at once.
void MomentsPage::onScroll(int value, int maximum)
{
    if (value < maximum - kLoadMoreDistance || m_paging) {
        return;
    }
    NIMBREL_CHECK(hasProviderContainer(), return );
    const MomentState &state = providerContainer().read(momentProvider).state();
    // m_paging covers requests started by this page, including the gap until the queued call runs;
    // isLoadingMore also covers a load started elsewhere. hasMore ends the paging at the last
    // page.
    if (state.isLoadingMore || !state.hasMore) {
        return;
    }
    // The request starts once this scroll step has been drawn: building it, and the footer's
    // change to "loading", stay out of the frame.
    m_paging = true;
    // The queued call has this page as its context, so Qt discards it if the page is destroyed
    // before it runs.
    QMetaObject::invokeMethod(
        this, [this] { spawn(kMomentsPageArea, loadMore()); }, Qt::QueuedConnection);
}

QCoro::Task<> MomentsPage::loadMore()
{
    const QPointer<MomentsPage> self(this);
    // onScroll has already set the flag; setting it here too makes it hold for the whole load
    // however the method is entered.
    m_paging = true;
    QCoro::Task<> loading = providerContainer().read(momentProvider).loadMoreMoments();
    co_await loading;
    // Clearing the flag lets the next scroll step ask again; a page destroyed during the load has
    // no flag left to clear.
    if (self) {
        m_paging = false;
    }
}

// Both parameters are taken by value, so they live in the coroutine while the menu is open; a
// reference to the grid's moment could end before the user chooses.
QCoro::Task<> MomentsPage::showCardMenu(Moment moment, QPoint globalPress)
{
    NIMBREL_CHECK(hasProviderContainer(), co_return );
    const QPointer<MomentsPage> self(this);
    // Compares the moment with the signed-in user, since the menu differs for one's own moments.
    const bool own = isOwnMoment(moment, providerContainer().read(authServiceProvider).state().user);
    // The press is in screen coordinates and is turned into those of the window before the menu is
    // placed.
    QCoro::Task<QString> choosing = showMomentActionMenu(this, window()->mapFromGlobal(globalPress), own);
    const QString action = co_await choosing;
    if (!self || action.isEmpty()) {
        co_return;
    }
    QCoro::Task<> acting = handleMenuAction(action, moment);
    co_await acting;
}

// Runs the chosen action and reports its outcome in a snack bar. The notifier works without the
// page, so an action already sent goes on after the page is closed, and only the message is
// skipped. An id that matches no branch does nothing.
QCoro::Task<> MomentsPage::handleMenuAction(QString actionId, Moment moment)
{
    const QPointer<MomentsPage> self(this);
    MomentNotifier &feed = providerContainer().read(momentProvider);
    if (actionId == moment_action::kPrivate) {
        QCoro::Task<bool> changing = feed.setPrivate(moment.id);
        const bool done = co_await changing;
        if (self) {
            snack(done ? u"mo_set_private_done"_s : u"operation_failed"_s);
        }
    } else if (actionId == moment_action::kDelete) {
        QCoro::Task<> confirming = confirmDelete(moment);
        co_await confirming;
    } else if (actionId == moment_action::kHide) {
        QCoro::Task<bool> hiding = feed.blockMoment(moment.id);
        const bool done = co_await hiding;
        if (self) {
            snack(done ? u"mo_moment_hidden"_s : u"operation_failed"_s);
        }
    } else if (actionId == moment_action::kBlock) {
        // Blocks by the author's id, not the moment's as in the hide branch, and names the author
        // in the success message.
        QCoro::Task<bool> blocking = feed.blockUser(moment.userId);
        const bool done = co_await blocking;
        if (self) {
            done ? snack(u"mo_user_blocked"_s, moment.userName) : snack(u"operation_failed"_s);
        }
    } else if (actionId == moment_action::kReport) {
        QCoro::Task<> reporting = showReportDialog(moment);
        co_await reporting;
    }
}

QCoro::Task<> MomentsPage::showReportDialog(Moment moment)
{
    const QPointer<MomentsPage> self(this);
    QCoro::Task<QVariant> asking = showDialog(this, new ReportBody(AppTheme::current().isDark()));
    // An invalid QVariant turns into an empty string, so a dialog closed without a result counts
    // as cancelled.
    const QString reason = (co_await asking).toString();
    if (!self || reason.isEmpty()) {
        co_return;
    }
    // The report is the hiding request; it is acknowledged only once the server took it.
    QCoro::Task<bool> hiding = providerContainer().read(momentProvider).blockMoment(moment.id);
    const bool done = co_await hiding;
    if (self) {
        snack(done ? u"mo_report_submitted"_s : u"operation_failed"_s);
    }
}

QCoro::Task<> MomentsPage::confirmDelete(Moment moment)
{
    const QPointer<MomentsPage> self(this);
    QCoro::Task<QVariant> asking = showDialog(this, new DeleteConfirmBody);
    // An invalid QVariant converts to false, so only the red button's explicit true goes on to
    // delete.
    const bool confirmed = (co_await asking).toBool();
    if (!self || !confirmed) {
        co_return;
    }
    QCoro::Task<bool> deleting = providerContainer().read(momentProvider).deleteMoment(moment.id);
    // The success message waits for the server's answer; a refusal shows the failure text instead.
    const bool done = co_await deleting;
    if (self) {
        snack(done ? u"mo_moment_deleted"_s : u"mo_delete_failed"_s);
    }
}

// Translates the key and fills its {name} placeholder: a text of "Blocked {name}" with "Ann"
// becomes "Blocked Ann".
void MomentsPage::snack(const QString &key, const QString &arg)
{
    QString text = nimbrel::tr(key);
    // Tests for null and not for empty: a blank user name still replaces the placeholder, while a
    // call without a name leaves the text as translated.
    if (!arg.isNull()) {
        text.replace(u"{name}"_s, arg);
    }
    SnackBarHost::show(this, SnackBarOptions(text));
}

} // namespace nimbrel
