#pragma once

// Case-insensitive containment inside a record's text, and the index that serves it.
//
// A text is compared after Unicode case folding, as UTF-8 bytes. The index over a collection's
// searchable text is an FTS5 table of the folded text (no copy of it is kept: the table is
// contentless) whose tokenizer, registered on each connection under kTextGramsTokenizer, cuts the
// text into the up to three characters that start at each of its characters:
//
//   "chat" -> "cha" "hat" "at" "t"
//
// A needle of three or more characters is looked up as all of its three-character pieces (the
// texts that hold them all, among which the record's text decides); one of one or two characters
// as a prefix of the pieces, which finds exactly the texts that hold it:
//
//   textIndexMatch("hats") -> "\"hat\" AND \"ats\""    textIndexMatch("a") -> "\"a\" *"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

struct sqlite3;

namespace nimbrel::storage {

inline constexpr char kTextGramsTokenizer[] = "store_text_grams";

// The text in a record's text slot, case-folded, as UTF-8; none when the text is absent or the
// record cannot be read.
std::optional<QByteArray> foldedRecordText(QByteArrayView record, int offset);
// Whether the record's text holds the case-folded needle anywhere; an absent or unreadable text
// holds nothing, and every text holds an empty needle.
bool recordTextContains(QByteArrayView record, int offset, QByteArrayView foldedNeedle);

// The FTS5 query that finds the texts that may hold a case-folded needle (UTF-8); empty for an
// empty needle, which the index cannot serve.
QString textIndexMatch(QByteArrayView foldedNeedle);
// Whether the needle is long enough to be looked up by its whole pieces (as a prefix otherwise).
bool textIndexUsesWholePieces(QByteArrayView foldedNeedle);

// Registers the tokenizer on a connection; false when SQLite has no FTS5.
bool registerTextGramsTokenizer(sqlite3 *db);

} // namespace nimbrel::storage
