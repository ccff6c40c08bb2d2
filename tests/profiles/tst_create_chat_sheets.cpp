/*
 * Drives the create-group and create-channel sheets through their real widgets and checks what
 * they send to a local test server. A server test calls account(), which starts a signed-in
 * session and waits for the seeded chat list, then opens a sheet, fills it in, clicks create and
 * reads the request back from the server. The sheet offers members taken from the chat list, so
 * the account has to exist and be loaded before a sheet opens. The account, window and picker are
 * shared fields which cleanup() resets or account() replaces, so no test builds on the state of
 * another.
 */
#include "support/app_harness.h"
#include "support/conversation_screen.h"
#include "support/fake_image_picker.h"
#include "support/screenshots.h"
#include "support/server/server_reply.h"
#include "support/signed_in_account.h"
#include "support/test_main.h"

#include <core/platform/plugin_registry.h>
#include <core/theme/theme_service.h>
#include <core/utils/async.h>
#include <core/utils/json.h>
#include <core/widgets/lazy_list_view.h>
#include <core/widgets/modal_route.h>
#include <core/widgets/overlay_host.h>
#include <core/widgets/snack_bar_host.h>
#include <features/chat/providers/chat_list_provider.h>
#include <features/profiles/utils/group_grid_avatar.h>
#include <features/profiles/widgets/create_chat_sheets.h>
#include <shared/navigation/desktop_state.h>
#include <shared/widgets/avatar_crop_dialog.h>

#include <QAbstractButton>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using nimbrel::server::Backend;
using nimbrel::server::ServerReply;
using nimbrel::test::snackText;

namespace {

// Returns the id of the new user. std::get throws if the backend's result holds its other
// alternative, so a failed registration stops the seeding instead of passing on a bad id.
QString addUser(Backend &backend, const QString &username, const QString &nickname,
                const QString &avatar = {})
{
    return std::get<QString>(backend.addUser({username, u"secret1"_s, nickname, avatar, {}, {}}));
}

// Alice with a one-to-one conversation with each of `count` peers ("Peer 0" newest), and a group.
void seedPeers(Backend &backend, int count, const QStringList &avatars = {})
{
    const QString alice = addUser(backend, u"alice"_s, u"Alice"_s);
    // A fixed local time keeps the seeded order the same on every run.
    const QDateTime start(QDate(2026, 1, 15), QTime(9, 0), Qt::LocalTime);
    for (int i = 0; i < count; ++i) {
        // The avatar list may be shorter than count; peers past its end get no picture.
        const QString peer = addUser(backend, u"peer%1"_s.arg(i), u"Peer %1"_s.arg(i),
                                     i < avatars.size() ? avatars.at(i) : QString());
        const QString chatId = backend.addPrivateChat(alice, peer);
        // Peer i writes at 9:00 minus i + 1 minutes: Peer 0 at 8:59, Peer 2 at 8:57. Newest first
        // is therefore also index order, which lets the tests tie a list position to a peer.
        backend.addMessage(chatId, peer, 1, Json{{"text", u"hi"_s}}, start.addSecs(-60 * (i + 1)));
    }
    // The group must not show up among the member options, and it is the extra one in the peers +
    // 1 chats that account() waits for.
    backend.addChat({.type = Backend::ChatType::Group, .name = u"Old group"_s, .ownerId = alice});
}

// The keys come in the iteration order of the object, so comparing the result checks the order of
// the fields as well as which fields are there. The expected lists below are not alphabetical.
QStringList keysOf(const Json &object)
{
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it) {
        keys.append(QString::fromStdString(it.key()));
    }
    return keys;
}

// A solid 64 by 64 picture. PNG is lossless, so the shade the server hands out is exactly the one
// given here.
QByteArray createChatSheetsPng(const QColor &color)
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// The create-group and create-channel sheets against the local server, in virtual time.
class TestCreateChatSheets : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { ThemeService::instance().attachToApplication(); }
    void cleanup();

    void memberOptionsArePrivatePeersPinnedFirst();
    void creatable_data();
    void creatable();
    void nameIsAtMost32Characters();
    void reselectingMovesToTheEnd();
    void groupBody();
    void rowsStayUnderThePointerAsTheStripComesAndGoes();
    void channelBody();
    void gridAvatarOfTheSelection_data();
    void gridAvatarOfTheSelection();
    void aFailedUploadStillCreates();
    void aRefusalKeepsTheSheet_data();
    void aRefusalKeepsTheSheet();
    void aSecondTapWhileCreatingDoesNothing();
    void pickedAvatarIsUploaded();
    void screenshots();

private:
    test::SignedInAccount &account(int peers, const QStringList &avatars = {});
    // Needs account() to have run, since it uses that account's clock. Returns whether the
    // condition was met before the timeout; a condition that is constantly false simply lets the
    // app run for that long.
    bool settle(const std::function<bool()> &condition, std::chrono::milliseconds timeout = 5s)
    {
        return test::settleApp(m_account->clock(), condition, timeout);
    }
    void showHost();
    CreateGroupSheet *openGroup();
    CreateChannelSheet *openChannel();
    // Counts requests as they reach the server, whatever the answer: refused and hanging ones are
    // included.
    QList<server::ServerRequest> creates()
    {
        return m_account->server()->requestsTo("POST", u"/chat/create"_s);
    }
    // A sheet is shown whose route is not closing.
    bool sheetOpen() const
    {
        // Before showHost() there is no window to search, which counts as no open sheet.
        for (CreateSheetBase *sheet :
             m_window ? m_window->findChildren<CreateSheetBase *>() : QList<CreateSheetBase *>()) {
            // A sheet can outlive the closing of its route until it is deleted, so finding the
            // widget alone does not mean that it is open.
            const ModalRoute *route = ModalRoute::of(sheet);
            if (route && !route->isClosing()) {
                return true;
            }
        }
        return false;
    }

    // Declared before the window so that it is destroyed after it, the same order as in cleanup().
    std::unique_ptr<test::SignedInAccount> m_account;
    std::unique_ptr<QWidget> m_window;
    QWidget *m_host = nullptr;
    // Borrowed: the platform's service registry owns the picker, and each call of account()
    // installs a new one.
    test::FakeImagePicker *m_picker = nullptr;
};

// Runs after every test function and every data row. The window goes first, so that the sheets in
// it are gone before the account whose providers they work with. Resetting m_window also makes the
// next openGroup() or openChannel() build a fresh host, and the theme mode is put back because
// screenshots() ends in dark mode.
void TestCreateChatSheets::cleanup()
{
    m_window.reset();
    m_host = nullptr;
    ThemeService::instance().setThemeMode(ThemeMode::System);
    m_account.reset();
}

// Builds the session for one test: the backend is seeded, the image picker and the app directories
// are replaced, and the chat list is loaded. With peers = 3 it waits for four chats, the three
// conversations and the group.
test::SignedInAccount &TestCreateChatSheets::account(int peers, const QStringList &avatars)
{
    m_account = std::make_unique<test::SignedInAccount>(
        u"alice"_s, [peers, avatars](Backend &b) { seedPeers(b, peers, avatars); });
    auto picker = std::make_unique<test::FakeImagePicker>();
    // The plain pointer has to be taken before the move hands the picker to the platform.
    m_picker = picker.get();
    platform().replaceService(std::move(picker));
    const AppDirectories dirs = AppDirectories::under(QDir::homePath() + u"/app"_s);
    // pickedAvatarIsUploaded() writes its picture into the temporary directory, so the directories
    // must exist on disk.
    dirs.ensureCreated();
    platform().setDirectories(dirs);
    ChatListNotifier &chats = m_account->container().read(chatListProvider);
    spawn(u"Test", chats.initialize());
    // Sheets opened before the list has arrived would have no members to offer.
    settle([&] { return chats.state().allChats().size() == peers + 1; });
    return *m_account;
}

void TestCreateChatSheets::showHost()
{
    m_host = new QWidget;
    m_window = test::showInWindow(m_host, {520, 760});
}

// Shows the sheet on the shared host, creating the window on first use, and returns nullptr if no
// sheet appeared. Callable repeatedly within one test, as screenshots() does.
CreateGroupSheet *TestCreateChatSheets::openGroup()
{
    if (!m_window) {
        showHost();
    }
    showCreateGroupSheet(m_host);
    // The condition never holds, so this runs the app for the full 50 ms and lets the sheet come
    // up.
    settle([] { return false; }, 50ms);
    // The newest: a sheet closed before may still wait for its deletion.
    const QList<CreateGroupSheet *> sheets = m_window->findChildren<CreateGroupSheet *>();
    return sheets.isEmpty() ? nullptr : sheets.last();
}

CreateChannelSheet *TestCreateChatSheets::openChannel()
{
    if (!m_window) {
        showHost();
    }
    showCreateChannelSheet(m_host);
    settle([] { return false; }, 50ms);
    const QList<CreateChannelSheet *> sheets = m_window->findChildren<CreateChannelSheet *>();
    return sheets.isEmpty() ? nullptr : sheets.last();
}

// Works on a hand-made state, without server or window. Of the six chats three remain: the group
// has no peer to invite, and two private chats lack a usable uuid. The pinned chat comes first,
// the others keep their order.
void TestCreateChatSheets::memberOptionsArePrivatePeersPinnedFirst()
{
    ChatListState state;
    state.pinnedChats = {ChatItem{.id = u"p1"_s, .name = u"Pinned"_s, .peerUserUuid = u"u-pin"_s}};
    state.regularChats = {
        ChatItem{.id = u"g"_s, .name = u"Group"_s, .type = ChatType::Group},
        ChatItem{.id = u"c1"_s, .name = u"Carol"_s, .peerUserId = u"7"_s, .peerUserUuid = u"u-carol"_s},
        ChatItem{.id = u"x"_s, .name = u"No uuid"_s},
        ChatItem{.id = u"e"_s, .name = u"Empty uuid"_s, .peerUserUuid = u""_s},
        ChatItem{.id = u"c2"_s, .name = u"Carol again"_s, .peerUserId = u"7"_s, .peerUserUuid = u"u-carol"_s},
    };
    const QList<MemberOption> options = memberOptionsOf(state);
    QCOMPARE(options.size(), 3);
    QCOMPARE(options[0].uuid, u"u-pin"_s);
    QCOMPARE(options[0].userId, u"u-pin"_s); // no peer id: the uuid stands in
    QCOMPARE(options[1].name, u"Carol"_s);
    QCOMPARE(options[1].userId, u"7"_s);
    QCOMPARE(options[2].name, u"Carol again"_s); // nothing is de-duplicated
}

// The name counts after trimming, so spaces alone are not enough while " News " is. A group needs
// at least one member as well; a channel needs none.
void TestCreateChatSheets::creatable_data()
{
    QTest::addColumn<bool>("channel");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("members");
    QTest::addColumn<bool>("creatable");
    QTest::newRow("group: spaces") << false << u"   "_s << 1 << false;
    QTest::newRow("group: no member") << false << u"Trail"_s << 0 << false;
    QTest::newRow("group: name and member") << false << u"Trail"_s << 1 << true;
    QTest::newRow("channel: spaces") << true << u"   "_s << 0 << false;
    QTest::newRow("channel: name") << true << u" News "_s << 0 << true;
}

void TestCreateChatSheets::creatable()
{
    QFETCH(bool, channel);
    QFETCH(QString, name);
    QFETCH(int, members);
    QFETCH(bool, creatable);
    QVERIFY(account(2).isReady());
    // The two sheet classes are different pointer types, so one branch is cast to the base to give
    // the conditional a common type.
    CreateSheetBase *sheet = channel ? static_cast<CreateSheetBase *>(openChannel()) : openGroup();
    QVERIFY(sheet);
    // An untouched sheet has no name yet, so neither kind may be created.
    QVERIFY(!sheet->createButton()->isEnabled());
    sheet->nameField()->setText(name);
    // The cast gives nullptr for a channel sheet, which has no members to tick.
    if (auto *group = qobject_cast<CreateGroupSheet *>(sheet)) {
        for (int i = 0; i < members; ++i) {
            group->toggleMember(group->options().at(i).uuid);
        }
    }
    QCOMPARE(sheet->isCreatable(), creatable);
    QCOMPARE(sheet->createButton()->isEnabled(), creatable);
    // click() has no effect on a disabled button, so the rows that are not creatable must end with
    // no request at all.
    sheet->createButton()->click();
    if (creatable) {
        // The request crosses a real socket: wait for it as long as any other, not a fixed 300 ms.
        QVERIFY(settle([&] { return !creates().isEmpty(); }));
    } else {
        // Nothing is expected: a short while for a wrongly sent request to show.
        test::idle(m_account->clock(), 300ms);
    }
    QCOMPARE(creates().size(), creatable ? 1 : 0);
}

// Types 40 characters and expects the field to stop at 32. The counter is compared with a literal,
// so a change of the constant shows up here too.
void TestCreateChatSheets::nameIsAtMost32Characters()
{
    QVERIFY(account(1).isReady());
    CreateChannelSheet *sheet = openChannel();
    QTest::keyClicks(sheet->nameField(), QString(40, u'x'));
    QCOMPARE(sheet->nameField()->text().size(), kChatNameMaxLength);
    QCOMPARE(sheet->findChild<QLabel *>(u"createSheetCounter"_s)->text(), u"32/32"_s);
}

void TestCreateChatSheets::reselectingMovesToTheEnd()
{
    QVERIFY(account(3).isReady());
    CreateGroupSheet *sheet = openGroup();
    QVERIFY(sheet);
    QCOMPARE(sheet->options().size(), 3);
    const QString a = sheet->options()[0].uuid;
    const QString b = sheet->options()[1].uuid;
    // The selection goes [a], [a, b], [b], [b, a]: unticking forgets the old place, and ticking
    // again appends.
    sheet->toggleMember(a);
    sheet->toggleMember(b);
    sheet->toggleMember(a);
    sheet->toggleMember(a);
    QCOMPARE(sheet->selected(), (QStringList{b, a}));
    QVERIFY(sheet->selectedStrip()->isVisible());
    // The badge of the first in the strip removes it.
    auto *badge = sheet->selectedStrip()->findChild<QAbstractButton *>(u"createGroupRemoveMember"_s);
    QVERIFY(badge);
    // The first badge belongs to b, the head of the strip, so only a is left.
    QTest::mouseClick(badge, Qt::LeftButton);
    QVERIFY(settle([&] { return sheet->selected() == QStringList{a}; }));
    // From [a] this gives [a, b], then [b], then [b, a], so the order also holds after a removal
    // through the strip.
    sheet->toggleMember(b);
    sheet->toggleMember(a);
    sheet->toggleMember(a);
    QCOMPARE(sheet->selected(), (QStringList{b, a}));
    // A click on a member row toggles it.
    settle([&] { return !sheet->memberList()->findChildren<QWidget *>(u"createGroupMemberRow"_s).isEmpty(); },
           1s);
    QWidget *row = sheet->memberList()->findChildren<QWidget *>(u"createGroupMemberRow"_s).constFirst();
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, 20));
    // a and b are still selected. A size of one proves that the row clicked was one of theirs and
    // was unticked; ticking the third peer would have made it three.
    QCOMPARE(sheet->selected().size(), 1);
}

// Ticking the first member brings the strip of the selected above the list; the rows must not
// move under the pointer, or the next click ticks someone else.
void TestCreateChatSheets::rowsStayUnderThePointerAsTheStripComesAndGoes()
{
    QVERIFY(account(30).isReady());
    CreateGroupSheet *sheet = openGroup();
    QVERIFY(sheet);
    LazyListView *list = sheet->memberList();
    // The top of a row in sheet coordinates, which is the viewport's place plus the row's place
    // within it. If the strip pushes the viewport down by 80, the row's rectangle must move up by
    // 80 for this to stay equal.
    const auto rowTop = [&](int row) {
        return list->viewport()->mapTo(sheet, list->rowRect(row).topLeft()).y();
    };
    // Measure only after the list has laid out its rows; an earlier value would not be a fair
    // baseline.
    QVERIFY(settle([&] { return list->rowWidget(3) != nullptr; }));
    const int before = rowTop(3);
    sheet->toggleMember(sheet->options()[0].uuid);
    QVERIFY(sheet->selectedStrip()->isVisible());
    // Compared with no settling in between: the scroll correction has to be finished when
    // toggleMember() returns, or a quick second click could land on another row.
    QCOMPARE(rowTop(3), before);
    // And back when the last one is unticked.
    sheet->toggleMember(sheet->options()[0].uuid);
    QVERIFY(!sheet->selectedStrip()->isVisible());
    QCOMPARE(rowTop(3), before);
}

// Checks the whole request of a group and what the app does with the answer. The third peer is
// ticked before the first, so member_ids shows that the order of selection is sent, not that of
// the list.
void TestCreateChatSheets::groupBody()
{
    QVERIFY(account(3).isReady());
    CreateGroupSheet *sheet = openGroup();
    QVERIFY(sheet);
    const QString first = sheet->options()[0].uuid;
    const QString third = sheet->options()[2].uuid;
    sheet->nameField()->setText(u"  Trail  "_s);
    sheet->toggleMember(third);
    sheet->toggleMember(first);
    sheet->createButton()->click();
    QVERIFY(settle([&] { return !sheetOpen(); }));

    QCOMPARE(creates().size(), 1);
    const Json body = *creates().first().json;
    // The avatar is there although none was picked: a group gets a grid picture made from its
    // members, which gridAvatarOfTheSelection() looks at in detail.
    QCOMPARE(keysOf(body), (QStringList{u"type"_s, u"name"_s, u"member_ids"_s, u"is_public"_s, u"avatar"_s}));
    QCOMPARE(body["type"], Json(2));
    QCOMPARE(body["name"], Json("Trail"));
    QCOMPARE(body["member_ids"], Json::array({third.toStdString(), first.toStdString()}));
    QCOMPARE(body["is_public"], Json(false));
    // The conversation opened in the conversation area and leads the list.
    ProviderContainer &c = m_account->container();
    const std::optional<ChatItem> created = c.read(chatListProvider).state().regularChats.value(0);
    QVERIFY(created);
    QCOMPARE(created->name, u"Trail"_s);
    QCOMPARE(c.read(selectedChatIdProvider).state(), std::optional(created->id));
    const Backend::Chat *stored = m_account->server().backend().chat(created->id);
    QVERIFY(stored);
    // Alice, who is not listed in member_ids, plus the two members ticked.
    QCOMPARE(stored->members.size(), std::size_t(3));
}

// A channel starts public, where a group starts private, and gets no generated picture. The
// description here is blank after trimming, so its key is left out of the body instead of being
// sent empty.
void TestCreateChatSheets::channelBody()
{
    QVERIFY(account(1).isReady());
    CreateChannelSheet *sheet = openChannel();
    QVERIFY(sheet);
    QVERIFY(sheet->isPublic());
    sheet->nameField()->setText(u" News "_s);
    sheet->descriptionField()->setPlainText(u"   \n "_s);
    sheet->createButton()->click();
    QVERIFY(settle([&] { return !sheetOpen(); }));
    const Json body = *creates().first().json;
    QCOMPARE(keysOf(body), (QStringList{u"type"_s, u"name"_s, u"is_public"_s}));
    QCOMPARE(body["type"], Json(3));
    QCOMPARE(body["name"], Json("News"));
    QCOMPARE(body["is_public"], Json(true));
    QCOMPARE(m_account->server()->requestsTo("POST", u"/upload/avatar"_s).size(), 0);
}

// The user takes one cell and the members share the other eight at most: 1 selected gives 2 cells,
// 12 selected give 9, not 13.
void TestCreateChatSheets::gridAvatarOfTheSelection_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("cells");
    QTest::newRow("one member: the user and the member") << 1 << 2;
    QTest::newRow("twelve: the user and the first eight") << 12 << 9;
}

// Identifies each cell of the uploaded grid by its colour. Peer i is red 250 - 20 * i, from 250
// for Peer 0 down to 30 for Peer 11, so neighbours differ by 20 and a swapped cell cannot pass a
// tolerance of 4.
void TestCreateChatSheets::gridAvatarOfTheSelection()
{
    QFETCH(int, selected);
    QFETCH(int, cells);
    // Each peer has a picture of its own shade of red, by list position.
    QStringList avatars;
    for (int i = 0; i < 12; ++i) {
        avatars.append(u"/pics/%1.png"_s.arg(i));
    }
    QVERIFY(account(12, avatars).isReady());
    // The files are registered on the server that account() has just started, and before the sheet
    // opens, so that the pictures can be fetched.
    for (int i = 0; i < 12; ++i) {
        m_account->server()->setFile(avatars[i], createChatSheetsPng(QColor(250 - 20 * i, 0, 0)),
                                     "image/png");
    }
    CreateGroupSheet *sheet = openGroup();
    QVERIFY(sheet);
    sheet->nameField()->setText(u"Grid"_s);
    // Selected from the end of the list back, so the selection's order is not the list's.
    for (int i = selected - 1; i >= 0; --i) {
        // With twelve selected the ticks run from Peer 11 to Peer 0. Following that order the
        // first member cell would be red 30; the list order checked below expects 250.
        sheet->toggleMember(sheet->options()[i].uuid);
    }
    sheet->createButton()->click();
    QVERIFY(settle([&] { return !sheetOpen(); }));
    const auto uploads = m_account->server()->requestsTo("POST", u"/upload/avatar"_s);
    QCOMPARE(uploads.size(), 1);
    const QImage grid = QImage::fromData(uploads.first().part(u"file"_s)->data);
    QCOMPARE(grid.size(), QSize(kGroupGridSide, kGroupGridSide));
    const QList<QRectF> layout = groupGridCells(cells);
    // The user (no picture) comes first as a placeholder; then the members in list order.
    const QColor userTop = grid.pixelColor(layout[0].topLeft().toPoint() + QPoint(4, 4));
    const QColor userBottom = grid.pixelColor(layout[0].bottomLeft().toPoint() + QPoint(4, -4));
    QVERIFY(userTop.lightness() > userBottom.lightness());
    for (int i = 1; i < cells; ++i) {
        const QColor shade = grid.pixelColor(layout[i].center().toPoint());
        // Cell 1 is Peer 0 with red 250, cell 8 is Peer 7 with red 110. The tolerance absorbs
        // small changes from scaling and encoding.
        QVERIFY2(std::abs(shade.red() - (250 - 20 * (i - 1))) <= 4 && shade.green() < 10,
                 qPrintable(u"cell %1: %2"_s.arg(i).arg(shade.name())));
    }
    QVERIFY(creates().first().json->contains("avatar"));
}

// The picture is optional: when its upload fails, the group is still created, once, and the body
// carries no avatar key.
void TestCreateChatSheets::aFailedUploadStillCreates()
{
    QVERIFY(account(1).isReady());
    m_account->server()->override("POST", u"/upload/avatar"_s,
                                  ServerReply::failure(500, 500, u"disk full"_s));
    CreateGroupSheet *sheet = openGroup();
    sheet->nameField()->setText(u"No picture"_s);
    sheet->toggleMember(sheet->options()[0].uuid);
    sheet->createButton()->click();
    QVERIFY(settle([&] { return !sheetOpen(); }));
    QCOMPARE(creates().size(), 1);
    QVERIFY(!creates().first().json->contains("avatar"));
}

// The server's message is appended after a colon; without one the text ends after the general
// part.
void TestCreateChatSheets::aRefusalKeepsTheSheet_data()
{
    QTest::addColumn<bool>("channel");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("group, with the server's message")
        << false << u"Too many groups"_s << u"Failed to create group: Too many groups"_s;
    QTest::newRow("channel, without a message") << true << QString() << u"Failed to create channel"_s;
}

void TestCreateChatSheets::aRefusalKeepsTheSheet()
{
    QFETCH(bool, channel);
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QVERIFY(account(2).isReady());
    // Set before the click so that the create request meets the refusal.
    m_account->server()->override("POST", u"/chat/create"_s, ServerReply::envelope(4001, message));
    CreateSheetBase *sheet = channel ? static_cast<CreateSheetBase *>(openChannel()) : openGroup();
    sheet->nameField()->setText(u"Kept"_s);
    QString member;
    if (auto *group = qobject_cast<CreateGroupSheet *>(sheet)) {
        member = group->options()[1].uuid;
        group->toggleMember(member);
    }
    // Flipped away from the default, so a sheet that reset itself after the refusal would be
    // noticed.
    sheet->setPublic(!sheet->isPublic());
    const bool isPublic = sheet->isPublic();
    sheet->createButton()->click();
    QVERIFY(settle([&] { return !snackText(m_host).isEmpty(); }));
    QCOMPARE(snackText(m_host), shown);
    QCOMPARE(SnackBarHost::of(m_host)->currentOptions()->background, std::optional(QColor(0xE5, 0x39, 0x35)));
    // After a refusal the user can simply try again: the sheet is open, the input is kept and the
    // button works. No conversation may have been selected.
    QVERIFY(sheetOpen());
    QCOMPARE(sheet->nameField()->text(), u"Kept"_s);
    QCOMPARE(sheet->isPublic(), isPublic);
    QVERIFY(!sheet->isCreating());
    QVERIFY(sheet->createButton()->isEnabled());
    if (auto *group = qobject_cast<CreateGroupSheet *>(sheet)) {
        QCOMPARE(group->selected(), QStringList{member});
    }
    QCOMPARE(m_account->container().read(selectedChatIdProvider).state(), std::nullopt);
}

void TestCreateChatSheets::aSecondTapWhileCreatingDoesNothing()
{
    QVERIFY(account(1).isReady());
    // The server holds its answer back, which keeps the sheet in its creating state for as long as
    // the test needs.
    m_account->server()->override("POST", u"/chat/create"_s, ServerReply::hang());
    CreateChannelSheet *sheet = openChannel();
    sheet->nameField()->setText(u"Once"_s);
    sheet->createButton()->click();
    QVERIFY(settle([&] { return m_account->server()->hangingCount() == 1; }));
    QVERIFY(sheet->isCreating());
    QVERIFY(!sheet->createButton()->isEnabled());
    // Emitting the signal directly gets past the disabled button, which would swallow a normal
    // click. This checks that the create handler itself ignores a second call while one is
    // running.
    QMetaObject::invokeMethod(sheet->createButton(), "clicked");
    test::idle(m_account->clock(), 100ms);
    QCOMPARE(creates().size(), 1);
    // Let the pending request finish before cleanup() takes the account down.
    m_account->server()->releaseHanging();
}

// Follows a picked picture from the tile through the crop dialog to the upload. Exactly one upload
// is expected, so the picked picture takes the place of the generated grid.
void TestCreateChatSheets::pickedAvatarIsUploaded()
{
    QVERIFY(account(1).isReady());
    CreateGroupSheet *sheet = openGroup();
    QImage picked(900, 600, QImage::Format_RGB32);
    picked.fill(Qt::darkCyan);
    const QString path = platform().directories().temporary + u"/picked_avatar.jpg"_s;
    QVERIFY(picked.save(path, "JPEG"));
    // The fake picker hands out queued answers, so the path must be queued before the tile is
    // tapped.
    m_picker->answers.push_back(path);
    sheet->avatarTile()->click();
    // The crop dialog comes over the window; save it as it stands.
    AvatarCropDialog *crop = nullptr;
    // The dialog appears and loads its picture some time after the tap; saving has to wait for
    // both.
    QVERIFY(settle([&] {
        crop = m_window->findChild<AvatarCropDialog *>();
        return crop && crop->isLoaded();
    }));
    auto *save = crop->findChild<QPushButton *>(u"cropSaveButton"_s);
    QCOMPARE(m_picker->lastOptions.maxWidth, 800);
    QCOMPARE(m_picker->lastOptions.maxHeight, 800);
    QCOMPARE(m_picker->lastOptions.quality, 85);
    save->click();
    // The path is set once the crop has been written, and it points to a file in the temporary
    // directory.
    QVERIFY(settle([&] { return sheet->avatarPath().has_value(); }));
    QVERIFY(sheet->avatarPath()->startsWith(platform().directories().temporary + u'/'));
    sheet->nameField()->setText(u"Pictured"_s);
    sheet->toggleMember(sheet->options()[0].uuid);
    sheet->createButton()->click();
    QVERIFY(settle([&] { return !sheetOpen(); }));
    const auto uploads = m_account->server()->requestsTo("POST", u"/upload/avatar"_s);
    QCOMPARE(uploads.size(), 1);
    const QImage uploaded = QImage::fromData(uploads.first().part(u"file"_s)->data);
    QVERIFY(!uploaded.isNull());
    // Dark cyan has green 128. The wide margin allows for JPEG loss while still telling the
    // picture from a black one.
    QVERIFY(uploaded.pixelColor(uploaded.width() / 2, uploaded.height() / 2).green() > 80);
    QVERIFY(creates().first().json->contains("avatar"));
}

// Takes both sheets in both themes, four pictures in all, in one window that is reused throughout.
void TestCreateChatSheets::screenshots()
{
    QVERIFY(account(6).isReady());
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        ThemeService::instance().setThemeMode(mode);
        const QString suffix = mode == ThemeMode::Dark ? u"dark"_s : u"light"_s;
        CreateGroupSheet *group = openGroup();
        group->nameField()->setText(u"Weekend hikers"_s);
        group->toggleMember(group->options()[2].uuid);
        group->toggleMember(group->options()[0].uuid);
        // The sheet's opening animation runs on the virtual clock, so it is moved past its end
        // before the window is grabbed; the settling then lets the app catch up.
        m_account->clock().advance(400ms);
        settle([] { return false; }, 400ms);
        QVERIFY(test::saveScreenshot(*m_window, u"create_group_"_s + suffix));
        ModalRoute::of(group)->close();
        m_account->clock().advance(400ms);
        // The next sheet opens only after this one is closing, so that two sheets do not share a
        // picture.
        settle([&] { return !sheetOpen(); });
        CreateChannelSheet *channel = openChannel();
        channel->nameField()->setText(u"Trail news"_s);
        channel->descriptionField()->setPlainText(u"Routes, weather and meeting points"_s);
        m_account->clock().advance(400ms);
        settle([] { return false; }, 400ms);
        QVERIFY(test::saveScreenshot(*m_window, u"create_channel_"_s + suffix));
        ModalRoute::of(channel)->close();
        m_account->clock().advance(400ms);
        settle([&] { return !sheetOpen(); });
    }
}

// The class is declared in a .cpp with Q_OBJECT, so the moc output has to be included below, after
// the full class definition.
NIMBREL_TEST_MAIN(TestCreateChatSheets)
#include "tst_create_chat_sheets.moc"
