/*
 * Builds the text of a microphone error from a fixed phrase per kind.
 */
#include "core/platform/microphone_recorder.h"

using namespace Qt::StringLiterals;

namespace nimbrel {

QString MicrophoneError::text() const
{
    QString name;
    switch (kind) {
    case MicrophoneErrorKind::DeviceNotFound:
        name = u"device not found"_s;
        break;
    case MicrophoneErrorKind::PermissionDenied:
        name = u"permission denied"_s;
        break;
    case MicrophoneErrorKind::Unsupported:
        name = u"format not supported"_s;
        break;
    case MicrophoneErrorKind::Failed:
        name = u"recording failed"_s;
        break;
    }
    // DeviceNotFound with details "busy" gives "device not found: busy"; with empty details the
    // phrase stands alone, without a trailing colon.
    return details.isEmpty() ? name : name + u": "_s + details;
}

} // namespace nimbrel
