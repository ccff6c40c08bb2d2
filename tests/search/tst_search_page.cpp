/*
 * Checks the global search, from its matching helpers up to what a click on a result opens. init()
 * fills a fresh account's store with conversations, contacts and messages and leaves the server's
 * list requests hanging, so the expected ids in the tables all come from that fixture. The page
 * tests share one path: makePage() shows a page, type() enters text and waits for the page's
 * answer, and row() finds a result widget by its object name. Embedded pages report a click
 * through the desktop providers, standalone ones through the router. A change to the fixture's
 * names, times or texts therefore shifts expected results in many tables.
 */
#include "support/screenshots.h"
#include "support/server/server_reply.h"
#include "support/signed_in_account.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/router/navigator.h>
#include <core/router/router.h>
#include <core/services/storage/models/chat_model.h>
#include <core/services/storage/models/message_model.h>
#include <core/services/storage/models/user_model.h>
#include <core/theme/theme_service.h>
#include <core/utils/async.h>
#include <core/utils/pending_result.h>
#include <core/widgets/lazy_list_view.h>
#include <features/chat/providers/chat_list_provider.h>
#include <features/contacts/providers/contact_list_provider.h>
#include <features/home/pages/home_desktop_page.h>
#include <features/search/pages/search_page.h>
#include <features/search/utils/global_search.h>
#include <routes/app_routes.h>
#include <shared/navigation/desktop_state.h>

#include <QAbstractButton>
#include <QAction>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <QCoroTask>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using nimbrel::server::ServerReply;
using nimbrel::test::SignedInAccount;
using nimbrel::test::TestServer;

namespace {

// Waits up to 10 seconds and returns whether the condition came true, so callers have to check the
// result.
bool waitUntil(const std::function<bool()> &condition)
{
    return TestServer::waitUntil(condition, 10s);
}

// Builds a stored conversation whose last message is the given number of minutes old: a larger
// number puts it further down the list. A private one also gets a peer id made from its own,
// "peer-zs" for "zs".
storage::ChatModel chatRow(const QString &id, const QString &name, ChatType type, int minutesAgo,
                           bool pinned = false)
{
    storage::ChatModel row;
    row.id = id;
    row.name = name;
    row.type = type;
    row.isPinned = pinned;
    row.lastMessage = u"last of "_s + name;
    // Counted back from the app's own clock and not from the system's, so that the ages fit what
    // the page takes for now.
    row.lastMessageTime = nimbrel::clock().now().addSecs(-60 * minutesAgo);
    if (type == ChatType::Private) {
        row.peerUserId = u"peer-"_s + id;
    }
    return row;
}

// Builds a stored contact. A missing uuid is a case of its own: a click then has to fall back on
// the plain id.
storage::UserModel contact(const QString &id, std::optional<QString> uuid, const QString &name,
                           const QString &username, std::optional<QString> bio, qint64 order)
{
    storage::UserModel user;
    user.id = id;
    user.uuid = std::move(uuid);
    user.nickname = name;
    user.username = username;
    user.bio = std::move(bio);
    user.sortOrder = order;
    user.isContact = true;
    return user;
}

// Builds a sent message of the given age, with a sender id of its own.
storage::MessageModel message(const QString &id, const QString &chatId, const QString &text, int minutesAgo)
{
    storage::MessageModel m;
    m.id = id;
    m.chatId = chatId;
    m.senderId = u"sender-"_s + id;
    m.senderName = u"Erin"_s;
    m.content = text;
    m.createdAt = nimbrel::clock().now().addSecs(-60 * minutesAgo);
    // Falls with age, so that seq and createdAt give the same order: 60 minutes give 40, 360
    // minutes give -260.
    m.seq = 100 - minutesAgo;
    m.status = storage::MsgStatus::Sent;
    return m;
}

// Keeps the order of the items, so comparing the result with a list of ids checks the sorting too.
template <typename T, typename F> QStringList idsOf(const QList<T> &items, F id)
{
    QStringList ids;
    for (const T &item : items) {
        ids.append(id(item));
    }
    return ids;
}

QStringList chatIds(const QList<ChatItem> &rows)
{
    return idsOf(rows, [](const ChatItem &r) { return r.id; });
}

QStringList contactIds(const QList<ContactItem> &contacts)
{
    return idsOf(contacts, [](const ContactItem &c) { return c.id; });
}

QStringList hitIds(const QList<MessageSearchHit> &hits)
{
    return idsOf(hits, [](const MessageSearchHit &h) { return h.messageId; });
}

} // namespace

// The global search over a store fixture: what each text finds, late answers, the three sections
// and their bodies, and what a tap opens embedded in the desktop panel and standalone.
class TestSearchPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void namesMatch_data();
    void namesMatch();
    void highlight_data();
    void highlight();
    void hitTimes_data();
    void hitTimes();
    void searchesAsTyped_data();
    void searchesAsTyped();
    void retypedTextShowsItsHitsAgain();
    void highlightFollowsTheTypedText();
    void fieldIsTallEnoughForItsText();
    void lateAnswersNeverReplaceTheCurrentHits();
    void failedStoreSearchShowsTheOtherSections();
    void bodiesAndClear();
    void tapsEmbedded_data();
    void tapsEmbedded();
    void tapInTheDesktopHome();
    void tapsStandalone_data();
    void tapsStandalone();
    void cancel();
    void screenshots_data();
    void screenshots();

private:
    // The page, shown, against the fixture.
    std::unique_ptr<SearchPage> makePage(Presentation presentation = Presentation::Embedded);
    // Types the text into the field one key at a time and waits for the store's answer.
    void type(SearchPage &page, const QString &text);
    // Null while no widget of that name is in the result list; callers wait for it or check it.
    QWidget *row(SearchPage &page, const QString &objectName);

    // Made anew by init(), so no test sees what another one stored, selected or opened.
    std::unique_ptr<SignedInAccount> m_account;
};

void TestSearchPage::initTestCase()
{
    // Fixes the language, so that texts do not follow the settings of the machine.
    AppLocalizations::setCurrent(AppLanguage::en);
    ThemeService::instance().attachToApplication();
}

void TestSearchPage::init()
{
    // The theme service outlives a single test, and screenshots() may have left it dark.
    ThemeService::instance().setThemeMode(ThemeMode::Light);
    m_account = std::make_unique<SignedInAccount>();
    QVERIFY(m_account->isReady());
    SignedInAccount &account = *m_account;
    // The lists show what the store holds: the server never answers.
    account.server()->override("GET", u"/chat/list"_s, ServerReply::hang());
    account.server()->override("GET", u"/contact/list"_s, ServerReply::hang());
    QList<storage::ChatModel> chats;
    // "Team 1" is the newest and "Team 6" the oldest, but pinned. The expected order is therefore
    // t6, t1, t2 and so on, and not plain order of age.
    for (int i = 1; i <= 6; ++i) {
        chats.append(chatRow(u"t%1"_s.arg(i), u"Team %1"_s.arg(i), ChatType::Group, i, i == 6));
    }
    // A Han name, there to be found by its pinyin.
    chats.append(chatRow(u"zs"_s, u"张三丰"_s, ChatType::Private, 10));
    chats.append(chatRow(u"news"_s, u"Nimbrel News"_s, ChatType::Channel, 11));
    // The slash in the id has to be encoded when the id becomes part of a location.
    chats.append(chatRow(u"x/y"_s, u"Slash Room"_s, ChatType::Private, 12));
    // The ampersand would end the name early if it went into a query unencoded.
    chats.append(chatRow(u"rd"_s, u"R&D"_s, ChatType::Group, 13));
    // Contact 12 has no uuid, user name or bio, so it can be found by name alone. Contact 13 has
    // "Team" only in the bio and so turns up beside the team conversations.
    const QList<storage::UserModel> contacts = {
        contact(u"11"_s, u"uuid-bob"_s, u"Bob Martin"_s, u"bobm"_s, u"Backend, bikes and bread"_s, 0),
        contact(u"12"_s, std::nullopt, u"王小明"_s, QString(), std::nullopt, 1),
        contact(u"13"_s, u"uuid-ann"_s, u"Ann"_s, u"ann_lee"_s, u"Team lead"_s, 2),
    };
    // m3 belongs to "gone", a conversation that is not among the chats above, for hits outside the
    // list. m4 holds two blanks in a row, for searches made of blanks.
    const QList<storage::MessageModel> messages = {
        message(u"m1"_s, u"t1"_s, u"Hello team, the build is green"_s, 60),
        message(u"m2"_s, u"news"_s, u"HELLO from the news channel"_s, 120),
        message(u"m3"_s, u"gone"_s, u"hello stranger"_s, 180),
        message(u"m4"_s, u"zs"_s, u"two  spaces here"_s, 240),
        message(u"m5"_s, u"t2"_s, u"nothing to see"_s, 300),
        message(u"m6"_s, u"rd"_s, u"quarterly numbers"_s, 360),
    };
    // One transaction for all three kinds, so the store has the whole fixture before the lists
    // start to read it.
    QVERIFY(account.write([&](storage::WriteTxn &txn) {
        txn.chatModels().putAll(chats);
        txn.userModels().putAll(contacts);
        txn.messageModels().putAll(messages);
    }));
    ChatListNotifier &chatList = account.container().read(chatListProvider);
    ContactListNotifier &contactList = account.container().read(contactListProvider);
    // Started but not awaited: the list requests hang, so the wait below looks at the loaded rows
    // and not at the end of these tasks.
    spawn(u"Test", chatList.initialize());
    spawn(u"Test", contactList.initialize());
    QVERIFY(waitUntil(
        [&] { return chatList.state().allChats().size() == 10 && contactList.state().size() == 3; }));
}

// The pages are locals of the tests and so are gone by now. A page kept in a member would have to
// be reset before the account.
void TestSearchPage::cleanup()
{
    m_account.reset();
}

std::unique_ptr<SearchPage> TestSearchPage::makePage(Presentation presentation)
{
    // The page finds its data through the signed-in account, so init() has to have run before.
    auto page = std::make_unique<SearchPage>(presentation);
    // Tall enough for several sections of results, as the tests click on real row widgets.
    page->resize(420, 900);
    page->show();
    return page;
}

// Adds to what the field already holds: "o" after "hell" searches for "hello". A failed check in
// here leaves only this helper, and the calling test carries on.
void TestSearchPage::type(SearchPage &page, const QString &text)
{
    QTest::keyClicks(page.field(), text);
    // The answer of the last keystroke.
    QVERIFY(waitUntil([&page] { return page.answeredQuery() == page.query(); }));
}

QWidget *TestSearchPage::row(SearchPage &page, const QString &objectName)
{
    // Searches below the viewport, where the list keeps its row widgets, so the search field and
    // the buttons are out of reach.
    return page.results()->viewport()->findChild<QWidget *>(objectName);
}

void TestSearchPage::namesMatch_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("matches");

    QTest::newRow("own text, any case") << u"Team Alpha"_s << u"ALPHA"_s << true;
    // The name reads "zhang san feng"; written together that is "zhangsanfeng", which begins with
    // "zhangsan".
    QTest::newRow("full pinyin") << u"张三丰"_s << u"zhangsan"_s << true;
    QTest::newRow("full pinyin inside") << u"张三丰"_s << u"sanfeng"_s << true;
    // The first letters of the three syllables.
    QTest::newRow("short pinyin") << u"张三丰"_s << u"zsf"_s << true;
    QTest::newRow("short pinyin upper case") << u"张三丰"_s << u"ZS"_s << true;
    QTest::newRow("Han text") << u"张三丰"_s << u"三"_s << true;
    // Latin text and blanks stay in the short reading: "李梅 Lee" becomes "lm lee".
    QTest::newRow("mixed name by pinyin") << u"李梅 Lee"_s << u"lm lee"_s << true;
    // The blank is part of the query, and neither "zhangsanfeng" nor "zsf" has one.
    QTest::newRow("pinyin does not join across") << u"张三丰"_s << u"zhangs f"_s << false;
    // A query of one blank is not trimmed to nothing: it is found between the two words.
    QTest::newRow("blank inside") << u"Ann Lee"_s << u" "_s << true;
    QTest::newRow("blank not there") << u"AnnLee"_s << u" "_s << false;
    // For these characters there is no pinyin to go by, so the name can be found by its own text
    // alone.
    QTest::newRow("unreadable name: its own text") << u"㐀㐁"_s << u"㐁"_s << true;
    QTest::newRow("unreadable name: nothing else") << u"㐀㐁"_s << u"a"_s << false;
    QTest::newRow("no match") << u"Bob"_s << u"x"_s << false;
}

void TestSearchPage::namesMatch()
{
    QFETCH(QString, name);
    QFETCH(QString, query);
    QFETCH(bool, matches);
    // A new index for each row, so the first call below cannot use readings kept from another
    // name.
    SearchNameIndex index;
    QCOMPARE(index.nameMatches(name, query), matches);
    // Read again, from the readings kept for the name.
    QCOMPARE(index.nameMatches(name, query), matches);
}

// Places and lengths count UTF-16 units, as QString does. In "İstanbul hello" the word starts at
// 9, after eight letters and a blank; a search in the lower-cased copy would give 10 and shift the
// highlight by one.
void TestSearchPage::highlight_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("start"); // -1: none
    QTest::addColumn<int>("length");

    // The later "Hello" at 7 would match too, but the first place wins.
    QTest::newRow("first occurrence") << u"hello, Hello"_s << u"hello"_s << 0 << 5;
    QTest::newRow("other case") << u"Say HeLLo"_s << u"hello"_s << 4 << 5;
    // The blanks at 3 and 4 are found as a pair; trimming the query would lose them.
    QTest::newRow("blanks") << u"two  spaces"_s << u"  "_s << 3 << 2;
    QTest::newRow("Han") << u"我们今天见"_s << u"今天"_s << 2 << 2;
    // The emoji takes two units and the blank one, so the word starts at 3 and not at 2.
    QTest::newRow("after an emoji") << u"🎉 party"_s << u"party"_s << 3 << 5;
    // Lower-casing "İ" makes two characters of one: the place is found in the text as written.
    QTest::newRow("after a letter that lower-cases longer") << u"İstanbul hello"_s << u"HELLO"_s << 9 << 5;
    QTest::newRow("absent") << u"hello"_s << u"bye"_s << -1 << 0;
    QTest::newRow("longer than the text") << u"hi"_s << u"hide"_s << -1 << 0;
    // No range at all, where a plain text search would find an empty match at 0.
    QTest::newRow("empty query") << u"hello"_s << QString() << -1 << 0;
}

void TestSearchPage::highlight()
{
    QFETCH(QString, text);
    QFETCH(QString, query);
    QFETCH(int, start);
    QFETCH(int, length);
    const std::optional<TextRange> range = highlightRange(text, query);
    // For an absent match the result has to be empty, not a range of length 0.
    if (start < 0) {
        QVERIFY(!range);
        return;
    }
    QVERIFY(range);
    QCOMPARE(range->start, start);
    QCOMPARE(range->length, length);
}

void TestSearchPage::hitTimes_data()
{
    QTest::addColumn<QDateTime>("createdAt");
    QTest::addColumn<QString>("text");

    const QDateTime now(QDate(2026, 3, 7), QTime(18, 30));
    // Times of the same day show the hour and minute with leading zeros, those of other days the
    // month and day without them.
    QTest::newRow("today, padded") << QDateTime(QDate(2026, 3, 7), QTime(9, 5)) << u"09:05"_s;
    // Less than 24 hours before 18:30, yet shown as a date: the calendar day decides, not the
    // distance in time.
    QTest::newRow("yesterday") << QDateTime(QDate(2026, 3, 6), QTime(23, 59)) << u"3/6"_s;
    // The year is left out even where it differs from the current one.
    QTest::newRow("another year") << QDateTime(QDate(2025, 12, 25), QTime(8, 0)) << u"12/25"_s;
    // An invalid time gives an empty text.
    QTest::newRow("no time") << QDateTime() << QString();
}

void TestSearchPage::hitTimes()
{
    QFETCH(QDateTime, createdAt);
    QFETCH(QString, text);
    // The current time is passed in, so the expected texts hold on whatever day the test runs.
    QCOMPARE(searchHitTimeText(createdAt, QDateTime(QDate(2026, 3, 7), QTime(18, 30))), text);
}

// Each row lists the expected ids per section in display order. Messages run from new to old: m1,
// m2 and m3 are 60, 120 and 180 minutes old.
void TestSearchPage::searchesAsTyped_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("chats");
    QTest::addColumn<QStringList>("contacts");
    QTest::addColumn<QStringList>("messages");

    // Six conversations hold "team": the pinned one first, five in all.
    QTest::newRow("six conversations show five")
        << u"team"_s << QStringList{u"t6"_s, u"t1"_s, u"t2"_s, u"t3"_s, u"t4"_s} << QStringList{u"13"_s}
        << QStringList{u"m1"_s};
    QTest::newRow("case never matters")
        << u"HELLO"_s << QStringList() << QStringList() << QStringList{u"m1"_s, u"m2"_s, u"m3"_s};
    // Names such as "Bob Martin" have single blanks only, so the message m4 is the one match.
    QTest::newRow("blanks are searched as typed")
        << u"  "_s << QStringList() << QStringList() << QStringList{u"m4"_s};
    QTest::newRow("full pinyin of a conversation")
        << u"zhangsan"_s << QStringList{u"zs"_s} << QStringList() << QStringList();
    // The initials of "wang xiao ming".
    QTest::newRow("short pinyin of a contact")
        << u"wxm"_s << QStringList() << QStringList{u"12"_s} << QStringList();
    // The name "Bob Martin" has a blank after "Bob", so "BOBM" can match nothing but the user name
    // "bobm".
    QTest::newRow("contact by user name")
        << u"BOBM"_s << QStringList() << QStringList{u"11"_s} << QStringList();
    QTest::newRow("contact by bio") << u"bikes"_s << QStringList() << QStringList{u"11"_s} << QStringList();
    QTest::newRow("nothing") << u"zzz"_s << QStringList() << QStringList() << QStringList();
}

void TestSearchPage::searchesAsTyped()
{
    QFETCH(QString, query);
    QFETCH(QStringList, chats);
    QFETCH(QStringList, contacts);
    QFETCH(QStringList, messages);

    auto page = makePage();
    type(*page, query);
    QCOMPARE(page->query(), query);
    // Once type() is done the hits may still have to reach the page, hence a second wait. The ids
    // found are printed when it fails.
    QVERIFY2(waitUntil([&] { return hitIds(page->messageHits()) == messages; }),
             qPrintable(hitIds(page->messageHits()).join(u',')));
    QCOMPARE(chatIds(page->chatMatches()), chats);
    QCOMPARE(contactIds(page->contactMatches()), contacts);
    const bool any = !chats.isEmpty() || !contacts.isEmpty() || !messages.isEmpty();
    QCOMPARE(page->body(), any ? SearchPage::Body::Results : SearchPage::Body::NoResults);
    // One title per section that has rows, each followed by its rows.
    QCOMPARE(page->entries().size(), (chats.isEmpty() ? 0 : chats.size() + 1) +
                                         (contacts.isEmpty() ? 0 : contacts.size() + 1) +
                                         (messages.isEmpty() ? 0 : messages.size() + 1));
}

// Guards against a page that takes a text it has searched before as already answered and leaves
// the list empty.
void TestSearchPage::retypedTextShowsItsHitsAgain()
{
    auto page = makePage();
    const QStringList hellos{u"m1"_s, u"m2"_s, u"m3"_s};
    type(*page, u"hello"_s);
    QVERIFY(waitUntil([&] { return hitIds(page->messageHits()) == hellos; }));
    // One key press per letter, so the page passes through "hell", "hel", "he" and "h" with a
    // search running for each.
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(page->field(), Qt::Key_Backspace);
    }
    QCOMPARE(page->query(), QString());
    // Checked without waiting: an empty text clears the hits at once, and no answer still on its
    // way may bring them back.
    QVERIFY(page->messageHits().isEmpty());
    QCOMPARE(page->body(), SearchPage::Body::Start);
    type(*page, u"hello"_s);
    QVERIFY(waitUntil([&] { return hitIds(page->messageHits()) == hellos; }));
    QCOMPARE(page->body(), SearchPage::Body::Results);
}

// "hell" and "hello" find the same messages: the rows stay, and their highlight grows with the
// text.
void TestSearchPage::highlightFollowsTheTypedText()
{
    auto page = makePage();
    type(*page, u"hell"_s);
    QWidget *hit = nullptr;
    QVERIFY(waitUntil([&] { return (hit = row(*page, u"searchMessage_m1"_s)) != nullptr; }));
    // The highlighted part is taken from the message as written, so it starts with a capital
    // although "hell" was typed.
    QCOMPARE(hit->property("highlighted").toString(), u"Hell"_s);
    type(*page, u"o"_s);
    QVERIFY(waitUntil([&] {
        // Looked up again on every turn, because the list may put a new widget in place of the old
        // row.
        hit = row(*page, u"searchMessage_m1"_s);
        return hit && hit->property("highlighted").toString() == u"Hello"_s;
    }));
}

// The letters of the field are never cut: its text fits its fixed height, descenders included.
void TestSearchPage::fieldIsTallEnoughForItsText()
{
    ThemeService::instance().attachToApplication();
    auto page = makePage();
    QLineEdit *field = page->field();
    // The field's own minimum height is what its font and frame need; a fixed height below that
    // would cut the text.
    QVERIFY2(
        field->minimumSizeHint().height() <= field->height(),
        qPrintable(u"needs %1 px, has %2"_s.arg(field->minimumSizeHint().height()).arg(field->height())));
}

// Answers searches by hand and out of order. The rule under test: an answer counts only if it
// belongs to the text now in the field.
void TestSearchPage::lateAnswersNeverReplaceTheCurrentHits()
{
    auto page = makePage();
    QHash<QString, PendingResult<QList<storage::MessageModel>>> pending;
    QStringList asked;
    // Uses its captures only before the co_await. Both are declared after the page and so are
    // destroyed before it, which a search still waiting at the end must not notice.
    page->setMessageSearch([&pending, &asked](QString query) -> QCoro::Task<QList<storage::MessageModel>> {
        asked.append(query);
        // A copy and not a reference: a later search adds to the hash, which may move its entries.
        // The copy still receives the answer given through the entry in the hash.
        const PendingResult<QList<storage::MessageModel>> answer = pending[query];
        QList<storage::MessageModel> found = co_await answer;
        co_return found;
    });
    const auto one = [](const QString &id) {
        return QList<storage::MessageModel>{message(id, u"t1"_s, id, 1)};
    };

    // setText() changes the whole text in one step, so there is no search for "a" in between.
    page->field()->setText(u"ab"_s);
    page->field()->setText(u"abc"_s);
    // Both searches have been asked for when setText() returns, without a delay that gathers
    // keystrokes.
    QCOMPARE(asked, (QStringList{u"ab"_s, u"abc"_s}));
    pending[u"abc"_s].complete(one(u"for-abc"_s));
    // complete() resumes the waiting search directly, so the hits can be read without a wait.
    QCOMPARE(hitIds(page->messageHits()), QStringList{u"for-abc"_s});
    // The slow answer for "ab" arrives last: dropped.
    pending[u"ab"_s].complete(one(u"for-ab"_s));
    QCOMPARE(hitIds(page->messageHits()), QStringList{u"for-abc"_s});

    // An older answer that comes first is dropped too; the list keeps the previous hits meanwhile.
    page->field()->setText(u"abcd"_s);
    page->field()->setText(u"abcde"_s);
    pending[u"abcd"_s].complete(one(u"for-abcd"_s));
    QCOMPARE(hitIds(page->messageHits()), QStringList{u"for-abc"_s});
    pending[u"abcde"_s].complete(one(u"for-abcde"_s));
    QCOMPARE(hitIds(page->messageHits()), QStringList{u"for-abcde"_s});

    // Back to a text searched before: searched again, and its answer counts.
    page->field()->setText(u"abcd"_s);
    // "abcd" was answered above and its result is kept in the hash, so this second search ends at
    // once without another complete().
    QCOMPARE(asked.count(u"abcd"_s), 2);
    QCOMPARE(hitIds(page->messageHits()), QStringList{u"for-abcd"_s});
}

void TestSearchPage::failedStoreSearchShowsTheOtherSections()
{
    auto page = makePage();
    // A store that is not open: no message hits, the names still match.
    page->setMessageSearch([](QString query) { return searchStoredMessages(nullptr, std::move(query)); });
    type(*page, u"team"_s);
    // Six conversations match, and the section shows at most five.
    QCOMPARE(chatIds(page->chatMatches()).size(), 5);
    QVERIFY(page->messageHits().isEmpty());
    QCOMPARE(page->body(), SearchPage::Body::Results);
    // "hello" occurs in messages only, so with the store out of reach no section has a row.
    page->field()->setText(u"hello"_s);
    // Lets the failed search finish; the body can be judged only after that.
    m_account->settle();
    QCOMPARE(page->body(), SearchPage::Body::NoResults);
}

void TestSearchPage::bodiesAndClear()
{
    auto page = makePage();
    QCOMPARE(page->body(), SearchPage::Body::Start);
    auto *clear = page->field()->findChild<QAction *>(u"searchClearButton"_s);
    QVERIFY(clear);
    // The button shows only while there is text to clear.
    QVERIFY(!clear->isVisible());
    type(*page, u"hello"_s);
    QVERIFY(waitUntil([&] { return page->messageHits().size() == 3; }));
    QVERIFY(clear->isVisible());
    QVERIFY(row(*page, u"searchSection_chat_history"_s));
    // The last of the three hits: if its row has a height, the list has laid out the whole
    // section.
    auto *hit = row(*page, u"searchMessage_m3"_s);
    QVERIFY(hit);
    QVERIFY(hit->isVisible());
    QVERIFY(hit->height() > 0);

    // Field, query, hits, body and button are checked right after this, so clearing has to take
    // effect without a turn of the event loop.
    clear->trigger();
    QCOMPARE(page->field()->text(), QString());
    QCOMPARE(page->query(), QString());
    QVERIFY(page->messageHits().isEmpty());
    QCOMPARE(page->body(), SearchPage::Body::Start);
    QVERIFY(!clear->isVisible());
    // A new search after a clear starts afresh.
    type(*page, u"hello"_s);
    QVERIFY(waitUntil([&] { return page->messageHits().size() == 3; }));
}

// Each row has either a chatId or a profileId, and the test picks its checks by which one is
// empty.
void TestSearchPage::tapsEmbedded_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("chatId"); // the conversation opened, or none
    QTest::addColumn<ChatType>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("profileId"); // the user panel opened, or none

    QTest::newRow("group row") << u"team"_s << u"searchChat_t1"_s << u"t1"_s << ChatType::Group << u"Team 1"_s
                               << QString();
    QTest::newRow("channel row") << u"news"_s << u"searchChat_news"_s << u"news"_s << ChatType::Channel
                                 << u"Nimbrel News"_s << QString();
    QTest::newRow("group hit") << u"build"_s << u"searchMessage_m1"_s << u"t1"_s << ChatType::Group
                               << u"Team 1"_s << QString();
    // "gone" is not in the chat list, so nothing is known of its type or name: it opens as private
    // and without a name.
    QTest::newRow("hit outside the list: one-to-one")
        << u"stranger"_s << u"searchMessage_m3"_s << u"gone"_s << ChatType::Private << QString() << QString();
    QTest::newRow("contact by uuid") << u"bob"_s << u"searchContact_11"_s << QString() << ChatType::Private
                                     << u"Bob Martin"_s << u"uuid-bob"_s;
    // This contact was stored without a uuid, so the panel gets its id "12".
    QTest::newRow("contact without uuid: by id")
        << u"wxm"_s << u"searchContact_12"_s << QString() << ChatType::Private << u"王小明"_s << u"12"_s;
}

void TestSearchPage::tapsEmbedded()
{
    QFETCH(QString, query);
    QFETCH(QString, row);
    QFETCH(QString, chatId);
    QFETCH(ChatType, type);
    QFETCH(QString, name);
    QFETCH(QString, profileId);

    ProviderContainer &container = m_account->container();
    // Puts the desktop into the state an embedded page lives in. Without it the wait after the
    // click would be over at once, as the panel would not be a search panel to begin with.
    container.read(desktopProfileProvider).set({.type = DesktopPanelType::search, .id = u"search"_s});
    auto page = makePage(Presentation::Embedded);
    // this-> is needed because the fetched columns "type" and "row" hide the methods of the same
    // names.
    this->type(*page, query);
    QWidget *tapped = nullptr;
    QVERIFY(waitUntil([&] { return (tapped = this->row(*page, row)) != nullptr; }));
    QTest::mouseClick(tapped, Qt::LeftButton);
    QVERIFY(waitUntil(
        [&] { return container.read(desktopProfileProvider).state().type != DesktopPanelType::search; }));

    const DesktopProfileInfo &panel = container.read(desktopProfileProvider).state();
    if (profileId.isEmpty()) {
        // Opening a conversation sets the selected id and its details and closes the panel; all
        // three have to agree.
        QCOMPARE(container.read(selectedChatIdProvider).state(), std::optional<QString>(chatId));
        const std::optional<SelectedChatInfo> info = container.read(selectedChatInfoProvider).state();
        QVERIFY(info);
        QCOMPARE(info->type, type);
        QCOMPARE(info->name.value_or(QString()), name);
        // A message hit opens the conversation at that message.
        const QString hitPrefix = u"searchMessage_"_s;
        // Cuts the prefix off the object name: "searchMessage_m1" gives "m1", while
        // "searchChat_t1" expects no jump.
        QCOMPARE(info->jumpTo, row.startsWith(hitPrefix) ? std::optional<QString>(row.mid(hitPrefix.size()))
                                                         : std::nullopt);
        QVERIFY(panel.isClosed());
    } else {
        QCOMPARE(panel.type, DesktopPanelType::userProfile);
        QCOMPARE(panel.id, profileId);
        QCOMPARE(panel.name.value_or(QString()), name);
        // Opening a profile leaves the conversation selection alone, which is still empty here.
        QVERIFY(!container.read(selectedChatIdProvider).state());
    }
}

// The same click inside the real desktop page, where closing the panel also destroys the search
// page.
void TestSearchPage::tapInTheDesktopHome()
{
    ProviderContainer &container = m_account->container();
    HomeDesktopPage home;
    home.resize(1280, 800);
    home.show();
    container.read(desktopProfileProvider).set({.type = DesktopPanelType::search, .id = u"search"_s});
    // Turns null when the desktop page deletes the search page, which the wait below relies on; a
    // plain pointer would dangle.
    QPointer<SearchPage> page;
    QVERIFY(waitUntil([&] { return (page = home.findChild<SearchPage *>()) != nullptr; }));
    QCOMPARE(page->presentation(), Presentation::Embedded);
    type(*page, u"team"_s);
    QVERIFY(test::saveScreenshot(home, u"search_in_desktop_home"_s));
    QWidget *tapped = nullptr;
    QVERIFY(waitUntil([&] { return (tapped = row(*page, u"searchChat_t1"_s)) != nullptr; }));
    QTest::mouseClick(tapped, Qt::LeftButton);
    // The panel closes (and the page with it) and the conversation shows.
    QVERIFY(waitUntil([&] { return page.isNull(); }));
    QCOMPARE(container.read(selectedChatIdProvider).state(), std::optional<QString>(u"t1"_s));
    QVERIFY(container.read(desktopProfileProvider).state().isClosed());
}

// Locations are compared as whole strings, so the order of the query keys matters: name, type,
// then jump_to for a message hit. In the query a blank is written as "+".
void TestSearchPage::tapsStandalone_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("location");

    QTest::newRow("group row: name and type, no avatar")
        << u"team"_s << u"searchChat_t1"_s << u"/chat/t1?name=Team+1&type=group"_s;
    // Unencoded, "x/y" would add a segment to the path and no longer name one conversation.
    QTest::newRow("id encoded as one segment")
        << u"slash"_s << u"searchChat_x/y"_s << u"/chat/x%2Fy?name=Slash+Room&type=private"_s;
    QTest::newRow("channel row") << u"news"_s << u"searchChat_news"_s
                                 << u"/chat/news?name=Nimbrel+News&type=channel"_s;
    QTest::newRow("hit with jump_to")
        << u"build"_s << u"searchMessage_m1"_s << u"/chat/t1?name=Team+1&type=group&jump_to=m1"_s;
    // "R&D" becomes "R%26D"; a bare "&" would end the name after "R".
    QTest::newRow("hit: name encoded")
        << u"quarterly"_s << u"searchMessage_m6"_s << u"/chat/rd?name=R%26D&type=group&jump_to=m6"_s;
    // The name key stays even though there is no name to give.
    QTest::newRow("hit outside the list")
        << u"stranger"_s << u"searchMessage_m3"_s << u"/chat/gone?name=&type=private&jump_to=m3"_s;
    QTest::newRow("contact by uuid") << u"bob"_s << u"searchContact_11"_s << u"/user/uuid-bob"_s;
    QTest::newRow("contact by id") << u"wxm"_s << u"searchContact_12"_s << u"/user/12"_s;
}

void TestSearchPage::tapsStandalone()
{
    QFETCH(QString, query);
    QFETCH(QString, row);
    QFETCH(QString, location);

    // Reports a signed-in user at all times, so the routes behind the sign-in can be opened.
    auto router = createAppRouter([] { return AuthStatus::Authenticated; });
    // go() sets the base of the stack and push() puts the search on top of it, so there is a page
    // to return to.
    router->go(u"/home"_s);
    router->push(u"/search"_s);
    // Works on the router without owning it. Declared after it, the navigator is destroyed first.
    Navigator navigator(router.get());
    navigator.resize(420, 900);
    navigator.show();
    // The cast gives null if another page is on top, which the check below catches.
    auto *page = qobject_cast<SearchPage *>(navigator.topPage());
    QVERIFY(page);
    QCOMPARE(page->presentation(), Presentation::Standalone);
    type(*page, query);
    QWidget *tapped = nullptr;
    QVERIFY(waitUntil([&] { return (tapped = this->row(*page, row)) != nullptr; }));
    QTest::mouseClick(tapped, Qt::LeftButton);
    // The click may take effect later, so wait until the location has left the search.
    QVERIFY(waitUntil([&] { return router->location() != u"/search"_s; }));

    QCOMPARE(router->location(), location);
    // The search page went first: home, then what was opened.
    QCOMPARE(router->matches().size(), qsizetype(2));
    QCOMPARE(router->matches().first().state.matchedLocation, u"/home"_s);
    // Lets work started by the opened page finish while the router and the navigator still exist.
    m_account->settle();
}

// The same button does two things: an embedded page closes the desktop panel, and a standalone one
// goes back to the page below it.
void TestSearchPage::cancel()
{
    ProviderContainer &container = m_account->container();
    container.read(desktopProfileProvider).set({.type = DesktopPanelType::search, .id = u"search"_s});
    auto embedded = makePage(Presentation::Embedded);
    auto *button = embedded->findChild<QAbstractButton *>(u"searchCancelButton"_s);
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    // Read straight after the click, so the panel has to close without a delay.
    QVERIFY(container.read(desktopProfileProvider).state().isClosed());

    auto router = createAppRouter([] { return AuthStatus::Authenticated; });
    // The page below the search, to which cancelling has to return.
    router->go(u"/home"_s);
    router->push(u"/search"_s);
    Navigator navigator(router.get());
    navigator.show();
    auto *page = qobject_cast<SearchPage *>(navigator.topPage());
    QVERIFY(page);
    QTest::mouseClick(page->findChild<QAbstractButton *>(u"searchCancelButton"_s), Qt::LeftButton);
    QCOMPARE(router->location(), u"/home"_s);
    m_account->settle();
}

void TestSearchPage::screenshots_data()
{
    QTest::addColumn<ThemeMode>("mode");
    QTest::newRow("light") << ThemeMode::Light;
    QTest::newRow("dark") << ThemeMode::Dark;
}

void TestSearchPage::screenshots()
{
    QFETCH(ThemeMode, mode);
    // Set before the page is made, so that it is built in this theme from the start. init() sets
    // the light theme again for the next test.
    ThemeService::instance().setThemeMode(mode);
    const QString suffix = mode == ThemeMode::Dark ? u"_dark"_s : u"_light"_s;
    auto page = makePage();
    page->resize(420, 760);
    QVERIFY(test::saveScreenshot(*page, u"search_start"_s + suffix));
    // A single letter that occurs in several names and messages, to fill the picture.
    type(*page, u"e"_s);
    QVERIFY(waitUntil([&] { return !page->messageHits().isEmpty(); }));
    // Gives the rows a moment of real time to be laid out and painted before the picture is taken.
    QTest::qWait(100);
    QVERIFY(test::saveScreenshot(*page, u"search_results"_s + suffix));
    // Replaces the text in one step and bypasses type(), so settle() has to do the waiting for the
    // answer.
    page->field()->setText(u"no such thing"_s);
    m_account->settle();
    QVERIFY(test::saveScreenshot(*page, u"search_no_results"_s + suffix));
}

// The .moc file below holds the generated part of the Q_OBJECT class, which has no header of its
// own.
NIMBREL_TEST_MAIN(TestSearchPage)
#include "tst_search_page.moc"
