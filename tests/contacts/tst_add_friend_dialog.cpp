/*
 * Drives the add-friend dialog through its real fields and buttons against the local test server,
 * then checks what the user sees and what was sent. Each test starts signed in as alice with bob's
 * id at hand; open() starts the dialog's coroutine and keeps its task, and result() waits for the
 * closing and takes the task's value. Tests that need a special answer script it with override()
 * before the send and read the server's request log afterwards. Closing is played by moving the
 * test clock, so result() advances it before it waits on the task.
 */
#include "contacts/contacts_screen_env.h"
#include "support/manual_clock.h"
#include "support/screenshots.h"
#include "support/server/server_reply.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/services/api/auth_service.h>
#include <core/state/provider_container.h>
#include <core/theme/theme_service.h>
#include <core/utils/json.h>
#include <core/widgets/modal_route.h>
#include <features/contacts/widgets/add_friend_dialog.h>
#include <shared/widgets/app_toast.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <QCoroTask>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using namespace nimbrel::test;
using nimbrel::server::ServerReply;

// Lets the optional status be a column of a test table, for addColumn and QFETCH. The macro has to
// stand outside every namespace.
Q_DECLARE_METATYPE(std::optional<AddFriendStatus>)

namespace {

const QString kAddFriendDialogAdd = u"/contact/add"_s;
// Longest wait for the dialog to begin closing; the closing itself then runs on the test clock.
constexpr auto kAddFriendDialogWait = 5s;

} // namespace

// The add-friend dialog: its prefilled message, the counters and limits in user-perceived
// characters, what it sends, and how it ends (closed with a toast, or open again after a failure).
class TestAddFriendDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void initialMessage_data();
    void initialMessage();
    void remarkRefusesTheCharacterPastItsLimit();
    void countsUserPerceivedCharacters_data();
    void countsUserPerceivedCharacters();
    void messagePasteIsCutToTheRoomLeft();
    void sendsTrimmedTextsOnly_data();
    void sendsTrimmedTextsOnly();
    void successClosesWithItsToast_data();
    void successClosesWithItsToast();
    void failureKeepsTheDialogOpen();
    void cancelGivesNoResult();
    void screenshots();

private:
    // Opens the dialog for Bob over an empty screen.
    AddFriendDialog *open();
    void signInAs(const QString &nickname, const QString &username);
    // Empty when no toast is up, so a comparison with an expected text fails instead of reading
    // through a null pointer.
    static QString toast() { return AppToast::current() ? AppToast::current()->accessibleName() : QString(); }
    // Lets the dialog's send finish and its closing play out; its result.
    std::optional<AddFriendResult> result(AddFriendDialog *dialog);

    ContactsScreenEnv m_env;
    // Owned by the environment's window once shown, so it dangles after m_env.reset() unless
    // cleared.
    QWidget *m_screen = nullptr;
    QString m_bob;
    // Null until open() runs; result() and the isReady() checks dereference it, so they need
    // open() first.
    std::unique_ptr<QCoro::Task<std::optional<AddFriendResult>>> m_dialog;
};

// A failed check here makes Qt Test skip the test function, so no test runs without its account.
// Bob's id is kept because the dialog is opened for it and the request bodies are compared with
// it.
void TestAddFriendDialog::init()
{
    QVERIFY(m_env.start(u"alice"_s));
    m_env.account().server().signIn(u"bob"_s);
    m_bob = m_env.account().server().userId(u"bob"_s);
}

// The task is dropped and the screen pointer cleared while the window still exists; m_env.reset()
// then destroys the window with the screen in it, and lets go of replies still hanging.
void TestAddFriendDialog::cleanup()
{
    m_dialog.reset();
    m_screen = nullptr;
    m_env.reset();
}

AddFriendDialog *TestAddFriendDialog::open()
{
    m_screen = m_env.show(new QWidget, QSize(480, 640));
    m_dialog = std::make_unique<QCoro::Task<std::optional<AddFriendResult>>>(
        showAddFriendDialog(m_screen, {.userId = m_bob, .displayName = u"Bob Martin"_s}));
    drainEvents();
    m_env.account().clock().advance(1s);
    drainEvents();
    // Null when no dialog came up, which is why each caller verifies the pointer before using it.
    return m_env.window().findChild<AddFriendDialog *>();
}

std::optional<AddFriendResult> TestAddFriendDialog::result(AddFriendDialog *dialog)
{
    // The dialog may be deleted while events run during the wait, so it is watched through a
    // QPointer.
    const QPointer<AddFriendDialog> shown(dialog);
    // Deleted, no longer in a modal route, or in a route that is closing all count as ended. The
    // null test comes first because the others use the pointer.
    const bool closing = TestServer::waitUntil(
        [&] { return !shown || !ModalRoute::of(shown) || ModalRoute::of(shown)->isClosing(); },
        kAddFriendDialogWait);
    // A dialog still open after the wait gives nullopt too, since waiting on its unfinished task
    // could block for good. A cancelled dialog gives the same value, so a caller that expects
    // nullopt must also check m_dialog->isReady().
    if (!closing) {
        return std::nullopt;
    }
    m_env.account().clock().advance(1s);
    drainEvents();
    return QCoro::waitFor(*m_dialog);
}

// Signs the same account in again with other names: id, uuid and token are those of the current
// sign-in, so init() must have succeeded. Call it before open(), because the message is prefilled
// from these names.
void TestAddFriendDialog::signInAs(const QString &nickname, const QString &username)
{
    AuthService &auth = m_env.account().container().read(authServiceProvider);
    const Json user = {{"id", m_env.account().numericId()},
                       {"uuid", m_env.account().uuid()},
                       {"username", username},
                       {"nickname", nickname}};
    QVERIFY(QCoro::waitFor(auth.loginWithToken(*auth.token(), user)));
}

void TestAddFriendDialog::initialMessage_data()
{
    QTest::addColumn<QString>("nickname");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("name");

    QTest::newRow("the nickname") << u"Ann Lee"_s << u"ann"_s << u"Ann Lee"_s;
    QTest::newRow("no nickname: the user name") << QString() << u"ann"_s << u"ann"_s;
    QTest::newRow("neither: empty") << QString() << QString() << QString();
}

void TestAddFriendDialog::initialMessage()
{
    QFETCH(QString, nickname);
    QFETCH(QString, username);
    QFETCH(QString, name);

    signInAs(nickname, username);
    AddFriendDialog *dialog = open();
    QVERIFY(dialog);
    // With no name at all the whole greeting is left out, not shown with a gap in it.
    const QString expected = name.isEmpty() ? QString() : nimbrel::tr(u"ct_i_am"_s, {{u"name"_s, name}});
    QCOMPARE(dialog->messageField()->toPlainText(), expected);
    // size() counts UTF-16 units, which matches the counter only while each character of the
    // greeting is a single unit, as in the names used here.
    QCOMPARE(dialog->messageCounter()->text(), u"%1/100"_s.arg(expected.size()));
    QVERIFY(dialog->messageField()->hasFocus());
}

void TestAddFriendDialog::remarkRefusesTheCharacterPastItsLimit()
{
    AddFriendDialog *dialog = open();
    QVERIFY(dialog);
    QLineEdit *remark = dialog->remarkField();
    remark->setFocus();
    QTest::keyClicks(remark, QString(30, u'a'));
    QCOMPARE(dialog->remarkCounter()->text(), u"30/30"_s);
    QTest::keyClicks(remark, u"b"_s);
    QCOMPARE(remark->text(), QString(30, u'a'));
    QCOMPARE(dialog->remarkCounter()->text(), u"30/30"_s);
}

// Each text is longer in code units than in characters, except the Chinese one: the thumb with its
// skin tone is 4 units, the family 8 (three emoji and two joiners), and the accented letter with
// its "!" 3 units for 2 characters.
void TestAddFriendDialog::countsUserPerceivedCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::newRow("an emoji with a skin tone") << u"👍🏽"_s << 1;
    QTest::newRow("a family emoji") << u"👨‍👩‍👧"_s << 1;
    QTest::newRow("a letter with a combining accent") << u"e\u0301!"_s << 2;
    QTest::newRow("Chinese") << u"你好"_s << 2;
}

void TestAddFriendDialog::countsUserPerceivedCharacters()
{
    QFETCH(QString, text);
    QFETCH(int, count);
    AddFriendDialog *dialog = open();
    QVERIFY(dialog);
    // The greeting is already in the field and would be added to the count.
    dialog->messageField()->clear();
    dialog->messageField()->insertPlainText(text);
    QCOMPARE(dialog->messageCounter()->text(), u"%1/100"_s.arg(count));
    dialog->remarkField()->insert(text);
    QCOMPARE(dialog->remarkCounter()->text(), u"%1/30"_s.arg(count));
    // A full remark still takes nothing more, however short in code units.
    dialog->remarkField()->setText(QString(30 - count, u'x') + text);
    // In the accent row the field now holds 28 x and 2 characters: 30 in all, though 31 code
    // units. The emoji must be refused at the end, where there is no room.
    dialog->remarkField()->end(false);
    dialog->remarkField()->insert(u"👍🏽"_s);
    QCOMPARE(dialog->remarkCounter()->text(), u"30/30"_s);
}

void TestAddFriendDialog::messagePasteIsCutToTheRoomLeft()
{
    AddFriendDialog *dialog = open();
    QVERIFY(dialog);
    QPlainTextEdit *message = dialog->messageField();
    message->clear();
    message->insertPlainText(QString(98, u'a'));
    // 98 characters leave room for 2, so the third emoji is dropped whole. A cut by code units
    // would stop inside the first one, which takes 4.
    message->insertPlainText(u"👍🏽👍🏽👍🏽"_s);
    QCOMPARE(message->toPlainText(), QString(98, u'a') + u"👍🏽👍🏽"_s);
    QCOMPARE(dialog->messageCounter()->text(), u"100/100"_s);
    // In the middle of a full field a typed character is not taken.
    QTextCursor cursor = message->textCursor();
    cursor.setPosition(10);
    message->setTextCursor(cursor);
    QTest::keyClicks(message, u"z"_s);
    QCOMPARE(message->toPlainText(), QString(98, u'a') + u"👍🏽👍🏽"_s);
    // Neither text nor cursor moves: the key is refused, rather than taken at the cost of the last
    // character.
    QCOMPARE(message->textCursor().position(), 10);
    // Enter makes a new line, not a send.
    message->clear();
    QTest::keyClicks(message, u"hi"_s);
    QTest::keyClick(message, Qt::Key_Return);
    QTest::keyClicks(message, u"there"_s);
    QCOMPARE(message->toPlainText(), u"hi\nthere"_s);
    QCOMPARE(m_env.account().server()->requestsTo("POST", kAddFriendDialogAdd).size(), 0);
}

// A blank message or remark leaves its key out of the body instead of sending an empty string. The
// bodies are compared as raw text, so key order and spacing count; %1 becomes Bob's id.
void TestAddFriendDialog::sendsTrimmedTextsOnly_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("remark");
    QTest::addColumn<QString>("body");

    QTest::newRow("blanks only: no message") << u"  \n "_s << QString() << uR"({"user_id":"%1"})"_s;
    QTest::newRow("both trimmed") << u"  hi Bob \n"_s << u" Bobby "_s
                                  << uR"({"user_id":"%1","message":"hi Bob","remark":"Bobby"})"_s;
}

void TestAddFriendDialog::sendsTrimmedTextsOnly()
{
    QFETCH(QString, message);
    QFETCH(QString, remark);
    QFETCH(QString, body);

    AddFriendDialog *dialog = open();
    QVERIFY(dialog);
    dialog->messageField()->setPlainText(message);
    dialog->remarkField()->setText(remark);
    QTest::mouseClick(dialog->sendButton(), Qt::LeftButton);
    // The click only starts the send; first() on an empty log would be invalid, so the request has
    // to arrive first.
    QVERIFY(m_env.account().server().waitForRequests("POST", kAddFriendDialogAdd));
    QCOMPARE(
        QString::fromUtf8(m_env.account().server()->requestsTo("POST", kAddFriendDialogAdd).first().body),
        body.arg(m_bob));
}

void TestAddFriendDialog::successClosesWithItsToast_data()
{
    QTest::addColumn<std::optional<AddFriendStatus>>("status");
    QTest::addColumn<QString>("shown");
    QTest::newRow("requested") << std::optional(AddFriendStatus::Requested)
                               << nimbrel::tr(u"ct_request_sent"_s);
    QTest::newRow("added") << std::optional(AddFriendStatus::Added)
                           << nimbrel::tr(u"ct_friend_added"_s, {{u"name"_s, u"Bob Martin"_s}});
}

void TestAddFriendDialog::successClosesWithItsToast()
{
    QFETCH(std::optional<AddFriendStatus>, status);
    QFETCH(QString, shown);

    if (status == AddFriendStatus::Added) {
        m_env.account().server()->override("POST", kAddFriendDialogAdd,
                                           ServerReply::ok({{"status", "added"}}));
    }
    AddFriendDialog *dialog = open();
    QVERIFY(dialog);
    // One held reply keeps the send in flight, so the busy state can be checked before any answer
    // arrives.
    m_env.account().server()->override("POST", kAddFriendDialogAdd, ServerReply::hang(), 1);
    QTest::mouseClick(dialog->sendButton(), Qt::LeftButton);
    QVERIFY(dialog->isSubmitting());
    QVERIFY(!dialog->sendButton()->isEnabled());
    QVERIFY(!dialog->cancelButton()->isEnabled());
    // The request must have reached the server before releaseHanging() can answer it.
    QVERIFY(m_env.account().server().waitForHanging());
    // A second press while the first runs sends nothing more.
    QCoro::waitFor(dialog->submit());
    m_env.account().server()->releaseHanging(
        ServerReply::ok({{"status", status == AddFriendStatus::Added ? "added" : "requested"}}));
    const std::optional<AddFriendResult> sent = result(dialog);
    QVERIFY(sent);
    QCOMPARE(std::optional(sent->status), status);
    QCOMPARE(toast(), shown);
    // One request in the log shows that the second submit() returned without sending.
    QCOMPARE(m_env.account().server()->requestsTo("POST", kAddFriendDialogAdd).size(), 1);
}

void TestAddFriendDialog::failureKeepsTheDialogOpen()
{
    // The reply carries an empty message, so the toast falls back to the general failure text.
    m_env.account().server()->override("POST", kAddFriendDialogAdd, ServerReply::envelope(4000, QString()));
    AddFriendDialog *dialog = open();
    QVERIFY(dialog);
    dialog->remarkField()->setText(u"Bobby"_s);
    QCoro::waitFor(dialog->submit());
    QCOMPARE(toast(), nimbrel::tr(u"operation_failed"_s));
    QVERIFY(!dialog->isSubmitting());
    QVERIFY(dialog->sendButton()->isEnabled());
    QVERIFY(!ModalRoute::of(dialog)->isClosing());
    QCOMPARE(dialog->remarkField()->text(), u"Bobby"_s);
    // The caller's coroutine is still waiting: a failed send must not end the dialog or hand back
    // a result.
    QVERIFY(!m_dialog->isReady());

    // It can be sent again.
    m_env.account().server()->override("POST", kAddFriendDialogAdd,
                                       ServerReply::ok({{"status", "requested"}}));
    QTest::mouseClick(dialog->sendButton(), Qt::LeftButton);
    QVERIFY(result(dialog).has_value());
}

void TestAddFriendDialog::cancelGivesNoResult()
{
    AddFriendDialog *dialog = open();
    QVERIFY(dialog);
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    QCOMPARE(result(dialog), std::nullopt);
    // Tells a real cancel from the nullopt that result() gives when the dialog never closes.
    QVERIFY(m_dialog->isReady());
    QCOMPARE(m_env.account().server()->requestsTo("POST", kAddFriendDialogAdd).size(), 0);
}

void TestAddFriendDialog::screenshots()
{
    signInAs(u"Alice Chen"_s, u"alice"_s);
    AddFriendDialog *dialog = open();
    QVERIFY(dialog);
    dialog->remarkField()->setText(u"Bob from the hike"_s);
    // The same open dialog is switched from light to dark, so its widgets must follow a theme
    // change while shown. The environment's reset() puts the light theme back for the next test.
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        ThemeService::instance().setThemeMode(mode);
        drainEvents();
        QTest::qWait(50);
        const QString theme = mode == ThemeMode::Dark ? u"dark"_s : u"light"_s;
        QVERIFY(saveScreenshot(m_env.window(), u"add_friend_dialog_"_s + theme));
    }
}

// The moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file.
NIMBREL_TEST_MAIN(TestAddFriendDialog)
#include "tst_add_friend_dialog.moc"
