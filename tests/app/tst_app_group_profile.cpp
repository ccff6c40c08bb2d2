/*
 * Drives the group profile page against a local server filled with demo data, and checks both what
 * the page holds and what the server has stored. The slots share one running application and
 * depend on their order: initTestCase starts it as bob and finds the group, the next slot opens
 * the profile, and the last one carries on with that same open page. Waiting goes through settle,
 * which hands the shared manual clock and a condition to settleApp.
 */
#include "support/app_harness.h"
#include "support/manual_clock.h"
#include "support/screenshots.h"
#include "support/server/backend.h"
#include "support/server/demo_data.h"
#include "support/test_main.h"

#include <core/state/provider_container.h>
#include <core/widgets/lazy_list_view.h>
#include <core/widgets/snack_bar_host.h>
#include <features/conversation/pages/chat_detail_page.h>
#include <features/profiles/pages/group_profile_page.h>
#include <shared/navigation/desktop_state.h>

#include <QScrollBar>

using namespace nimbrel;
using namespace nimbrel::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// A group's profile inside the whole application, reached as a user reaches it: Bob opens his big
// group's conversation, then its profile from the header; the members page in as he scrolls and he
// mutes Alice from her row's sheet.
class TestAppGroupProfile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void theHeaderOpensTheProfileInThePanel();
    void membersPageInAndAMuteReachesTheServer();

private:
    bool settle(const std::function<bool()> &condition) { return settleApp(*m_clock, condition); }
    // Looks the page up anew at each call and gives null while no profile is open, so the
    // conditions test it before they use it.
    GroupProfilePage *page() const { return m_app->view().findChild<GroupProfilePage *>(); }

    ManualClock *m_clock = nullptr;
    AppHarness *m_app = nullptr;
    QString m_group;
};

void TestAppGroupProfile::initTestCase()
{
    m_clock = new ScopedManualClock();
    m_app = &AppHarness::create();
    server::Backend &backend = m_app->server().backend();
    // The demo data goes in before start, so bob's account and his chats already exist when the
    // application loads them.
    server::seedDemoData(backend);
    m_app->storeSession(u"bob"_s);
    for (const server::Backend::Chat *chat : backend.chatsOf(m_app->server().userId(u"bob"_s))) {
        if (chat->name == u"Riverside Runners"_s) {
            m_group = chat->uuid;
        }
    }
    // An empty id means that bob has no chat of that name. A failure in initTestCase makes Qt Test
    // skip the slots that need the group.
    QVERIFY(!m_group.isEmpty());
    m_app->start();
    QVERIFY(settle([this] { return m_app->location() == u"/home"_s; }));
    m_app->view().resize(1280, 820);
}

void TestAppGroupProfile::theHeaderOpensTheProfileInThePanel()
{
    openDesktopChat(providerContainer(), m_group, u"Riverside Runners"_s, std::nullopt, ChatType::Group);
    QVERIFY(settle([this] { return m_app->view().findChild<ChatDetailPage *>() != nullptr; }));
    m_app->view().findChild<ChatDetailPage *>()->showChatInfo();
    // The first page holds 50 members. Details and members are both awaited, because the role
    // compared below comes from the details.
    QVERIFY(settle(
        [this] { return page() && !page()->detailsLoading() && page()->members().members.size() == 50; }));
    QCOMPARE(page()->presentation(), Presentation::Embedded);
    QCOMPARE(page()->details().myRole, qint64(3));
    QVERIFY(settle([] { return true; }));
    QVERIFY(saveScreenshot(m_app->view(), u"app_group_profile_panel"_s));
}

void TestAppGroupProfile::membersPageInAndAMuteReachesTheServer()
{
    // This is the page the previous slot left open; run on its own, this slot stops here.
    GroupProfilePage *profile = page();
    QVERIFY(profile);
    profile->list()->scrollToEnd();
    QVERIFY(settle([&] { return profile->members().members.size() == 100; }));
    profile->list()->scrollToEnd();
    // The pages add up as 50 + 50 + 20 = 120, and hasMore has to turn false with the last one.
    QVERIFY(settle([&] { return profile->members().members.size() == 120 && !profile->members().hasMore; }));
    wire::ChatMember alice;
    for (const wire::ChatMember &m : profile->members().members) {
        if (m.userId == m_app->server().userId(u"alice"_s)) {
            alice = m;
        }
    }
    QCOMPARE(alice.role, qint64(2));
    profile->showMuteOptions(alice);
    QVERIFY(settle([] { return true; }));
    QVERIFY(saveScreenshot(m_app->view(), u"app_group_profile_mute_options"_s));
    auto muting = profile->muteMember(alice, 10);
    // The server's record is read once the call has finished, not while it is still under way.
    QVERIFY(settle([&] { return muting.isReady(); }));
    const server::Backend::Chat *chat = m_app->server().backend().chat(m_group);
    QVERIFY(chat->member(alice.userId)->speechMuted);
    // The local alice is a copy taken before the mute, so her current entry is searched for again
    // by user id.
    QVERIFY(settle([&] {
        for (const wire::ChatMember &m : profile->members().members) {
            if (m.userId == alice.userId) {
                return m.isMuted;
            }
        }
        return false;
    }));
    profile->list()->scrollToStart();
    QVERIFY(settle([] { return true; }));
    QVERIFY(saveScreenshot(m_app->view(), u"app_group_profile_after_mute"_s));
}

NIMBREL_TEST_MAIN(TestAppGroupProfile)
#include "tst_app_group_profile.moc"
