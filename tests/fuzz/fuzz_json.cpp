// The JSON layer and the reply envelope: any bytes parse or fail without crashing, a parsed value
// is written out and read back, and the envelope and the record reader take any value.

#include "fuzz_common.h"

#include <core/services/api/api_response.h>
#include <core/utils/json.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    nimbrel::fuzz::setUp();
    const std::optional<nimbrel::Json> parsed = nimbrel::parseJson(nimbrel::fuzz::bytesOf(data, size));
    if (!parsed) {
        return 0;
    }
    // What the client writes of a value it read, it reads back.
    if (!nimbrel::parseJson(nimbrel::dumpJson(*parsed))) {
        __builtin_trap();
    }
    QString error;
    (void)nimbrel::envelopeFromJson(*parsed, &error);
    nimbrel::JsonReader reader(*parsed);
    for (const char *key : {"code", "message", "data", "id", "type", "seq"}) {
        (void)reader.optString(key);
        (void)reader.optInt(key);
        (void)reader.optDouble(key);
        (void)reader.optBool(key);
        (void)reader.optIdText(key);
        (void)reader.optTime(key);
        (void)reader.optStringList(key);
        (void)reader.object(key);
        (void)reader.array(key);
    }
    return 0;
}
