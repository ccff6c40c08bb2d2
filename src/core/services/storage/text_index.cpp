#include "core/services/storage/text_index.h"

#include "core/services/storage/record_reader.h"
#include "core/services/storage/record_writer.h"

#include <sqlite3.h>

#include <QStringList>
#include <QVarLengthArray>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace nimbrel::storage {
namespace {

// The characters of one piece of the index.
constexpr int kGramCharacters = 3;
// Texts up to this many characters are cut without a heap allocation.
constexpr int kUsualCharacters = 512;

bool isAsciiText(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return quint8(c) < 0x80; });
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

QByteArray foldText(QByteArrayView text)
{
    if (isAsciiText(text)) {
        // Folding ASCII is lowering it.
        QByteArray out(text.size(), Qt::Uninitialized);
        std::transform(text.begin(), text.end(), out.begin(), asciiLower);
        return out;
    }
    return toStoredUtf8(QString::fromUtf8(text).toCaseFolded());
}

bool containsFolded(QByteArrayView text, QByteArrayView foldedNeedle)
{
    if (foldedNeedle.isEmpty()) {
        return true;
    }
    if (isAsciiText(text)) {
        // A needle beyond ASCII cannot be inside a folded ASCII text.
        if (!isAsciiText(foldedNeedle)) {
            return false;
        }
        const qsizetype last = text.size() - foldedNeedle.size();
        for (qsizetype i = 0; i <= last; ++i) {
            qsizetype k = 0;
            while (k < foldedNeedle.size() && asciiLower(text[i + k]) == foldedNeedle[k]) {
                ++k;
            }
            if (k == foldedNeedle.size()) {
                return true;
            }
        }
        return false;
    }
    return foldText(text).contains(foldedNeedle);
}

// The bytes of the character that starts at `at`; a byte that starts no character counts as one,
// the same way in texts and needles.
int characterBytes(const char *text, int at, int size)
{
    const auto lead = quint8(text[at]);
    const int length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    return std::min(length, size - at);
}

int characterCount(QByteArrayView text)
{
    int count = 0;
    for (int at = 0; at < text.size(); at += characterBytes(text.data(), at, int(text.size()))) {
        ++count;
    }
    return count;
}

using TokenSink = int (*)(void *, int, const char *, int, int, int);

// A stored text gives one piece per character (so the pieces' places are the characters'); a needle
// gives its three-character pieces, or itself when shorter.
int tokenizeGrams(Fts5Tokenizer *, void *context, int flags, const char *text, int size, TokenSink token)
{
    QVarLengthArray<int, kUsualCharacters> starts;
    for (int at = 0; at < size; at += characterBytes(text, at, size)) {
        starts.append(at);
    }
    const int count = int(starts.size());
    starts.append(size);
    const bool query = (flags & FTS5_TOKENIZE_QUERY) != 0;
    if (query && count < kGramCharacters) {
        return count > 0 ? token(context, 0, text, size, 0, size) : SQLITE_OK;
    }
    const int pieces = query ? count - kGramCharacters + 1 : count;
    for (int i = 0; i < pieces; ++i) {
        const int end = starts[std::min(i + kGramCharacters, count)];
        if (const int rc = token(context, 0, text + starts[i], end - starts[i], starts[i], end);
            rc != SQLITE_OK) {
            return rc;
        }
    }
    return SQLITE_OK;
}

int createGrams(void *, const char **, int, Fts5Tokenizer **out)
{
    // The tokenizer keeps no state: any non-null handle does.
    static char handle;
    *out = reinterpret_cast<Fts5Tokenizer *>(&handle);
    return SQLITE_OK;
}

void deleteGrams(Fts5Tokenizer *) {}

fts5_api *fts5Of(sqlite3 *db)
{
    fts5_api *api = nullptr;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &statement, nullptr) == SQLITE_OK) {
        sqlite3_bind_pointer(statement, 1, static_cast<void *>(&api), "fts5_api_ptr", nullptr);
        sqlite3_step(statement);
    }
    sqlite3_finalize(statement);
    return api;
}

} // namespace

std::optional<QByteArray> foldedRecordText(QByteArrayView record, int offset)
{
    RecordReader reader(record);
    const std::optional<QByteArrayView> text = reader.readTextBytes(offset);
    if (!text || !reader.ok()) {
        return std::nullopt;
    }
    return foldText(*text);
}

bool recordTextContains(QByteArrayView record, int offset, QByteArrayView foldedNeedle)
{
    RecordReader reader(record);
    const std::optional<QByteArrayView> text = reader.readTextBytes(offset);
    return text && reader.ok() && containsFolded(*text, foldedNeedle);
}

QString textIndexMatch(QByteArrayView foldedNeedle)
{
    auto quoted = [](QByteArrayView piece) {
        QString text = QString::fromUtf8(piece);
        text.replace(u'"', u"\"\""_s);
        return u'"' + text + u'"';
    };
    if (foldedNeedle.isEmpty()) {
        return {};
    }
    if (!textIndexUsesWholePieces(foldedNeedle)) {
        return quoted(foldedNeedle) + u" *"_s;
    }
    // Every three-character piece of the needle (each once); the record's text then decides.
    QVarLengthArray<int, kUsualCharacters> starts;
    const int size = int(foldedNeedle.size());
    for (int at = 0; at < size; at += characterBytes(foldedNeedle.data(), at, size)) {
        starts.append(at);
    }
    starts.append(size);
    QStringList pieces;
    for (int i = 0; i + kGramCharacters < starts.size(); ++i) {
        const QString piece = quoted(foldedNeedle.sliced(starts[i], starts[i + kGramCharacters] - starts[i]));
        if (!pieces.contains(piece)) {
            pieces.append(piece);
        }
    }
    return pieces.join(u" AND "_s);
}

bool textIndexUsesWholePieces(QByteArrayView foldedNeedle)
{
    return characterCount(foldedNeedle) >= kGramCharacters;
}

bool registerTextGramsTokenizer(sqlite3 *db)
{
    fts5_api *api = fts5Of(db);
    if (!api) {
        return false;
    }
    static fts5_tokenizer grams{createGrams, deleteGrams, tokenizeGrams};
    return api->xCreateTokenizer(api, kTextGramsTokenizer, nullptr, &grams, nullptr) == SQLITE_OK;
}

} // namespace nimbrel::storage
