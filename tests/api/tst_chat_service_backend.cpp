/*
 * Checks the chat calls end to end: a ChatService sends its requests through an ApiClient to a
 * test server that keeps real state, so one call can be verified through another. Before each test
 * a new server, client and service are built, with ann signed in as the caller and bob known as
 * the other party. The tests then run as short stories in which later steps depend on earlier
 * ones, such as pinning before unpinning. Replies carry a code, where 0 means success, and
 * optional data that is read once the code or the presence of data is known.
 */
#include "support/test_main.h"
#include "support/test_server.h"

#include <core/services/api/api_client.h>
#include <core/services/api/chat_service.h>

#include <QCoroTask>

using namespace Qt::StringLiterals;

using nimbrel::ApiClient;
using nimbrel::ApiResponse;
using nimbrel::ChatService;
using namespace nimbrel::wire;
using nimbrel::ChatType;

// The calls against the demo backend of the local server, as a user trying the client uses them.
class TestChatServiceBackend : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void groupLifecycle();
    void oneToOneConversation();
    void sharedMediaAndSearch();
    void messageActions();
    void forwardCopiesTheMessage();
    void groupSettings();

private:
    // Declared in the order of construction, so that even without cleanup() the service would go
    // first, then the client, then the server.
    std::unique_ptr<nimbrel::test::TestServer> m_server;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<ChatService> m_chats;
    // User ids belong to one server instance, so init() reads them again for each test.
    QString m_me;
    QString m_bob;
};

// Qt Test calls this before each test function. A new server means no chats carry over, which is
// why tests can expect list sizes such as exactly 1.
void TestChatServiceBackend::init()
{
    m_server = std::make_unique<nimbrel::test::TestServer>();
    const QString token = m_server->signIn(u"ann"_s);
    // Bob's token is dropped here because ann is the caller. groupSettings() signs him in again
    // when it has to act as him.
    m_server->signIn(u"bob"_s);
    m_me = m_server->userId(u"ann"_s);
    m_bob = m_server->userId(u"bob"_s);
    m_api = std::make_unique<ApiClient>();
    m_api->setToken(token);
    m_chats = std::make_unique<ChatService>(*m_api);
}

void TestChatServiceBackend::cleanup()
{
    // Reverse of init(): the service was built on *m_api, so it goes before the client, and the
    // server goes last.
    m_chats.reset();
    m_api.reset();
    m_server.reset();
}

void TestChatServiceBackend::groupLifecycle()
{
    ChatService &chats = *m_chats;
    // QCoro::waitFor() runs an event loop until the task is done, so the test reads top to bottom
    // although the calls are asynchronous.
    const ApiResponse<Chat> created = QCoro::waitFor(
        chats.createChat(ChatType::Group, {.name = u"Team"_s, .memberIds = QStringList{m_bob}}));
    QCOMPARE(created.code, 0);
    QVERIFY(created.data);
    const Chat group = *created.data;
    QCOMPARE(group.type, ChatType::Group);
    QCOMPARE(group.name, std::optional<QString>(u"Team"_s));
    QCOMPARE(group.myRole, ChatRole::kCreator);
    // Just bob was passed in memberIds. The creator is added by the server, hence 2.
    QCOMPARE(group.memberCount, 2);

    const ApiResponse<Message> sent = QCoro::waitFor(
        chats.sendMessage(group.uuid, u"echo-1"_s, {.text = u"hello team"_s}, WireMessageType::kText));
    QCOMPARE(sent.code, 0);
    // Numbering starts at 1 within a new chat, and creating the group uses up no number.
    QCOMPARE(sent.data->seq, 1);
    // The id chosen by the client comes back unchanged, so a sender can match the reply to its own
    // pending message.
    QCOMPARE(sent.data->clientMsgId, u"echo-1"_s);
    QCOMPARE(sent.data->senderId, m_me);

    const ApiResponse<QList<Message>> history = QCoro::waitFor(chats.getMessages(group.uuid));
    QCOMPARE(history.data->size(), 1);
    QCOMPARE(history.data->first().content.text, std::optional<QString>(u"hello team"_s));
    // Syncing from 0 includes the message with seq 1, so 0 works as the position before the first
    // message.
    const ApiResponse<QList<Message>> synced = QCoro::waitFor(chats.syncMessages(group.uuid, 0));
    QCOMPARE(synced.data->size(), 1);

    // The toggles return the new state, not the old one. Pin and mute stay on because the chat
    // list is checked for both below, while unread goes to 1 and back to 0.
    QCOMPARE(*QCoro::waitFor(chats.togglePin(group.uuid)).data, true);
    QCOMPARE(*QCoro::waitFor(chats.toggleMuteChat(group.uuid)).data, true);
    QCOMPARE(*QCoro::waitFor(chats.toggleUnread(group.uuid)).data, 1);
    QCOMPARE(*QCoro::waitFor(chats.toggleUnread(group.uuid)).data, 0);

    const ApiResponse<QList<UserChat>> rows = QCoro::waitFor(chats.getChatList(30));
    QCOMPARE(rows.code, 0);
    QCOMPARE(rows.data->size(), 1);
    QCOMPARE(rows.data->first().chatId, group.uuid);
    QVERIFY(rows.data->first().isPinned);
    QVERIFY(rows.data->first().isMuted);
    QCOMPARE(rows.data->first().lastMsgText, std::optional<QString>(u"hello team"_s));

    const ApiResponse<QList<ChatMember>> members = QCoro::waitFor(chats.getMembers(group.uuid));
    QCOMPARE(members.data->size(), 2);
    QCOMPARE(members.data->at(0).userId, m_me);
    QCOMPARE(members.data->at(0).role, ChatRole::kCreator);
    // The upper-case query finds bob, so the search ignores case. The total counts the matches
    // (1), not the members of the group (2), and with one match on page 1 nothing more follows.
    const ApiResponse<MemberPage> page = QCoro::waitFor(chats.getMembersPage(group.uuid, u"BO"_s, 1));
    QCOMPARE(page.data->list.size(), 1);
    QCOMPARE(page.data->list.first().userId, m_bob);
    QCOMPARE(page.data->total, 1);
    QVERIFY(!page.data->hasMore);

    QCOMPARE(QCoro::waitFor(chats.getChat(group.uuid)).data->uuid, group.uuid);
    QVERIFY(QCoro::waitFor(chats.getPinnedMessages(group.uuid)).data->isEmpty());

    // Leaving has to come last: afterwards ann no longer sees the group in her list, and asking
    // for it directly gives 404.
    QCOMPARE(QCoro::waitFor(chats.leaveChat(group.uuid)).code, 0);
    QVERIFY(QCoro::waitFor(chats.getChatList(30)).data->isEmpty());
    QCOMPARE(QCoro::waitFor(chats.getChat(group.uuid)).code, 404);
}

void TestChatServiceBackend::oneToOneConversation()
{
    ChatService &chats = *m_chats;
    const ApiResponse<Chat> created =
        QCoro::waitFor(chats.createChat(ChatType::Private, {.memberIds = QStringList{m_bob}}));
    QCOMPARE(created.code, 0);
    QCOMPARE(created.data->type, ChatType::Private);
    // The target is the other party as seen by the caller, so ann gets bob's id.
    QCOMPARE(created.data->targetUserId, std::optional<QString>(m_bob));

    // Asking again finds the same conversation.
    const ApiResponse<Chat> again =
        QCoro::waitFor(chats.createChat(ChatType::Private, {.memberIds = QStringList{m_bob}}));
    QCOMPARE(again.data->uuid, created.data->uuid);

    // Hiding takes the row out of the list but does not end the conversation. Leaving it is then
    // refused with 400, not 404, since a private chat can't be left.
    QCOMPARE(QCoro::waitFor(chats.hideChat(created.data->uuid)).code, 0);
    QVERIFY(QCoro::waitFor(chats.getChatList(30)).data->isEmpty());
    QCOMPARE(QCoro::waitFor(chats.leaveChat(created.data->uuid)).code, 400);
}

void TestChatServiceBackend::sharedMediaAndSearch()
{
    ChatService &chats = *m_chats;
    const QString chatId =
        QCoro::waitFor(
            chats.createChat(ChatType::Group, {.name = u"Media"_s, .memberIds = QStringList{m_bob}}))
            .data->uuid;
    // The image has no text, so the search further down can match just the text message.
    const MessageContent image{.media = MediaInfo{.url = u"/uploads/image/a.jpg"_s, .size = 10}};
    QCOMPARE(QCoro::waitFor(chats.sendMessage(chatId, {}, image, WireMessageType::kImage)).code, 0);
    QCOMPARE(QCoro::waitFor(chats.sendMessage(chatId, {}, {.text = u"see https://example.org"_s},
                                              WireMessageType::kText))
                 .code,
             0);

    const ApiResponse<ChatMediaCounts> counts = QCoro::waitFor(chats.getChatMediaCounts(chatId));
    // The image counts as media and the text with a web address as a link. The extra parentheses
    // are needed because the preprocessor would split the macro arguments at the commas inside the
    // braces.
    QCOMPARE(*counts.data, (ChatMediaCounts{.media = 1, .file = 0, .link = 1, .voice = 0}));

    const ApiResponse<ChatMediaResult> media =
        QCoro::waitFor(chats.getChatMedia(chatId, ChatMediaKind::kMedia, 1));
    QCOMPARE(media.data->total, 1);
    QCOMPARE(media.data->list.first().type, WireMessageType::kImage);
    // Compares the end alone, which leaves open what mediaUrl() puts in front of the stored path.
    QVERIFY(media.data->list.first().mediaUrl()->endsWith(u"/uploads/image/a.jpg"_s));

    // Upper-case input finds the lower-case text, so message search ignores case too.
    const ApiResponse<SearchMessageResult> hits = QCoro::waitFor(chats.searchMessages(chatId, u"EXAMPLE"_s));
    QCOMPARE(hits.data->list.size(), 1);
    QCOMPARE(hits.data->list.first().text(), u"see https://example.org"_s);
}

void TestChatServiceBackend::messageActions()
{
    ChatService &chats = *m_chats;
    const QString chatId =
        QCoro::waitFor(
            chats.createChat(ChatType::Group, {.name = u"Acts"_s, .memberIds = QStringList{m_bob}}))
            .data->uuid;
    const QString first =
        QCoro::waitFor(chats.sendMessage(chatId, {}, {.text = u"first"_s}, WireMessageType::kText))
            .data->msgId;
    const QString second =
        QCoro::waitFor(chats.sendMessage(chatId, {}, {.text = u"second"_s}, WireMessageType::kText))
            .data->msgId;
    // Reads the history anew on each use, so it shows the effect of the latest action. The newest
    // message comes first: first() is "second" and last() is "first".
    const auto history = [&] { return *QCoro::waitFor(chats.getMessages(chatId)).data; };

    QCOMPARE(QCoro::waitFor(chats.editMessage(chatId, first, u"first, edited"_s)).code, 0);
    QCOMPARE(QCoro::waitFor(chats.addReaction(chatId, first, u"👍"_s)).code, 0);
    QCOMPARE(QCoro::waitFor(chats.addReaction(chatId, first, u"🎉"_s)).code, 0);
    // Two reactions were added and one is taken back, so exactly the thumbs-up by ann must remain.
    // This shows that removal goes by emoji and does not clear the message's other reactions.
    QCOMPARE(QCoro::waitFor(chats.removeReaction(chatId, first, u"🎉"_s)).code, 0);
    Message edited = history().last();
    QCOMPARE(edited.msgId, first);
    QCOMPARE(edited.content.text, std::optional<QString>(u"first, edited"_s));
    QVERIFY(edited.isEdited);
    QVERIFY(edited.editedAt);
    QCOMPARE(edited.reactions.size(), 1);
    QCOMPARE(edited.reactions.first().emoji, u"👍"_s);
    QCOMPARE(edited.reactions.first().userId, m_me);

    const ApiResponse<Message> pinned = QCoro::waitFor(chats.pinMessage(chatId, second));
    QCOMPARE(pinned.code, 0);
    QCOMPARE(pinned.data->msgId, second);
    QCOMPARE(QCoro::waitFor(chats.pinMessage(chatId, first)).code, 0);
    QList<Message> pins = *QCoro::waitFor(chats.getPinnedMessages(chatId)).data;
    QCOMPARE(pins.size(), 2);
    // "second" leads the list; it is both the earlier pin and the newer message.
    QCOMPARE(pins.first().msgId, second);
    // Removing one of two pins leaves one, so unpinAllMessages() still has something to clear.
    QCOMPARE(QCoro::waitFor(chats.unpinMessage(chatId, second)).code, 0);
    QCOMPARE(QCoro::waitFor(chats.getPinnedMessages(chatId)).data->size(), 1);
    QCOMPARE(QCoro::waitFor(chats.unpinAllMessages(chatId)).code, 0);
    QVERIFY(QCoro::waitFor(chats.getPinnedMessages(chatId)).data->isEmpty());

    QCOMPARE(QCoro::waitFor(chats.revokeMessage(chatId, second)).code, 0);
    // A revoked message keeps its place in the history, marked as revoked and with its content
    // emptied.
    const Message revoked = history().first();
    QVERIFY(revoked.isRevoked);
    QCOMPARE(revoked.content, MessageContent{});

    // Deleting for oneself removes the message from ann's history altogether. The one left is the
    // revoked "second", and editing the deleted one now gives 404.
    QCOMPARE(QCoro::waitFor(chats.deleteMessageForMe(chatId, first)).code, 0);
    const QList<Message> left = history();
    QCOMPARE(left.size(), 1);
    QCOMPARE(left.first().msgId, second);
    QCOMPARE(QCoro::waitFor(chats.editMessage(chatId, first, u"again"_s)).code, 404);
}

void TestChatServiceBackend::forwardCopiesTheMessage()
{
    ChatService &chats = *m_chats;
    const QString from = QCoro::waitFor(chats.createChat(ChatType::Group, {.name = u"From"_s,
                                                                           .memberIds = QStringList{m_bob}}))
                             .data->uuid;
    const QString to =
        QCoro::waitFor(chats.createChat(ChatType::Private, {.memberIds = QStringList{m_bob}})).data->uuid;
    const QString msgId =
        QCoro::waitFor(chats.sendMessage(from, {}, {.text = u"pass it on"_s}, WireMessageType::kText))
            .data->msgId;

    const ApiResponse<Message> copy = QCoro::waitFor(chats.forwardMessage(from, msgId, to));
    QCOMPARE(copy.code, 0);
    QCOMPARE(copy.data->chatId, to);
    // The forwarded message is a new one with its own id in the target chat; just the content is
    // carried over.
    QVERIFY(copy.data->msgId != msgId);
    QCOMPARE(copy.data->content.text, std::optional<QString>(u"pass it on"_s));
    QCOMPARE(QCoro::waitFor(chats.getMessages(to)).data->size(), 1);
    // An unknown message id gives 404 even though both chats exist.
    QCOMPARE(QCoro::waitFor(chats.forwardMessage(from, u"nope"_s, to)).code, 404);
}

void TestChatServiceBackend::groupSettings()
{
    ChatService &chats = *m_chats;
    const QString chatId =
        QCoro::waitFor(chats.createChat(ChatType::Group, {.name = u"Old"_s, .memberIds = QStringList{m_bob}}))
            .data->uuid;

    const ApiResponse<Chat> updated = QCoro::waitFor(chats.updateChat(chatId, {.name = u"New"_s,
                                                                               .description = u"about"_s,
                                                                               .username = u"newteam"_s,
                                                                               .canPinMessages = true,
                                                                               .allowViewProfile = false}));
    QCOMPARE(updated.code, 0);
    QCOMPARE(updated.data->name, std::optional<QString>(u"New"_s));
    QCOMPARE(updated.data->description, std::optional<QString>(u"about"_s));
    QCOMPARE(updated.data->username, std::optional<QString>(u"newteam"_s));
    QVERIFY(updated.data->canPinMessages);
    QVERIFY(!updated.data->allowViewProfile);
    QVERIFY(updated.data->canViewMemberProfile()); // the creator is an admin
    // Reads the chat again to show that the change was stored and not merely echoed in the reply.
    QCOMPARE(QCoro::waitFor(chats.getChat(chatId)).data->name, std::optional<QString>(u"New"_s));

    const ApiResponse<MuteStatus> mute = QCoro::waitFor(chats.getMuteStatus(chatId, m_bob));
    QCOMPARE(mute.code, 0);
    QVERIFY(!mute.data->isMuted);
    const ApiResponse<QList<JoinRequest>> requests = QCoro::waitFor(chats.getJoinRequests(chatId));
    QCOMPARE(requests.code, 0);
    QVERIFY(requests.data->isEmpty());
    // The request list is empty, so id "1" matches nothing. The code is 404 and not 403 because
    // ann may review requests.
    QCOMPARE(QCoro::waitFor(chats.reviewJoinRequest(chatId, u"1"_s, true)).code, 404);

    // A plain member may not change the settings.
    ApiClient bobsClient;
    // Bob gets his own client, so m_api keeps acting as ann. The client is declared before the
    // service that uses it and therefore outlives it.
    bobsClient.setToken(m_server->signIn(u"bob"_s));
    ChatService bobsChats(bobsClient);
    QCOMPARE(QCoro::waitFor(bobsChats.updateChat(chatId, {.name = u"Mine"_s})).code, 403);
    QCOMPARE(QCoro::waitFor(bobsChats.getJoinRequests(chatId)).code, 403);
}

// The Q_OBJECT class lives in a .cpp, so the moc output has to be included after its definition.
NIMBREL_TEST_MAIN(TestChatServiceBackend)
#include "tst_chat_service_backend.moc"
