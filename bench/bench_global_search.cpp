// The global search at one keystroke: the stored-message search over 100,000 messages (newest 50
// matches, named after a conversation list of 2,000 rows) for a rare word, a word found nowhere, a
// Chinese word, a common letter, rare and absent texts of one and two letters, a word common only
// long ago and a rare phrase of common words; and the name matching of 2,000 conversations and 5,000 contacts
// (names, user names, bios, full and short pinyin), with every name's readings still to be computed
// (the first keystroke) and with them kept (every later one).

#include <core/services/storage/local_database.h>
#include <core/services/storage/models/message_model.h>
#include <features/chat/providers/chat_list_provider.h>
#include <features/search/utils/global_search.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace nimbrel;
using namespace nimbrel::storage;
using namespace Qt::StringLiterals;

namespace {

constexpr int kMessages = 100000;
constexpr int kConversations = 2000;
constexpr int kContacts = 5000;
constexpr int kNeedleEvery = 1000;     // 100 messages hold the rare word
constexpr int kChineseEvery = 10;      // every tenth message is written in Chinese
constexpr int kOldTopicBefore = 20000; // the oldest fifth ...
constexpr int kOldTopicEvery = 5;      // ... talks of passports in every fifth message
const qint64 kBaseMs = 1704067200000;  // 2024-01-01

const char16_t *const kSurnames[] = {u"张", u"王", u"李", u"赵", u"刘", u"陈", u"杨", u"黄", u"周", u"吴"};
const char16_t *const kGiven[] = {u"伟", u"芳", u"娜", u"敏", u"静", u"丽", u"强",   u"磊", u"军", u"洋",
                                  u"勇", u"艳", u"杰", u"涛", u"明", u"超", u"秀英", u"华", u"平", u"刚"};
const char *const kLatin[] = {"Alice", "Bob",   "Carol", "Dave", "Erin",
                              "Frank", "Grace", "Heidi", "Ivan", "Judy"};

template <typename T> T wait(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}

QString personName(int i)
{
    if (i % 3 == 0) {
        return QString::fromLatin1(kLatin[i % std::size(kLatin)]) + u' ' + QString::number(i);
    }
    return QString::fromUtf16(kSurnames[i % std::size(kSurnames)]) +
           QString::fromUtf16(kGiven[(i / 7) % std::size(kGiven)]) +
           QString::fromUtf16(kGiven[(i / 3) % std::size(kGiven)]);
}

ChatListState chatList()
{
    ChatListState state;
    for (int i = 0; i < kConversations; ++i) {
        ChatItem row;
        row.id = u"chat-%1"_s.arg(i);
        row.name = i % 4 == 0 ? u"Team %1"_s.arg(i) : personName(i);
        row.type = i % 4 == 0 ? ChatType::Group : ChatType::Private;
        row.lastMessage = u"see you at %1"_s.arg(i % 24);
        (i < 10 ? state.pinnedChats : state.regularChats).append(row);
    }
    state.isInitialized = true;
    return state;
}

QList<ContactItem> contacts()
{
    QList<ContactItem> list;
    list.reserve(kContacts);
    for (int i = 0; i < kContacts; ++i) {
        ContactItem c;
        c.id = QString::number(10000 + i);
        c.uuid = u"uuid-%1"_s.arg(i);
        c.name = personName(i + 1);
        c.username = u"user_%1"_s.arg(i);
        c.bio = i % 2 ? std::optional<QString>(u"Weekend hiker and tea drinker"_s) : std::nullopt;
        list.append(c);
    }
    return list;
}

QList<MessageModel> messages()
{
    QList<MessageModel> out;
    out.reserve(kMessages);
    for (int i = 0; i < kMessages; ++i) {
        MessageModel m;
        m.id = u"msg-%1"_s.arg(i);
        m.chatId = u"chat-%1"_s.arg(i % kConversations);
        m.senderId = u"user-%1"_s.arg(i % 37);
        m.senderName = u"User %1"_s.arg(i % 37);
        if (i % kNeedleEvery == 0) {
            m.content = u"found the needle in message %1!"_s.arg(i);
        } else if (i % kChineseEvery == 0) {
            m.content = u"我们明天下午三点在车站见面，第%1次"_s.arg(i);
        } else if (i < kOldTopicBefore && i % kOldTopicEvery == 1) {
            m.content = u"bring the passport, number %1"_s.arg(i);
        } else {
            m.content = u"an ordinary line of chat, number %1, nothing to see"_s.arg(i);
        }
        m.createdAt = QDateTime::fromMSecsSinceEpoch(kBaseMs + qint64(i) * 1000, Qt::UTC);
        m.seq = i + 1;
        m.status = MsgStatus::Sent;
        out.append(m);
    }
    return out;
}

// The store with the 100,000 messages, written in one transaction, built once.
struct Fixture {
    QTemporaryDir dir;
    LocalDatabase *store = nullptr;
    ChatListState chats = chatList();
    QList<ContactItem> people = contacts();

    Fixture()
    {
        store = wait(LocalDatabase::open(dir.filePath(u"search"_s), u"bench"_s)).value();
        const QList<MessageModel> all = messages();
        wait(store->writeTxn([&all](WriteTxn &txn) { txn.messageModels().putAll(all); }));
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

// The search runs on the store's thread: the processor time is the whole process's, which a
// loaded machine stretches less than the time a screen waits.
void BM_MessageSearchKeystroke(benchmark::State &state, QString query, int expected)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        const QList<MessageModel> found = wait(searchStoredMessages(f.store, query));
        const QList<MessageSearchHit> hits = messageHitsOf(found, f.chats);
        if (hits.size() != expected) {
            state.SkipWithError("wrong number of hits");
        }
        benchmark::DoNotOptimize(hits);
    }
}
struct Keystroke {
    const char *name;
    QString query;
    int expected;
};

// One benchmark each, registered by main().
const Keystroke kKeystrokes[] = {
    {"rare_word", u"NEEDLE"_s, 50},         {"found_nowhere", u"qqqz"_s, 0},
    {"chinese_word", u"车站"_s, 50},        {"common_letter", u"e"_s, 50},
    {"one_letter_nowhere", u"q"_s, 0},      {"two_letters_nowhere", u"zq"_s, 0},
    {"one_letter_rare", u"!"_s, 50},        {"two_letters_rare", u"DL"_s, 50},
    {"common_long_ago", u"Passport"_s, 50}, {"rare_phrase_of_common_words", u"number 99999,"_s, 1},
};

void registerKeystrokes()
{
    for (const Keystroke &keystroke : kKeystrokes) {
        benchmark::RegisterBenchmark((std::string("BM_MessageSearchKeystroke/") + keystroke.name).c_str(),
                                     BM_MessageSearchKeystroke, keystroke.query, keystroke.expected)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MeasureProcessCPUTime();
    }
}

void nameMatching(benchmark::State &state, const QString &query, bool keepReadings)
{
    Fixture &f = fixture();
    const QList<ChatItem> rows = f.chats.allChats();
    SearchNameIndex kept;
    kept.matchChats(rows, query);
    kept.matchContacts(f.people, query);
    for (auto _ : state) {
        SearchNameIndex fresh;
        SearchNameIndex &index = keepReadings ? kept : fresh;
        const QList<ChatItem> chats = index.matchChats(rows, query);
        const QList<ContactItem> people = index.matchContacts(f.people, query);
        benchmark::DoNotOptimize(chats);
        benchmark::DoNotOptimize(people);
    }
}

// A query no name holds: every name, user name, bio and reading is looked at.
void BM_NameMatch_FirstKeystroke(benchmark::State &state)
{
    nameMatching(state, u"xyzq"_s, false);
}
BENCHMARK(BM_NameMatch_FirstKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NameMatch_LaterKeystroke(benchmark::State &state)
{
    nameMatching(state, u"xyzq"_s, true);
}
BENCHMARK(BM_NameMatch_LaterKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

// Short pinyin that only the last contacts hold.
void BM_NameMatch_Pinyin(benchmark::State &state)
{
    nameMatching(state, u"wuxiuying"_s, true);
}
BENCHMARK(BM_NameMatch_Pinyin)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    registerKeystrokes();
    benchmark::RunSpecifiedBenchmarks();
    fixture().store = nullptr;
    return 0;
}
