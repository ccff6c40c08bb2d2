#pragma once

// Where a voice note is played from. Before it plays, a note is fetched once into the application's
// private temporary folder and played from there; when that fails it is streamed from its address:
//
//   const std::optional<QString> local = co_await ensureLocalVoice(address, item->id);
//   player->play(local ? QUrl::fromLocalFile(*local) : QUrl(address));
//
// The fetch is a plain GET of its own client (never the bearer token) that gives up after 20 s
// without data; only a 200 reply with a body is kept. The file's name comes from the message id,
// reduced to a hash, and the address's extension when it is one to five letters or digits ("m4a"
// otherwise), so no text from the server can steer where the file goes.

#include <QCoroTask>

#include <QString>

#include <chrono>
#include <optional>

namespace nimbrel {

inline constexpr auto kVoiceReceiveTimeout = std::chrono::seconds{20};

// The extension of a voice address: the text after the last "." before any "?", kept when it is
// one to five ASCII letters or digits, else "m4a".
QString voiceNoteExtension(const QString &address);
// "voice_" + a hash of the message id + "." + the extension.
QString voiceNoteFileName(const QString &messageId, const QString &address);

// The local copy of the note at `address`: from the process's map when its file is still there,
// else the file in the private temporary folder when it is there and not empty, else freshly
// fetched. None when it cannot be fetched (the caller streams the address).
QCoro::Task<std::optional<QString>> ensureLocalVoice(QString address, QString messageId);

// How many notes the map holds (tests).
int voiceFileCacheSize();
void clearVoiceFileCache();

} // namespace nimbrel
