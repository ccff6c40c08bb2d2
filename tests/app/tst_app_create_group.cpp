/*
 * Creates a group through the real widgets and compares the result on both sides, the client's
 * chat list and the server's stored chat, then opens the scanner by its location and goes back.
 * Setup gives alice two private chats before the application starts; these partners are the people
 * the group sheet offers. Transitions are moved along by advancing the manual clock, and short
 * real waits precede the screenshots.
 */
#include "support/app_harness.h"
#include "support/manual_clock.h"
#include "support/screenshots.h"
#include "support/test_main.h"

#include <app.h>
#include <core/router/router.h>
#include <core/state/provider_container.h>
#include <core/widgets/modal_route.h>
#include <features/chat/providers/chat_list_provider.h>
#include <features/chat_list/pages/chat_page.h>
#include <features/chat_list/widgets/desktop_create_menu.h>
#include <features/profiles/widgets/create_chat_sheets.h>
#include <features/scanner/pages/qr_scanner_page.h>
#include <shared/navigation/desktop_state.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace nimbrel;
using namespace nimbrel::test;
using namespace std::chrono_literals;

// The whole application against the local server: a group made from the home's create menu, and
// the scanner's location.
class TestAppCreateGroup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void aGroupFromTheCreateMenuOpensInTheHome();
    void theScanLocationShowsTheScanner();

private:
    bool settle(const std::function<bool()> &condition, std::chrono::milliseconds timeout = 10s)
    {
        return settleApp(*m_clock, condition, timeout);
    }

    ManualClock *m_clock = nullptr;
    AppHarness *m_app = nullptr;
};

void TestAppCreateGroup::initTestCase()
{
    m_clock = new ScopedManualClock();
    m_app = &AppHarness::create();
    server::Backend &backend = m_app->server().backend();
    m_app->storeSession(u"alice"_s);
    const QString alice = m_app->server().userId(u"alice"_s);
    // Two partners make the two chats and the two member options that the group test counts.
    for (const QString &name : {u"bob"_s, u"carol"_s}) {
        m_app->server().signIn(name);
        backend.addPrivateChat(alice, m_app->server().userId(name));
    }
    m_app->start();
    QVERIFY(settle([this] { return m_app->location() == u"/home"_s && m_app->app()->isWired(); }));
}

void TestAppCreateGroup::aGroupFromTheCreateMenuOpensInTheHome()
{
    ChatPage *chats = m_app->view().findChild<ChatPage *>();
    QVERIFY(chats);
    QVERIFY(settle([chats] { return chats->isVisible(); }));
    ProviderContainer &c = providerContainer();
    // The menu is opened only once both chats are in the list, so the sheet has its candidates.
    QVERIFY(settle([&] { return c.read(chatListProvider).state().allChats().size() == 2; }));
    QTest::mouseClick(chats->createButton(), Qt::LeftButton);
    QVERIFY(chats->createMenu());
    chats->createMenu()->choose(0);
    CreateGroupSheet *sheet = nullptr;
    QVERIFY(settle([&] { return (sheet = m_app->view().findChild<CreateGroupSheet *>()) != nullptr; }));
    m_clock->advance(400ms);
    QCOMPARE(sheet->options().size(), 2);
    sheet->nameField()->setText(u"Weekend"_s);
    sheet->toggleMember(sheet->options()[0].uuid);
    sheet->toggleMember(sheet->options()[1].uuid);
    // The condition never holds, so this is a plain pause of 200 ms before the picture is taken;
    // its false result is ignored on purpose.
    settle([] { return false; }, 200ms);
    QVERIFY(saveScreenshot(m_app->view(), u"app_create_group"_s));
    sheet->createButton()->click();
    // Waiting for the selection alone is not enough: the list must know the new chat too, or the
    // lookups below would dereference an empty optional.
    QVERIFY(settle([&] {
        const std::optional<QString> selected = c.read(selectedChatIdProvider).state();
        return selected && c.read(chatListProvider).findChatById(*selected).has_value();
    }));
    const QString chatId = *c.read(selectedChatIdProvider).state();
    QCOMPARE(c.read(chatListProvider).findChatById(chatId)->name, u"Weekend"_s);
    const server::Backend::Chat *stored = m_app->server().backend().chat(chatId);
    QVERIFY(stored);
    // Alice counts as a member though the sheet does not offer her: herself, bob and carol make
    // three.
    QCOMPARE(stored->members.size(), std::size_t(3));
    // The group got the grid of its members as its picture.
    QVERIFY(!stored->avatar.isEmpty());
    m_clock->advance(400ms);
    settle([] { return false; }, 200ms);
    QVERIFY(saveScreenshot(m_app->view(), u"app_group_created"_s));
}

void TestAppCreateGroup::theScanLocationShowsTheScanner()
{
    m_app->router()->push(u"/scan"_s);
    QRScannerPage *scanner = nullptr;
    QVERIFY(settle([&] { return (scanner = m_app->view().findChild<QRScannerPage *>()) != nullptr; }));
    // No camera component in this harness: the page says scanning is not supported.
    QVERIFY(settle([&] { return scanner->view() == QRScannerPage::View::Error; }));
    m_clock->advance(400ms);
    settle([] { return false; }, 200ms);
    QVERIFY(saveScreenshot(m_app->view(), u"app_scanner_unsupported"_s));
    // The button is found by its object name, and leaving must return to home, the location
    // beneath the pushed one.
    scanner->findChild<QAbstractButton *>(u"scannerBack"_s)->click();
    QVERIFY(settle([this] { return m_app->location() == u"/home"_s; }));
}

NIMBREL_TEST_MAIN(TestAppCreateGroup)
#include "tst_app_create_group.moc"
