/*
 * Shows the Discover page: a fixed block leading to the moments, followed by one block for each
 * group of configured menu entries. The constructor builds the frame and listens to the menu
 * provider, whose changes make rebuild() replace the group blocks. Loading waits for the first
 * show, when start() is queued. A click on an entry starts the openMenu() coroutine, which hands
 * the link to the system, the in-app browser or the router by its link type, and reports refused
 * links in a snack bar.
 */
#include "features/moments/pages/discover_page.h"

#include "core/i18n/app_localizations.h"
#include "core/platform/platform_service.h"
#include "core/platform/system_services.h"
#include "core/router/route_location.h"
#include "core/router/route_table.h"
#include "core/router/router.h"
#include "core/services/alert_feedback.h"
#include "core/services/api/auth_service.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "core/utils/async.h"
#include "core/utils/check.h"
#include "core/utils/log.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/snack_bar_host.h"
#include "features/moments/providers/discover_menu_provider.h"
#include "features/moments/providers/moment_provider.h"
#include "features/moments/widgets/discover_rows.h"
#include "features/moments/widgets/moments_colors.h"
#include "shared/navigation/app_navigation.h"
#include "shared/widgets/in_app_browser.h"
#include "shared/widgets/page_gradient_background.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kDiscoverPageArea = u"Discover";
constexpr int kDiscoverPageTitleSize = 24;
constexpr int kDiscoverPageTitleTop = 14;

QColor baseColor(bool dark)
{
    return dark ? QColor(Qt::black) : QColor::fromRgba(kMomentsLightBase);
}

} // namespace

DiscoverPage::DiscoverPage(QWidget *parent)
    : QWidget(parent)
    , m_title(new QLabel(this))
    , m_scroll(new QScrollArea(this))
    , m_column(new QWidget)
    , m_columnLayout(new QVBoxLayout(m_column))
{
    setObjectName(u"discoverPage"_s);
    const bool dark = AppTheme::current().isDark();
    m_background = PageGradientBackground::layer(this, dark, baseColor(dark));
    m_title->setObjectName(u"discoverTitle"_s);
    m_title->setFont(pixelFont(kDiscoverPageTitleSize, QFont::Bold));
    m_scroll->setObjectName(u"discoverList"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area and its content must be transparent, or they would cover the gradient layer
    // behind them.
    m_scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    m_columnLayout->setContentsMargins(kSideMargin, kTopMargin, kSideMargin, kBottomMargin);
    m_columnLayout->setSpacing(kGroupGap);
    // setWidget() takes ownership of m_column, which was created without a parent.
    m_scroll->setWidget(m_column);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(m_scroll);
    // The title is in no layout; applyTheme() places it by hand. Raising it keeps it above the
    // scroll area, which fills the page.
    m_title->raise();

    auto *square = new DiscoverGroup(m_column);
    square->setObjectName(u"discoverSquareGroup"_s);
    auto *squareRow = new DiscoverSquareRow(square);
    square->addRow(squareRow);
    m_squareGroup = square;
    m_columnLayout->addWidget(square);
    // The stretch stays last and takes up the spare height. rebuild() relies on this order: Square
    // block at index 0, stretch at the end, groups between them.
    m_columnLayout->addStretch();

    m_menus =
        providerContainer().listen(discoverMenuProvider, [this](const QList<DiscoverMenu> &) { rebuild(); });
    // Shows the entries that the provider already holds; later changes arrive through the
    // listener. The layout and the Square block must exist by now, because rebuild() inserts after
    // them.
    rebuild();
    followThemeAndLanguage(this, [this] { applyTheme(); });
}

DiscoverPage::~DiscoverPage() = default;

// Sets both the colours and the translated texts, as it serves theme and language changes alike.
// It uses m_squareGroup unchecked, so it must not run before the constructor has created that
// block.
void DiscoverPage::applyTheme()
{
    const bool dark = AppTheme::current().isDark();
    if (m_background) {
        m_background->setDark(dark);
        m_background->setBase(baseColor(dark));
    }
    m_title->setText(nimbrel::tr(u"tab_square"_s));
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, AppTheme::current().textColor);
    m_title->setPalette(palette);
    // With no layout to size the label, it must be fitted again after the text changes, or a
    // longer translation would be cut off.
    m_title->adjustSize();
    m_title->move(kSideMargin, kDiscoverPageTitleTop);
    if (auto *square = m_squareGroup->findChild<DiscoverSquareRow *>()) {
        square->setText(nimbrel::tr(u"mo_square_moments"_s));
    }
    // Entry titles come from the server; only the look changes.
    for (QWidget *group : std::as_const(m_groupViews)) {
        group->update();
    }
    m_squareGroup->update();
}

void DiscoverPage::rebuild()
{
    NIMBREL_CHECK(hasProviderContainer(), return );
    const QList<DiscoverMenu> entries = providerContainer().read(discoverMenuProvider).state();
    const QList<DiscoverMenuGroup> groups = groupDiscoverMenus(entries);
    // Equal groups keep their existing widgets, so a reload with the same entries does not
    // recreate the rows. The count is compared too, so that the views are known to match the
    // groups.
    if (groups == m_groups && m_groupViews.size() == groups.size()) {
        return;
    }
    m_groups = groups;
    // Deleting a block also deletes its child rows and takes it out of the column layout. The list
    // is cleared straight after, since it still holds the dead pointers.
    qDeleteAll(m_groupViews);
    m_groupViews.clear();
    int position = 1; // after the Square block
    for (const DiscoverMenuGroup &group : std::as_const(m_groups)) {
        auto *block = new DiscoverGroup(m_column);
        block->setObjectName(u"discoverGroup_"_s + QString::number(group.groupNo));
        for (const DiscoverMenu &entry : group.entries) {
            auto *row = new DiscoverRow(new DiscoverMenuIcon(entry), entry.title, block);
            row->setObjectName(u"discoverEntry_"_s + QString::number(entry.id));
            // The entry is captured by value because the loop variable and m_groups may be gone or
            // replaced by the time of the click.
            connect(row, &QAbstractButton::clicked, this,
                    [this, entry] { spawn(kDiscoverPageArea, openMenu(entry)); });
            block->addRow(row);
        }
        m_columnLayout->insertWidget(position++, block);
        m_groupViews.append(block);
    }
}

void DiscoverPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A page can be shown many times, but the flag lets only the first show load data. The queued
    // call runs start() from the event loop, after this event has been handled.
    if (!m_started) {
        m_started = true;
        QMetaObject::invokeMethod(this, &DiscoverPage::start, Qt::QueuedConnection);
    }
}

void DiscoverPage::start()
{
    NIMBREL_CHECK(hasProviderContainer(), return );
    ProviderContainer &container = providerContainer();
    spawn(kDiscoverPageArea, container.read(discoverMenuProvider).load());
    // The menu is loaded in either case, the moments only for a signed-in user.
    if (container.read(authServiceProvider).state().isAuthenticated()) {
        spawn(kDiscoverPageArea, container.read(momentProvider).initialize());
    }
}

// The menu is taken by value so that the coroutine keeps its own copy across each co_await. The
// page itself is not kept alive, so code that runs after a wait must reach it through `self`.
QCoro::Task<> DiscoverPage::openMenu(DiscoverMenu menu)
{
    alertFeedback().haptic(HapticKind::Selection);
    const QPointer<DiscoverPage> self(this);
    // Captures the guarded pointer instead of `this`: if the page is destroyed while the launch is
    // pending, the failure message is simply dropped.
    const auto cannotOpen = [self] {
        if (self) {
            SnackBarHost::show(self, SnackBarOptions(nimbrel::tr(u"mo_cannot_open_link"_s)));
        }
    };
    switch (menu.linkType) {
    case DiscoverLinkType::External: {
        // Strict mode makes a malformed link invalid, where the tolerant mode would try to correct
        // it.
        const QUrl url(menu.link, QUrl::StrictMode);
        auto *launcher = platformService<UrlLauncherService>();
        // Only web, phone, mail and SMS addresses leave the application.
        if (!url.isValid() || !UrlLauncherService::isLaunchable(url) || !launcher) {
            cannotOpen();
            co_return;
        }
        QCoro::Task<bool> launching = launcher->launch(url);
        // The system can still refuse an address that passed the checks, and that gives the same
        // message.
        if (!co_await launching) {
            cannotOpen();
        }
        co_return;
    }
    case DiscoverLinkType::Url: {
        QCoro::Task<> browsing = InAppBrowser::open(this, menu.link, menu.title);
        co_await browsing;
        co_return;
    }
    case DiscoverLinkType::Route: {
        // The router is null when none is found for this page; that is treated like an unknown
        // location. The match must come before push(), since the link is text from the server.
        Router *router = AppNavigation::routerOf(this);
        // A server-given route opens only a location of the route table.
        if (!router || !router->table().match(RouteLocation::parse(menu.link))) {
            log(kDiscoverPageArea, u"a Discover entry's route is not a location of the application"_s);
            cannotOpen();
            co_return;
        }
        router->push(menu.link);
        co_return;
    }
    }
}

} // namespace nimbrel
