/*
 * Checks the functions that choose the bottom area, subtitle, official badge and pinned-message
 * texts from plain values, without a page or a server. Each _data function fills a table with an
 * input and its expected result, and the function of the same name without the suffix runs once
 * per row. Small helpers build the inputs: loaded details, a chat with a role, a mute with an end
 * time and a pinned message. The current time is passed in as a fixed value, so results do not
 * depend on when the tests run.
 */
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <features/conversation/widgets/conversation_rules.h>

#include <QTest>

using namespace Qt::StringLiterals;
using namespace nimbrel;

namespace {

// The moment given to chooseBottomArea as now. Mute end times are counted from it, so remaining
// times come out exact.
const QDateTime kNow = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

// A finished load. With std::nullopt it stands for a load that ended without a chat, while a
// default ChatDetailState{} stands for one still running.
ChatDetailState loaded(std::optional<wire::Chat> chat)
{
    return {.isLoading = false, .value = std::move(chat)};
}

// Builds a chat from a role: 0 is not a member, 1 a member, 2 an admin and 3 the owner. The
// optional edit runs last, so it can change any field, including the role.
wire::Chat chat(qint64 role, std::function<void(wire::Chat &)> edit = {})
{
    wire::Chat c;
    c.myRole = role;
    if (edit) {
        edit(c);
    }
    return c;
}

using MuteState = FetchedValue<std::optional<wire::MuteStatus>>;

// A mute that ends the given number of seconds after kNow. A negative number gives one that has
// already ended although isMuted is still true.
MuteState mutedFor(qint64 seconds)
{
    return {.isLoading = false,
            .value = wire::MuteStatus{.isMuted = true, .muteEndTime = kNow.addSecs(seconds)}};
}

MessageItem pinned(MessageItemType type, const QString &content = {}, std::optional<QString> fileName = {})
{
    return MessageItem({.id = u"m"_s, .type = type, .content = content, .fileName = std::move(fileName)});
}

} // namespace

// Makes the types usable in addColumn and QFETCH. The macro has to stand outside any namespace and
// before the first use of the type, hence its place above the class.
Q_DECLARE_METATYPE(ChatDetailState)
Q_DECLARE_METATYPE(MuteState)

// What the screen shows around the messages, decided from details, mute status and the time.
class TestConversationRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each row, so texts that the test bodies look up with tr are the English ones.
    void init() { AppLocalizations::setCurrent(AppLanguage::en); }

    void bottomArea_data();
    void bottomArea();
    void subtitle_data();
    void subtitle();
    void officialBadge_data();
    void officialBadge();
    void pinnedCyclingWrapsBackwards();
    void pinnedIndicator_data();
    void pinnedIndicator();
    void pinnedPreview_data();
    void pinnedPreview();
};

// Many rows meet more than one condition at once, and the expected result shows which one wins.
// Keep such combinations when adding rows, as they are what pins down the order of the checks.
void TestConversationRules::bottomArea_data()
{
    QTest::addColumn<ChatType>("type");
    QTest::addColumn<ChatDetailState>("details");
    QTest::addColumn<MuteState>("mute");
    QTest::addColumn<BottomKind>("kind");
    QTest::addColumn<QString>("key");
    QTest::addColumn<qint64>("count"); // -1: none

    // A finished request that found no mute, unlike MuteState{}, which is still loading.
    const MuteState none{.isLoading = false};
    const auto dissolved = [](wire::Chat &c) { c.status = wire::kChatStatusDissolved; };
    // The chat is dissolved, the role is 0 and a mute is running, yet none of this counts in a
    // one-to-one conversation.
    QTest::newRow("one-to-one: always the composer")
        << ChatType::Private << loaded(chat(0, dissolved)) << mutedFor(600) << BottomKind::Composer
        << QString() << -1LL;
    QTest::newRow("dissolved group, even for its owner")
        << ChatType::Group << loaded(chat(3, dissolved)) << none << BottomKind::DissolvedBar
        << u"cd_group_dissolved"_s << -1LL;
    QTest::newRow("dissolved channel") << ChatType::Channel << loaded(chat(1, dissolved)) << none
                                       << BottomKind::DissolvedBar << u"cd_channel_dissolved"_s << -1LL;
    // Being removed is checked before the role: without the flag, role 0 would lead to the join
    // button. A channel uses the same text key as a group here.
    QTest::newRow("removed from a channel")
        << ChatType::Channel << loaded(chat(0, [](wire::Chat &c) { c.removed = true; })) << none
        << BottomKind::DissolvedBar << u"cd_removed_from_group"_s << -1LL;
    QTest::newRow("channel member: admins only")
        << ChatType::Channel << loaded(chat(1)) << none << BottomKind::MutedBar
        << u"cd_channel_admin_only_post"_s << -1LL;
    QTest::newRow("channel admin: composer")
        << ChatType::Channel << loaded(chat(2)) << none << BottomKind::Composer << QString() << -1LL;
    // Stops members only. The owner, role 3, keeps the composer in the second row below.
    const auto allMuted = [](wire::Chat &c) { c.canSendMessage = false; };
    QTest::newRow("all-muted group, member") << ChatType::Group << loaded(chat(1, allMuted)) << none
                                             << BottomKind::MutedBar << u"cd_group_all_muted"_s << -1LL;
    QTest::newRow("all-muted group, owner")
        << ChatType::Group << loaded(chat(3, allMuted)) << none << BottomKind::Composer << QString() << -1LL;
    // Without an end time there is nothing to count down, so the text carries no number.
    QTest::newRow("muted without end")
        << ChatType::Group << loaded(chat(1))
        << MuteState{.isLoading = false, .value = wire::MuteStatus{.isMuted = true}} << BottomKind::MutedBar
        << u"cd_you_are_muted"_s << -1LL;
    // Hours are rounded down: 90 minutes are 5400 s, and 5400 / 3600 gives 1.
    QTest::newRow("muted 90 min: 1 hour") << ChatType::Group << loaded(chat(1)) << mutedFor(90 * 60)
                                          << BottomKind::MutedBar << u"cd_muted_remaining_hours"_s << 1LL;
    // Minutes are rounded up, so a running mute never reads as 0 minutes: 59 s gives 1, and 61 s
    // in the next row gives 2.
    QTest::newRow("muted 59 s: 1 minute") << ChatType::Group << loaded(chat(1)) << mutedFor(59)
                                          << BottomKind::MutedBar << u"cd_muted_remaining_minutes"_s << 1LL;
    QTest::newRow("muted 61 s: 2 minutes") << ChatType::Group << loaded(chat(1)) << mutedFor(61)
                                           << BottomKind::MutedBar << u"cd_muted_remaining_minutes"_s << 2LL;
    // Days are rounded down like hours: 183600 s / 86400 gives 2, and the 3 hours are dropped.
    QTest::newRow("muted 2 days 3 h: 2 days")
        << ChatType::Group << loaded(chat(1)) << mutedFor(2 * 86400 + 3 * 3600) << BottomKind::MutedBar
        << u"cd_muted_remaining_days"_s << 2LL;
    // The end time decides, not the flag: isMuted is still true here, but the end lies one second
    // before kNow.
    QTest::newRow("mute ended a second ago")
        << ChatType::Group << loaded(chat(1)) << mutedFor(-1) << BottomKind::Composer << QString() << -1LL;
    // Until the mute status has arrived, the member may write.
    QTest::newRow("mute status loading")
        << ChatType::Group << loaded(chat(1)) << MuteState{} << BottomKind::Composer << QString() << -1LL;
    // A waiting request takes the place of the join button, which the same role 0 would otherwise
    // get.
    QTest::newRow("non-member, request waiting")
        << ChatType::Group << loaded(chat(0, [](wire::Chat &c) { c.pendingRequest = true; })) << none
        << BottomKind::PendingRequestBar << u"cd_request_pending_approval"_s << -1LL;
    QTest::newRow("non-member of a group: join")
        << ChatType::Group << loaded(chat(0)) << none << BottomKind::JoinButton << u"cd_join_group"_s << -1LL;
    QTest::newRow("non-member of a channel: subscribe")
        << ChatType::Channel << loaded(chat(0)) << none << BottomKind::JoinButton << u"cd_join_channel"_s
        << -1LL;
    // A load that ended without a chat is treated like a chat the user has not joined.
    QTest::newRow("failed first load: join") << ChatType::Group << loaded(std::nullopt) << none
                                             << BottomKind::JoinButton << u"cd_join_group"_s << -1LL;
    // While the details are loading the role is unknown, so no join button is offered, but a known
    // mute already applies: 600 s / 60 gives 10 minutes.
    QTest::newRow("first load running: mute check")
        << ChatType::Group << ChatDetailState{} << mutedFor(600) << BottomKind::MutedBar
        << u"cd_muted_remaining_minutes"_s << 10LL;
}

void TestConversationRules::bottomArea()
{
    QFETCH(ChatType, type);
    QFETCH(ChatDetailState, details);
    QFETCH(MuteState, mute);
    QFETCH(BottomKind, kind);
    QFETCH(QString, key);
    QFETCH(qint64, count);
    const BottomChoice choice =
        chooseBottomArea({.type = type, .details = details, .signedIn = true, .mute = mute, .now = kNow});
    QCOMPARE(choice.kind, kind);
    QCOMPARE(choice.textKey, key);
    // The table writes "no number" as -1, while the function returns an empty optional.
    QCOMPARE(choice.count, count < 0 ? std::nullopt : std::optional<qint64>(count));
}

void TestConversationRules::subtitle_data()
{
    QTest::addColumn<ChatType>("type");
    QTest::addColumn<ChatDetailState>("details");
    QTest::addColumn<int>("typing");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");

    // Builds loaded details for a member, with just the two counts that the subtitle uses.
    const auto counts = [](qint64 members, qint64 online) {
        return loaded(chat(1, [=](wire::Chat &c) {
            c.memberCount = members;
            c.onlineCount = online;
        }));
    };
    // Typing goes before the member count, although the details are loaded.
    QTest::newRow("group, one typing") << ChatType::Group << counts(5, 0) << 1 << u"en"_s
                                       << nimbrel::tr(u"cd_people_typing"_s, {{u"count", 1}});
    // A one-to-one conversation shows the plain typing text without a number, even when the count
    // is 2.
    QTest::newRow("one-to-one, two typing")
        << ChatType::Private << counts(2, 0) << 2 << u"en"_s << nimbrel::tr(u"typing"_s);
    QTest::newRow("one-to-one online")
        << ChatType::Private << counts(2, 1) << 0 << u"en"_s << nimbrel::tr(u"online"_s);
    QTest::newRow("one-to-one loading") << ChatType::Private << ChatDetailState{} << 0 << u"en"_s << u"..."_s;
    // With nobody online the second half of the text is left out, instead of showing a zero.
    QTest::newRow("group, nobody online") << ChatType::Group << counts(12, 0) << 0 << u"en"_s
                                          << nimbrel::tr(u"cd_members_count"_s, {{u"count", 12}});
    QTest::newRow("group, some online")
        << ChatType::Group << counts(12, 3) << 0 << u"en"_s
        << nimbrel::tr(u"cd_members_count"_s, {{u"count", 12}}) + nimbrel::tr(u"cd_comma"_s) +
               nimbrel::tr(u"cd_online_count"_s, {{u"count", 3}});
    QTest::newRow("group failed") << ChatType::Group << loaded(std::nullopt) << 0 << u"en"_s << QString();
    // The last number written in full; from 10000 on, the short form is used.
    QTest::newRow("channel 9999") << ChatType::Channel << counts(9999, 0) << 0 << u"en"_s
                                  << nimbrel::tr(u"cd_subscribers_count"_s, {{u"count", u"9999"_s}});
    QTest::newRow("channel 10000, English")
        << ChatType::Channel << counts(10000, 0) << 0 << u"en"_s
        << nimbrel::tr(u"cd_subscribers_count"_s,
                       {{u"count", nimbrel::tr(u"cd_count_compact"_s, {{u"n", u"10.0"_s}})}});
    // The Chinese short form counts in ten-thousands, so 10000 gives 1.0 where English, counting
    // in thousands, gives 10.0. The language argument picks only the unit here; the words still
    // come from the language set in the app.
    QTest::newRow("channel 10000, Chinese")
        << ChatType::Channel << counts(10000, 0) << 0 << u"zh_TW"_s
        << nimbrel::tr(u"cd_subscribers_count"_s,
                       {{u"count", nimbrel::tr(u"cd_count_compact"_s, {{u"n", u"1.0"_s}})}});
    // 12345 / 1000 is 12.345, shown with one decimal as 12.3.
    QTest::newRow("channel 12345, English")
        << ChatType::Channel << counts(12345, 0) << 0 << u"en"_s
        << nimbrel::tr(u"cd_subscribers_count"_s,
                       {{u"count", nimbrel::tr(u"cd_count_compact"_s, {{u"n", u"12.3"_s}})}});
}

void TestConversationRules::subtitle()
{
    QFETCH(ChatType, type);
    QFETCH(ChatDetailState, details);
    QFETCH(int, typing);
    QFETCH(QString, language);
    QFETCH(QString, text);
    QString shown;
    // The subtitle comes in several runs. The test joins their texts and compares the whole, so it
    // does not fix where one run ends and the next begins.
    for (const SubtitleRun &run : subtitleRuns(type, details, typing, language)) {
        shown += run.text;
    }
    QCOMPARE(shown, text);
}

void TestConversationRules::officialBadge_data()
{
    QTest::addColumn<ChatType>("type");
    QTest::addColumn<ChatDetailState>("details");
    QTest::addColumn<bool>("settingsLoaded");
    QTest::addColumn<bool>("official");

    // A one-to-one chat whose other side is the user "team", who is in the official set once the
    // settings are loaded.
    const auto peer = loaded(chat(1, [](wire::Chat &c) { c.targetUserId = u"team"_s; }));
    QTest::newRow("group before the settings") << ChatType::Group << loaded(chat(1)) << false << false;
    // The chat's own id is enough for a group, so the badge need not wait for the details.
    QTest::newRow("group before its details") << ChatType::Group << ChatDetailState{} << true << true;
    // Uses the Channel type, so it also shows that channels follow the same rule as groups.
    QTest::newRow("group loaded") << ChatType::Channel << loaded(chat(1)) << true << true;
    // A finished load without a chat takes the badge away, although the id is in the official set.
    QTest::newRow("group, no conversation") << ChatType::Group << loaded(std::nullopt) << true << false;
    // Here the peer's id decides, and it comes with the details. The chat id "c1" is in the
    // official set in this row too, but does not count for a one-to-one conversation.
    QTest::newRow("one-to-one before its details") << ChatType::Private << ChatDetailState{} << true << false;
    QTest::newRow("one-to-one with the official peer") << ChatType::Private << peer << true << true;
}

void TestConversationRules::officialBadge()
{
    QFETCH(ChatType, type);
    QFETCH(ChatDetailState, details);
    QFETCH(bool, settingsLoaded);
    QFETCH(bool, official);
    // Settings that are not loaded are represented by empty sets, so nothing can match.
    const QSet<QString> users = settingsLoaded ? QSet<QString>{u"team"_s} : QSet<QString>{};
    const QSet<QString> chats = settingsLoaded ? QSet<QString>{u"c1"_s} : QSet<QString>{};
    QCOMPARE(isOfficialConversation(type, u"c1"_s, details, users, chats), official);
}

void TestConversationRules::pinnedCyclingWrapsBackwards()
{
    // Three pins: the bar starts on #3; clicks show #2, #1, #3, #2.
    int current = -1;
    // The stored index -1 means that nothing was clicked yet and shows the last pin: index 2 of 3,
    // labelled #3.
    QCOMPARE(pinnedLabel(3, pinnedShownIndex(current, 3)), nimbrel::tr(u"cd_pinned_message"_s) + u"  #3"_s);
    QStringList seen;
    for (int click = 0; click < 4; ++click) {
        // The index is first brought into range, then moved back. From -1 it is shown as 2 and
        // moves to 1 ("2"), then to 0 ("1"), then wraps to 2 ("3"), then to 1 ("2").
        current = pinnedPreviousIndex(pinnedShownIndex(current, 3), 3);
        seen << QString::number(pinnedShownIndex(current, 3) + 1);
    }
    QCOMPARE(seen, (QStringList{u"2"_s, u"1"_s, u"3"_s, u"2"_s}));
    // The list shrinks under the stored index: the last is shown, the stored index stays.
    QCOMPARE(pinnedShownIndex(2, 2), 1);
    // An index far beyond the end also falls back to the last pin, which is index 0 when one is
    // left.
    QCOMPARE(pinnedShownIndex(5, 1), 0);
    // A single pin gets no number, as there is nothing to step through.
    QCOMPARE(pinnedLabel(1, 0), nimbrel::tr(u"cd_pinned_message"_s));
}

// The indicator has one segment per pin up to four. With more pins, the position is scaled down:
// of six pins, the indexes 5, 2 and 0 light the segments 3, 1 and 0, so the first and last pin
// still reach the two ends.
void TestConversationRules::pinnedIndicator_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("segments");
    QTest::addColumn<int>("active");
    QTest::newRow("one") << 1 << 0 << 1 << 0;
    QTest::newRow("three, #2") << 3 << 1 << 3 << 1;
    QTest::newRow("six, #6") << 6 << 5 << 4 << 3;
    QTest::newRow("six, #3") << 6 << 2 << 4 << 1;
    QTest::newRow("six, #1") << 6 << 0 << 4 << 0;
}

void TestConversationRules::pinnedIndicator()
{
    QFETCH(int, count);
    QFETCH(int, shown);
    QFETCH(int, segments);
    QFETCH(int, active);
    // The nimbrel:: prefix is needed: inside the class the plain name finds the test method, which
    // hides the free function.
    QCOMPARE(nimbrel::pinnedIndicator(count, shown),
             (PinnedIndicator{.segments = segments, .active = active}));
}

void TestConversationRules::pinnedPreview_data()
{
    QTest::addColumn<MessageItem>("message");
    QTest::addColumn<QString>("preview");
    QTest::newRow("sticker: no emoji") << pinned(MessageItemType::Sticker) << nimbrel::tr(u"sticker"_s);
    // Text made of whitespace alone counts as empty and is replaced by the general word for a
    // message.
    QTest::newRow("blank text") << pinned(MessageItemType::Text, u"  \n "_s) << nimbrel::tr(u"message"_s);
    QTest::newRow("text trimmed") << pinned(MessageItemType::Text, u"  hi  "_s) << u"hi"_s;
    // A file shows its name after the icon; the next row has no name and falls back to the
    // translated word for a file.
    QTest::newRow("file with a name") << pinned(MessageItemType::File, {}, u"plan.pdf"_s) << u"📎 plan.pdf"_s;
    QTest::newRow("file without") << pinned(MessageItemType::File) << u"📎 "_s + nimbrel::tr(u"file"_s);
    QTest::newRow("image") << pinned(MessageItemType::Image) << u"📷 "_s + nimbrel::tr(u"photo"_s);
}

void TestConversationRules::pinnedPreview()
{
    QFETCH(MessageItem, message);
    QFETCH(QString, preview);
    // Qualified for the same reason as in pinnedIndicator: the test method has the function's
    // name.
    QCOMPARE(nimbrel::pinnedPreview(message), preview);
}

NIMBREL_TEST_MAIN(TestConversationRules)
#include "tst_conversation_rules.moc"
