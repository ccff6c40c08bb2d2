/*
 * Runs the group and channel settings page in a test window against a test server and compares
 * what the page shows with what the server received. Most tests follow one path: makeChat() puts a
 * chat straight into the backend, loadList() brings it into the chat list, open() shows the page,
 * and then fields, snack bar and recorded PUT requests are examined. The order matters, since a
 * chat missing from the list ends in the not-found screen even when its details arrive. Requests
 * are held open with hanging overrides to look at the page mid-flight, and delays run on a test
 * clock that is advanced by hand.
 */
#include "contacts/contacts_screen_env.h"
#include "support/fake_image_picker.h"
#include "support/recording_alert_feedback.h"
#include "support/screenshots.h"
#include "support/server/server_reply.h"
#include "support/server/server_request.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/platform/app_directories.h>
#include <core/platform/plugin_registry.h>
#include <core/router/navigator.h>
#include <core/services/api/api_client.h>
#include <core/state/provider_container.h>
#include <core/theme/theme_service.h>
#include <core/utils/async.h>
#include <core/utils/json.h>
#include <core/widgets/modal_route.h>
#include <core/widgets/snack_bar_host.h>
#include <features/chat/providers/chat_list_provider.h>
#include <features/profiles/pages/group_edit_page.h>
#include <features/profiles/utils/group_edit_rules.h>
#include <shared/navigation/desktop_state.h>
#include <shared/widgets/avatar_crop_dialog.h>
#include <support/server/backend.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using namespace nimbrel::test;
using nimbrel::server::Backend;
using nimbrel::server::ServerReply;
using nimbrel::server::ServerRequest;

namespace {
// This limit is in real time, unlike the delays of the page and the client, which follow the test
// clock.
constexpr auto kGroupEditWait = 5s;

// A timeout comes back as false and does not fail the test by itself, so a caller that depends on
// the condition wraps the call in QVERIFY.
bool groupEditWaitFor(const std::function<bool()> &condition)
{
    return TestServer::waitUntil(condition, kGroupEditWait);
}
} // namespace

// The group and channel settings editor: how it is filled, what a save sends, the username's checks
// and filter, the counters, the avatar's upload, and what the busy state guards.
class TestGroupEdit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs init() and cleanup() around every test function and every data row, so no row
    // sees the chats or requests of the one before it.
    void init();
    void cleanup();

    void graphemes_data();
    void graphemes();
    void usernameFilter_data();
    void usernameFilter();

    void loadingThenFilledFromTheDetails();
    void notFoundAlsoWhileTheDetailsLoad();
    void filledFromTheRowRefusesToSave();
    void putBody_data();
    void putBody();
    void nameOfSpacesIsRefused();
    void usernameChecks_data();
    void usernameChecks();
    void pastedUsernameKeepsItsLetters();
    void emojiSequenceCountsOne();
    void twoQuickSavesSendOne();
    void noSaveDuringAnUpload();
    void uploads_data();
    void uploads();
    void cancelledCropChangesNothing();
    void refusalKeepsTheEdits();
    void successClosesThePanelOrPops_data();
    void successClosesThePanelOrPops();
    void viewProfileTileOnlyForTheOwner();

    void screenshots();

private:
    // The signed-in user is alice, and the role decides who owns the chat: Creator makes her the
    // owner, anything else makes bob the owner and alice a member.
    QString makeChat(Backend::ChatType type, Backend::Role aliceRole);
    void loadList();
    // Pass wait as false when the details request is held or fails. The call then returns at once
    // and the test can watch the loading state itself.
    GroupEditPage *open(const QString &chatId, Presentation presentation = Presentation::Embedded,
                        bool wait = true);
    // Empty both when the window has no snack bar host and when nothing is shown, so tests check
    // it before reading a field; dereferencing an empty optional is undefined.
    std::optional<SnackBarOptions> snack();
    QList<ServerRequest> puts(const QString &chatId);
    QString pickedPicture();
    Backend &backend() { return m_env.account().server().backend(); }
    QString uuidOf(const QString &name);

    ContactsScreenEnv m_env;
    // Borrowed: init() moves the picker into the platform registry, which owns it from then on.
    FakeImagePicker *m_picker = nullptr;
};

// A failed QVERIFY in here makes Qt Test skip the test function, so the tests can take a started
// environment for granted.
void TestGroupEdit::init()
{
    AppLocalizations::setCurrent(AppLanguage::en);
    QVERIFY(m_env.start(u"alice"_s));
    auto picker = std::make_unique<FakeImagePicker>();
    // The raw pointer has to be taken before the move below, which leaves the unique_ptr empty.
    m_picker = picker.get();
    platform().replaceService(std::move(picker));
    const AppDirectories dirs = AppDirectories::under(QDir::homePath() + u"/app"_s);
    // pickedPicture() saves into the temporary directory of this set, so the directories must
    // exist before a test asks for a picture.
    dirs.ensureCreated();
    platform().setDirectories(dirs);
}

void TestGroupEdit::cleanup()
{
    m_env.reset();
    // The theme service is a singleton that outlives the environment, and screenshots() leaves it
    // on Dark; without this line the next test would start with that theme.
    ThemeService::instance().setThemeMode(ThemeMode::System);
}

// An empty id means the server does not know the name yet, and signing in registers it. Later
// calls for the same name skip that step and return the same id.
QString TestGroupEdit::uuidOf(const QString &name)
{
    TestServer &server = m_env.account().server();
    if (server.userId(name).isEmpty()) {
        server.signIn(name);
    }
    return server.userId(name);
}

QString TestGroupEdit::makeChat(Backend::ChatType type, Backend::Role aliceRole)
{
    Backend::NewChat chat;
    chat.type = type;
    chat.name = u"Photo Club"_s;
    chat.description = u"Pictures and tips."_s;
    // With any role but Creator the owner is bob, which is why alice has to be added to the
    // members further down.
    chat.ownerId = uuidOf(aliceRole == Backend::Role::Creator ? u"alice"_s : u"bob"_s);
    chat.memberIds << uuidOf(u"carol"_s);
    if (aliceRole != Backend::Role::Creator) {
        chat.memberIds << uuidOf(u"alice"_s);
    }
    const QString id = backend().addChat(chat);
    // Points at the stored chat itself, so the lines below change the backend directly, with no
    // request that could show up among the recorded ones.
    Backend::Chat *made = backend().findChat(id);
    made->username = u"photoclub"_s;
    // This true value comes back as "can_pin_messages":true in the bodies of putBody_data(), which
    // shows that a save repeats the loaded permissions.
    made->canPinMessages = true;
    // alice joined through the member list above, so the admin role has to be written onto her
    // entry afterwards.
    if (aliceRole == Backend::Role::Admin) {
        made->member(uuidOf(u"alice"_s))->role = Backend::Role::Admin;
    }
    return id;
}

// Blocks in a local event loop until the refresh is done. Tests call it after makeChat(), because
// a chat added later is not in the list that the page looks at.
void TestGroupEdit::loadList()
{
    ChatListNotifier &chats = m_env.account().container().read(chatListProvider);
    auto refreshing = chats.refresh();
    QCoro::waitFor(refreshing);
}

// Leaving the Loading screen is weaker than being filled from the details: when the details fail,
// the editor shows with the values of the list row. A test that needs the details checks
// filledFromDetails() as well. A timeout is not reported here, and the page is returned all the
// same.
GroupEditPage *TestGroupEdit::open(const QString &chatId, Presentation presentation, bool wait)
{
    auto *page = m_env.show(new GroupEditPage(chatId, presentation), QSize(460, 900));
    if (wait) {
        groupEditWaitFor([&] { return page->screen() != GroupEditPage::Screen::Loading; });
        drainEvents();
    }
    return page;
}

std::optional<SnackBarOptions> TestGroupEdit::snack()
{
    SnackBarHost *host = SnackBarHost::of(&m_env.window());
    return host ? host->currentOptions() : std::nullopt;
}

// Counts requests as they reach the server, so one that is still held open or is later answered
// with an error is included.
QList<ServerRequest> TestGroupEdit::puts(const QString &chatId)
{
    return m_env.account().server()->requestsTo("PUT", u"/chat/%1"_s.arg(chatId));
}

// Writes a real JPEG, because the crop dialog and the upload work from a file path. Repeated calls
// in a test overwrite the same file.
QString TestGroupEdit::pickedPicture()
{
    QImage picked(600, 400, QImage::Format_RGB32);
    picked.fill(Qt::darkCyan);
    const QString path = platform().directories().temporary + u"/picked.jpg"_s;
    picked.save(path, "JPEG");
    return path;
}

// --- rules ---------------------------------------------------------------------------------------

void TestGroupEdit::graphemes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("letters") << u"abc"_s << 3;
    // Four people of two UTF-16 units each and three joiners make 11 units, yet the reader sees
    // one character. A count based on QString::size() would fail here.
    QTest::newRow("family emoji") << u"👨‍👩‍👧‍👦"_s << 1;
    // The flag is a pair of regional indicators, four UTF-16 units, and counts as one; the letter
    // brings the total to two.
    QTest::newRow("flag and letter") << u"🇹🇭a"_s << 2;
    QTest::newRow("accent combining") << u"e\u0301"_s << 1;
}

void TestGroupEdit::graphemes()
{
    QFETCH(QString, text);
    QFETCH(int, count);
    QCOMPARE(graphemeCount(text), count);
    // Cutting the doubled text at the count must give back exactly the first copy: "abcabc" cut at
    // 3 is "abc". A cut that landed inside an emoji or before a combining accent would leave a
    // broken or shorter text.
    QCOMPARE(leftGraphemes(text + text, count), text);
}

void TestGroupEdit::usernameFilter_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::newRow("plain") << u"photo_club1"_s << u"photo_club1"_s;
    // Characters outside the set are dropped and not replaced: the 15 typed characters become 13,
    // with no underscore in place of the hyphen or the space.
    QTest::newRow("hyphens and spaces") << u"photo-club 2024"_s << u"photoclub2024"_s;
    QTest::newRow("punctuation") << u"photo club!"_s << u"photoclub"_s;
    // The accented letter and the Chinese ones are letters to Unicode, so a filter built on
    // QChar::isLetter() would wrongly keep them.
    QTest::newRow("letters outside a-z") << u"café中文"_s << u"caf"_s;
}

void TestGroupEdit::usernameFilter()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QCOMPARE(usernameCharacters(typed), kept);
}

// --- the page ------------------------------------------------------------------------------------

void TestGroupEdit::loadingThenFilledFromTheDetails()
{
    const QString chat = makeChat(Backend::ChatType::Group, Backend::Role::Creator);
    loadList();
    // Holding the reply keeps the details from arriving before the test has the page in hand.
    m_env.account().server()->override("GET", u"/chat/%1"_s.arg(chat), ServerReply::hang());
    GroupEditPage *page = open(chat, Presentation::Embedded, false);
    // Releasing makes sense only once the request has reached the server; otherwise there is
    // nothing to release yet.
    QVERIFY(m_env.account().server().waitForHanging());
    drainEvents();
    // The row is known: the editor shows while the details load, filled only once they arrive.
    m_env.account().server()->clearOverrides();
    // The override is cleared before the release, so a request sent from now on gets the backend's
    // own answer and does not hang again.
    m_env.account().server()->releaseHanging();
    QVERIFY(groupEditWaitFor([&] { return page->filledFromDetails(); }));
    QCOMPARE(page->screen(), GroupEditPage::Screen::Editor);
    QCOMPARE(page->nameField()->text(), u"Photo Club"_s);
    QCOMPARE(page->descriptionField()->toPlainText(), u"Pictures and tips."_s);
    QCOMPARE(page->usernameField()->text(), u"photoclub"_s);
    QVERIFY(page->values().isOwner);
    QVERIFY(page->values().canPinMessages);
    QVERIFY(page->usernameValid()); // a filled username is not checked
    // "Photo Club" is ten characters with its space, so the counter is already right after the
    // filling and not just after typing.
    QCOMPARE(page->nameCounter()->text(), u"10/32"_s);
    // Filled once: new details change nothing.
    page->nameField()->setText(u"Edited"_s);
    // Makes the details load a second time. A page that filled its fields on every arrival would
    // put "Photo Club" back over the edit.
    providerContainer().invalidate(chatDetailProvider(chat));
    m_env.account().settle();
    drainEvents();
    QCOMPARE(page->nameField()->text(), u"Edited"_s);
}

// loadList() is left out here, so the chat exists in the backend but has no row in the list.
void TestGroupEdit::notFoundAlsoWhileTheDetailsLoad()
{
    const QString chat = makeChat(Backend::ChatType::Group, Backend::Role::Creator);
    // Not in the list: loading while the details load, then not found although they arrived.
    m_env.account().server()->override("GET", u"/chat/%1"_s.arg(chat), ServerReply::hang());
    GroupEditPage *page = open(chat, Presentation::Embedded, false);
    QVERIFY(m_env.account().server().waitForHanging());
    drainEvents();
    // The held reply keeps this state stable; without it the page could have moved on to the
    // not-found screen before the check.
    QCOMPARE(page->screen(), GroupEditPage::Screen::Loading);
    QVERIFY(page->findChild<QWidget *>(u"groupEditLoading"_s));
    m_env.account().server()->clearOverrides();
    m_env.account().server()->releaseHanging();
    QVERIFY(groupEditWaitFor([&] { return page->screen() == GroupEditPage::Screen::NotFound; }));
    drainEvents();
    QCOMPARE(page->findChild<QLabel *>(u"groupEditNotFoundText"_s)->text(),
             nimbrel::tr(u"gc_chat_not_found"_s));
    QCOMPARE(page->findChild<QLabel *>(u"groupEditBarTitle"_s)->text(), nimbrel::tr(u"edit"_s));
}

// The details fail for good, so the editor falls back to the list row, which gives it a name but
// no username. A save body carries the whole permission set, so saving from this state would send
// values that were not read from the details.
void TestGroupEdit::filledFromTheRowRefusesToSave()
{
    const QString chat = makeChat(Backend::ChatType::Group, Backend::Role::Creator);
    loadList();
    m_env.account().server()->override("GET", u"/chat/%1"_s.arg(chat),
                                       ServerReply::failure(500, 500, u"Down"_s));
    GroupEditPage *page = open(chat, Presentation::Embedded, false);
    // The retries wait on the test clock, so each round gives the page up to 200 ms of real time
    // and then moves the clock two seconds. Twenty rounds cover 40 seconds of clock in about four
    // real ones, and a page that stays stuck is reported by the comparison below.
    for (int i = 0; i < 20 && page->screen() == GroupEditPage::Screen::Loading; ++i) {
        TestServer::waitUntil([&] { return page->screen() != GroupEditPage::Screen::Loading; }, 200ms);
        m_env.account().clock().advance(2s); // the client's retries
    }
    QCOMPARE(page->screen(), GroupEditPage::Screen::Editor);
    QVERIFY(!page->filledFromDetails());
    QCOMPARE(page->nameField()->text(), u"Photo Club"_s);
    QVERIFY(page->usernameField()->text().isEmpty());
    // alice owns this chat, yet the switch stays disabled as long as the details have not arrived.
    QVERIFY(!page->permissionEnabled(GroupEditPage::Permission::ViewProfile));
    page->saveButton()->click();
    m_env.account().settle();
    QVERIFY(snack());
    QCOMPARE(snack()->message, nimbrel::tr(u"gc_load_failed"_s));
    QCOMPARE(puts(chat).size(), 0);
}

void TestGroupEdit::putBody_data()
{
    QTest::addColumn<Backend::ChatType>("type");
    QTest::addColumn<Backend::Role>("role");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("username");
    QTest::addColumn<bool>("deletePhoto");
    // Compared byte for byte, so the order of the keys counts as much as their values, and a key
    // that should be left out fails the row when it appears.
    QTest::addColumn<QByteArray>("body");
    const auto G = Backend::ChatType::Group;
    const auto C = Backend::ChatType::Channel;
    // Two empty inputs with different results: a description of spaces is trimmed and sent as "",
    // while an empty username leaves its key out. The owner's body ends with allow_view_profile,
    // and there is no avatar key because the photo was not touched.
    QTest::newRow("owner, trimmed name, emptied description, no username")
        << G << Backend::Role::Creator << u"  Club  "_s << u"   "_s << QString() << false
        << QByteArray(R"({"name":"Club","description":"","is_public":false,"join_approval":false,)"
                      R"("can_send_message":true,"can_send_media":true,"can_send_links":true,)"
                      R"("can_add_members":false,"can_pin_messages":true,"allow_view_profile":true})");
    // A deleted photo goes out as an empty avatar, which differs from the missing key of an
    // untouched one. An admin's body has no allow_view_profile at all.
    QTest::newRow("admin: no profile switch; the photo deleted")
        << G << Backend::Role::Admin << u"Club"_s << u"Tips"_s << u"club_x"_s << true
        << QByteArray(
               R"({"name":"Club","description":"Tips","avatar":"","username":"club_x","is_public":false,)"
               R"("join_approval":false,"can_send_message":true,"can_send_media":true,)"
               R"("can_send_links":true,"can_add_members":false,"can_pin_messages":true})");
    QTest::newRow("channel: the permissions as loaded")
        << C << Backend::Role::Admin << u"Radio"_s << u"Songs"_s << u"radio_x"_s << false
        << QByteArray(R"({"name":"Radio","description":"Songs","username":"radio_x","is_public":false,)"
                      R"("join_approval":false,"can_send_message":true,"can_send_media":true,)"
                      R"("can_send_links":true,"can_add_members":false,"can_pin_messages":true})");
}

void TestGroupEdit::putBody()
{
    QFETCH(Backend::ChatType, type);
    QFETCH(Backend::Role, role);
    QFETCH(QString, name);
    QFETCH(QString, description);
    QFETCH(QString, username);
    QFETCH(bool, deletePhoto);
    QFETCH(QByteArray, body);
    const QString chat = makeChat(type, role);
    loadList();
    GroupEditPage *page = open(chat);
    // A page that is not filled from the details refuses to save, so this failing would explain a
    // missing PUT further down.
    QVERIFY(page->filledFromDetails());
    QCOMPARE(page->isChannel(), type == Backend::ChatType::Channel);
    page->nameField()->setText(name);
    page->descriptionField()->setPlainText(description);
    page->usernameField()->setText(username);
    if (deletePhoto) {
        auto deleting = page->runAvatarAction(GroupEditPage::AvatarAction::DeletePhoto);
        QCoro::waitFor(deleting);
        QCOMPARE(puts(chat).size(), 0); // sent only with the save
    }
    // Calling the method gives the test a task to wait for, so the request and the list update are
    // over when the checks run.
    auto saving = page->saveChanges();
    QCoro::waitFor(saving);
    const QList<ServerRequest> sent = puts(chat);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().body, body);
    // The test does not reload the list after the save, so this row shows what the save itself
    // left there.
    std::optional<ChatItem> row;
    for (const ChatItem &item : m_env.account().container().read(chatListProvider).state().allChats()) {
        if (item.id == chat) {
            row = item;
        }
    }
    QVERIFY(row);
    QCOMPARE(row->name, name.trimmed());
    // The question mark stands in for a missing value, so an absent description or avatar cannot
    // pass for an empty one.
    QCOMPARE(row->description.value_or(u"?"_s), description.trimmed()); // an emptied one too
    if (deletePhoto) {
        QCOMPARE(row->avatar.value_or(u"?"_s), QString());
    }
}

void TestGroupEdit::nameOfSpacesIsRefused()
{
    const QString chat = makeChat(Backend::ChatType::Group, Backend::Role::Creator);
    loadList();
    GroupEditPage *page = open(chat);
    page->nameField()->setText(u"    "_s);
    page->saveButton()->click();
    // Gives a request sent by mistake the time to reach the server, without which the count of
    // zero below would prove little.
    m_env.account().settle();
    QVERIFY(snack());
    QCOMPARE(snack()->message, nimbrel::tr(u"gc_name_required"_s));
    QCOMPARE(puts(chat).size(), 0);
    QCOMPARE(page->screen(), GroupEditPage::Screen::Editor);
}

void TestGroupEdit::usernameChecks_data()
{
    QTest::addColumn<QStringList>("typed"); // typed one after the other, each a full field
    // Counted on the test clock from the last text typed.
    QTest::addColumn<int>("waitMs");
    QTest::addColumn<QString>("errorKey"); // empty: none
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("checking");
    QTest::newRow("four characters, at once")
        << QStringList{u"abcd"_s} << 0 << u"gc_username_min_5"_s << false << false;
    // A digit passes the character filter, as "photo_club1" shows, so the rule about the first
    // character has to be a separate check. The same holds for the underscore below.
    QTest::newRow("a leading digit") << QStringList{u"1abcde"_s} << 0 << u"gc_username_start_letter"_s
                                     << false << false;
    QTest::newRow("a leading underscore")
        << QStringList{u"_abcde"_s} << 0 << u"gc_username_start_letter"_s << false << false;
    // Typed a key at a time: the short text before it left "not valid" until the verdict.
    QTest::newRow("ADMIN before the wait") << QStringList{u"ADMIN"_s} << 499 << QString() << false << true;
    // One millisecond after the previous row the check has run, which pins the delay at exactly
    // 500 ms. Upper case does not get the name through.
    QTest::newRow("ADMIN after 500 ms")
        << QStringList{u"ADMIN"_s} << 500 << u"gc_username_taken"_s << false << false;
    QTest::newRow("admin1 after 500 ms") << QStringList{u"admin1"_s} << 500 << QString() << true << false;
    // Each text is typed 100 ms after the previous one, so the check started by "abcde" would come
    // due within the wait. It must be dropped when the text gets short again, or its verdict would
    // replace the length error.
    QTest::newRow("a fifth character typed and deleted")
        << QStringList{u"abcd"_s, u"abcde"_s, u"abcd"_s} << 600 << u"gc_username_min_5"_s << false << false;
}

void TestGroupEdit::usernameChecks()
{
    QFETCH(QStringList, typed);
    QFETCH(int, waitMs);
    QFETCH(QString, errorKey);
    QFETCH(bool, valid);
    QFETCH(bool, checking);
    const QString chat = makeChat(Backend::ChatType::Group, Backend::Role::Creator);
    loadList();
    GroupEditPage *page = open(chat);
    QLineEdit *field = page->usernameField();
    for (const QString &text : typed) {
        // With everything selected, the first key replaces the old text, and the field then passes
        // through each shorter prefix as it would under a real user's hands.
        field->selectAll();
        QTest::keyClicks(field, text);
        m_env.account().clock().advance(100ms);
    }
    QCOMPARE(field->text(), typed.last());
    // The loop has already moved the clock 100 ms past the last text, so a wait of 499 leaves 399
    // to go. A wait of 0 is looked at after those 100 ms.
    m_env.account().clock().advance(std::chrono::milliseconds(std::max(0, waitMs - 100)));
    drainEvents();
    QCOMPARE(page->usernameError().value_or(QString()),
             errorKey.isEmpty() ? QString() : nimbrel::tr(errorKey));
    QCOMPARE(page->usernameValid(), valid);
    QCOMPARE(page->checkingUsername(), checking);
}

// Pasting takes another way into the field than typing, and the filter has to hold on both.
void TestGroupEdit::pastedUsernameKeepsItsLetters()
{
    const QString chat = makeChat(Backend::ChatType::Group, Backend::Role::Creator);
    loadList();
    GroupEditPage *page = open(chat);
    QLineEdit *field = page->usernameField();
    field->clear();
    QGuiApplication::clipboard()->setText(u"photo-club 2024"_s);
    field->setFocus();
    field->paste();
    QCOMPARE(field->text(), u"photoclub2024"_s);
    // Thirteen is the end of the filtered text. A cursor computed from the 15 pasted characters
    // would lie beyond it.
    QCOMPARE(field->cursorPosition(), 13);
    // The exclamation mark is dropped and the x lands at the cursor, so a rejected key must leave
    // the cursor where it was.
    QTest::keyClicks(field, u"!x"_s);
    QCOMPARE(field->text(), u"photoclub2024x"_s);
}

void TestGroupEdit::emojiSequenceCountsOne()
{
    const QString chat = makeChat(Backend::ChatType::Group, Backend::Role::Creator);
    loadList();
    GroupEditPage *page = open(chat);
    page->nameField()->setText(u"👨‍👩‍👧‍👦"_s);
    // The limit is in visible characters. QLineEdit's own maxLength counts UTF-16 units, so three
    // of these families, 33 units, would already be over 32.
    QCOMPARE(page->nameCounter()->text(), u"1/32"_s);
    // The limits also hold for text set by code: 40 letters are cut to 32, and the 300 of the
    // description below to 255.
    page->nameField()->setText(QString(40, u'a'));
    QCOMPARE(page->nameField()->text(), QString(32, u'a'));
    page->descriptionField()->setPlainText(QString(300, u'b'));
    QCOMPARE(page->descriptionField()->toPlainText().size(), 255);
    QCOMPARE(page->descriptionCounter()->text(), u"255/255"_s);
}

void TestGroupEdit::twoQuickSavesSendOne()
{
    const QString chat = makeChat(Backend::ChatType::Group, Backend::Role::Creator);
    loadList();
    GroupEditPage *page = open(chat);
    m_env.account().server()->override("PUT", u"/chat/%1"_s.arg(chat), ServerReply::hang());
    page->saveButton()->click();
    // Follows the first click with no pass through the event loop in between, so the guard cannot
    // depend on the first request having been sent or answered.
    page->saveButton()->click();
    QVERIFY(m_env.account().server().waitForHanging());
    QVERIFY(page->isBusy());
    drainEvents();
    QCOMPARE(puts(chat).size(), 1);
    // The hanging override is still in place, so a further PUT would raise the count and keep the
    // page busy until the wait below fails.
    m_env.account().server()->releaseHanging(ServerReply::failure(500, 500, u"Later"_s));
    QVERIFY(groupEditWaitFor([&] { return !page->isBusy(); }));
    QCOMPARE(puts(chat).size(), 1);
}

void TestGroupEdit::noSaveDuringAnUpload()
{
    const QString chat = makeChat(Backend::ChatType::Group, Backend::Role::Creator);
    loadList();
    GroupEditPage *page = open(chat);
    m_env.account().server()->override("POST", u"/upload/avatar"_s, ServerReply::hang());
    // Started without waiting for it, because the upload cannot finish while its reply is held and
    // waiting here would block the test.
    spawn(u"Test", page->uploadGroupAvatar(pickedPicture()));
    QVERIFY(m_env.account().server().waitForHanging());
    QVERIFY(page->isBusy());
    // Calls the method and not the button, so the guard is tested in saveChanges() itself: it has
    // to return without a request while the page is busy.
    auto saving = page->saveChanges();
    QCoro::waitFor(saving);
    QCOMPARE(puts(chat).size(), 0);
    m_env.account().server()->clearOverrides();
    m_env.account().server()->releaseHanging(ServerReply::failure(500, 500, u"Later"_s));
    // Lets the spawned upload end before the test returns and cleanup() resets the environment it
    // runs in.
    QVERIFY(groupEditWaitFor([&] { return !page->isBusy(); }));
}

void TestGroupEdit::uploads_data()
{
    QTest::addColumn<bool>("withAddress");
    QTest::newRow("without an address") << false;
    QTest::newRow("with one") << true;
}

void TestGroupEdit::uploads()
{
    QFETCH(bool, withAddress);
    const QString chat = makeChat(Backend::ChatType::Group, Backend::Role::Creator);
    loadList();
    GroupEditPage *page = open(chat);
    if (!withAddress) {
        // A successful status with an empty object: the upload counts as failed because the reply
        // holds no address, not because of its code.
        m_env.account().server()->override("POST", u"/upload/avatar"_s, ServerReply::ok(Json::object()));
    }
    auto uploading = page->uploadGroupAvatar(pickedPicture());
    QCoro::waitFor(uploading);
    QVERIFY(!page->isBusy());
    QVERIFY(snack());
    if (withAddress) {
        // Must be set and also non-empty, since an empty avatar in a save body means a deleted
        // photo.
        QVERIFY(page->newAvatar() && !page->newAvatar()->isEmpty());
        QCOMPARE(snack()->message, nimbrel::tr(u"gc_avatar_uploaded_save"_s));
        QCOMPARE(snack()->duration, Millis(2000));
        QVERIFY(!snack()->background);
    } else {
        QVERIFY(!page->newAvatar());
        QCOMPARE(snack()->message, nimbrel::tr(u"upload_avatar_failed"_s));
        QCOMPARE(snack()->background, std::optional<QColor>(QColor(0xe5, 0x39, 0x35)));
    }
    // Uploading does not change the chat. The new address stays in the page until the user saves,
    // as the message says.
    QCOMPARE(puts(chat).size(), 0);
}

void TestGroupEdit::cancelledCropChangesNothing()
{
    const QString chat = makeChat(Backend::ChatType::Group, Backend::Role::Creator);
    loadList();
    GroupEditPage *page = open(chat);
    // The fake picker hands out queued answers, so the path must be in place before the action
    // opens it.
    m_picker->answers.push_back(pickedPicture());
    // Spawned because the action stays suspended until the crop dialog is answered, which happens
    // further down.
    spawn(u"Test", page->runAvatarAction(GroupEditPage::AvatarAction::Gallery));
    AvatarCropDialog *crop = nullptr;
    QVERIFY(groupEditWaitFor([&] {
        // The dialog appears some turns of the event loop later and then loads the picture, so
        // both are polled together before cancel() is called.
        crop = m_env.window().findChild<AvatarCropDialog *>();
        return crop && crop->isLoaded();
    }));
    QCOMPARE(m_picker->lastOptions.quality, 85);
    QCOMPARE(m_picker->lastOptions.maxWidth, 1200);
    QCOMPARE(m_picker->lastOptions.maxHeight, 1200);
    crop->cancel();
    m_env.account().settle();
    drainEvents();
    QVERIFY(!page->newAvatar());
    QVERIFY(!page->isBusy());
    QCOMPARE(m_env.account().server()->requestsTo("POST", u"/upload/avatar"_s).size(), 0);
}

void TestGroupEdit::refusalKeepsTheEdits()
{
    const QString chat = makeChat(Backend::ChatType::Group, Backend::Role::Creator);
    Backend::NewChat other;
    other.type = Backend::ChatType::Group;
    other.name = u"Other"_s;
    other.ownerId = uuidOf(u"bob"_s);
    // The names differ in case alone, "takenname" here and "TakenName" in the field, so the
    // refusal also shows that uniqueness ignores case.
    backend().findChat(backend().addChat(other))->username = u"takenname"_s;
    loadList();
    GroupEditPage *page = open(chat);
    page->nameField()->setText(u"Renamed"_s);
    page->usernameField()->setText(u"TakenName"_s);
    auto saving = page->saveChanges();
    QCoro::waitFor(saving);
    QVERIFY(snack());
    QCOMPARE(snack()->message, u"This username is already taken"_s);
    QCOMPARE(page->screen(), GroupEditPage::Screen::Editor);
    QCOMPARE(page->nameField()->text(), u"Renamed"_s);
    // The valid new name was not stored either: a refused username rejects the whole save, while
    // the page keeps both edits for another try.
    QCOMPARE(backend().findChat(chat)->name, u"Photo Club"_s);
}

void TestGroupEdit::successClosesThePanelOrPops_data()
{
    QTest::addColumn<bool>("embedded");
    QTest::newRow("in the panel") << true;
    QTest::newRow("as a page") << false;
}

void TestGroupEdit::successClosesThePanelOrPops()
{
    QFETCH(bool, embedded);
    const QString chat = makeChat(Backend::ChatType::Group, Backend::Role::Creator);
    loadList();
    // Created before the save, so that the haptic signal of a successful one is recorded.
    RecordingAlertFeedback feedback;
    ProviderContainer &c = m_env.account().container();
    GroupEditPage *page = nullptr;
    if (embedded) {
        // The panel state has to name this chat before the save; otherwise it would be closed from
        // the start and the check below would prove nothing.
        c.read(desktopProfileProvider).set({.type = DesktopPanelType::groupEdit, .id = chat});
        page = open(chat, Presentation::Embedded);
    } else {
        // Here the router builds the page, so open() and its waiting do not apply. The lines below
        // finish the transition, fetch the page from the navigator and wait for the details.
        m_env.router().push(u"/group/edit/%1"_s.arg(chat));
        m_env.navigator().finishTransition();
        page = qobject_cast<GroupEditPage *>(m_env.navigator().topPage());
        QVERIFY(page);
        QVERIFY(groupEditWaitFor([&] { return page->filledFromDetails(); }));
        drainEvents();
    }
    page->nameField()->setText(u"Renamed"_s);
    auto saving = page->saveChanges();
    QCoro::waitFor(saving);
    QCOMPARE(backend().findChat(chat)->name, u"Renamed"_s);
    QVERIFY(feedback.haptics.contains(HapticKind::Medium));
    if (embedded) {
        QVERIFY(c.read(desktopProfileProvider).state().isClosed());
        QVERIFY(snack());
        QCOMPARE(snack()->message, nimbrel::tr(u"gc_saved"_s));
        QCOMPARE(snack()->duration, Millis(1000));
    } else {
        // The pop runs through a transition too, which has to be finished before the location is
        // compared.
        m_env.navigator().finishTransition();
        QVERIFY(groupEditWaitFor([&] { return m_env.router().location() == u"/home"_s; }));
    }
}

void TestGroupEdit::viewProfileTileOnlyForTheOwner()
{
    const QString chat = makeChat(Backend::ChatType::Group, Backend::Role::Admin);
    loadList();
    GroupEditPage *page = open(chat);
    using P = GroupEditPage::Permission;
    QVERIFY(!page->permissionEnabled(P::ViewProfile));
    QVERIFY(page->permissionEnabled(P::MuteAll));
    // The mute-all switch shows the negation of "may send messages".
    QVERIFY(!page->permissionShown(P::MuteAll));
    page->togglePermission(P::MuteAll, true);
    QVERIFY(!page->values().canSendMessage);
    // For an admin the call is ignored and not merely hidden in the interface, so allowViewProfile
    // keeps its loaded value of true.
    page->togglePermission(P::ViewProfile, false);
    QVERIFY(page->values().allowViewProfile);
    // The server refuses the switch from a non-owner.
    Json body{{"name", "Photo Club"}, {"allow_view_profile", false}};
    // Goes past the page, which leaves this key out of an admin's body, and so shows that the
    // server enforces the rule on its own.
    auto request = providerContainer().read(apiClientProvider).put(u"/chat/%1"_s.arg(chat), body);
    const ApiResponse<Json> reply = QCoro::waitFor(request);
    QCOMPARE(reply.code, 403);
}

void TestGroupEdit::screenshots()
{
    const QString owned = makeChat(Backend::ChatType::Group, Backend::Role::Creator);
    const QString administered = makeChat(Backend::ChatType::Group, Backend::Role::Admin);
    const QString channel = makeChat(Backend::ChatType::Channel, Backend::Role::Admin);
    loadList();
    // Two themes and four views give eight pictures, with names such as
    // "group_edit_group_owner_light". The channel appears twice because it is shown both embedded
    // and standalone.
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        ThemeService::instance().setThemeMode(mode);
        const QString suffix = mode == ThemeMode::Light ? u"light"_s : u"dark"_s;
        for (const auto &[id, name, presentation] :
             {std::tuple{owned, u"group_owner"_s, Presentation::Embedded},
              std::tuple{administered, u"group_admin"_s, Presentation::Embedded},
              std::tuple{channel, u"channel_embedded"_s, Presentation::Embedded},
              std::tuple{channel, u"channel_page"_s, Presentation::Standalone}}) {
            GroupEditPage *page = open(id, presentation);
            QVERIFY(groupEditWaitFor([&] { return page->filledFromDetails(); }));
            page->usernameField()->setText(u"ab"_s);
            // The field then holds "abc", under the minimum of five, and a typed short name gets
            // its error without a delay, so the picture includes that message.
            QTest::keyClicks(page->usernameField(), u"c"_s);
            drainEvents();
            QVERIFY(saveScreenshot(m_env.window(), u"group_edit_%1_%2"_s.arg(name, suffix)));
            // The page goes before the next one is shown, and the clock then moves one second,
            // past the 500 ms of the username check, so nothing pending runs into the next
            // picture.
            delete page;
            m_env.account().clock().advance(1s);
            drainEvents();
        }
    }
}

// The generated moc file has to be included below because the Q_OBJECT class is defined in this
// source file and not in a header.
NIMBREL_TEST_MAIN(TestGroupEdit)
#include "tst_group_edit.moc"
