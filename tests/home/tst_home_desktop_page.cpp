/*
 * Exercises the whole desktop home: rail, list column, conversation, right-hand panel and empty
 * state. A test sets provider state, builds the home with makeHome(), acts through mouse events,
 * hotkey callbacks or providers, and calls settle() before it looks at widgets and state. The
 * platform and the provider container are installed globally, so init() and cleanup() have to put
 * them up and take them down in order. Time comes from a manual clock, which makes the delayed
 * width save and the version loading exact. Conversation rows arrive through a local test server,
 * as real ones would.
 */
#include "support/fake_credential_store.h"
#include "support/manual_clock.h"
#include "support/recording_preference_store.h"
#include "support/screenshots.h"
#include "support/server/server_reply.h"
#include "support/test_main.h"
#include "support/test_server.h"

#include <core/i18n/app_localizations.h>
#include <core/i18n/language_notifier.h>
#include <core/platform/plugin_registry.h>
#include <core/platform/system_services.h>
#include <core/services/api/auth_service.h>
#include <core/services/api/models/chat.h>
#include <core/services/desktop/hotkey_service.h>
#include <core/state/provider_container.h>
#include <core/theme/theme_service.h>
#include <core/utils/json.h>
#include <features/chat/providers/chat_list_provider.h>
#include <features/chat_list/pages/chat_page.h>
#include <features/contacts/pages/contacts_page.h>
#include <features/contacts/pages/user_profile_page.h>
#include <features/contacts/providers/friend_request_provider.h>
#include <features/conversation/pages/chat_detail_page.h>
#include <features/home/pages/home_desktop_page.h>
#include <features/home/widgets/desktop_divider.h>
#include <features/home/widgets/desktop_empty_state.h>
#include <features/home/widgets/desktop_nav_rail.h>
#include <features/home/widgets/desktop_rail_item.h>
#include <features/moments/pages/moments_page.h>
#include <features/settings/pages/privacy_settings_page.h>
#include <features/settings/pages/settings_page.h>
#include <features/settings/panels/desktop_about_panel.h>
#include <shared/navigation/desktop_state.h>
#include <shared/widgets/avatar_widget.h>
#include <shared/widgets/desktop/desktop_panel_title_bar.h>
#include <shared/widgets/desktop/desktop_settings_panel.h>

#include <QAbstractButton>
#include <QCoroTask>
#include <QLabel>
#include <QMouseEvent>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

using nimbrel::ChatItem;
using nimbrel::ChatType;
using nimbrel::DesktopDivider;
using nimbrel::DesktopPanelType;
using nimbrel::DesktopProfileInfo;
using nimbrel::HomeDesktopPage;
using nimbrel::Presentation;
using nimbrel::ProviderContainer;
using nimbrel::SelectedChatInfo;

namespace {

// The preference under which the home keeps the width of its list column.
const QString kWidthKey = u"sidebar_width"_s;

// Gives fixed package details, which the about panel joins to "v1.4.2+57". It is registered only
// by tests that want a version shown.
class FakePackageInfo final : public nimbrel::PackageInfoService {
public:
    FakePackageInfo()
        : PackageInfoService(nimbrel::Component::PackageInfo)
    {
    }
    QString appName() const override { return u"Nimbrel"_s; }
    QString packageName() const override { return u"nimbrel"_s; }
    QString version() const override { return u"1.4.2"_s; }
    QString buildNumber() const override { return u"57"_s; }
};

// The name is derived from the id in the same way as in selectChat(), so a row and a selection
// with the same id agree on it.
ChatItem row(const QString &id, qint64 unread = 0, ChatType type = ChatType::Private)
{
    return ChatItem{.id = id, .name = u"Name "_s + id, .unreadCount = unread, .type = type};
}

// Without a name the id is used, so two calls with the same id compare equal.
DesktopProfileInfo userProfile(const QString &id, const QString &name = {})
{
    return {.type = DesktopPanelType::userProfile, .id = id, .name = name.isEmpty() ? id : name};
}

// Sends a press, one move per entry and a release, each handled before the next is sent. The
// entries are steps from the previous position: {200, -20} goes 200 to the right and then 20 back.
// An empty list is a press and release on the spot.
void drag(QWidget *divider, const QList<double> &moves)
{
    const QPointF start(0, 10);
    QMouseEvent press(QEvent::MouseButtonPress, start, divider->mapToGlobal(start), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(divider, &press);
    QPointF at = start;
    for (double dx : moves) {
        at += QPointF(dx, 0);
        // A move event names no button of its own; the held left button appears only in the
        // buttons state.
        QMouseEvent move(QEvent::MouseMove, at, divider->mapToGlobal(start) + (at - start), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(divider, &move);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, at, divider->mapToGlobal(start) + (at - start),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(divider, &release);
}

} // namespace

Q_DECLARE_METATYPE(QList<ChatItem>)

class TestHomeDesktopPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void railSwitchClearsSelectionAndPanel_data();
    void railSwitchClearsSelectionAndPanel();
    void switchingBackDoesNotBringTheConversationBack();
    void listColumnFollowsTheRail_data();
    void listColumnFollowsTheRail();
    void badges_data();
    void badges();
    void nextAndPrevious_data();
    void nextAndPrevious();
    void nextAndPreviousOffTheChatsEntryChangeOnlyTheSelection();
    void hotkeys_data();
    void hotkeys();
    void hotkeySlotsEmptyWhenTheHomeGoes();
    void dividerClampsAndSavesOnce_data();
    void dividerClampsAndSavesOnce();
    void closingWithinTheDelayKeepsTheSavedWidth();
    void dividerIsFoundBesideItsLine_data();
    void dividerIsFoundBesideItsLine();
    void storedWidthIsTakenAsItStands();
    void panelKeepsItsScreenWhileTheKeyStays();
    void momentDetailWithoutAPostShowsTheChatsEmptyState();
    void settingsPanelFramesTheScreenAndCloses();
    void aboutPanelShowsTheVersionOnceLoaded_data();
    void aboutPanelShowsTheVersionOnceLoaded();
    void emptyStateFollowsTheRail_data();
    void emptyStateFollowsTheRail();
    void announcementsNeverBesideAConversation();
    void languageChangeRelabelsTheHome();
    void avatarOpensMe();
    void followsTheTheme();
    void screenshots();

private:
    HomeDesktopPage &makeHome();
    // Lets queued work finish. Providers and widgets may react later than the call that changed
    // them, so checks come after this.
    void settle() { nimbrel::test::drainEvents(); }
    // Returns a reference to the provider's state, not a copy.
    template <class P> auto &state(const P &provider) { return m_container->read(provider).state(); }
    void selectChat(const QString &id);
    // Loads these rows into the conversation list, as the server's list.
    void showChats(const QList<ChatItem> &pinned, const QList<ChatItem> &regular);
    // Writes the index straight to the provider, without a click on the rail, so even an index the
    // rail has no entry for can be tried.
    void setRail(qint64 index) { m_container->read(nimbrel::desktopNavIndexProvider).set(index); }
    void setPanel(const DesktopProfileInfo &info)
    {
        m_container->read(nimbrel::desktopProfileProvider).set(info);
    }

    std::unique_ptr<nimbrel::test::ScopedManualClock> m_clock;
    std::unique_ptr<nimbrel::test::TestServer> m_server;
    std::unique_ptr<nimbrel::PluginRegistry> m_platform;
    // Owned by m_platform once registered; kept here to seed values and read back the writes.
    nimbrel::test::RecordingPreferenceStore *m_prefs = nullptr;
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<HomeDesktopPage> m_home;
};

// The clock comes first, so that whatever is made after it runs on manual time. The platform is
// installed before the container and the widgets, which may ask for its services.
void TestHomeDesktopPage::init()
{
    m_clock = std::make_unique<nimbrel::test::ScopedManualClock>();
    m_server = std::make_unique<nimbrel::test::TestServer>();
    m_server->server().setLogging(false);
    m_platform = std::make_unique<nimbrel::PluginRegistry>();
    auto prefs = std::make_unique<nimbrel::test::RecordingPreferenceStore>();
    // The pointer is taken before the move, since the unique_ptr is empty afterwards.
    m_prefs = prefs.get();
    m_platform->registerService(std::move(prefs));
    m_platform->registerService(std::make_unique<nimbrel::test::FakeCredentialStore>());
    nimbrel::setPlatform(m_platform.get());
    m_container = std::make_unique<ProviderContainer>();
    nimbrel::setProviderContainer(m_container.get());
}

// Tears down from the outside in. The home goes while the container it reads still exists, and the
// events are drained so that deferred deletions run. The global platform pointer is cleared before
// the registry it refers to is destroyed, and the clock goes last.
void TestHomeDesktopPage::cleanup()
{
    m_home.reset();
    settle();
    nimbrel::ThemeService::instance().setThemeMode(nimbrel::ThemeMode::System);
    m_container.reset();
    settle();
    nimbrel::setPlatform(nullptr);
    m_platform.reset();
    m_server.reset();
    m_clock.reset();
}

// The new home is constructed before the assignment destroys an earlier one. A test that needs a
// second home should reset m_home first, as screenshots() does, so that two are never alive
// together.
HomeDesktopPage &TestHomeDesktopPage::makeHome()
{
    m_home = std::make_unique<HomeDesktopPage>();
    m_home->resize(1200, 760);
    m_home->show();
    settle();
    return *m_home;
}

// The info is set before the id, so that anything reacting to the id already finds the matching
// name and type. The type is Group for all ids, whatever the list says.
void TestHomeDesktopPage::selectChat(const QString &id)
{
    m_container->read(nimbrel::selectedChatInfoProvider)
        .set(SelectedChatInfo{.chatId = id, .name = u"Name "_s + id, .type = ChatType::Group});
    m_container->read(nimbrel::selectedChatIdProvider).set(id);
}

// Feeds the rows through the server's reply and a refresh, so they pass the same parsing and
// sorting as real ones. A failing QCOMPARE here returns only from this helper; the calling test
// goes on.
void TestHomeDesktopPage::showChats(const QList<ChatItem> &pinned, const QList<ChatItem> &regular)
{
    nimbrel::Json list = nimbrel::Json::array();
    // Newest first, in the order given.
    QDateTime time = m_clock->now();
    for (const QList<ChatItem> *section : {&pinned, &regular}) {
        for (const ChatItem &r : *section) {
            // Each row is a minute older than the one before: the first is 60 s before now, the
            // second 120 s. A list sorted by time therefore keeps the given order.
            time = time.addSecs(-60);
            list.push_back({{"chat_id", r.id},
                            {"name", r.name},
                            {"unread_count", r.unreadCount},
                            {"is_pinned", section == &pinned},
                            {"type", nimbrel::wire::chatTypeCode(r.type)},
                            {"last_msg_time", nimbrel::formatIsoTime(time)}});
        }
    }
    m_server->server().override("GET", u"/chat/list"_s, nimbrel::server::ServerReply::ok({{"list", list}}));
    // Past the throttle of any earlier load.
    m_clock->advance(1s);
    QCoro::waitFor(m_container->read(nimbrel::chatListProvider).refresh());
    const nimbrel::ChatListState &loaded = state(nimbrel::chatListProvider);
    QCOMPARE(loaded.pinnedChats.size(), pinned.size());
    QCOMPARE(loaded.regularChats.size(), regular.size());
}

void TestHomeDesktopPage::railSwitchClearsSelectionAndPanel_data()
{
    QTest::addColumn<qint64>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("cleared");

    QTest::newRow("chats to contacts") << qint64(0) << 1 << true;
    QTest::newRow("contacts to moments") << qint64(1) << 2 << true;
    QTest::newRow("me to chats") << qint64(3) << 0 << true;
    // Clicking the entry that is already active must leave the selection and the panel alone.
    QTest::newRow("chats to chats") << qint64(0) << 0 << false;
    QTest::newRow("contacts to contacts") << qint64(1) << 1 << false;
}

void TestHomeDesktopPage::railSwitchClearsSelectionAndPanel()
{
    QFETCH(qint64, from);
    QFETCH(int, to);
    QFETCH(bool, cleared);

    // The state is set before the home exists, so the home has to pick it up while it is built.
    setRail(from);
    selectChat(u"c1"_s);
    setPanel(userProfile(u"u1"_s));
    HomeDesktopPage &home = makeHome();

    QTest::mouseClick(home.rail()->item(to), Qt::LeftButton);
    settle();

    QCOMPARE(state(nimbrel::desktopNavIndexProvider), qint64(to));
    // The info stays either way: the next selection overwrites it.
    QVERIFY(state(nimbrel::selectedChatInfoProvider).has_value());
    if (cleared) {
        QCOMPARE(state(nimbrel::selectedChatIdProvider), std::nullopt);
        QCOMPARE(state(nimbrel::desktopProfileProvider), DesktopProfileInfo::closed());
        QVERIFY(!home.conversation());
        QVERIFY(!home.panel());
        QVERIFY(home.emptyState());
    } else {
        // With an unchanged entry the conversation and the profile panel both stay on screen, side
        // by side.
        QCOMPARE(state(nimbrel::selectedChatIdProvider), std::optional(u"c1"_s));
        QCOMPARE(state(nimbrel::desktopProfileProvider), userProfile(u"u1"_s));
        QVERIFY(home.conversation());
        QVERIFY(qobject_cast<nimbrel::UserProfilePage *>(home.panel()));
    }
    for (int i = 0; i < nimbrel::DesktopNavRail::kEntryCount; ++i) {
        QCOMPARE(home.rail()->item(i)->isActive(), i == to);
    }
}

// Switching away clears the selected id, so on return to Chats there is nothing left to restore.
// Entry 2 is used because it shows no conversation at all.
void TestHomeDesktopPage::switchingBackDoesNotBringTheConversationBack()
{
    selectChat(u"c1"_s);
    HomeDesktopPage &home = makeHome();
    QVERIFY(home.conversation());
    QCOMPARE(home.conversation()->chatId(), u"c1"_s);
    QCOMPARE(home.conversation()->chatType(), ChatType::Group);
    QCOMPARE(home.conversation()->presentation(), Presentation::Embedded);

    QTest::mouseClick(home.rail()->item(2), Qt::LeftButton);
    settle();
    QTest::mouseClick(home.rail()->item(0), Qt::LeftButton);
    settle();
    QVERIFY(!home.conversation());
    QCOMPARE(home.emptyState()->navIndex(), 0);
}

void TestHomeDesktopPage::listColumnFollowsTheRail_data()
{
    QTest::addColumn<qint64>("index");
    QTest::addColumn<QString>("page");

    QTest::newRow("chats") << qint64(0) << u"chatPage"_s;
    QTest::newRow("contacts") << qint64(1) << u"contactsPage"_s;
    QTest::newRow("moments") << qint64(2) << u"momentsPage"_s;
    QTest::newRow("me") << qint64(3) << u"settingsPage"_s;
    // An index without an entry falls back to the chats page.
    QTest::newRow("out of range") << qint64(9) << u"chatPage"_s;
}

void TestHomeDesktopPage::listColumnFollowsTheRail()
{
    QFETCH(qint64, index);
    QFETCH(QString, page);

    setRail(index);
    HomeDesktopPage &home = makeHome();
    QCOMPARE(home.listPage()->objectName(), page);
    // These casts give null for the other pages, so each block runs only in the row whose page it
    // concerns.
    if (auto *moments = qobject_cast<nimbrel::MomentsPage *>(home.listPage())) {
        QVERIFY(moments->desktopMode());
        QVERIFY(!moments->showBackButton());
    }
    if (auto *chats = qobject_cast<nimbrel::ChatPage *>(home.listPage())) {
        QCOMPARE(chats->presentation(), Presentation::Embedded);
    }
    // The list keeps its screen while the rail stays.
    QWidget *before = home.listPage();
    selectChat(u"c1"_s);
    settle();
    QCOMPARE(home.listPage(), before);
}

// The chats badge adds up the unread counts of both sections: 90 + 9 gives "99", while 60 + 40
// gives "99+". A sum of zero gives an empty text, which stands for no badge.
void TestHomeDesktopPage::badges_data()
{
    QTest::addColumn<QList<ChatItem>>("pinned");
    QTest::addColumn<QList<ChatItem>>("regular");
    QTest::addColumn<qint64>("friendRequests");
    QTest::addColumn<QString>("chatsBadge");
    QTest::addColumn<QString>("contactsBadge");

    QTest::newRow("nothing unread") << QList<ChatItem>{row(u"a"_s)} << QList<ChatItem>{row(u"b"_s)}
                                    << qint64(0) << QString() << QString();
    QTest::newRow("99 across pinned and others")
        << QList<ChatItem>{row(u"a"_s, 90)} << QList<ChatItem>{row(u"b"_s, 9), row(u"c"_s)} << qint64(99)
        << u"99"_s << u"99"_s;
    QTest::newRow("100 shows 99+") << QList<ChatItem>{} << QList<ChatItem>{row(u"b"_s, 60), row(u"c"_s, 40)}
                                   << qint64(100) << u"99+"_s << u"99+"_s;
    QTest::newRow("one") << QList<ChatItem>{} << QList<ChatItem>{row(u"b"_s, 1)} << qint64(1) << u"1"_s
                         << u"1"_s;
    // The -5 is skipped instead of being subtracted, so the badge reads 3 and not a sum of -2.
    QTest::newRow("negative counts are not counted")
        << QList<ChatItem>{row(u"a"_s, -5)} << QList<ChatItem>{row(u"b"_s, 3)} << qint64(0) << u"3"_s
        << QString();
}

void TestHomeDesktopPage::badges()
{
    QFETCH(QList<ChatItem>, pinned);
    QFETCH(QList<ChatItem>, regular);
    QFETCH(qint64, friendRequests);
    QFETCH(QString, chatsBadge);
    QFETCH(QString, contactsBadge);

    // The home is built while the list is still empty, so the badges must follow later changes and
    // not only the state at construction.
    HomeDesktopPage &home = makeHome();
    showChats(pinned, regular);
    m_container->read(nimbrel::friendRequestProvider).setUnread(friendRequests);
    settle();
    QCOMPARE(home.rail()->item(0)->badgeText(), chatsBadge);
    QCOMPARE(home.rail()->item(1)->badgeText(), contactsBadge);
    QCOMPARE(home.rail()->item(2)->badgeText(), QString());
    QCOMPARE(home.rail()->item(3)->badgeText(), QString());
}

void TestHomeDesktopPage::nextAndPrevious_data()
{
    QTest::addColumn<QList<ChatItem>>("pinned");
    QTest::addColumn<QList<ChatItem>>("regular");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<QString>("expected");

    // Pinned rows come before the others, so the hotkeys walk p1, r1, r2. From r2, next wraps to
    // p1; from p1, previous wraps to r2. The three rows differ in type, which lets the test see
    // that the type is carried over.
    const QList<ChatItem> pinned{row(u"p1"_s, 0, ChatType::Group)};
    const QList<ChatItem> regular{row(u"r1"_s), row(u"r2"_s, 0, ChatType::Channel)};
    QTest::newRow("next without selection takes the first pinned")
        << pinned << regular << QString() << true << u"p1"_s;
    QTest::newRow("next without pinned takes the first other")
        << QList<ChatItem>{} << regular << QString() << true << u"r1"_s;
    QTest::newRow("previous without selection takes the last")
        << pinned << regular << QString() << false << u"r2"_s;
    QTest::newRow("next crosses from pinned to others") << pinned << regular << u"p1"_s << true << u"r1"_s;
    QTest::newRow("next on the last wraps to the first") << pinned << regular << u"r2"_s << true << u"p1"_s;
    QTest::newRow("previous on the first wraps to the last")
        << pinned << regular << u"p1"_s << false << u"r2"_s;
    QTest::newRow("previous steps back") << pinned << regular << u"r2"_s << false << u"r1"_s;
    // A selected id that is not in the list is treated like no selection.
    QTest::newRow("next from an unknown one takes the first")
        << pinned << regular << u"elsewhere"_s << true << u"p1"_s;
    QTest::newRow("previous from an unknown one takes the last")
        << pinned << regular << u"elsewhere"_s << false << u"r2"_s;
    QTest::newRow("one row wraps onto itself")
        << QList<ChatItem>{} << QList<ChatItem>{row(u"r1"_s)} << u"r1"_s << true << u"r1"_s;
    // With no rows to step to, the existing selection must survive.
    QTest::newRow("empty list does nothing")
        << QList<ChatItem>{} << QList<ChatItem>{} << u"kept"_s << true << u"kept"_s;
    QTest::newRow("empty list without selection")
        << QList<ChatItem>{} << QList<ChatItem>{} << QString() << false << QString();
}

void TestHomeDesktopPage::nextAndPrevious()
{
    QFETCH(QList<ChatItem>, pinned);
    QFETCH(QList<ChatItem>, regular);
    QFETCH(QString, selected);
    QFETCH(bool, forward);
    QFETCH(QString, expected);

    showChats(pinned, regular);
    // A null string means that the row starts without a selection.
    if (!selected.isNull()) {
        selectChat(selected);
    }
    setPanel(userProfile(u"u1"_s));
    // The hotkey callbacks are filled in by the home, so it has to exist before they are called
    // below.
    makeHome();

    auto &hotkeys = nimbrel::HotkeyService::instance();
    forward ? hotkeys.onNextChat() : hotkeys.onPrevChat();
    settle();

    QCOMPARE(state(nimbrel::selectedChatIdProvider).value_or(QString()), expected);
    const QList<ChatItem> all = pinned + regular;
    const auto it =
        std::find_if(all.cbegin(), all.cend(), [&](const ChatItem &r) { return r.id == expected; });
    // Found only if the expected id is a row; the two empty-list cases skip this block.
    // selectChat() stored the type Group, so for r1 and r2 the comparison also shows that the
    // hotkey wrote the info anew from the row.
    if (it != all.cend()) {
        const SelectedChatInfo info{
            .chatId = it->id, .name = it->name, .avatar = it->avatar, .type = it->type};
        QCOMPARE(state(nimbrel::selectedChatInfoProvider), std::optional(info));
        QCOMPARE(m_home->conversation()->chatId(), expected);
    }
    // Neither the panel nor the rail move.
    QCOMPARE(state(nimbrel::desktopProfileProvider), userProfile(u"u1"_s));
    QCOMPARE(state(nimbrel::desktopNavIndexProvider), qint64(0));
}

// The hotkeys still step through the list while Moments is showing, but that entry shows no
// conversation, so only the stored id changes.
void TestHomeDesktopPage::nextAndPreviousOffTheChatsEntryChangeOnlyTheSelection()
{
    showChats({}, {row(u"r1"_s), row(u"r2"_s)});
    setRail(2);
    HomeDesktopPage &home = makeHome();

    nimbrel::HotkeyService::instance().onNextChat();
    settle();
    QCOMPARE(state(nimbrel::selectedChatIdProvider), std::optional(u"r1"_s));
    QVERIFY(!home.conversation());
    QCOMPARE(home.emptyState()->navIndex(), 2);

    // The next switch to Chats clears it again.
    QTest::mouseClick(home.rail()->item(0), Qt::LeftButton);
    settle();
    QCOMPARE(state(nimbrel::selectedChatIdProvider), std::nullopt);
    QVERIFY(!home.conversation());
}

void TestHomeDesktopPage::hotkeys_data()
{
    QTest::addColumn<QString>("hotkey");
    QTest::addColumn<qint64>("railBefore");
    QTest::addColumn<qint64>("railAfter");
    QTest::addColumn<bool>("keepsConversation");
    QTest::addColumn<DesktopPanelType>("panel");
    // True when the panel stands next to a conversation at its fixed width, false when it has the
    // content area to itself or there is no panel.
    QTest::addColumn<bool>("panelBeside");

    // The hotkey moves the rail from 0 to 1. That switch clears the conversation, so the user
    // search opens alone.
    QTest::newRow("new chat on chats")
        << u"new_chat"_s << qint64(0) << qint64(1) << false << DesktopPanelType::searchUsers << false;
    // The rail is already at 1, so nothing is cleared and the search opens beside the
    // conversation.
    QTest::newRow("new chat on contacts")
        << u"new_chat"_s << qint64(1) << qint64(1) << true << DesktopPanelType::searchUsers << true;
    QTest::newRow("search on chats") << u"search"_s << qint64(0) << qint64(0) << true
                                     << DesktopPanelType::search << true;
    // The selection is kept in the state, but Moments shows no conversation, so the panel gets the
    // full width although keepsConversation is true.
    QTest::newRow("search on moments")
        << u"search"_s << qint64(2) << qint64(2) << true << DesktopPanelType::search << false;
    QTest::newRow("settings") << u"settings"_s << qint64(0) << qint64(3) << false << DesktopPanelType::none
                              << false;
    // The rail is already at Me, so the hotkey changes nothing and the profile panel set up by the
    // test stays open.
    QTest::newRow("settings on me") << u"settings"_s << qint64(3) << qint64(3) << true
                                    << DesktopPanelType::userProfile << false;
    QTest::newRow("close") << u"close_chat"_s << qint64(1) << qint64(1) << false << DesktopPanelType::none
                           << false;
}

void TestHomeDesktopPage::hotkeys()
{
    QFETCH(QString, hotkey);
    QFETCH(qint64, railBefore);
    QFETCH(qint64, railAfter);
    QFETCH(bool, keepsConversation);
    QFETCH(DesktopPanelType, panel);
    QFETCH(bool, panelBeside);

    setRail(railBefore);
    selectChat(u"c1"_s);
    setPanel(userProfile(u"u1"_s));
    HomeDesktopPage &home = makeHome();

    auto &hotkeys = nimbrel::HotkeyService::instance();
    // Maps names to the callback slots themselves, because a data row cannot hold them. A name
    // outside these four would give a null pointer, so a new row needs an entry here as well.
    const QHash<QString, nimbrel::HotkeyService::Callback *> handlers{
        {u"new_chat"_s, &hotkeys.onNewChat},
        {u"search"_s, &hotkeys.onSearch},
        {u"settings"_s, &hotkeys.onSettings},
        {u"close_chat"_s, &hotkeys.onCloseChat},
    };
    (*handlers.value(hotkey))();
    settle();

    QCOMPARE(state(nimbrel::desktopNavIndexProvider), railAfter);
    QCOMPARE(state(nimbrel::selectedChatIdProvider).has_value(), keepsConversation);
    QCOMPARE(state(nimbrel::desktopProfileProvider).type, panel);
    if (panel == DesktopPanelType::search) {
        QCOMPARE(state(nimbrel::desktopProfileProvider).id, u"search"_s);
    } else if (panel == DesktopPanelType::searchUsers) {
        QCOMPARE(state(nimbrel::desktopProfileProvider).id, u"search_users"_s);
    }
    if (panel != DesktopPanelType::none) {
        QVERIFY(home.panel());
        if (panelBeside) {
            QVERIFY(home.conversation());
            QCOMPARE(home.panel()->width(), HomeDesktopPage::kPanelWidth);
        } else {
            QVERIFY(!home.conversation());
            QVERIFY(home.panel()->width() > HomeDesktopPage::kPanelWidth);
        }
    }
}

// The callbacks act on the home. A slot left filled after the home is gone would call into a
// destroyed object at the next hotkey, so all six must be empty again.
void TestHomeDesktopPage::hotkeySlotsEmptyWhenTheHomeGoes()
{
    makeHome();
    auto &hotkeys = nimbrel::HotkeyService::instance();
    for (auto *slot : {&hotkeys.onNewChat, &hotkeys.onSearch, &hotkeys.onSettings, &hotkeys.onNextChat,
                       &hotkeys.onPrevChat, &hotkeys.onCloseChat}) {
        QVERIFY(bool(*slot));
    }
    m_home.reset();
    for (auto *slot : {&hotkeys.onNewChat, &hotkeys.onSearch, &hotkeys.onSettings, &hotkeys.onNextChat,
                       &hotkeys.onPrevChat, &hotkeys.onCloseChat}) {
        QVERIFY(!*slot);
    }
}

void TestHomeDesktopPage::dividerClampsAndSavesOnce_data()
{
    QTest::addColumn<QList<double>>("moves");
    QTest::addColumn<double>("width");

    // The column starts at 320 and stays between 260 and 450 while dragged: 320 + 30 + 20 gives
    // 370, and 320 - 200 = 120 is raised to 260.
    QTest::newRow("wider") << QList<double>{30, 20} << 370.0;
    QTest::newRow("narrower") << QList<double>{-15} << 305.0;
    QTest::newRow("beyond the maximum") << QList<double>{100, 100} << 450.0;
    QTest::newRow("beyond the minimum") << QList<double>{-200} << 260.0;
    // The limit applies at each move, not at the end: 320 + 200 stops at 450 and 20 back gives
    // 430. Clamping only the sum of 500 would have given 450.
    QTest::newRow("out and back stops at the limit first") << QList<double>{200, -20} << 430.0;
}

void TestHomeDesktopPage::dividerClampsAndSavesOnce()
{
    QFETCH(QList<double>, moves);
    QFETCH(double, width);

    HomeDesktopPage &home = makeHome();
    // With no stored width the list column starts at 320.
    QCOMPARE(home.listWidth(), 320.0);
    drag(home.divider(), moves);
    QCOMPARE(home.listWidth(), width);
    QCOMPARE(home.listPage()->parentWidget()->width(), qRound(width));
    QVERIFY(m_prefs->writes().isEmpty());

    // The save is due 500 ms after the last drag. The second drag comes at 499 ms, so nothing may
    // be written at 998 ms, and the write falls at 999 ms. Without the restart it would have come
    // at 500 ms and failed the check at 998 ms.
    m_clock->advance(499ms);
    QVERIFY(m_prefs->writes().isEmpty());
    // A second drag within the delay starts it again: one save, of the last width.
    drag(home.divider(), {});
    m_clock->advance(499ms);
    QVERIFY(m_prefs->writes().isEmpty());
    m_clock->advance(1ms);
    settle();
    // Comparing the whole list proves that there was a single write.
    QCOMPARE(m_prefs->writtenKeys(), QStringList{kWidthKey});
    QCOMPARE(m_prefs->value(kWidthKey).toDouble(), width);
}

void TestHomeDesktopPage::dividerIsFoundBesideItsLine_data()
{
    QTest::addColumn<int>("offset"); // from the line, in pixels
    QTest::newRow("on the line") << 0;
    // The reach is taken from the divider's own constant, so these rows test the outermost pixels
    // on both sides.
    QTest::newRow("over the list's edge") << -DesktopDivider::kGripReach;
    QTest::newRow("over the content's edge") << DesktopDivider::kGripReach;
}

// The 1 px line is hard to hit: a press a few pixels beside it, where the pointer shows the resize
// cursor, drags it too.
void TestHomeDesktopPage::dividerIsFoundBesideItsLine()
{
    QFETCH(int, offset);
    HomeDesktopPage &home = makeHome();
    settle();
    // geometry() is in the coordinates of the divider's parent and childAt() takes the home's, so
    // the two must share an origin for this point to be right.
    const QPoint at = home.divider()->geometry().center() + QPoint(offset, 0);
    QWidget *under = home.childAt(at);
    QVERIFY(under);
    QCOMPARE(under->cursor().shape(), Qt::SplitHCursor);
    // The events go to the widget found under the point, which need not be the divider's line
    // itself: 320 + 40 gives 360.
    drag(under, {40});
    QCOMPARE(home.listWidth(), 360.0);
}

// The home is destroyed 200 ms into the 500 ms delay. The pending save must go with it, so 1 s
// later nothing is written and the stored 300 stands.
void TestHomeDesktopPage::closingWithinTheDelayKeepsTheSavedWidth()
{
    // Seeded before the home is built, so that it starts with this width.
    m_prefs->seed(kWidthKey, 300.0);
    HomeDesktopPage &home = makeHome();
    QCOMPARE(home.listWidth(), 300.0);
    drag(home.divider(), {50});
    QVERIFY(home.isWidthSavePending());
    m_clock->advance(200ms);
    m_home.reset();
    m_clock->advance(1s);
    settle();
    QVERIFY(m_prefs->writes().isEmpty());
    QCOMPARE(m_prefs->value(kWidthKey).toDouble(), 300.0);
}

// A stored width outside the limits is not corrected on loading: 520 stays although dragging stops
// at 450. One pixel of movement asks for 521, which is then clamped to 450.
void TestHomeDesktopPage::storedWidthIsTakenAsItStands()
{
    m_prefs->seed(kWidthKey, 520.0);
    HomeDesktopPage &home = makeHome();
    QCOMPARE(home.listWidth(), 520.0);
    // The next drag brings it back within the limits.
    drag(home.divider(), {1});
    QCOMPARE(home.listWidth(), 450.0);
}

void TestHomeDesktopPage::panelKeepsItsScreenWhileTheKeyStays()
{
    HomeDesktopPage &home = makeHome();
    setPanel(userProfile(u"A"_s));
    settle();
    // A QPointer turns null when its widget is destroyed, so it shows whether the screen was kept
    // or replaced. A raw pointer could match a new widget at the same address.
    QPointer<QWidget> first = home.panel();
    QVERIFY(qobject_cast<nimbrel::UserProfilePage *>(first));
    QCOMPARE(home.panelKey(), std::optional(u"user_profile_A"_s));

    // Same key, other details: the screen stays with its state.
    setPanel(userProfile(u"A"_s, u"Ann"_s));
    settle();
    QCOMPARE(home.panel(), first.data());

    setPanel(userProfile(u"B"_s));
    settle();
    // A new key means a new screen, and the old one is already deleted once the events have run.
    QVERIFY(!first);
    auto *second = qobject_cast<nimbrel::UserProfilePage *>(home.panel());
    QVERIFY(second);
    QCOMPARE(second->userId(), u"B"_s);
    QCOMPARE(second->presentation(), Presentation::Embedded);

    // Moving beside a conversation keeps the screen too.
    QPointer<QWidget> kept = second;
    selectChat(u"c1"_s);
    settle();
    QCOMPARE(home.panel(), kept.data());
    QCOMPARE(home.panel()->width(), HomeDesktopPage::kPanelWidth);
}

// Without the post the registry gives no key, and the home puts an empty state in the panel's
// place. It is the one for Chats, index 0, even though the rail stands at Moments.
void TestHomeDesktopPage::momentDetailWithoutAPostShowsTheChatsEmptyState()
{
    setRail(2);
    HomeDesktopPage &home = makeHome();
    setPanel({.type = DesktopPanelType::momentDetail, .id = u"m1"_s});
    settle();
    auto *empty = qobject_cast<nimbrel::DesktopEmptyState *>(home.panel());
    QVERIFY(empty);
    QCOMPARE(empty->navIndex(), 0);

    setPanel(
        {.type = DesktopPanelType::momentDetail, .id = u"m1"_s, .moment = nimbrel::Moment{.id = u"m1"_s}});
    settle();
    QCOMPARE(home.panel()->objectName(), u"desktopMomentDetailPanel"_s);
    QCOMPARE(home.panelKey(), std::optional(u"moment_detail_m1"_s));
}

// A framed panel consists of a settings frame with a title bar and the actual page inside it. The
// page is embedded because the frame already supplies the title and the back button.
void TestHomeDesktopPage::settingsPanelFramesTheScreenAndCloses()
{
    setRail(3);
    HomeDesktopPage &home = makeHome();
    setPanel({.type = DesktopPanelType::settingsPrivacy, .id = u"settingsPrivacy"_s});
    settle();
    auto *panel = qobject_cast<nimbrel::DesktopSettingsPanel *>(home.panel());
    QVERIFY(panel);
    QCOMPARE(panel->titleBar()->title(), nimbrel::tr(u"ui_privacy_security"_s));
    auto *framed = qobject_cast<nimbrel::PrivacySettingsPage *>(panel->child());
    QVERIFY(framed);
    QCOMPARE(framed->presentation(), Presentation::Embedded);

    // Back closes the panel in the provider state, and the home follows: the panel goes and the
    // empty state of Me returns.
    QTest::mouseClick(panel->titleBar()->backButton(), Qt::LeftButton);
    settle();
    QCOMPARE(state(nimbrel::desktopProfileProvider), DesktopProfileInfo::closed());
    QVERIFY(!home.panel());
    QCOMPARE(home.emptyState()->navIndex(), 3);
}

void TestHomeDesktopPage::aboutPanelShowsTheVersionOnceLoaded_data()
{
    QTest::addColumn<bool>("packageInfo");
    QTest::addColumn<QString>("version");

    QTest::newRow("loaded") << true << u"v1.4.2+57"_s;
    QTest::newRow("no package information") << false << QString();
}

void TestHomeDesktopPage::aboutPanelShowsTheVersionOnceLoaded()
{
    QFETCH(bool, packageInfo);
    QFETCH(QString, version);

    // Registered after init() but before the panel is opened, which is when the version is looked
    // up.
    if (packageInfo) {
        m_platform->registerService(std::make_unique<FakePackageInfo>());
    }
    HomeDesktopPage &home = makeHome();
    setPanel({.type = DesktopPanelType::settingsAbout, .id = u"about"_s});
    settle();
    auto *about = qobject_cast<nimbrel::DesktopAboutPanel *>(home.panel());
    QVERIFY(about);
    QCOMPARE(about->titleBar()->title(), nimbrel::tr(u"about"_s));
    // Nothing, and no room taken, while it loads.
    QCOMPARE(about->versionText(), QString());
    QVERIFY(about->findChild<QLabel *>(u"aboutVersion"_s)->isHidden());

    // The version arrives through the manual clock, so draining events alone does not finish the
    // load; one millisecond does.
    m_clock->advance(1ms);
    settle();
    QCOMPARE(about->versionText(), version);
    // With no package information the text stays empty and the label stays hidden, so it leaves no
    // gap in the panel.
    QCOMPARE(about->findChild<QLabel *>(u"aboutVersion"_s)->isHidden(), version.isEmpty());
}

void TestHomeDesktopPage::emptyStateFollowsTheRail_data()
{
    QTest::addColumn<qint64>("index");
    QTest::addColumn<QString>("word");

    QTest::newRow("chats") << qint64(0) << u"chat"_s;
    QTest::newRow("contacts") << qint64(1) << u"contact"_s;
    QTest::newRow("moments") << qint64(2) << u"moment"_s;
    QTest::newRow("me") << qint64(3) << u"settings"_s;
    // An index without an entry falls back to the texts for Chats, as the list column does.
    QTest::newRow("out of range") << qint64(7) << u"chat"_s;
}

void TestHomeDesktopPage::emptyStateFollowsTheRail()
{
    QFETCH(qint64, index);
    QFETCH(QString, word);

    setRail(index);
    HomeDesktopPage &home = makeHome();
    QVERIFY(home.emptyState());
    // The word completes the key: for index 1 these are desk_empty_contact_title and
    // desk_empty_contact_sub.
    QCOMPARE(home.emptyState()->title(), nimbrel::tr(u"desk_empty_"_s + word + u"_title"_s));
    QCOMPARE(home.emptyState()->subtitle(), nimbrel::tr(u"desk_empty_"_s + word + u"_sub"_s));
    // Catches a missing translation. If the lookup returned its key, the two comparisons above
    // would still hold.
    QVERIFY(!home.emptyState()->title().startsWith(u"desk_empty_"_s));
}

// Announcements show only while no conversation is selected. Once one is, the panel disappears and
// the conversation takes the full width of the content area.
void TestHomeDesktopPage::announcementsNeverBesideAConversation()
{
    HomeDesktopPage &home = makeHome();
    setPanel({.type = DesktopPanelType::announcements, .id = u"announcements"_s});
    settle();
    QVERIFY(home.panel());
    QVERIFY(home.panel()->findChild<QWidget *>(u"announcementListPage"_s));

    selectChat(u"c1"_s);
    settle();
    QVERIFY(home.conversation());
    QVERIFY(!home.panel());
    QCOMPARE(home.conversation()->width(), home.findChild<QWidget *>(u"contentArea"_s)->width());
}

void TestHomeDesktopPage::languageChangeRelabelsTheHome()
{
    setRail(3);
    HomeDesktopPage &home = makeHome();
    setPanel({.type = DesktopPanelType::settingsDevices, .id = u"settingsDevices"_s});
    settle();
    QPointer<QWidget> panel = home.panel();

    auto &language = m_container->read(nimbrel::languageProvider);
    QVERIFY(QCoro::waitFor(language.setLanguage(nimbrel::AppLanguage::en)));
    settle();
    // The literal label proves that the language really changed; comparing with tr() alone would
    // also hold if both sides had stayed as they were.
    QCOMPARE(home.rail()->item(0)->label(), u"Chats"_s);
    QCOMPARE(qobject_cast<nimbrel::DesktopSettingsPanel *>(panel)->titleBar()->title(),
             nimbrel::tr(u"devices"_s));

    QVERIFY(QCoro::waitFor(language.setLanguage(nimbrel::AppLanguage::zhCN)));
    settle();
    QCOMPARE(home.rail()->item(0)->label(), QString::fromUtf8("聊天"));
    // The panel keeps its screen; only its title is looked up again.
    QCOMPARE(home.panel(), panel.data());
    QCOMPARE(qobject_cast<nimbrel::DesktopSettingsPanel *>(panel)->titleBar()->title(),
             nimbrel::tr(u"devices"_s));
}

// The avatar is hidden while nobody is signed in. After sign-in it shows the nickname as its
// tooltip, and a click acts like choosing Me: the rail goes to 3 and the selection is cleared.
void TestHomeDesktopPage::avatarOpensMe()
{
    nimbrel::test::TestServer server;
    server.server().setLogging(false);
    nimbrel::AuthService &auth = m_container->read(nimbrel::authServiceProvider);
    // Waits until restoring an earlier session has ended, so that it cannot overlap with the login
    // below.
    QCoro::waitFor(auth.restored());
    selectChat(u"c1"_s);
    HomeDesktopPage &home = makeHome();
    QVERIFY(home.rail()->avatar()->isHidden());

    const nimbrel::Json user = {
        {"id", "4"}, {"uuid", server.userId(u"dave"_s)}, {"username", "dave"}, {"nickname", "Dave"}};
    QVERIFY(QCoro::waitFor(auth.loginWithToken(server.signIn(u"dave"_s), user)));
    settle();
    nimbrel::AvatarWidget *avatar = home.rail()->avatar();
    QVERIFY(avatar->isVisible());
    QCOMPARE(avatar->toolTip(), u"Dave"_s);

    QTest::mouseClick(avatar, Qt::LeftButton);
    settle();
    QCOMPARE(state(nimbrel::desktopNavIndexProvider), qint64(3));
    QCOMPARE(state(nimbrel::selectedChatIdProvider), std::nullopt);
    // The home goes before the logout, so it does not react to it, and the logout is awaited while
    // the local server still exists.
    m_home.reset();
    QCoro::waitFor(auth.logout());
}

void TestHomeDesktopPage::followsTheTheme()
{
    nimbrel::ThemeService::instance().setThemeMode(nimbrel::ThemeMode::Light);
    HomeDesktopPage &home = makeHome();
    QWidget *strip = home.findChild<QWidget *>(u"listTopStrip"_s);
    auto *chats = home.rail()->item(0);
    auto *contacts = home.rail()->item(1);
    // The column at x = 0 and row 10 must be plain background, because the colour is compared
    // exactly.
    const QColor lightStrip = strip->grab().toImage().pixelColor(0, 10);
    const QImage lightIcon = contacts->grab().toImage();
    QCOMPARE(lightStrip, QColor(0xE8, 0xF0, 0xFF));

    nimbrel::ThemeService::instance().setThemeMode(nimbrel::ThemeMode::Dark);
    settle();
    QCOMPARE(strip->grab().toImage().pixelColor(0, 10), QColor(0x14, 0x1C, 0x30));
    // The icon's image only has to differ between the themes; no particular colour is fixed.
    QVERIFY(contacts->grab().toImage() != lightIcon);
    // The active entry keeps its brand-blue tile in both themes.
    const QColor tile = chats->grab().toImage().pixelColor(4, 26);
    QVERIFY(tile.blue() > tile.red());
}

// Saves two pictures for each theme, one empty home and one with a conversation beside the about
// panel. It checks only that saving succeeds, not what the pictures show.
void TestHomeDesktopPage::screenshots()
{
    // As in the application: plain widgets draw with the theme's palette.
    nimbrel::ThemeService::instance().attachToApplication();
    m_platform->registerService(std::make_unique<FakePackageInfo>());
    // Signed in, so that the rail shows the user's avatar.
    nimbrel::test::TestServer &server = *m_server;
    nimbrel::AuthService &auth = m_container->read(nimbrel::authServiceProvider);
    QCoro::waitFor(auth.restored());
    const nimbrel::Json user = {
        {"id", "6"}, {"uuid", server.userId(u"mei"_s)}, {"username", "mei"}, {"nickname", "Mei"}};
    QVERIFY(QCoro::waitFor(auth.loginWithToken(server.signIn(u"mei"_s), user)));

    // Unread counts of 3 and 120 add up to 123, so the chats badge appears in its "99+" form,
    // while contacts shows 2.
    showChats({row(u"p1"_s, 3, ChatType::Group)}, {row(u"r1"_s, 120), row(u"r2"_s)});
    m_container->read(nimbrel::friendRequestProvider).setUnread(2);
    for (const auto mode : {nimbrel::ThemeMode::Light, nimbrel::ThemeMode::Dark}) {
        nimbrel::ThemeService::instance().setThemeMode(mode);
        const QString suffix = mode == nimbrel::ThemeMode::Light ? u"light"_s : u"dark"_s;
        // The container outlives the home, so the dark round would otherwise start with the
        // conversation opened in the light one.
        nimbrel::closeCurrentDesktopChat(*m_container);
        HomeDesktopPage &home = makeHome();
        QVERIFY(nimbrel::test::saveScreenshot(home, u"home_empty_"_s + suffix));

        nimbrel::openDesktopChat(*m_container, u"p1"_s, u"Team"_s, std::nullopt, ChatType::Group);
        setPanel({.type = DesktopPanelType::settingsAbout, .id = u"about"_s});
        settle();
        // Lets the about panel finish loading its version, so that it appears in the picture.
        m_clock->advance(1ms);
        settle();
        QVERIFY(nimbrel::test::saveScreenshot(home, u"home_panel_"_s + suffix));
        // Destroys this home before the next round builds another, which keeps the shared hotkey
        // slots with one home at a time.
        m_home.reset();
    }
    m_home.reset();
    QCoro::waitFor(auth.logout());
}

// The class with Q_OBJECT is defined in this source file, so the code generated by moc has to be
// included below it.
NIMBREL_TEST_MAIN(TestHomeDesktopPage)
#include "tst_home_desktop_page.moc"
