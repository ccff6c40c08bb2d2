#include "support/recording_alerts.h"
#include "support/server/server_reply.h"
#include "support/signed_in_account.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/services/api/websocket_provider.h>
#include <core/services/notification_sound_service.h>
#include <core/utils/json.h>
#include <core/utils/log.h>
#include <features/chat/providers/chat_detail_provider.h>
#include <features/chat/providers/chat_list_provider.h>
#include <features/chat/providers/message_list_provider.h>
#include <features/chat/providers/mute_status_provider.h>
#include <features/chat/providers/paged_members_provider.h>
#include <features/chat_list/widgets/chat_list_item.h>

#include <QCoroTask>
#include <QTest>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

using nimbrel::ChatItem;
using nimbrel::ChatListNotifier;
using nimbrel::ChatListState;
using nimbrel::Json;
using nimbrel::server::ServerReply;
using nimbrel::test::RecordingAlerts;
using nimbrel::test::SignedInAccount;
using nimbrel::test::TestServer;

namespace {

// Stands for the signed-in user's numeric id and uuid in the frames of the tables.
const QString kChatListEventsMe = u"$me"_s;
const QString kMyUuid = u"$uuid"_s;
const QString kPeer = u"u-peer"_s;
const QString kMember = u"u-member"_s;

Json row(const QString &id, int type, const QString &name, int minutesAgo, bool pinned = false,
         bool muted = false, const QString &peer = {})
{
    const QDateTime at = QDateTime(QDate(2026, 1, 15), QTime(9, 0), Qt::LocalTime).addSecs(-60 * minutesAgo);
    Json entry{{"chat_id", id},
               {"name", name},
               {"type", type},
               {"is_pinned", pinned},
               {"is_muted", muted},
               {"unread_count", 2},
               {"last_msg_text", u"earlier"_s},
               {"last_msg_time", nimbrel::formatIsoTime(at)}};
    if (!peer.isEmpty()) {
        entry["target_uuid"] = peer;
        entry["target_id"] = u"501"_s;
    }
    return entry;
}

// Pinned: d1 (with the peer), d3. Regular: g1, c1, d2 (with the same peer), m1 (muted).
ServerReply theList()
{
    Json list = Json::array();
    list.push_back(row(u"d1"_s, 1, u"Dana pinned"_s, 1, true, false, kPeer));
    list.push_back(row(u"d3"_s, 1, u"Dora"_s, 2, true, false, u"u-dora"_s));
    list.push_back(row(u"g1"_s, 2, u"G1"_s, 1));
    list.push_back(row(u"c1"_s, 3, u"C1"_s, 2));
    list.push_back(row(u"d2"_s, 1, u"Dana"_s, 3, false, false, kPeer));
    list.push_back(row(u"m1"_s, 2, u"M1"_s, 4, false, true));
    return ServerReply::ok({{"list", list}});
}

// "d1 d3 | g1 c1 d2 m1"
QString sectionsOf(const ChatListState &state)
{
    QStringList pinned;
    QStringList regular;
    for (const ChatItem &r : state.pinnedChats) {
        pinned << r.id;
    }
    for (const ChatItem &r : state.regularChats) {
        regular << r.id;
    }
    return pinned.join(u' ') + u" | "_s + regular.join(u' ');
}

Json message(const QString &chatId, const QString &msgId, const QString &sender, qint64 type = 1,
             const Json &content = {{"text", "hi"}})
{
    Json m{{"chat_id", chatId},
           {"seq", 1},
           {"sender_id", sender},
           {"sender_name", "Bob"},
           {"type", type},
           {"content", content},
           {"created_at", "2026-01-15T09:30:00Z"}};
    if (!msgId.isEmpty()) {
        m["msg_id"] = msgId;
    }
    return m;
}

Json newMessage(const Json &m)
{
    return {{"type", "new_message"}, {"message", m}};
}

// Puts the signed-in user's ids where the frame names them.
Json withMe(Json frame, const SignedInAccount &account)
{
    for (auto &[key, value] : frame.items()) {
        if (value.is_string() && value.get<std::string>() == kChatListEventsMe.toStdString()) {
            value = account.numericId();
        } else if (value.is_string() && value.get<std::string>() == kMyUuid.toStdString()) {
            value = account.uuid();
        } else if (value.is_object()) {
            value = withMe(value, account);
        }
    }
    return frame;
}

// An account with the list above loaded, every holder of 5.107 that the events touch watched and
// settled, and the alerts recorded. record() lists what one frame did.
class Fixture {
public:
    Fixture()
        : alerts(std::make_unique<RecordingAlerts>())
    {
        account.server()->override("GET", u"/chat/list"_s, theList());
        QCoro::waitFor(chats().loadFromServer());
        for (const QString &id : {u"d1"_s, u"d2"_s, u"g1"_s, u"c1"_s}) {
            watchDetails(id);
        }
        for (const QString &id : {u"g1"_s, u"c1"_s}) {
            m_members.push_back(container().watch(nimbrel::chatMembersProvider(id),
                                                  [this, id] { effects << u"members:"_s + id; }));
        }
        m_paged =
            container().watch(nimbrel::pagedMembersProvider(u"g1"_s), [this] { effects << u"paged:g1"_s; });
        m_mute = container().watch(nimbrel::myMuteStatusProvider({u"g1"_s, kMember}),
                                   [this] { effects << u"mute:g1"_s; });
        m_list =
            container().listen(nimbrel::chatListProvider, [this](const std::optional<ChatListState> &previous,
                                                                 const ChatListState &next) {
                if (previous && !previous->isLoading && next.isLoading) {
                    effects << u"load"_s;
                }
                if (previous && !previous->isSilentLoading && next.isSilentLoading) {
                    effects << u"silent"_s;
                }
            });
        settled = TestServer::waitUntil(
            [this] {
                return !container().read(nimbrel::pagedMembersProvider(u"g1"_s)).state().loading &&
                       !container().read(nimbrel::chatDetailProvider(u"c1"_s)).state().isLoading &&
                       !container()
                            .read(nimbrel::myMuteStatusProvider({u"g1"_s, kMember}))
                            .state()
                            .isLoading &&
                       !chats().state().isLoading;
            },
            5s);
        account.settle();
        // Past the throttle of the first load.
        account.clock().advance(600ms);
        alerts->setAppActive(false);
        effects.clear();
    }

    nimbrel::ProviderContainer &container() { return account.container(); }
    ChatListNotifier &chats() { return container().read(nimbrel::chatListProvider); }

    // What dispatching the frame did, in order, and the alerts it raised.
    QStringList record(const Json &frame)
    {
        effects.clear();
        alerts->clear();
        container().read(nimbrel::webSocketServiceProvider).registry().dispatch(withMe(frame, account));
        QStringList out = effects;
        for (int i = 0; i < alerts->sounds(); ++i) {
            out << u"sound"_s;
        }
        for (const nimbrel::LocalNotification &n : alerts->notifications()) {
            out << u"notify:%1|%2|%3"_s.arg(n.title, n.body, n.payload.value_or(u"-"_s));
        }
        return out;
    }

    SignedInAccount account;
    std::unique_ptr<RecordingAlerts> alerts;
    QStringList effects;
    bool settled = false;

private:
    void watchDetails(const QString &id)
    {
        m_details.push_back(container().watch(nimbrel::chatDetailProvider(id),
                                              [this, id] { effects << u"details:"_s + id; }));
    }

    std::vector<nimbrel::Watch<nimbrel::ChatDetailNotifier>> m_details;
    std::vector<nimbrel::Watch<nimbrel::ChatMembersNotifier>> m_members;
    nimbrel::Watch<nimbrel::PagedMembersNotifier> m_paged;
    nimbrel::Watch<nimbrel::MuteStatusNotifier> m_mute;
    nimbrel::Subscription m_list;
};

QString joinRequestText(const QString &key, const QString &chat)
{
    return nimbrel::tr(key, {{u"name", u"Eve"_s}, {u"chat", chat}});
}

} // namespace

// The conversation list's reaction to the server's events: what each frame changes, discards,
// reloads and announces.
class TestChatListEvents : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void eachEventHasItsEffects_data();
    void eachEventHasItsEffects();
    void newMessageCountsAndAlerts_data();
    void newMessageCountsAndAlerts();
    void previewFollowsTheKindOfMessage_data();
    void previewFollowsTheKindOfMessage();
    void aReloadedRowPreviewsAsTheArrivedMessage_data();
    void aReloadedRowPreviewsAsTheArrivedMessage();
    void aRepeatedFrameCountsOnceUntil500NewerIdsPassed();
    void aMessageWithoutIdIsTakenEveryTime();
    void aPinnedRowMovesWithinItsSection();
    void previewsOffShowTheGenericBody();
    void anEditBecomesThePreviewOnlyForTheNewestMessage();
    void aDisposedListHearsNothing();
};

void TestChatListEvents::eachEventHasItsEffects_data()
{
    QTest::addColumn<Json>("frame");
    QTest::addColumn<QStringList>("effects");
    QTest::addColumn<QString>("sections");
    QTest::addColumn<bool>("logged");
    const QString unchanged = u"d1 d3 | g1 c1 d2 m1"_s;
    const auto frame = [](const char *type, Json fields = Json::object()) {
        fields["type"] = type;
        return fields;
    };

    QTest::newRow("new_message from another member, in the background")
        << newMessage(message(u"g1"_s, u"m-1"_s, kPeer)) << QStringList{u"notify:G1|Bob: hi|g1"_s}
        << u"d1 d3 | g1 c1 d2 m1"_s << false;
    QTest::newRow("new_message without a message")
        << frame("new_message") << QStringList{} << unchanged << false;
    QTest::newRow("new_message of an unlisted conversation loads, no alert")
        << newMessage(message(u"zz"_s, u"m-2"_s, kPeer)) << QStringList{u"load"_s} << unchanged << false;
    QTest::newRow("new_message whose message is a text")
        << frame("new_message", {{"message", "hi"}}) << QStringList{} << unchanged << true;
    QTest::newRow("new_chat adds at the head of the others")
        << frame("new_chat", {{"message", {{"id", "n1"}, {"type", 2}, {"name", "New"}}}}) << QStringList{}
        << u"d1 d3 | n1 g1 c1 d2 m1"_s << false;
    QTest::newRow("new_chat already listed") << frame("new_chat", {{"message", {{"id", "c1"}, {"type", 3}}}})
                                             << QStringList{} << unchanged << false;
    QTest::newRow("new_chat with a numeric id")
        << frame("new_chat", {{"message", {{"id", 7}}}}) << QStringList{} << unchanged << true;
    QTest::newRow("join_approved") << frame("join_approved", {{"chat_id", "g1"}, {"name", "G1"}})
                                   << QStringList{u"load"_s, u"details:g1"_s} << unchanged << false;
    QTest::newRow("join_approved without chat_id")
        << frame("join_approved") << QStringList{u"load"_s} << unchanged << false;
    QTest::newRow("chat_left drops the row")
        << frame("chat_left", {{"chat_id", "c1"}}) << QStringList{} << u"d1 d3 | g1 d2 m1"_s << false;
    QTest::newRow("join_request to a group")
        << frame("join_request",
                 {{"chat_id", "g1"}, {"nickname", "Eve"}, {"chat_name", "G1"}, {"chat_type", 2}})
        << QStringList{u"details:g1"_s, u"notify:G1|%1|join_requests:group:g1"_s.arg(
                                            joinRequestText(u"cd_join_request_group"_s, u"G1"_s))}
        << unchanged << false;
    QTest::newRow("join_request to a channel")
        << frame("join_request",
                 {{"chat_id", "c1"}, {"nickname", "Eve"}, {"chat_name", "C1"}, {"chat_type", 3}})
        << QStringList{u"details:c1"_s, u"notify:C1|%1|join_requests:channel:c1"_s.arg(
                                            joinRequestText(u"cd_join_request_channel"_s, u"C1"_s))}
        << unchanged << false;
    QTest::newRow("join_request with chat_type as text is a group's")
        << frame("join_request", {{"chat_id", "c1"}, {"nickname", "Eve"}, {"chat_type", "3"}})
        << QStringList{u"details:c1"_s, u"notify:|%1|join_requests:group:c1"_s.arg(
                                            joinRequestText(u"cd_join_request_group"_s, QString()))}
        << unchanged << false;
    QTest::newRow("join_request without nickname")
        << frame("join_request", {{"chat_id", "g1"}}) << QStringList{u"details:g1"_s} << unchanged << false;
    QTest::newRow("join_request without chat_id")
        << frame("join_request", {{"nickname", "Eve"}}) << QStringList{} << unchanged << false;
    QTest::newRow("join_rejected") << frame("join_rejected", {{"chat_id", "g1"}})
                                   << QStringList{u"details:g1"_s} << unchanged << false;
    QTest::newRow("chat_update") << frame("chat_update", {{"chat_id", "g1"}})
                                 << QStringList{u"details:g1"_s, u"members:g1"_s, u"paged:g1"_s, u"load"_s}
                                 << unchanged << false;
    QTest::newRow("chat_update without chat_id still loads")
        << frame("chat_update") << QStringList{u"load"_s} << unchanged << false;
    QTest::newRow("chat_dissolved") << frame("chat_dissolved", {{"chat_id", "g1"}})
                                    << QStringList{u"details:g1"_s} << unchanged << false;
    QTest::newRow("user_status: the regular row of that peer")
        << frame("user_status", {{"user_id", kPeer}}) << QStringList{u"details:d2"_s} << unchanged << false;
    QTest::newRow("user_status of a stranger")
        << frame("user_status", {{"user_id", "u-nobody"}}) << QStringList{} << unchanged << false;
    QTest::newRow("user_status with a numeric user_id")
        << frame("user_status", {{"user_id", 5}}) << QStringList{} << unchanged << true;
    QTest::newRow("message_edited of a message no open list shows refreshes")
        << frame("message_edited", {{"chat_id", "g1"}, {"msg_id", "old"}, {"new_content", "x"}})
        << QStringList{u"silent"_s} << unchanged << false;
    QTest::newRow("message_edited without new_content")
        << frame("message_edited", {{"chat_id", "g1"}}) << QStringList{} << unchanged << false;
    QTest::newRow("message_revoked") << frame("message_revoked", {{"chat_id", "anything"}})
                                     << QStringList{u"silent"_s} << unchanged << false;
    QTest::newRow("member_mute_status_changed")
        << frame("member_mute_status_changed", {{"chat_id", "g1"}, {"user_id", kMember}})
        << QStringList{u"mute:g1"_s, u"members:g1"_s, u"paged:g1"_s} << unchanged << false;
    QTest::newRow("member_mute_status_changed without user_id")
        << frame("member_mute_status_changed", {{"chat_id", "g1"}}) << QStringList{} << unchanged << false;
    QTest::newRow("chat_permissions_updated") << frame("chat_permissions_updated", {{"chat_id", "c1"}})
                                              << QStringList{u"details:c1"_s} << unchanged << false;
    QTest::newRow("user_updated") << frame("user_updated", {{"user_id", kPeer}})
                                  << QStringList{u"details:d2"_s, u"silent"_s} << unchanged << false;
    QTest::newRow("user_updated without user_id")
        << frame("user_updated") << QStringList{} << unchanged << false;
    QTest::newRow("member_role_changed")
        << frame("member_role_changed", {{"chat_id", "g1"}})
        << QStringList{u"details:g1"_s, u"members:g1"_s, u"paged:g1"_s} << unchanged << false;
    QTest::newRow("member_removed: me from a channel drops the row")
        << frame("member_removed", {{"chat_id", "c1"}, {"user_id", kChatListEventsMe}})
        << QStringList{u"details:c1"_s} << u"d1 d3 | g1 d2 m1"_s << false;
    QTest::newRow("member_removed: me from a group refreshes")
        << frame("member_removed", {{"chat_id", "g1"}, {"user_id", kChatListEventsMe}})
        << QStringList{u"details:g1"_s, u"silent"_s} << unchanged << false;
    QTest::newRow("member_removed: my uuid is another member's id")
        << frame("member_removed", {{"chat_id", "c1"}, {"user_id", kMyUuid}})
        << QStringList{u"details:c1"_s, u"members:c1"_s} << unchanged << false;
    QTest::newRow("member_removed: another member")
        << frame("member_removed", {{"chat_id", "g1"}, {"user_id", "42"}})
        << QStringList{u"details:g1"_s, u"members:g1"_s, u"paged:g1"_s} << unchanged << false;
    QTest::newRow("member_removed without chat_id")
        << frame("member_removed", {{"user_id", kChatListEventsMe}}) << QStringList{} << unchanged << false;
    QTest::newRow("member_removed with a numeric chat_id")
        << frame("member_removed", {{"chat_id", 12}}) << QStringList{} << unchanged << true;
}

void TestChatListEvents::eachEventHasItsEffects()
{
    QFETCH(Json, frame);
    QFETCH(QStringList, effects);
    QFETCH(QString, sections);
    QFETCH(bool, logged);
    Fixture f;
    QVERIFY(f.account.isReady());
    QVERIFY(f.settled);
    QStringList lines;
    nimbrel::ScopedLogSink sink([&](const QString &line) {
        if (line.startsWith(u"[WS] Handler error"_s)) {
            lines << line;
        }
    });
    QCOMPARE(f.record(frame), effects);
    QCOMPARE(sectionsOf(f.chats().state()), sections);
    QCOMPARE(!lines.isEmpty(), logged);
}

void TestChatListEvents::newMessageCountsAndAlerts_data()
{
    QTest::addColumn<QString>("chatId");
    QTest::addColumn<bool>("own");
    QTest::addColumn<bool>("open");
    QTest::addColumn<bool>("focused");
    QTest::addColumn<int>("unread");
    QTest::addColumn<int>("sounds");
    QTest::addColumn<int>("notifications");

    QTest::newRow("from another member, window in front: the in-app sound")
        << u"g1"_s << false << false << true << 3 << 1 << 0;
    QTest::newRow("from another member, window behind: a notification")
        << u"g1"_s << false << false << false << 3 << 0 << 1;
    QTest::newRow("my own, from another device") << u"g1"_s << true << false << false << 2 << 0 << 0;
    QTest::newRow("the open conversation, window in front: not counted, still the sound")
        << u"g1"_s << false << true << true << 2 << 1 << 0;
    QTest::newRow("muted: counted, no alert") << u"m1"_s << false << false << false << 3 << 0 << 0;
    QTest::newRow("muted, window in front") << u"m1"_s << false << false << true << 3 << 0 << 0;
}

void TestChatListEvents::newMessageCountsAndAlerts()
{
    QFETCH(QString, chatId);
    QFETCH(bool, own);
    QFETCH(bool, open);
    QFETCH(bool, focused);
    QFETCH(int, unread);
    QFETCH(int, sounds);
    QFETCH(int, notifications);
    Fixture f;
    QVERIFY(f.settled);
    f.alerts->setAppActive(focused);
    if (open) {
        f.chats().activeChatId = chatId;
    }
    f.record(newMessage(message(chatId, u"m-9"_s, own ? kMyUuid : kPeer)));
    const ChatItem row = *f.chats().findChatById(chatId);
    QCOMPARE(row.unreadCount, unread);
    QCOMPARE(row.isSentByMe, own);
    QCOMPARE(row.lastMessage, std::optional(u"hi"_s));
    QCOMPARE(row.lastMessageSender, std::optional(u"Bob"_s));
    QCOMPARE(row.lastMessageTime, std::optional(QDateTime(QDate(2026, 1, 15), QTime(9, 30), Qt::UTC)));
    QCOMPARE(f.chats().state().regularChats.first().id, chatId);
    QCOMPARE(f.alerts->sounds(), sounds);
    QCOMPARE(f.alerts->notifications().size(), notifications);

    // The row reached the store too.
    f.account.settle();
    const QList<nimbrel::storage::ChatModel> stored = f.account.storedChats();
    const auto it = std::find_if(stored.begin(), stored.end(),
                                 [&](const nimbrel::storage::ChatModel &r) { return r.id == chatId; });
    QVERIFY(it != stored.end());
    QCOMPARE(it->unreadCount, unread);
    QCOMPARE(it->lastMessage, std::optional(u"hi"_s));
}

void TestChatListEvents::previewFollowsTheKindOfMessage_data()
{
    QTest::addColumn<qint64>("type");
    QTest::addColumn<Json>("content");
    QTest::addColumn<QString>("preview");
    QTest::addColumn<nimbrel::MessageItemType>("kind");
    using K = nimbrel::MessageItemType;
    const auto tr = [](const char16_t *key) { return nimbrel::tr(QString::fromUtf16(key)); };

    QTest::newRow("text") << qint64(1) << Json{{"text", "hello"}} << u"hello"_s << K::Text;
    QTest::newRow("text without text") << qint64(1) << Json::object() << tr(u"ch_preview_message") << K::Text;
    QTest::newRow("photo") << qint64(2) << Json::object() << tr(u"ch_preview_photo") << K::Image;
    QTest::newRow("location") << qint64(7) << Json::object() << tr(u"ch_preview_location") << K::Location;
    QTest::newRow("named sticker") << qint64(8) << Json{{"sticker", {{"name", "Wave"}}}} << u"[Wave]"_s
                                   << K::Sticker;
    QTest::newRow("nameless sticker")
        << qint64(8) << Json{{"sticker", {{"name", ""}}}} << tr(u"ch_preview_sticker") << K::Sticker;
    QTest::newRow("call with text") << qint64(11) << Json{{"text", "Call 0:42"}} << u"Call 0:42"_s << K::Call;
    QTest::newRow("call without text") << qint64(11) << Json::object() << tr(u"ch_preview_call") << K::Call;
    QTest::newRow("red packet") << qint64(12) << Json{{"text", "{}"}} << tr(u"ch_preview_red_packet")
                                << K::RedPacket;
    QTest::newRow("album") << qint64(20) << Json{{"text", "trip"}} << u"trip"_s << K::Album;
    QTest::newRow("system: red packet claimed")
        << qint64(99) << Json{{"text", R"({"type":"red_packet_claimed","claimer_name":"Ann"})"}}
        << nimbrel::tr(u"ch_red_packet_claimed_by"_s, {{u"name", u"Ann"_s}}) << K::System;
    QTest::newRow("system: red packet claimed by nobody named")
        << qint64(99) << Json{{"text", R"({"type":"red_packet_claimed"})"}}
        << nimbrel::tr(u"ch_red_packet_claimed_by"_s, {{u"name", tr(u"user")}}) << K::System;
    QTest::newRow("system: transfer accepted")
        << qint64(99) << Json{{"text", R"({"type":"transfer_accepted"})"}}
        << nimbrel::tr(u"ch_transfer_received_by"_s, {{u"name", tr(u"ch_the_other_party")}}) << K::System;
    QTest::newRow("system: another notice")
        << qint64(99) << Json{{"text", R"({"type":"other"})"}} << tr(u"ch_preview_system") << K::System;
    QTest::newRow("system: a name that is not text")
        << qint64(99) << Json{{"text", R"({"type":"red_packet_claimed","claimer_name":3})"}}
        << u"{\"type\":\"red_packet_claimed\",\"claimer_name\":3}"_s << K::System;
    QTest::newRow("system: plain text")
        << qint64(99) << Json{{"text", "Ann joined"}} << u"Ann joined"_s << K::System;
    QTest::newRow("system: empty") << qint64(99) << Json::object() << tr(u"ch_preview_system") << K::System;
}

void TestChatListEvents::previewFollowsTheKindOfMessage()
{
    QFETCH(qint64, type);
    QFETCH(Json, content);
    QFETCH(QString, preview);
    QFETCH(nimbrel::MessageItemType, kind);
    Fixture f;
    QVERIFY(f.settled);
    f.record(newMessage(message(u"d2"_s, u"m-1"_s, kPeer, type, content)));
    const ChatItem row = *f.chats().findChatById(u"d2"_s);
    QCOMPARE(row.lastMessage, std::optional(preview));
    QCOMPARE(row.lastMessageType, std::optional(kind));
    // A one-to-one notification shows the preview alone.
    QCOMPARE(f.alerts->notifications().size(), 1);
    QCOMPARE(f.alerts->notifications().first().body, preview);
    QCOMPARE(f.alerts->notifications().first().title, u"Dana"_s);
}

void TestChatListEvents::aReloadedRowPreviewsAsTheArrivedMessage_data()
{
    QTest::addColumn<qint64>("type");
    QTest::addColumn<Json>("content");

    QTest::newRow("text") << qint64(1) << Json{{"text", "hello"}};
    QTest::newRow("photo") << qint64(2) << Json{{"width", 40}, {"height", 30}};
    QTest::newRow("video") << qint64(3) << Json::object();
    QTest::newRow("voice") << qint64(4) << Json{{"duration", 3}};
    QTest::newRow("file") << qint64(5) << Json{{"file_name", "notes.pdf"}};
    QTest::newRow("named sticker") << qint64(8) << Json{{"sticker", {{"name", "star"}}}};
    QTest::newRow("nameless sticker") << qint64(8) << Json{{"sticker", {{"id", 4}}}};
    QTest::newRow("contact card") << qint64(10) << Json{{"user_id", "7"}};
    QTest::newRow("red packet") << qint64(12) << Json{{"text", "{}"}};
    QTest::newRow("transfer") << qint64(13) << Json{{"text", "{}"}};
    QTest::newRow("album with a caption") << qint64(20) << Json{{"text", "trip"}};
    QTest::newRow("claimed red packet")
        << qint64(99) << Json{{"text", R"({"type":"red_packet_claimed","claimer_name":"Bob"})"}};
    QTest::newRow("accepted transfer")
        << qint64(99) << Json{{"text", R"({"type":"transfer_accepted","receiver_name":"Bob"})"}};
    QTest::newRow("plain notice") << qint64(99) << Json{{"text", "Bob joined"}};
}

// The row a message gave on arrival reads the same once the list is loaded again from the server.
void TestChatListEvents::aReloadedRowPreviewsAsTheArrivedMessage()
{
    QFETCH(qint64, type);
    QFETCH(Json, content);
    SignedInAccount account(u"alice"_s);
    QVERIFY(account.isReady());
    TestServer &server = account.server();
    server.signIn(u"bob"_s);
    const QString chatId = server.backend().addPrivateChat(account.uuid(), server.userId(u"bob"_s));
    ChatListNotifier &chats = account.container().read(nimbrel::chatListProvider);
    QCoro::waitFor(chats.loadFromServer());
    QVERIFY(chats.findChatById(chatId));

    const auto stored =
        server.backend().addMessage(chatId, server.userId(u"bob"_s), type, content, account.clock().now());
    QVERIFY(std::holds_alternative<Json>(stored));
    account.container()
        .read(nimbrel::webSocketServiceProvider)
        .registry()
        .dispatch(newMessage(std::get<Json>(stored)));
    const nimbrel::ChatRowPreview live = nimbrel::chatRowPreviewOf(*chats.findChatById(chatId));
    QVERIFY(!live.text.isEmpty());

    account.clock().advance(1s);
    QCoro::waitFor(chats.refresh());
    const nimbrel::ChatRowPreview reloaded = nimbrel::chatRowPreviewOf(*chats.findChatById(chatId));
    QCOMPARE(reloaded.label + reloaded.text, live.label + live.text);
    QCOMPARE(reloaded.alert, live.alert);
}

void TestChatListEvents::aRepeatedFrameCountsOnceUntil500NewerIdsPassed()
{
    Fixture f;
    QVERIFY(f.settled);
    const Json repeated = newMessage(message(u"g1"_s, u"first"_s, kPeer));
    f.record(repeated);
    QCOMPARE(f.record(repeated), QStringList{});
    QCOMPARE(f.chats().findChatById(u"g1"_s)->unreadCount, 3);

    for (int i = 0; i < 499; ++i) {
        f.record(newMessage(message(u"c1"_s, u"later-%1"_s.arg(i), kPeer)));
    }
    QCOMPARE(f.record(repeated), QStringList{});
    f.record(newMessage(message(u"c1"_s, u"later-499"_s, kPeer)));
    QCOMPARE(f.record(repeated), QStringList{u"notify:G1|Bob: hi|g1"_s});
    QCOMPARE(f.chats().findChatById(u"g1"_s)->unreadCount, 4);
    QCOMPARE(f.chats().findChatById(u"c1"_s)->unreadCount, 2 + 500);
}

void TestChatListEvents::aMessageWithoutIdIsTakenEveryTime()
{
    Fixture f;
    QVERIFY(f.settled);
    const Json unnamed = newMessage(message(u"g1"_s, QString(), kPeer));
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(f.record(unnamed).size(), 1);
    }
    QCOMPARE(f.chats().findChatById(u"g1"_s)->unreadCount, 5);
}

void TestChatListEvents::aPinnedRowMovesWithinItsSection()
{
    Fixture f;
    QVERIFY(f.settled);
    f.record(newMessage(message(u"d3"_s, u"m-1"_s, u"u-dora"_s)));
    QCOMPARE(sectionsOf(f.chats().state()), u"d3 d1 | g1 c1 d2 m1"_s);
    f.record(newMessage(message(u"m1"_s, u"m-2"_s, kPeer)));
    QCOMPARE(sectionsOf(f.chats().state()), u"d3 d1 | m1 g1 c1 d2"_s);
}

void TestChatListEvents::previewsOffShowTheGenericBody()
{
    Fixture f;
    QVERIFY(f.settled);
    nimbrel::NotificationSoundService &sound = f.container().read(nimbrel::notificationSoundServiceProvider);
    nimbrel::NotificationSoundSettings settings = sound.state();
    settings.showPreview = false;
    settings.soundEnabled = false;
    QCoro::waitFor(sound.saveSettings(settings));
    f.record(newMessage(message(u"g1"_s, u"m-1"_s, kPeer)));
    f.record(newMessage(message(u"d2"_s, u"m-2"_s, kPeer)));
    f.record(newMessage(message(u"c1"_s, u"m-3"_s, kPeer)));
    QCOMPARE(f.alerts->notifications().size(), 1);
    QList<nimbrel::LocalNotification> shown;
    // record() clears the alerts: send all three again, without clearing.
    f.alerts->clear();
    auto &registry = f.container().read(nimbrel::webSocketServiceProvider).registry();
    registry.dispatch(newMessage(message(u"g1"_s, u"m-4"_s, kPeer)));
    registry.dispatch(newMessage(message(u"d2"_s, u"m-5"_s, kPeer)));
    registry.dispatch(newMessage(message(u"c1"_s, u"m-6"_s, kPeer)));
    shown = f.alerts->notifications();
    QCOMPARE(shown.size(), 3);
    QCOMPARE(shown[0].title, u"G1"_s);
    QCOMPARE(shown[0].body, nimbrel::tr(u"ch_notify_new_group_message"_s));
    QCOMPARE(shown[1].body, nimbrel::tr(u"ch_notify_new_message"_s));
    QCOMPARE(shown[2].body, nimbrel::tr(u"ch_notify_new_channel_message"_s));
    QCOMPARE(shown[0].payload, std::optional(u"g1"_s));
    // The sound switch is off: the notifications are silent.
    QVERIFY(shown[0].silent);
}

void TestChatListEvents::anEditBecomesThePreviewOnlyForTheNewestMessage()
{
    Fixture f;
    QVERIFY(f.settled);
    // The conversation's message list lives and holds both messages, the newest first.
    auto messages = f.container().watch(nimbrel::messageListProvider(u"g1"_s));
    Json older = message(u"g1"_s, u"older"_s, kPeer);
    older["content"] = {{"text", "one"}};
    Json newest = message(u"g1"_s, u"newest"_s, kPeer);
    newest["seq"] = 2;
    newest["content"] = {{"text", "two"}};
    f.record(newMessage(older));
    f.record(newMessage(newest));
    QCOMPARE(messages->state().size(), 2);
    QCOMPARE(f.chats().findChatById(u"g1"_s)->lastMessage, std::optional(u"two"_s));

    QCOMPARE(
        f.record(
            {{"type", "message_edited"}, {"chat_id", "g1"}, {"msg_id", "older"}, {"new_content", "one!"}}),
        QStringList{u"silent"_s});
    QCOMPARE(f.chats().findChatById(u"g1"_s)->lastMessage, std::optional(u"two"_s));

    f.account.clock().advance(600ms);
    QCOMPARE(
        f.record(
            {{"type", "message_edited"}, {"chat_id", "g1"}, {"msg_id", "newest"}, {"new_content", "two!"}}),
        QStringList{});
    QCOMPARE(f.chats().findChatById(u"g1"_s)->lastMessage, std::optional(u"two!"_s));
}

void TestChatListEvents::aDisposedListHearsNothing()
{
    Fixture f;
    QVERIFY(f.settled);
    auto &registry = f.container().read(nimbrel::webSocketServiceProvider).registry();
    QCOMPARE(registry.handlerCount(u"new_message"_s), 1);
    QCOMPARE(registry.handlerCount(u"member_removed"_s), 1);
    f.container().discard(nimbrel::chatListProvider);
    QCOMPARE(registry.handlerCount(u"new_message"_s), 0);
    QCOMPARE(registry.handlerCount(u"member_removed"_s), 0);
    // A new holder registers its own set, with an empty window.
    f.chats();
    QCOMPARE(registry.handlerCount(u"new_message"_s), 1);
}

NIMBREL_TEST_MAIN(TestChatListEvents)
#include "tst_chat_list_events.moc"
