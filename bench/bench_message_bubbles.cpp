// Message bubbles as a conversation builds them: 1,000 bubbles of mixed kinds (short and wrapped
// texts, links, replies with quotes, emoji-only texts, contact cards, call records, stickers,
// pictures, reactions, plain cards) each made, measured for a 640 px row and painted; and one text
// of 2,000 characters made, measured and painted. Budgets: under 0.3 ms a bubble on average for the
// mix, under 1 ms for the long text. Runs offscreen; pictures come from a local file and the server
// address points nowhere, so nothing waits on the network. A third run draws only videos and albums
// (two to nine pictures each), a fourth only voice notes and files (every other file found already
// downloaded in its folder). The layout of the mix is also measured alone, without widgets.

#include <core/platform/plugin_registry.h>
#include <core/services/api/api_config.h>
#include <core/state/provider_container.h>
#include <features/chat/providers/message_item.h>
#include <features/chat/utils/album_content.h>
#include <features/chat/utils/album_local_overrides.h>
#include <features/messages/widgets/message_bubble/bubble_layout.h>
#include <features/messages/widgets/message_bubble/file_bubble.h>
#include <features/messages/widgets/message_bubble/message_bubble.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using namespace nimbrel;
using namespace Qt::StringLiterals;

constexpr int kRowWidth = 640;
constexpr int kMixedCount = 1000;
constexpr int kLongTextLength = 2000;
constexpr int kHugeTextLength = 200000;
constexpr int kViewportHeight = 800;

QString g_pictureFile;

MessageItem::Fields fieldsFor(int i)
{
    MessageItem::Fields f;
    f.id = u"m%1"_s.arg(i);
    f.chatId = u"c1"_s;
    f.isMe = i % 3 == 0;
    f.senderId = f.isMe ? u"me"_s : u"u%1"_s.arg(i % 7);
    f.senderName = f.isMe ? u"Me"_s : u"Member %1"_s.arg(i % 7);
    f.createdAt = QDateTime(QDate(2026, 1, 15), QTime(9, i % 60), Qt::LocalTime);
    f.seq = i + 1;
    f.status = MessageStatus::Read;
    return f;
}

MessageItem mixed(int i)
{
    MessageItem::Fields f = fieldsFor(i);
    switch (i % 12) {
    case 0:
    case 1:
        f.content = u"Short message number %1"_s.arg(i);
        break;
    case 2:
        f.content = u"A longer message that wraps over a few lines of the bubble, as people write when "
                    "they explain something at length, number %1."_s.arg(i);
        break;
    case 3:
        f.content = u"See https://example.org/notes/%1 for the details"_s.arg(i);
        break;
    case 4:
        f.content = u"Replying to that"_s;
        f.replyTo =
            std::make_shared<const ReplyInfo>(ReplyInfo{u"q"_s, u"Carol"_s, u"Shall we meet at noon?"_s});
        break;
    case 5:
        f.content = u"👍🎉"_s;
        break;
    case 6:
        f.type = MessageItemType::Contact;
        f.contactUserId = u"u9"_s;
        f.contactName = u"Dave Kim"_s;
        f.contactUsername = u"dave"_s;
        break;
    case 7:
        f.type = MessageItemType::Call;
        f.content = i % 2 ? u"通话时长 3:25"_s : u"未接来电"_s;
        break;
    case 8:
        f.type = MessageItemType::Sticker;
        f.content = u"Party"_s;
        f.mediaUrl = u"/uploads/stickers/1/party.png"_s;
        break;
    case 9:
        f.type = MessageItemType::Image;
        f.mediaUrl = g_pictureFile;
        f.localPath = g_pictureFile;
        f.width = 1200;
        f.height = 800;
        f.content = i % 2 ? u"From the ridge"_s : QString();
        break;
    case 10:
        f.content = u"Lunch?"_s;
        f.reactions = std::make_shared<const MessageItem::Reactions>(
            MessageItem::Reactions{{u"👍"_s, u"a"_s, u"A"_s, {}}, {u"❤️"_s, u"b"_s, u"B"_s, {}}});
        break;
    default:
        f.type = MessageItemType::Video;
        f.content = u"Clip"_s;
        break;
    }
    return MessageItem(f);
}

// Makes, measures and paints one bubble into the canvas.
void drawOne(const MessageItem &item, QImage &canvas, int index)
{
    MessageBubble::Inputs in;
    in.message = item;
    in.showSenderInfo = !item->isMe;
    in.isFirstInGroup = index % 4 == 0;
    in.isLastInGroup = index % 4 == 3;
    MessageBubble bubble(std::move(in));
    const int height = bubble.heightForWidth(kRowWidth);
    bubble.resize(kRowWidth, height);
    QPainter painter(&canvas);
    bubble.render(&painter, QPoint(0, 0), QRegion(), QWidget::DrawChildren);
    benchmark::DoNotOptimize(height);
}

// Draws the items one after another for as long as the benchmark asks; reports the time per bubble.
void drawAll(benchmark::State &state, const std::vector<MessageItem> &items, int canvasHeight)
{
    QImage canvas(kRowWidth, canvasHeight, QImage::Format_ARGB32_Premultiplied);
    const int count = int(items.size());
    for (auto _ : state) {
        for (int i = 0; i < count; ++i) {
            drawOne(items[std::size_t(i)], canvas, i);
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["ms_per_bubble"] = benchmark::Counter(
        double(state.iterations() * count) / 1000, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_MixedBubbles(benchmark::State &state)
{
    std::vector<MessageItem> items;
    items.reserve(kMixedCount);
    for (int i = 0; i < kMixedCount; ++i) {
        items.push_back(mixed(i));
    }
    drawAll(state, items, 600);
}
BENCHMARK(BM_MixedBubbles)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The layout alone for the same mix: no widget made, nothing painted. Budget: under 0.1 ms a bubble.
void BM_MixedLayouts(benchmark::State &state)
{
    std::vector<BubbleLayoutInputs> inputs;
    inputs.reserve(kMixedCount);
    for (int i = 0; i < kMixedCount; ++i) {
        BubbleLayoutInputs in;
        in.message = mixed(i);
        in.kind = bubbleKindOf(in.message);
        in.palette = BubblePalette::of(QColor::fromRgb(MessageBubble::kDefaultOutgoing),
                                       QColor::fromRgb(MessageBubble::kDefaultIncoming), in.message->isMe);
        in.showSenderInfo = !in.message->isMe;
        in.isFirstInGroup = i % 4 == 0;
        in.isLastInGroup = i % 4 == 3;
        // Videos lay themselves out in their own view; here they take a fixed box.
        in.measureView = [](double) { return QSizeF(280, 157.5); };
        inputs.push_back(std::move(in));
    }
    for (auto _ : state) {
        for (const BubbleLayoutInputs &in : inputs) {
            const BubbleLayout layout = layoutBubble(in, kRowWidth);
            benchmark::DoNotOptimize(layout.height);
        }
    }
    state.SetItemsProcessed(state.iterations() * kMixedCount);
    state.counters["ms_per_bubble"] =
        benchmark::Counter(double(state.iterations() * kMixedCount) / 1000,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MixedLayouts)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A text message of `length` characters: the sentence again and again.
MessageItem textOfLength(int length)
{
    MessageItem::Fields f = fieldsFor(1);
    QString text;
    while (text.size() < length) {
        text += u"Words of a long letter, with a link https://example.org/a now and then. "_s;
    }
    f.content = text.left(length);
    return MessageItem(f);
}

void BM_LongText(benchmark::State &state)
{
    const MessageItem item = textOfLength(kLongTextLength);
    QImage canvas(kRowWidth, 2400, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        drawOne(item, canvas, 0);
    }
}
BENCHMARK(BM_LongText)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// One text of 200,000 characters (a hostile sender's): made and measured once, then a frame of it
// drawn as the conversation shows it, a viewport's height at a time. Budget: a frame under 8 ms.
void BM_HugeTextFrame(benchmark::State &state)
{
    const MessageItem item = textOfLength(kHugeTextLength);
    MessageBubble::Inputs in;
    in.message = item;
    MessageBubble bubble(std::move(in));
    const int height = bubble.heightForWidth(kRowWidth);
    bubble.resize(kRowWidth, height);
    QImage canvas(kRowWidth, kViewportHeight, QImage::Format_ARGB32_Premultiplied);
    int top = 0;
    for (auto _ : state) {
        QPainter painter(&canvas);
        bubble.render(&painter, QPoint(0, 0), QRegion(0, top, kRowWidth, kViewportHeight),
                      QWidget::DrawChildren);
        top = (top + kViewportHeight) % std::max(1, height - kViewportHeight);
    }
    state.counters["height_px"] = height;
}
BENCHMARK(BM_HugeTextFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Only media: videos with a poster and albums of two to nine pictures (with and without a caption),
// the album files found through the local overrides.
MessageItem media(int i)
{
    MessageItem::Fields f = fieldsFor(i);
    if (i % 2 == 0) {
        f.type = MessageItemType::Video;
        f.mediaUrl = u"/uploads/video/v%1.mp4"_s.arg(i);
        f.thumbnail = u"/uploads/image/poster.png"_s;
        f.width = 1280;
        f.height = 720;
        f.duration = 75400;
        f.mediaSize = 3 * 1048576;
        f.content = i % 4 == 0 ? u"A clip"_s : QString();
        return MessageItem(f);
    }
    AlbumContent album;
    const int count = 2 + (i / 2) % 8;
    for (int k = 0; k < count; ++k) {
        album.items.append({.url = u"/uploads/image/a%1.png"_s.arg(k), .w = 1200, .h = 800});
    }
    if (i % 3 == 0) {
        album.caption = u"From the hike"_s;
    }
    f.type = MessageItemType::Album;
    f.content = album.encode();
    return MessageItem(f);
}

void BM_MediaBubbles(benchmark::State &state)
{
    AlbumLocalOverrides &overrides = providerContainer().read(albumLocalOverridesProvider);
    for (int k = 0; k < 9; ++k) {
        overrides.insert(u"/uploads/image/a%1.png"_s.arg(k), g_pictureFile);
    }
    std::vector<MessageItem> items;
    items.reserve(kMixedCount);
    for (int i = 0; i < kMixedCount; ++i) {
        items.push_back(media(i));
    }
    drawAll(state, items, 700);
}
BENCHMARK(BM_MediaBubbles)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Voice notes of every length and files of every kind, the user's own and others'.
MessageItem voiceOrFile(int i)
{
    static const QStringList names{u"Report.pdf"_s, u"budget.xlsx"_s, u"photos.zip"_s, u"notes.txt"_s,
                                   u"talk.pptx"_s,  u"map.png"_s,     u"README"_s,     u"clip.mov"_s};
    MessageItem::Fields f = fieldsFor(i);
    if (i % 2 == 0) {
        f.type = MessageItemType::Voice;
        f.mediaUrl = u"/uploads/voice/v%1.m4a"_s.arg(i);
        f.duration = 1000 + (i * 7919) % 120000;
        return MessageItem(f);
    }
    f.type = MessageItemType::File;
    f.mediaUrl = u"/uploads/file/f%1"_s.arg(i);
    f.fileName = names.at((i / 2) % names.size());
    f.mediaSize = (i * 104729) % (50 * 1048576);
    const MessageItem item(f);
    if (i % 4 == 1) {
        const QString target = fileMessageTarget(item);
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile file(target);
        if (file.open(QIODevice::WriteOnly)) {
            file.write("x");
        }
    }
    return item;
}

void BM_VoiceAndFileBubbles(benchmark::State &state)
{
    std::vector<MessageItem> items;
    items.reserve(kMixedCount);
    for (int i = 0; i < kMixedCount; ++i) {
        items.push_back(voiceOrFile(i));
    }
    drawAll(state, items, 200);
}
BENCHMARK(BM_VoiceAndFileBubbles)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv(nimbrel::ApiConfig::kApiHostVariable, "http://127.0.0.1:9");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    QImage picture(1200, 800, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    g_pictureFile = dir.filePath(u"picture.png"_s);
    picture.save(g_pictureFile);
    nimbrel::ProviderContainer container;
    nimbrel::setProviderContainer(&container);
    // The file bubbles look for their downloads in the application's folders.
    nimbrel::PluginRegistry platform;
    platform.setDirectories(nimbrel::AppDirectories::under(dir.filePath(u"app"_s)));
    nimbrel::setPlatform(&platform);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    nimbrel::setPlatform(nullptr);
    nimbrel::setProviderContainer(nullptr);
    return 0;
}
