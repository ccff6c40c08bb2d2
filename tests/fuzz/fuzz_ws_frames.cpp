// Incoming WebSocket text frames: decoded, then dispatched to handlers of the usual events.

#include "fuzz_common.h"

#include <core/services/api/ws_handler_registry.h>
#include <core/services/api/ws_message.h>
#include <core/utils/json.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    nimbrel::fuzz::setUp();
    // Built once, on the first input, and shared by the later ones. It is never deleted, so it is
    // not torn down while the process exits.
    static nimbrel::WSHandlerRegistry *registry = [] {
        auto *made = new nimbrel::WSHandlerRegistry;
        for (const QString &event : {QStringLiteral("new_message"), QStringLiteral("typing"),
                                     QStringLiteral("pong"), QStringLiteral("message_recalled")}) {
            made->registerHandler(event, [](const nimbrel::Json &frame) {
                nimbrel::JsonReader reader(frame);
                (void)reader.optString("type");
                (void)reader.object("data");
            });
        }
        return made;
    }();
    // fromUtf8 turns invalid bytes into replacement characters, so the decoder gets a valid string
    // whatever the input holds.
    const QString text = QString::fromUtf8(nimbrel::fuzz::bytesOf(data, size));
    QString error;
    // Frames of events without a handler are dispatched too, which exercises the registry's lookup
    // miss.
    if (const std::optional<nimbrel::Json> frame = nimbrel::WSMessage::decodeFrame(text, &error)) {
        registry->dispatch(*frame);
    }
    return 0;
}
