/*
 * Drives the message composer of a group chat page by typing, clicking and emitting widget
 * signals, then checks the requests and typing frames the server received, the text left in the
 * field and the composer's mode. Each data row gets a fresh session from init(); tests of the
 * whole page then call openStarted(), which builds the page and installs guards and a media
 * recorder controlled by the fixture's fields. Time passes by explicit advances of the session's
 * clock, so the spacing and typing limits are checked to the millisecond. A few tests use a bare
 * input bar or text layout and open no page.
 */
#include "support/app_harness.h"
#include "support/conversation_screen.h"
#include "support/conversation_session.h"
#include "support/screenshots.h"
#include "support/server/server_reply.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/services/api/auth_service.h>
#include <core/state/provider_container.h>
#include <core/theme/theme_service.h>
#include <core/utils/json.h>
#include <core/widgets/overlay_host.h>
#include <features/chat/providers/chat_list_provider.h>
#include <features/conversation/pages/chat_detail_page.h>
#include <features/conversation/widgets/composer/chat_input_bar.h>
#include <features/conversation/widgets/composer/composer.h>
#include <features/messages/widgets/message_bubble/bubble_text_layout.h>
#include <features/messages/widgets/reply_preview/reply_edit_strip.h>
#include <features/messages/widgets/reply_preview/reply_preview.h>
#include <features/stickers/models/sticker.h>

#include <QAbstractButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;

// The composer of a conversation screen against the local server, in virtual time.
class TestComposer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init() and cleanup() around every data row, not just once per test function,
    // so no row sees the requests or chat state of another.
    void init();
    void cleanup();

    void sendsAreSpacedBy250ms_data();
    void sendsAreSpacedBy250ms();
    void blankAttemptSendsNothing();
    void textIsTrimmedInMessageAndPreview();
    void replyCarriesItsQuoteAndCloses();
    void replyToOwnMessageNamesTheUser();
    void editSubmit_data();
    void editSubmit();
    void failedEditShowsASnackAndEnds();
    void editWinsOverReplyInTheStrip();
    void pendingMediaGoOutCaptionedWhileEditing();
    void blockedGateKeepsTextReplyAndMedia();
    void stickerPreview_data();
    void stickerPreview();
    void typingFramesOncePerBurst();
    void typingStopsAtOnceOnSend();
    void lengthKeepingChangesSendNoTyping();

    void trailingButtonFollowsTheText_data();
    void trailingButtonFollowsTheText();
    void enterSendsShiftEnterBreaksTheLine();
    void pendingPhotoAndEnterInAnEmptyField();
    void fieldGrowsToFiveLines();
    void typedLineBreaksShowAsLines();

    void screenshots_data();
    void screenshots();

private:
    // Valid only between init() and cleanup(); a _data function runs outside that span, when
    // m_session is null.
    test::ConversationSession &session() { return *m_session; }
    // Reports a timeout by returning false rather than failing the test, so a caller that depends
    // on the condition wraps the call in QVERIFY.
    bool settle(const std::function<bool()> &condition, std::chrono::milliseconds timeout = 10s)
    {
        return session().settle(condition, timeout);
    }
    // Used where a test has to show that nothing happened, since there is then no condition to
    // settle on. The timing tests count on the session's clock not moving here: a 1999 ms advance,
    // an idle() and a 1 ms advance must add up to exactly 2 s.
    void idle() { test::idle(session().clock(), 100ms); }
    ChatDetailPage &openStarted();
    // Both accessors dereference m_page, so they may be used only after openStarted().
    Composer &composer() { return *m_page->composer(); }
    ChatInputBar &bar() { return *m_page->inputBar(); }
    // Types into the field and sends it the way Enter does, then lets the replies arrive.
    void submit(const QString &text);
    // Counts every send request the server has received since init(), including those a test makes
    // during its setup. Compare with an earlier count when setup sends something.
    int sends() { return int(session().server()->requestsTo("POST", u"/message/send"_s).size()); }
    int edits() { return int(session().server()->requestsTo("POST", u"/message/edit"_s).size()); }
    QList<Json> typingFrames();
    std::optional<QString> preview();
    MessageItem bobsMessage(const QString &text);

    std::unique_ptr<test::ConversationSession> m_session;
    std::unique_ptr<QWidget> m_window;
    // The page is also held by m_window, so this is a guarded pointer that turns null once the
    // page is destroyed.
    QPointer<ChatDetailPage> m_page;
    int m_friendGuardCalls = 0;
    // The guards installed by openStarted() read these flags at each call, so a test can switch
    // blocking on or off while the page is open. True means the attempt is stopped.
    bool m_friendBlocks = false;
    bool m_gateBlocks = false;
    // One entry for each call of the flushMedia hook: the media handed over and the caption that
    // went with them.
    QList<std::pair<QList<PendingMedium>, std::optional<QString>>> m_flushed;
};

void TestComposer::init()
{
    m_session = std::make_unique<test::ConversationSession>();
    QVERIFY(m_session->isReady());
    // The chat list has to be loaded before a test sends, because preview() looks for the chat's
    // row in it.
    QVERIFY(session().finish(session().account().container().read(chatListProvider).initialize()));
    // One TestComposer object serves all the tests, so its plain fields keep their values between
    // rows unless they are reset here.
    m_friendGuardCalls = 0;
    m_friendBlocks = false;
    m_gateBlocks = false;
    m_flushed.clear();
}

void TestComposer::cleanup()
{
    // The window goes first, so that the page is destroyed while the session it was opened on
    // still exists.
    m_window.reset();
    m_session.reset();
    // The theme service is a single instance shared by all the tests, and the dark screenshot row
    // changes it.
    ThemeService::instance().setThemeMode(ThemeMode::Light);
}

// Opens the chat page in a window, waits for its first load and replaces the composer's outside
// dependencies with hooks that use the fixture's fields. The hooks capture this, so the page must
// not outlive the test object.
ChatDetailPage &TestComposer::openStarted()
{
    m_page =
        new ChatDetailPage({.chatId = session().chatId(), .name = u"Club"_s, .chatType = ChatType::Group});
    m_window = test::showInWindow(m_page);
    settle([&] { return m_page->initialLoadDone(); });
    m_page->setFriendGuard([this] {
        ++m_friendGuardCalls;
        return m_friendBlocks;
    });
    composer().hooks().realNameGuard = [this] { return m_gateBlocks; };
    // Takes the place of the real media sending: the hook only records its arguments, so tests can
    // inspect the list and the caption without any file existing at the given path.
    composer().hooks().flushMedia = [this](QList<PendingMedium> media, std::optional<QString> caption) {
        m_flushed.append({media, caption});
    };
    // Away from the epoch, so the first attempt is never within the spacing of "never".
    session().clock().advance(1s);
    return *m_page;
}

// Replaces whatever the field held, including text that startEdit() put there. It doesn't check
// that the send went through: when a guard or the spacing refuses it, the text stays in the field
// and the caller checks for that.
void TestComposer::submit(const QString &text)
{
    m_page->input()->setPlainText(text);
    QTest::keyClick(m_page->input(), Qt::Key_Return);
    idle();
}

// Returns the typing frames as the server received them, oldest first, or an empty list while the
// user has no socket session.
QList<Json> TestComposer::typingFrames()
{
    server::WsSession *ws = session().mySession();
    return ws ? ws->receivedFrames(u"typing"_s) : QList<Json>();
}

// Returns the last message text of this chat's row in the chat list. The row may be in the pinned
// or the regular section, so both are searched; nullopt means that the chat is in neither.
std::optional<QString> TestComposer::preview()
{
    const ChatListState &state = session().account().container().read(chatListProvider).state();
    for (const QList<ChatItem> *section : {&state.pinnedChats, &state.regularChats}) {
        for (const ChatItem &row : *section) {
            if (row.id == session().chatId()) {
                return row.lastMessage;
            }
        }
    }
    return std::nullopt;
}

// Builds a message locally, without the server knowing of it. The fixed id and sender name are
// what the reply tests expect to find in the quote.
MessageItem TestComposer::bobsMessage(const QString &text)
{
    return MessageItem({.id = u"m-bob"_s, .senderName = u"bob"_s, .content = text});
}

void TestComposer::sendsAreSpacedBy250ms_data()
{
    QTest::addColumn<bool>("firstStopsAtTheGuard");
    QTest::newRow("first sent") << false;
    QTest::newRow("first stopped by the friend guard") << true;
}

// An attempt opens a 250 ms window whether or not it got through. The second attempt comes 200 ms
// after the first and is refused with its text kept; the third comes 260 ms after the first and
// passes. That third one is only 60 ms after the refused attempt, so a refusal must not restart
// the window.
void TestComposer::sendsAreSpacedBy250ms()
{
    QFETCH(bool, firstStopsAtTheGuard);
    openStarted();
    m_friendBlocks = firstStopsAtTheGuard;
    submit(u"one"_s);
    // The guard is lifted before the second attempt, so only the spacing can be what stops it.
    m_friendBlocks = false;
    if (firstStopsAtTheGuard) {
        QCOMPARE(sends(), 0);
    } else {
        // The clock stands still while the send reaches the server, however slow the machine.
        QVERIFY(settle([&] { return sends() == 1; }));
    }

    session().clock().advance(200ms);
    submit(u"two"_s);
    QCOMPARE(sends(), firstStopsAtTheGuard ? 0 : 1);
    QCOMPARE(m_page->input()->toPlainText(), u"two"_s);

    session().clock().advance(60ms); // 260 ms after the first
    QTest::keyClick(m_page->input(), Qt::Key_Return);
    QVERIFY(settle([&] { return sends() == (firstStopsAtTheGuard ? 1 : 2); }));
    QCOMPARE(m_page->input()->toPlainText(), QString());
}

// A blank text is dropped before the friend guard is asked, yet the attempt still counts for the
// spacing, as lastSendTime() moves on.
void TestComposer::blankAttemptSendsNothing()
{
    openStarted();
    const qint64 before = composer().lastSendTime();
    m_page->input()->setPlainText(u"   "_s);
    const int framesBefore = int(typingFrames().size());
    // Calls the composer directly, because the input bar does not emit a send request for blank
    // text and the case would not be reached through its button.
    spawn(u"Test", composer().sendWithContext(u"   "_s));
    idle();
    QCOMPARE(sends(), 0);
    QCOMPARE(m_page->input()->toPlainText(), u"   "_s);
    QCOMPARE(m_friendGuardCalls, 0);
    QVERIFY(composer().lastSendTime() > before);
    // Putting spaces in the field may itself report typing, so a start frame is accepted here; a
    // stop would mean that the blank attempt had been treated as a send.
    for (const Json &frame : typingFrames().mid(framesBefore)) {
        QVERIFY(frame.dump().find("stop") == std::string::npos);
    }
}

// The spaces around the text are removed before the request is built and before the chat list is
// updated, so "  hello  " appears as "hello" in both.
void TestComposer::textIsTrimmedInMessageAndPreview()
{
    openStarted();
    submit(u"  hello  "_s);
    QVERIFY(settle([&] { return sends() == 1; }));
    const auto sent = session().server()->requestsTo("POST", u"/message/send"_s).first().json;
    QVERIFY(sent);
    QCOMPARE(test::jsonText(sent->at("content"), "text"), u"hello"_s);
    QCOMPARE(preview(), std::optional<QString>(u"hello"_s));
    QCOMPARE(m_page->input()->toPlainText(), QString());
}

// The quote travels inside the send request as id, sender name and content, and sending returns
// the composer to normal mode and removes the strip.
void TestComposer::replyCarriesItsQuoteAndCloses()
{
    openStarted();
    composer().startReply(bobsMessage(u"where?"_s));
    QVERIFY(m_page->findChild<ReplyEditStrip *>());
    submit(u"here"_s);
    QVERIFY(settle([&] { return sends() == 1; }));
    const auto sent = session().server()->requestsTo("POST", u"/message/send"_s).first().json;
    QVERIFY(sent && sent->contains("reply_to"));
    const Json &quote = sent->at("reply_to");
    QCOMPARE(test::jsonText(quote, "msg_id"), u"m-bob"_s);
    QCOMPARE(test::jsonText(quote, "sender_name"), u"bob"_s);
    QCOMPARE(test::jsonText(quote, "content"), u"where?"_s);
    QCOMPARE(composer().mode(), Composer::Mode::Normal);
    QVERIFY(!m_page->findChild<ReplyEditStrip *>());
}

void TestComposer::replyToOwnMessageNamesTheUser()
{
    openStarted();
    const std::optional<User> &me = session().account().container().read(authServiceProvider).state().user;
    // An empty nickname would make the final comparison meaningless, so it is ruled out first.
    QVERIFY(me && !me->nickname.isEmpty());
    // The user's own copy, as a send leaves it, names its sender with the placeholder.
    const MessageItem own({.id = u"m-own"_s,
                           .senderName = MessageListNotifier::kOwnSenderName.toString(),
                           .content = u"mine"_s,
                           .isMe = true});

    // The strip says "You" in the interface language.
    composer().startReply(own);
    auto *quote = m_page->findChild<ReplyPreview *>();
    QVERIFY(quote);
    // Checked before submit(), because sending closes the strip and this pointer must not be used
    // after that.
    QCOMPARE(quote->content().senderName, nimbrel::tr(u"cd_you"_s));

    // The server (and through it every peer) hears the user's own name.
    submit(u"reply"_s);
    QVERIFY(settle([&] { return sends() == 1; }));
    const auto sent = session().server()->requestsTo("POST", u"/message/send"_s).first().json;
    QVERIFY(sent && sent->contains("reply_to"));
    QCOMPARE(test::jsonText(sent->at("reply_to"), "sender_name"), me->nickname);
}

// The trimmed text is compared with the original as it was stored. "hello " typed unchanged
// becomes "hello", which differs from "hello ", so one request goes out; "hello" stays equal and
// sends none.
void TestComposer::editSubmit_data()
{
    QTest::addColumn<QString>("original");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("requests");
    QTest::newRow("unchanged") << u"hello"_s << u"hello"_s << 0;
    QTest::newRow("changed") << u"hello"_s << u"hello there"_s << 1;
    QTest::newRow("trailing space dropped") << u"hello "_s << u"hello "_s << 1;
}

void TestComposer::editSubmit()
{
    QFETCH(QString, original);
    QFETCH(QString, typed);
    QFETCH(int, requests);
    openStarted();
    // Sends the original through the message list, so that the edit targets a message the server
    // knows. This adds a send request, which is why sendsBefore is taken afterwards.
    session().finish(session().list().sendTextMessage(original));
    const MessageItem own = session().list().state().last();
    session().clock().advance(1s);
    const int sendsBefore = sends();
    composer().startEdit(own);
    QCOMPARE(m_page->input()->toPlainText(), original);
    QCOMPARE(m_page->findChild<ReplyEditStrip *>()->mode(), ReplyEditStrip::Mode::Edit);
    submit(typed);
    QVERIFY(settle([&] { return edits() == requests && composer().mode() == Composer::Mode::Normal; }));
    // With no request expected, the condition above can hold before a stray one has arrived. The
    // extra wait and the second comparison would catch it.
    idle();
    QCOMPARE(edits(), requests);
    QCOMPARE(sends(), sendsBefore);
    QCOMPARE(m_page->input()->toPlainText(), QString());
    QVERIFY(!m_page->findChild<ReplyEditStrip *>());
}

void TestComposer::failedEditShowsASnackAndEnds()
{
    openStarted();
    // Makes the server answer the edit with a 500 failure. The composer must still leave edit mode
    // and empty the field, and it must not repeat the request.
    session().server()->override("POST", u"/message/edit"_s, server::ServerReply::failure(500, 500, u"no"_s));
    composer().startEdit(MessageItem({.id = u"m1"_s, .content = u"old"_s, .isMe = true}));
    submit(u"new"_s);
    QVERIFY(settle([&] { return composer().mode() == Composer::Mode::Normal; }));
    QCOMPARE(edits(), 1);
    QCOMPARE(m_page->input()->toPlainText(), QString());
}

// Starting an edit drops the reply in progress. There must be one strip, switched to edit mode,
// not a second one beside the first.
void TestComposer::editWinsOverReplyInTheStrip()
{
    openStarted();
    composer().startReply(bobsMessage(u"q"_s));
    QCOMPARE(m_page->findChild<ReplyEditStrip *>()->mode(), ReplyEditStrip::Mode::Reply);
    composer().startEdit(MessageItem({.id = u"m1"_s, .content = u"mine"_s, .isMe = true}));
    QCOMPARE(m_page->findChildren<ReplyEditStrip *>().size(), 1);
    QCOMPARE(m_page->findChild<ReplyEditStrip *>()->mode(), ReplyEditStrip::Mode::Edit);
    QVERIFY(!composer().replyingTo());
}

// Pending media take precedence over the edit: the field's text goes out as their trimmed caption,
// " look " becoming "look", while the edit stays open and no edit request is made.
void TestComposer::pendingMediaGoOutCaptionedWhileEditing()
{
    openStarted();
    composer().startEdit(MessageItem({.id = u"m1"_s, .content = u"mine"_s, .isMe = true}));
    composer().setPendingMedia({PendingMedium{.path = u"/photos/a.jpg"_s}});
    QVERIFY(bar().trailingSends());
    m_page->input()->setPlainText(u" look "_s);
    bar().trailingButton()->click();
    idle();
    QCOMPARE(m_flushed.size(), 1);
    QCOMPARE(m_flushed.first().first.first().path, u"/photos/a.jpg"_s);
    QCOMPARE(m_flushed.first().second, std::optional<QString>(u"look"_s));
    QVERIFY(composer().pendingMedia().isEmpty());
    QCOMPARE(m_page->input()->toPlainText(), QString());
    QCOMPARE(composer().mode(), Composer::Mode::Editing);
    QVERIFY(m_page->findChild<ReplyEditStrip *>());
    QCOMPARE(edits(), 0);
}

// A closed gate must lose nothing. The text and the reply survive a refused text send, and the
// media and their caption survive a refused media send.
void TestComposer::blockedGateKeepsTextReplyAndMedia()
{
    openStarted();
    m_gateBlocks = true;
    composer().startReply(bobsMessage(u"q"_s));
    submit(u"answer"_s);
    QCOMPARE(sends(), 0);
    QCOMPARE(m_page->input()->toPlainText(), u"answer"_s);
    QCOMPARE(composer().mode(), Composer::Mode::Replying);

    // Moves past the 250 ms spacing; otherwise the second attempt could be stopped by that instead
    // of by the gate, and the check would prove nothing about the gate.
    session().clock().advance(1s);
    composer().setPendingMedia({PendingMedium{.path = u"/photos/a.jpg"_s}});
    m_page->input()->setPlainText(u"caption"_s);
    bar().trailingButton()->click();
    idle();
    QVERIFY(m_flushed.isEmpty());
    QCOMPARE(composer().pendingMedia().size(), 1);
    QCOMPARE(m_page->input()->toPlainText(), u"caption"_s);
}

void TestComposer::stickerPreview_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("named") << u"Cat"_s << u"[Cat]"_s;
    QTest::newRow("unnamed") << QString() << nimbrel::tr(u"ch_preview_sticker"_s);
}

// A sticker goes out at once with the pending reply attached and ends reply mode, but it leaves
// the typed draft alone. The chat list shows its name in brackets, or a translated label when it
// has no name.
void TestComposer::stickerPreview()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    openStarted();
    composer().startReply(bobsMessage(u"q"_s));
    m_page->input()->setPlainText(u"draft"_s);
    Q_EMIT bar().stickerPicked(Sticker{.id = 7, .packId = 1, .name = name, .url = u"/s/7.webp"_s});
    QVERIFY(settle([&] { return sends() == 1; }));
    QCOMPARE(preview(), std::optional<QString>(expected));
    QCOMPARE(composer().mode(), Composer::Mode::Normal);
    QCOMPARE(m_page->input()->toPlainText(), u"draft"_s);
    const auto sent = session().server()->requestsTo("POST", u"/message/send"_s).first().json;
    QVERIFY(sent && sent->contains("reply_to"));
}

// Three keystrokes one second apart form one burst and give one start frame. The stop is due 3 s
// after the last keystroke: 1 s passes in the loop, then 1999 ms without a stop, then the final 1
// ms brings it.
void TestComposer::typingFramesOncePerBurst()
{
    openStarted();
    for (const char *letter : {"a", "b", "c"}) {
        QTest::keyClicks(m_page->input(), QString::fromLatin1(letter));
        session().clock().advance(1s);
    }
    QVERIFY(settle([&] { return typingFrames().size() == 1; }));
    QVERIFY(typingFrames().first().dump().find("start") != std::string::npos);
    session().clock().advance(1999ms);
    idle();
    QCOMPARE(typingFrames().size(), 1);
    session().clock().advance(1ms);
    QVERIFY(settle([&] { return typingFrames().size() == 2; }));
    QVERIFY(typingFrames().last().dump().find("stop") != std::string::npos);
    QVERIFY(!composer().isTyping());
}

// Sending ends the typing state without the clock moving, so the second frame has to be the stop.
// The further 5 s run past the 3 s limit to show that the pending stop was cancelled and is not
// sent twice.
void TestComposer::typingStopsAtOnceOnSend()
{
    openStarted();
    QTest::keyClicks(m_page->input(), u"hi"_s);
    QTest::keyClick(m_page->input(), Qt::Key_Return);
    QVERIFY(settle([&] { return typingFrames().size() == 2; }));
    QVERIFY(typingFrames().last().dump().find("stop") != std::string::npos);
    session().clock().advance(5s);
    idle();
    QCOMPARE(typingFrames().size(), 2);
}

// Typing is reported when the length of the text changes. Replacing the selected "b" with "x"
// keeps it at three characters, and the Left key only moves the cursor, so the count stays at the
// earlier start and stop.
void TestComposer::lengthKeepingChangesSendNoTyping()
{
    openStarted();
    m_page->input()->setPlainText(u"abc"_s); // one start
    QVERIFY(settle([&] { return typingFrames().size() == 1; }));
    session().clock().advance(4s); // one stop
    QVERIFY(settle([&] { return typingFrames().size() == 2; }));
    QTextCursor cursor = m_page->input()->textCursor();
    cursor.setPosition(1);
    cursor.setPosition(2, QTextCursor::KeepAnchor);
    m_page->input()->setTextCursor(cursor);
    QTest::keyClicks(m_page->input(), u"x"_s); // "b" replaced by "x"
    QCOMPARE(m_page->input()->toPlainText(), u"axc"_s);
    QTest::keyClick(m_page->input(), Qt::Key_Left);
    idle();
    QCOMPARE(typingFrames().size(), 2);
}

void TestComposer::trailingButtonFollowsTheText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("sends");
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("a space") << u" "_s << false;
    QTest::newRow("a line break") << u"\n"_s << false;
    QTest::newRow("a letter") << u"a"_s << true;
}

// The button sends only when the field holds something other than whitespace, and otherwise asks
// for a voice message. The bar passes the text on as typed; trimming is left to the composer.
void TestComposer::trailingButtonFollowsTheText()
{
    QFETCH(QString, text);
    QFETCH(bool, sends);
    // This local hides the fixture's bar(), which would need an open page, just as the fetched
    // flag hides sends().
    ChatInputBar bar;
    QSignalSpy voice(&bar, &ChatInputBar::voiceRequested);
    QSignalSpy send(&bar, &ChatInputBar::sendRequested);
    bar.input()->setPlainText(text);
    QCOMPARE(bar.trailingSends(), sends);
    bar.trailingButton()->click();
    QCOMPARE(send.size(), sends ? 1 : 0);
    QCOMPARE(voice.size(), sends ? 0 : 1);
    if (sends) {
        QCOMPARE(send.first().first().toString(), text); // untrimmed
    }
}

void TestComposer::enterSendsShiftEnterBreaksTheLine()
{
    ChatInputBar bar;
    QSignalSpy send(&bar, &ChatInputBar::sendRequested);
    QTest::keyClicks(bar.input(), u"one"_s);
    QTest::keyClick(bar.input(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(bar.input(), u"two"_s);
    QCOMPARE(send.size(), 0);
    QTest::keyClick(bar.input(), Qt::Key_Return);
    QCOMPARE(send.size(), 1);
    QCOMPARE(send.first().first().toString(), u"one\ntwo"_s);
    QCOMPARE(bar.input()->toPlainText(), u"one\ntwo"_s); // the bar itself empties nothing
}

// Pending media alone are enough for the button to send, but not for Enter: in an empty field that
// key neither sends nor inserts a line break.
void TestComposer::pendingPhotoAndEnterInAnEmptyField()
{
    ChatInputBar bar;
    QSignalSpy send(&bar, &ChatInputBar::sendRequested);
    bar.setHasPendingMedia(true);
    QVERIFY(bar.trailingSends());
    QTest::keyClick(bar.input(), Qt::Key_Return);
    QCOMPARE(send.size(), 0);
    QCOMPARE(bar.input()->toPlainText(), QString());
    bar.trailingButton()->click();
    QCOMPARE(send.size(), 1);
}

// The height may only grow as lines are added and stays within kMaxHeight; seven lines must be
// exactly as tall as five. Heights are read right after setPlainText(), with no event processing
// between, so the bar has to resize at once.
void TestComposer::fieldGrowsToFiveLines()
{
    ChatInputBar bar;
    bar.resize(400, 60);
    bar.show();
    const int oneLine = bar.height();
    QCOMPARE(oneLine, ChatInputBar::kMinHeight);
    QStringList lines;
    int previous = oneLine;
    for (int n = 2; n <= 7; ++n) {
        lines.append(u"line"_s);
        // The appended "\nline" makes the line count equal n: for n = 2 the list holds one entry
        // and the text has two lines.
        bar.input()->setPlainText(lines.join(u'\n') + u"\nline"_s);
        QVERIFY(bar.height() >= previous);
        QVERIFY(bar.height() <= ChatInputBar::kMaxHeight);
        previous = bar.height();
    }
    bar.input()->setPlainText(u"a\nb\nc\nd\ne"_s);
    const int five = bar.height();
    bar.input()->setPlainText(u"a\nb\nc\nd\ne\nf\ng"_s);
    QCOMPARE(bar.height(), five);
    QVERIFY(five > oneLine);
}

void TestComposer::typedLineBreaksShowAsLines()
{
    BubbleTextLayout text;
    text.setText(u"one\ntwo https://a.example"_s, QFont(), 20, BubbleTextLayout::Links::Marked, Qt::blue, 0);
    // The layout is wide enough for the link to fit on its line, so the count of two comes from
    // the typed break and not from wrapping.
    text.layout(1000);
    QCOMPARE(text.lineCount(), 2);
}

void TestComposer::screenshots_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestComposer::screenshots()
{
    QFETCH(bool, dark);
    // Set before the page is opened, so that the page is built under the theme being captured.
    // cleanup() returns to the light one.
    ThemeService::instance().setThemeMode(dark ? ThemeMode::Dark : ThemeMode::Light);
    openStarted();
    const QString theme = dark ? u"dark"_s : u"light"_s;
    test::saveScreenshot(*m_window, u"composer-empty-"_s + theme);
    composer().startReply(bobsMessage(u"Are we still on for Saturday?"_s));
    m_page->input()->setPlainText(u"Yes, meet at the trailhead at 8"_s);
    idle();
    test::saveScreenshot(*m_window, u"composer-reply-"_s + theme);
    // Starts from the open reply with its draft, so the last picture also depends on the edit
    // replacing both the strip and the field's text.
    composer().startEdit(
        MessageItem({.id = u"m1"_s, .content = u"See you there\nBring water"_s, .isMe = true}));
    idle();
    test::saveScreenshot(*m_window, u"composer-edit-"_s + theme);
}

NIMBREL_TEST_MAIN(TestComposer)
#include "tst_composer.moc"
