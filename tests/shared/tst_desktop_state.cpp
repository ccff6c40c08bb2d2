/*
 * Checks the four values behind the desktop home, namely the side panel, the selected chat id, the
 * details of that chat and the rail index, and the functions that change several of them in one
 * go. The values live in a ProviderContainer, and a small log subscribed to all four records which
 * were changed and in what order, because listeners run between the writes and can see the state
 * half changed. The last test signs in against a local server to show that signing out puts all
 * four back to their start values.
 */
#include "support/fake_credential_store.h"
#include "support/manual_clock.h"
#include "support/test_main.h"
#include "support/test_server.h"

#include <core/platform/plugin_registry.h>
#include <core/services/api/auth_service.h>
#include <core/state/provider_container.h>
#include <core/utils/json.h>
#include <json_preference_store.h>
#include <shared/navigation/desktop_state.h>

#include <QCoroTask>

using namespace Qt::StringLiterals;

using nimbrel::ChatType;
using nimbrel::DesktopNavEntry;
using nimbrel::DesktopPanelType;
using nimbrel::DesktopProfileInfo;
using nimbrel::ProviderContainer;
using nimbrel::SelectedChatInfo;
using nimbrel::Subscription;

namespace {

// An open panel. Tests set it beforehand so that closing the panel is a real change: writing a
// value that is already there notifies nobody and would leave no entry in the log.
const DesktopProfileInfo kUserProfile{.type = DesktopPanelType::userProfile,
                                      .id = u"uuid-bob"_s,
                                      .name = u"Bob"_s,
                                      .avatar = std::nullopt,
                                      .chatId = u"c-bob"_s};

// Records which of the four values changed, in order.
class WriteLog {
public:
    // Create the log after the starting state is set, or the setup writes end up in it. The
    // listeners capture this, so the object has to stay where it was built, and it should be
    // declared after the container it listens to.
    explicit WriteLog(ProviderContainer &c)
    {
        m_subs.push_back(
            c.listen(nimbrel::desktopProfileProvider, [this](const auto &) { writes << u"panel"_s; }));
        m_subs.push_back(
            c.listen(nimbrel::selectedChatIdProvider, [this](const auto &) { writes << u"id"_s; }));
        m_subs.push_back(
            c.listen(nimbrel::selectedChatInfoProvider, [this](const auto &) { writes << u"info"_s; }));
        m_subs.push_back(
            c.listen(nimbrel::desktopNavIndexProvider, [this](const auto &) { writes << u"rail"_s; }));
    }
    QStringList writes;

private:
    // Declared after writes, so the subscriptions are destroyed before the list their listeners
    // append to.
    std::vector<Subscription> m_subs;
};

// Sets up a selected chat directly, without openDesktopChat(), so the panel and the rail are left
// alone. The details go in before the id, the same order that openDesktopChat() is expected to
// follow.
void select(ProviderContainer &c, const QString &id)
{
    c.read(nimbrel::selectedChatInfoProvider).set(SelectedChatInfo{.chatId = id, .name = id});
    c.read(nimbrel::selectedChatIdProvider).set(id);
}

} // namespace

class TestDesktopState : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startsEmpty();
    void panelTypesKeepTheirOrderAndNames_data();
    void panelTypesKeepTheirOrderAndNames();
    void openChatWritesInOrder_data();
    void openChatWritesInOrder();
    void closeChatOnlyTheSelectedOne_data();
    void closeChatOnlyTheSelectedOne();
    void closePanelKeepsTheSelection();
    void signOutEmptiesTheHome();
};

void TestDesktopState::startsEmpty()
{
    ProviderContainer c;
    QCOMPARE(c.read(nimbrel::desktopNavIndexProvider).state(), 0);
    // No selection is an empty optional, which is different from a selection whose id is an empty
    // string.
    QCOMPARE(c.read(nimbrel::selectedChatIdProvider).state(), std::nullopt);
    QCOMPARE(c.read(nimbrel::selectedChatInfoProvider).state(), std::nullopt);
    const DesktopProfileInfo &panel = c.read(nimbrel::desktopProfileProvider).state();
    QCOMPARE(panel.type, DesktopPanelType::none);
    QVERIFY(panel.id.isEmpty());
}

// Samples spread over the enum pin its numbering: an entry inserted or moved in the middle shifts
// the index of later ones. With one added after search, for example, momentDetail would be 8 and
// no longer 7.
void TestDesktopState::panelTypesKeepTheirOrderAndNames_data()
{
    QTest::addColumn<DesktopPanelType>("type");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");

    QTest::newRow("first") << DesktopPanelType::none << 0 << u"DesktopPanelType.none"_s;
    QTest::newRow("search") << DesktopPanelType::search << 4 << u"DesktopPanelType.search"_s;
    QTest::newRow("moment detail") << DesktopPanelType::momentDetail << 7
                                   << u"DesktopPanelType.momentDetail"_s;
    QTest::newRow("privacy") << DesktopPanelType::settingsPrivacy << 13
                             << u"DesktopPanelType.settingsPrivacy"_s;
    QTest::newRow("qr code") << DesktopPanelType::settingsQrCode << 21
                             << u"DesktopPanelType.settingsQrCode"_s;
    QTest::newRow("last") << DesktopPanelType::announcements << 24 << u"DesktopPanelType.announcements"_s;
}

void TestDesktopState::panelTypesKeepTheirOrderAndNames()
{
    QFETCH(DesktopPanelType, type);
    QFETCH(int, index);
    QFETCH(QString, name);
    QCOMPARE(int(type), index);
    QCOMPARE(nimbrel::desktopPanelTypeName(type), name);
    // Numbering starts at 0, so the last index of 24 goes with a count of 25; an entry added at
    // the end has to raise the count too.
    QCOMPARE(nimbrel::kDesktopPanelTypeCount, 25);
}

void TestDesktopState::openChatWritesInOrder_data()
{
    QTest::addColumn<qint64>("railBefore");
    QTest::addColumn<qint64>("railAfter");
    QTest::addColumn<QStringList>("writes");

    // The panel closes first, then the details change, then the id. Whoever reacts to the new id
    // therefore finds the matching details already in place.
    const QStringList withoutRail{u"panel"_s, u"info"_s, u"id"_s};
    // The log cannot tell a rail write that was skipped from one that wrote 0 over 0; either way
    // nobody is notified, and that is what this row requires.
    QTest::newRow("on chats") << qint64(0) << qint64(0) << withoutRail;
    // Rail 1 is kept because a chat can be shown there too. From 2 and 3 the rail has to go to 0,
    // and that change comes last, when the new chat is already selected.
    QTest::newRow("on contacts stays beside the contact list") << qint64(1) << qint64(1) << withoutRail;
    QTest::newRow("on moments moves to chats")
        << qint64(2) << qint64(0) << (withoutRail + QStringList{u"rail"_s});
    QTest::newRow("on me moves to chats") << qint64(3) << qint64(0) << (withoutRail + QStringList{u"rail"_s});
}

void TestDesktopState::openChatWritesInOrder()
{
    QFETCH(qint64, railBefore);
    QFETCH(qint64, railAfter);
    QFETCH(QStringList, writes);

    ProviderContainer c;
    c.read(nimbrel::desktopNavIndexProvider).set(railBefore);
    c.read(nimbrel::desktopProfileProvider).set(kUserProfile);
    // An older selection makes both the id and the details change, so each must leave its entry in
    // the log.
    select(c, u"c-old"_s);
    WriteLog log(c);

    nimbrel::openDesktopChat(c, u"g1"_s, u"Team"_s, u"/a/g1.png"_s, ChatType::Group);

    QCOMPARE(log.writes, writes);
    QCOMPARE(c.read(nimbrel::desktopProfileProvider).state(), DesktopProfileInfo::closed());
    QCOMPARE(c.read(nimbrel::selectedChatIdProvider).state(), std::optional(u"g1"_s));
    // The whole struct is compared, so a detail left over from the older selection would show up
    // as a difference.
    const SelectedChatInfo expected{
        .chatId = u"g1"_s, .name = u"Team"_s, .avatar = u"/a/g1.png"_s, .type = ChatType::Group};
    QCOMPARE(c.read(nimbrel::selectedChatInfoProvider).state(), std::optional(expected));
    QCOMPARE(c.read(nimbrel::desktopNavIndexProvider).state(), railAfter);
}

void TestDesktopState::closeChatOnlyTheSelectedOne_data()
{
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("closing");
    QTest::addColumn<QStringList>("writes");

    // The reverse of opening: the id goes first, so no listener sees a selected id whose details
    // have already been cleared. The rail is missing from the list because closing leaves it
    // alone.
    QTest::newRow("the selected one") << u"g1"_s << u"g1"_s << QStringList{u"id"_s, u"info"_s, u"panel"_s};
    QTest::newRow("another one") << u"g1"_s << u"g2"_s << QStringList{};
    QTest::newRow("nothing selected") << QString() << u"g1"_s << QStringList{};
    // An empty id must not count as equal to no selection, or this call would close the panel.
    QTest::newRow("empty id with nothing selected") << QString() << QString() << QStringList{};
}

void TestDesktopState::closeChatOnlyTheSelectedOne()
{
    QFETCH(QString, selected);
    QFETCH(QString, closing);
    QFETCH(QStringList, writes);

    ProviderContainer c;
    // A null string in the row stands for no selection, so the provider keeps its initial empty
    // optional.
    if (!selected.isNull()) {
        select(c, selected);
    }
    c.read(nimbrel::desktopProfileProvider).set(kUserProfile);
    // Set to 1 because the rail starts at 0, where an unwanted reset would go unnoticed.
    c.read(nimbrel::desktopNavIndexProvider).set(1);
    WriteLog log(c);

    nimbrel::closeDesktopChat(c, closing);

    QCOMPARE(log.writes, writes);
    QCOMPARE(c.read(nimbrel::desktopNavIndexProvider).state(), 1);
    // An empty list of expected writes means that the call must be ignored, so the panel and the
    // selection are compared with what was set up above.
    if (writes.isEmpty()) {
        QCOMPARE(c.read(nimbrel::desktopProfileProvider).state(), kUserProfile);
        // value_or() turns the missing selection back into the null string that the row uses for
        // it.
        QCOMPARE(c.read(nimbrel::selectedChatIdProvider).state().value_or(QString()), selected);
    } else {
        QCOMPARE(c.read(nimbrel::desktopProfileProvider).state(), DesktopProfileInfo::closed());
        QCOMPARE(c.read(nimbrel::selectedChatIdProvider).state(), std::nullopt);
        QCOMPARE(c.read(nimbrel::selectedChatInfoProvider).state(), std::nullopt);
    }
}

void TestDesktopState::closePanelKeepsTheSelection()
{
    ProviderContainer c;
    select(c, u"c1"_s);
    c.read(nimbrel::desktopProfileProvider).set(kUserProfile);
    WriteLog log(c);

    nimbrel::closeDesktopPanel(c);
    QCOMPARE(log.writes, QStringList{u"panel"_s});
    QCOMPARE(c.read(nimbrel::selectedChatIdProvider).state(), std::optional(u"c1"_s));

    // Writing the same value again notifies nobody.
    c.read(nimbrel::desktopProfileProvider).set(kUserProfile);
    c.read(nimbrel::desktopProfileProvider).set(kUserProfile);
    // Two entries for three writes: closing, opening again, and the repeat that adds nothing.
    QCOMPARE(log.writes, (QStringList{u"panel"_s, u"panel"_s}));
}

void TestDesktopState::signOutEmptiesTheHome()
{
    nimbrel::test::ScopedManualClock clock;
    QTemporaryDir dir;
    // Holds the preference and credential stores that the code under test gets through the global
    // platform. Both are registered before setPlatform(), so the platform is complete when the
    // first provider is read.
    nimbrel::PluginRegistry platform;
    platform.registerService(
        std::make_unique<nimbrel::host::JsonPreferenceStore>(dir.filePath(u"prefs.json"_s)));
    platform.registerService(std::make_unique<nimbrel::test::FakeCredentialStore>());
    nimbrel::setPlatform(&platform);
    // Kept on the heap so that it can be destroyed at a chosen point, after the container and
    // before the platform is unset.
    auto server = std::make_unique<nimbrel::test::TestServer>();
    server->server().setLogging(false);

    {
        // The inner scope ends the container, and the services in it, while the server and the
        // platform still exist.
        ProviderContainer c;
        nimbrel::AuthService &auth = c.read(nimbrel::authServiceProvider);
        // Restoring an earlier session is asynchronous; waiting for it keeps its result from
        // arriving on top of the login below.
        QCoro::waitFor(auth.restored());

        const QString token = server->signIn(u"erin"_s);
        // The uuid is taken from the server, so the user stored with the session is the one the
        // token was issued for.
        const nimbrel::Json user = {
            {"id", "5"}, {"uuid", server->userId(u"erin"_s)}, {"username", "erin"}, {"nickname", "Erin"}};
        QVERIFY(QCoro::waitFor(auth.loginWithToken(token, user)));

        nimbrel::openDesktopChat(c, u"c1"_s, u"Bob"_s, std::nullopt, ChatType::Private);
        // Set after openDesktopChat(), which closes the panel. With the rail moved as well, all
        // four values now differ from their start, so each check after the logout proves a real
        // reset.
        c.read(nimbrel::desktopProfileProvider).set(kUserProfile);
        c.read(nimbrel::desktopNavIndexProvider).set(qint64(DesktopNavEntry::Contacts));

        QCoro::waitFor(auth.logout());
        QCOMPARE(auth.state().status, nimbrel::AuthStatus::Unauthenticated);
        QCOMPARE(c.read(nimbrel::selectedChatIdProvider).state(), std::nullopt);
        QCOMPARE(c.read(nimbrel::selectedChatInfoProvider).state(), std::nullopt);
        QCOMPARE(c.read(nimbrel::desktopProfileProvider).state(), DesktopProfileInfo::closed());
        QCOMPARE(c.read(nimbrel::desktopNavIndexProvider).state(), qint64(DesktopNavEntry::Chats));
    }
    // Pending events are drained after the container is gone but before the server and the
    // platform are.
    nimbrel::test::drainEvents();
    server.reset();
    // setPlatform() was given the address of a local object, so the global pointer has to be
    // cleared before this function returns.
    nimbrel::setPlatform(nullptr);
}

NIMBREL_TEST_MAIN(TestDesktopState)
#include "tst_desktop_state.moc"
