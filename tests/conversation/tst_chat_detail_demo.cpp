/*
 * Seeds a local server with demo data, signs alice in and drives the conversation screen over
 * those conversations. Each test finds its conversation by name in the backend, opens it in a
 * window or through the desktop home page, and then waits with settle until the screen reaches the
 * expected state. The tests cover paging into a long history by scrolling and by wheel, a
 * conversation without messages, and opening at a message far from the newest. Account and window
 * are shared through members and are made anew for each test.
 */
#include "support/app_harness.h"
#include "support/screenshots.h"
#include "support/server/demo_data.h"
#include "support/signed_in_account.h"
#include "support/test_main.h"

#include <core/state/provider_container.h>
#include <core/theme/theme_service.h>
#include <core/widgets/lazy_list_view.h>
#include <core/widgets/overlay_host.h>
#include <features/conversation/pages/chat_detail_page.h>
#include <features/conversation/widgets/message_list/message_list_placeholders.h>
#include <features/conversation/widgets/message_list/message_rows_model.h>
#include <features/home/pages/home_desktop_page.h>
#include <shared/navigation/desktop_state.h>

#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using nimbrel::server::Backend;

namespace {

// Returns the id of the first of the user's conversations whose name matches exactly, or an empty
// string when none does.
QString chatNamed(const Backend &backend, const QString &uuid, const QString &name)
{
    for (const Backend::Chat *chat : backend.chatsOf(uuid)) {
        if (chat->name == name) {
            return chat->uuid;
        }
    }
    return {};
}

} // namespace

// The demo conversations of the local server as the conversation screen shows them to alice.
class TestChatDetailDemo : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init and cleanup around every test function and every data row, so no run sees
    // messages or widgets of the one before.
    void init();
    void cleanup();
    void longHistoryPagesThroughDays_data();
    void longHistoryPagesThroughDays();
    void quietCornerIsEmpty();
    void wheelHeldAtTopKeepsPaging();
    void searchHitOpensAtTheMessage();

private:
    bool settle(const std::function<bool()> &condition, std::chrono::milliseconds timeout = 10s)
    {
        return test::settleApp(m_account->clock(), condition, timeout);
    }
    ChatDetailPage &open(const QString &chatId, const QString &name);

    // Declared before the window: members are destroyed in reverse order, so the window goes first
    // here too, as it does in cleanup.
    std::unique_ptr<test::SignedInAccount> m_account;
    std::unique_ptr<QWidget> m_window;
};

void TestChatDetailDemo::init()
{
    m_account =
        std::make_unique<test::SignedInAccount>(u"alice"_s, [](Backend &b) { server::seedDemoData(b); });
    QVERIFY(m_account->isReady());
}

void TestChatDetailDemo::cleanup()
{
    // The window goes before the account, because its page works on the account's state. The theme
    // is set on a process-wide instance and would otherwise stay dark for the next test.
    m_window.reset();
    m_account.reset();
    ThemeService::instance().setThemeMode(ThemeMode::Light);
}

// The window takes ownership of the page through the layout, so the returned reference holds only
// until m_window is reset or replaced. The page has not finished loading on return; callers have
// to wait for initialLoadDone.
ChatDetailPage &TestChatDetailDemo::open(const QString &chatId, const QString &name)
{
    m_window = std::make_unique<QWidget>();
    m_window->resize(460, 720);
    auto *layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto *page = new ChatDetailPage({.chatId = chatId,
                                     .name = name,
                                     .chatType = ChatType::Group,
                                     .presentation = Presentation::Embedded});
    layout->addWidget(page);
    OverlayHost::install(m_window.get());
    m_window->show();
    return *page;
}

void TestChatDetailDemo::longHistoryPagesThroughDays_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestChatDetailDemo::longHistoryPagesThroughDays()
{
    QFETCH(bool, dark);
    ThemeService::instance().setThemeMode(dark ? ThemeMode::Dark : ThemeMode::Light);
    const Backend &backend = m_account->server().backend();
    const QString hikers = chatNamed(backend, m_account->uuid(), u"Trail Journal"_s);
    QVERIFY(!hikers.isEmpty());
    const Backend::Chat *chat = backend.chat(hikers);
    // These checks are about the seeded data, not the screen: paging needs far more messages than
    // a first load brings, and the date dividers need a history that spans days.
    QVERIFY(chat->messages.size() >= 2500);
    QVERIFY(chat->messages.front().createdAt.daysTo(chat->messages.back().createdAt) >= 60);
    // The history ends a few hours ago, below the conversations that talk today.
    QVERIFY(chat->messages.back().createdAt < m_account->clock().now().addSecs(-3600));

    ChatDetailPage &page = open(hikers, u"Trail Journal"_s);
    QVERIFY(settle([&] { return page.initialLoadDone() && page.rowOfMessage(0); }));
    // Scrolling to the top pages older messages in.
    const int first = page.messageRows()->messageCount();
    page.setScrollOffset(page.maxScrollOffset());
    QVERIFY(settle([&] { return page.messageRows()->messageCount() > first; }));
    // Older days are separated by dividers.
    int dividers = 0;
    for (int i = 0; i < page.messageRows()->messageCount(); ++i) {
        dividers += page.messageRows()->hasDateDivider(i) ? 1 : 0;
    }
    QVERIFY(dividers >= 2);
    // Offset 0 is the newest end and maxScrollOffset the oldest, so this returns to the latest
    // messages for the picture.
    page.setScrollOffset(0);
    // The condition never holds, so the wait lasts until its timeout; its result carries no
    // meaning here.
    settle([] { return false; }, 1500ms); // the pictures come from the server
    QVERIFY(test::saveScreenshot(*m_window, u"chat_detail_demo_%1"_s.arg(dark ? u"dark"_s : u"light"_s)));
}

void TestChatDetailDemo::quietCornerIsEmpty()
{
    const QString quiet = chatNamed(m_account->server().backend(), m_account->uuid(), u"Quiet Corner"_s);
    QVERIFY(!quiet.isEmpty());
    ChatDetailPage &page = open(quiet, u"Quiet Corner"_s);
    QVERIFY(settle([&] { return page.initialLoadDone(); }));
    QVERIFY(page.findChild<EmptyChatView *>()->isVisible());
    QCOMPARE(page.messageRows()->messageCount(), 0);
}

// A fast wheel against the top keeps asking for older pages until the view is clear of the top,
// although the bar, already at its end, reports no further scroll.
void TestChatDetailDemo::wheelHeldAtTopKeepsPaging()
{
    const QString hikers = chatNamed(m_account->server().backend(), m_account->uuid(), u"Trail Journal"_s);
    ChatDetailPage &page = open(hikers, u"Trail Journal"_s);
    QVERIFY(settle([&] { return page.initialLoadDone() && page.rowOfMessage(0); }));
    auto *list = page.findChild<LazyListView *>();
    QVERIFY(list);
    QWidget *viewport = list->viewport();
    const QPoint pos = viewport->rect().center();
    const int first = page.messageRows()->messageCount();
    // The burst: wheel steps up, faster than the pages come.
    for (int step = 0; step < 300; ++step) {
        // An angle delta of 120 is one notch of an ordinary wheel, upwards. The event goes
        // straight to the viewport, which is where a scroll area receives its wheel input.
        QWheelEvent wheel(pos, viewport->mapToGlobal(pos), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &wheel);
        // Lets the application run briefly between two notches, so that replies can arrive in the
        // middle of the burst.
        settle([] { return false; }, 2ms);
    }
    // After the burst, the pages go on until the view has room above it again, or, on a machine
    // fast enough to take the whole history during the burst, until there is nothing older.
    const qsizetype stored = qsizetype(m_account->server().backend().findChat(hikers)->messages.size());
    const bool clear = settle([&] {
        const int held = page.messageRows()->messageCount();
        // Being clear of the top is not enough by itself: with 50 messages at first, at least 110
        // must be held. The scroll bar counts from the top, the opposite direction to the page's
        // own scroll offset.
        return held >= first + 60 &&
               (list->verticalScrollBar()->value() >= ChatDetailPage::kLoadOlderDistance || held >= stored);
    });
    QVERIFY2(clear, qPrintable(u"%1 messages (%2 at first), %3 px from the top"_s
                                   .arg(page.messageRows()->messageCount())
                                   .arg(first)
                                   .arg(list->verticalScrollBar()->value())));
}

// A message found by the search opens its conversation at that message, pages back from the
// newest, in sight.
void TestChatDetailDemo::searchHitOpensAtTheMessage()
{
    const Backend &backend = m_account->server().backend();
    const QString hikers = chatNamed(backend, m_account->uuid(), u"Trail Journal"_s);
    const Backend::Chat *chat = backend.chat(hikers);
    // 199 messages are newer than this one, so the seeded history must hold at least 200.
    const Backend::Message &old = chat->messages.at(chat->messages.size() - 200);
    HomeDesktopPage home;
    home.resize(1280, 800);
    home.show();
    openDesktopChatAt(m_account->container(), {.chatId = hikers,
                                               .name = u"Trail Journal"_s,
                                               .type = ChatType::Group,
                                               .jumpTo = old.msgId,
                                               .jumpToSeq = old.seq});
    ChatDetailPage *page = nullptr;
    // The page appears some time after the request to open it, so the search is repeated, and the
    // pointer assigned, on each attempt.
    QVERIFY(settle([&] { return (page = home.findChild<ChatDetailPage *>()) != nullptr; }));
    auto *list = page->findChild<LazyListView *>();
    // The index is looked up on every attempt because it stays negative until the page with the
    // message has loaded; the check in front keeps a negative index from reaching rowRect. List
    // rows and message indexes differ, hence rowOfIndex.
    QVERIFY(settle([&] {
        const int index = page->messageRows()->indexOfId(old.msgId);
        return index >= 0 &&
               list->viewport()->rect().intersects(list->rowRect(MessageRowsModel::rowOfIndex(index)));
    }));
    // The newest message is loaded as well, so the list reaches from the hit to the newest end.
    QVERIFY(page->messageRows()->indexOfId(chat->messages.back().msgId) >= 0);
}

NIMBREL_TEST_MAIN(TestChatDetailDemo)
#include "tst_chat_detail_demo.moc"
