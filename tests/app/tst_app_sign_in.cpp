/*
 * Signs in and registers by typing and clicking in the real pages, then compares what the
 * application shows and stores with what the local server holds. The slots run in order on one
 * application: the first signs alice in from the login page, and the second logs that session out
 * before it registers a new account. Both end in checkHomeListsOf, which ties the server's
 * realtime sessions and chats to the rows on screen.
 */
#include "support/app_harness.h"
#include "support/manual_clock.h"
#include "support/screenshots.h"
#include "support/server/demo_data.h"
#include "support/test_main.h"

#include <app.h>
#include <core/router/router.h>
#include <core/services/api/auth_service.h>
#include <core/state/provider_container.h>
#include <core/utils/async.h>
#include <features/auth/pages/login_page.h>
#include <features/auth/pages/register_page.h>
#include <features/auth/widgets/auth_agreement_row.h>
#include <features/auth/widgets/auth_primary_button.h>
#include <features/auth/widgets/auth_text_field.h>
#include <features/chat/providers/chat_list_provider.h>
#include <features/chat_list/pages/chat_page.h>
#include <features/chat_list/widgets/chat_list_item.h>
#include <features/chat_list/widgets/chat_rows_model.h>
#include <features/conversation/pages/chat_detail_page.h>
#include <features/home/pages/home_desktop_page.h>

#include <QCheckBox>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace nimbrel;
using namespace nimbrel::test;
using namespace std::chrono_literals;

// The whole application, started without a stored session, signed in and registered through its
// own screens against the local server with the demo accounts.
class TestAppSignIn : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void signsInAsADemoUserAndLandsOnHome();
    void aNewUserRegistersAndLandsOnAnEmptyHome();

private:
    // The timeout is how long settleApp may keep trying before the wait counts as failed.
    bool settle(const std::function<bool()> &condition, std::chrono::milliseconds timeout = 10s)
    {
        return settleApp(*m_clock, condition, timeout);
    }
    template <typename Page> Page *shownPage()
    {
        Page *page = nullptr;
        settle([&] {
            // The lookup is repeated inside the condition, because the page may be created only
            // after the wait has begun.
            page = m_app->view().findChild<Page *>();
            return page && page->isVisible();
        });
        return page;
    }
    // Asks the provider at each call, so a check after a sign-in or a logout reads the state of
    // that moment.
    const AuthState &auth() const { return providerContainer().read(authServiceProvider).state(); }
    // What the home asks of the server for the signed-in user's lists: the realtime link that brings
    // their changes, and the list column's rows, one for each conversation the server holds for the
    // user. Gives how many that is; -1 when the home does not show them.
    int checkHomeListsOf(const QString &username);

    ManualClock *m_clock = nullptr;
    AppHarness *m_app = nullptr;
};

void TestAppSignIn::initTestCase()
{
    // Both stay until the process ends, with the application they serve.
    m_clock = new ScopedManualClock();
    m_app = &AppHarness::create();
    // The accounts have to exist before the login page is used. No session is stored, so the start
    // must end on the login page.
    server::seedDemoData(m_app->server().backend());
    m_app->start();
    QVERIFY(settle([this] { return m_app->location() == u"/login"_s; }));
}

int TestAppSignIn::checkHomeListsOf(const QString &username)
{
    const QString uuid = m_app->server().userId(username);
    const bool linked = settle([&] {
        const QList<server::WsSession *> open = m_app->server()->openSessions();
        // One open session of this user is enough; sessions of other users don't count.
        return std::any_of(open.begin(), open.end(),
                           [&](server::WsSession *s) { return s->userId() == uuid; });
    });
    if (!linked) {
        return -1;
    }
    QStringList held;
    for (const server::Backend::Chat *chat : m_app->server().backend().chatsOf(uuid)) {
        held.append(chat->uuid);
    }
    // Both lists are sorted before they are compared, so the order on screen doesn't matter but a
    // missing or doubled row does. Rows b, a match chats a, b, while rows a, b, b do not.
    held.sort();
    // The list column's conversation list screen loads the account's list and shows one row for
    // each of the conversations the server holds for the user.
    ChatPage *page = nullptr;
    const bool shown = settle([&] {
        // Cleared on each try, so a page found earlier that has since been hidden is not kept.
        page = nullptr;
        for (ChatPage *candidate : m_app->view().findChildren<ChatPage *>()) {
            page = candidate->isVisible() ? candidate : page;
        }
        // An account without chats would match a list that is still loading, as both are empty, so
        // loading counts as not shown.
        if (!page || providerContainer().read(chatListProvider).state().isLoading) {
            return false;
        }
        QStringList rows;
        for (const ChatItem &row : page->rows()->chats()) {
            rows.append(row.id);
        }
        rows.sort();
        return rows == held;
    });
    if (!shown) {
        return -1;
    }
    // No rows alone is not proof for an empty account: the empty state must be visible too, or the
    // result is -1.
    if (held.isEmpty()) {
        return page->emptyState() && page->emptyState()->isVisible() ? 0 : -1;
    }
    // The first row is drawn, with the conversation it stands for.
    const ChatItem &first = page->rows()->chats().first();
    // The model can hold a row that has no widget, so the first one is also checked as a visible
    // widget that carries the same id.
    ChatListItem *row = page->rowWidget(first.id);
    return row && row->isVisible() && row->chat().id == first.id ? int(held.size()) : -1;
}

void TestAppSignIn::signsInAsADemoUserAndLandsOnHome()
{
    LoginPage *page = shownPage<LoginPage>();
    QVERIFY(page);
    // The agreement is ticked before the login button is pressed, as part of the form.
    page->agreementBox()->click();
    QTest::keyClicks(page->usernameField()->input(), u"alice"_s);
    QTest::keyClicks(page->passwordField()->input(), server::kDemoPassword.toString());
    QTest::mouseClick(page->loginButton(), Qt::LeftButton);

    QVERIFY(settle([this] { return m_app->location() == u"/home"_s; }));
    QVERIFY(auth().isAuthenticated());
    QCOMPARE(auth().user->username, std::optional<QString>(u"alice"_s));
    QCOMPARE(auth().user->uuid, m_app->server().userId(u"alice"_s));
    // Beyond the state in memory, the sign-in must have stored the user id with the credentials
    // and the username in the preferences.
    QCOMPARE(m_app->credentials().values.value(u"user_id"_s), m_app->server().userId(u"alice"_s));
    QCOMPARE(m_app->platform().prefs().value(QString::fromLatin1(LoginPage::kLastUsernameKey)).toString(),
             u"alice"_s);
    // Greater than 0 rejects both -1, a home that doesn't show the lists, and 0, an account with
    // no chats.
    QVERIFY(checkHomeListsOf(u"alice"_s) > 0);
    QVERIFY(settle([this] { return m_app->app()->isVisible(); }));
    QVERIFY(saveScreenshot(m_app->view(), u"app_signed_in_by_password"_s));

    // A click on a row with unread messages opens it in the conversation area, which reads it.
    HomeDesktopPage *home = m_app->view().findChild<HomeDesktopPage *>();
    auto *list = qobject_cast<ChatPage *>(home->listPage());
    QVERIFY(list);
    // Holds a copy of the first row with unread messages, so its id stays at hand while the live
    // row's count drops to 0.
    std::optional<ChatItem> unread;
    for (const ChatItem &row : list->rows()->chats()) {
        if (!unread && row.unreadCount > 0) {
            unread = row;
        }
    }
    QVERIFY(unread);
    ChatListItem *row = list->rowWidget(unread->id);
    QVERIFY(row);
    // The point is given in the row's own coordinates.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(120, 30));
    QVERIFY(settle([&] { return home->conversation() && home->conversation()->isVisible(); }));
    QCOMPARE(home->conversation()->chatId(), unread->id);
    QVERIFY(row->isSelected());
    // The count is awaited because the conversation opens first and is marked as read afterwards.
    QVERIFY(settle([&] { return row->chat().unreadCount == 0; }));
    QVERIFY(saveScreenshot(m_app->view(), u"app_conversation_opened"_s));
}

void TestAppSignIn::aNewUserRegistersAndLandsOnAnEmptyHome()
{
    // The logout is started without waiting for it; reaching the login page is the sign that it
    // took effect. It is needed because the previous slot left alice signed in.
    spawn(u"Test", providerContainer().read(authServiceProvider).logout());
    QVERIFY(settle([this] { return m_app->location() == u"/login"_s; }));
    m_app->router()->go(u"/register"_s);
    RegisterPage *page = shownPage<RegisterPage>();
    QVERIFY(page);
    QTest::mouseClick(page->agreementRow()->tick(), Qt::LeftButton);
    QTest::keyClicks(page->usernameField()->input(), u"newcomer"_s);
    // The name is checked only after a delay on the manual clock, which stands still unless it is
    // advanced. Without this step the check would not come due.
    m_clock->advance(RegisterPage::kCheckDelay);
    QVERIFY(settle([&] { return !page->isChecking(); }));
    // The demo accounts must not include this name, or it would not be free.
    QCOMPARE(page->availability(), RegisterPage::Availability::Free);
    QTest::keyClicks(page->passwordField()->input(), u"fresh pass"_s);
    QTest::keyClicks(page->confirmField()->input(), u"fresh pass"_s);
    QTest::mouseClick(page->registerButton(), Qt::LeftButton);

    QVERIFY(settle([this] { return m_app->location() == u"/home"_s; }));
    QCOMPARE(auth().user->username, std::optional<QString>(u"newcomer"_s));
    // No nickname was typed, so the account must have been given one with this prefix.
    QVERIFY(auth().user->nickname.startsWith(u"用户"_s));
    // Here 0 is the good result: the home is linked and shows its empty state. A failure would
    // give -1.
    QCOMPARE(checkHomeListsOf(u"newcomer"_s), 0);
    const ChatListState &list = providerContainer().read(chatListProvider).state();
    // The provider keeps pinned and regular chats apart, so both have to be empty.
    QVERIFY(list.pinnedChats.isEmpty() && list.regularChats.isEmpty());
    QVERIFY(saveScreenshot(m_app->view(), u"app_registered"_s));
}

NIMBREL_TEST_MAIN(TestAppSignIn)
#include "tst_app_sign_in.moc"
