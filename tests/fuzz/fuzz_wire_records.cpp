// Every wire record reader, given any JSON value (and the "data" of an envelope-shaped one).

#include "fuzz_common.h"

#include <core/services/api/models/chat.h>
#include <core/services/api/models/chat_media.h>
#include <core/services/api/models/chat_member.h>
#include <core/services/api/models/join_request.h>
#include <core/services/api/models/message.h>
#include <core/services/api/models/message_content.h>
#include <core/services/api/models/search_message_result.h>
#include <core/services/api/models/user_chat.h>
#include <core/services/api/user.h>
#include <core/utils/json.h>

namespace {

using nimbrel::Json;

// Runs the readers one after another on the same value. Their results are discarded, because a
// rejected record is a normal outcome here; only a crash or a sanitizer report counts as a
// finding. The error text is shared, so each reader may find what an earlier one left in it.
void readAll(const Json &value)
{
    QString error;
    (void)nimbrel::User::fromJson(value, &error);
    (void)nimbrel::wire::Chat::fromJson(value, &error);
    (void)nimbrel::wire::ChatMediaCounts::fromJson(value, &error);
    (void)nimbrel::wire::ChatMediaItem::fromJson(value, &error);
    (void)nimbrel::wire::ChatMediaResult::fromJson(value, &error);
    (void)nimbrel::wire::ChatMember::fromJson(value, &error);
    (void)nimbrel::wire::MuteStatus::fromJson(value, &error);
    (void)nimbrel::wire::MemberPage::fromJson(value, &error);
    (void)nimbrel::wire::JoinRequest::fromJson(value, &error);
    (void)nimbrel::wire::ReplyInfo::fromJson(value, &error);
    (void)nimbrel::wire::ReactionInfo::fromJson(value, &error);
    (void)nimbrel::wire::Message::fromJson(value, &error);
    (void)nimbrel::wire::MediaInfo::fromJson(value, &error);
    (void)nimbrel::wire::FileInfo::fromJson(value, &error);
    (void)nimbrel::wire::VoiceInfo::fromJson(value, &error);
    (void)nimbrel::wire::StickerContent::fromJson(value, &error);
    (void)nimbrel::wire::ContactCardInfo::fromJson(value, &error);
    (void)nimbrel::wire::MessageContent::fromJson(value, &error);
    (void)nimbrel::wire::SearchMessageItem::fromJson(value, &error);
    (void)nimbrel::wire::SearchMessageResult::fromJson(value, &error);
    (void)nimbrel::wire::UserChat::fromJson(value, &error);
}

} // namespace

// Input that is not JSON ends early with 0, so the readers only meet values the parser accepted.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    nimbrel::fuzz::setUp();
    const std::optional<Json> parsed = nimbrel::parseJson(nimbrel::fuzz::bytesOf(data, size));
    if (!parsed) {
        return 0;
    }
    readAll(*parsed);
    // Replies carry their record under "data", so one level is unwrapped. For {"data":{"id":"1"}}
    // the readers first see the outer object and then {"id":"1"}. A "data" nested deeper is not
    // followed, and arrays and scalars are read only as they are.
    if (parsed->is_object()) {
        if (const auto inner = parsed->find("data"); inner != parsed->end()) {
            readAll(*inner);
        }
    }
    return 0;
}
