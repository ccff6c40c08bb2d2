// The local store's record codecs: any bytes read back as a message, conversation or user record,
// or fail; a record that reads is written again and reads back. The search reads a message's
// content as the text index holds it from any stored bytes, and finds a piece of it there.

#include "fuzz_common.h"

#include <core/services/storage/models/chat_model.h>
#include <core/services/storage/models/message_model.h>
#include <core/services/storage/models/user_model.h>
#include <core/services/storage/record_codec.h>
#include <core/services/storage/text_index.h>

#include <QDir>
#include <QFile>

#include <cstdlib>

namespace {

template <typename Record> void roundTrip(QByteArrayView bytes)
{
    using namespace nimbrel::storage;
    const StoreResult<Record> record = decodeRecord<Record>(1, bytes);
    if (!record.ok()) {
        return;
    }
    const EncodedRecords encoded = encodeRecords<Record>({record.value()});
    if (!encoded.status.ok() || encoded.entries.size() != 1) {
        return;
    }
    const auto &entry = encoded.entries.first();
    const QByteArrayView again(encoded.buffer.constData() + entry.offset, entry.size);
    if (!decodeRecord<Record>(1, again).ok()) {
        __builtin_trap();
    }
}

template <typename Record> void writeSeed(const QString &path, char collection, const Record &record)
{
    const nimbrel::storage::EncodedRecords encoded = nimbrel::storage::encodeRecords<Record>({record});
    const auto &entry = encoded.entries.first();
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QByteArray(1, collection) + encoded.buffer.mid(entry.offset, entry.size));
    }
}

void searchContent(QByteArrayView bytes)
{
    using namespace nimbrel::storage;
    constexpr qsizetype kPieceBytes = 3;
    const CollectionSchema &schema = messageModelSchema();
    const int offset = schema.offsets[schema.propertyId(QStringLiteral("content"))];
    const std::optional<QByteArray> folded = foldedRecordText(bytes, offset);
    if (folded && !recordTextContains(bytes, offset,
                                      QByteArrayView(*folded).last(std::min(folded->size(), kPieceBytes)))) {
        __builtin_trap();
    }
}

} // namespace

// With NIMBREL_FUZZ_WRITE_SEEDS=<folder>, writes one stored record of each collection there and
// ends: the seed corpus is made by the codecs themselves.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const QString folder = qEnvironmentVariable("NIMBREL_FUZZ_WRITE_SEEDS");
    if (folder.isEmpty()) {
        return 0;
    }
    nimbrel::fuzz::setUp();
    using namespace nimbrel::storage;
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    MessageModel message;
    message.id = QStringLiteral("m1");
    message.chatId = QStringLiteral("c1");
    message.content = QStringLiteral("hello \u00e9 \U0001F600");
    message.createdAt = at;
    message.mediaWidth = 640;
    message.replyToId = QStringLiteral("m0");
    message.reactions = QStringLiteral("[{\"emoji\":\"x\"}]");
    writeSeed(QDir(folder).filePath(QStringLiteral("message")), 0, message);
    ChatModel chat;
    chat.id = QStringLiteral("c1");
    writeSeed(QDir(folder).filePath(QStringLiteral("chat")), 1, chat);
    UserModel user;
    user.id = QStringLiteral("u1");
    writeSeed(QDir(folder).filePath(QStringLiteral("user")), 2, user);
    std::exit(0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    nimbrel::fuzz::setUp();
    if (size == 0) {
        return 0;
    }
    // The first byte picks the collection; the rest is the stored record.
    const QByteArrayView bytes = nimbrel::fuzz::bytesOf(data + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        roundTrip<nimbrel::storage::MessageModel>(bytes);
        searchContent(bytes);
        break;
    case 1:
        roundTrip<nimbrel::storage::ChatModel>(bytes);
        break;
    default:
        roundTrip<nimbrel::storage::UserModel>(bytes);
        break;
    }
    return 0;
}
