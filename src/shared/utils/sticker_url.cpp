/*
 * Classifies sticker files by format or address and reads the pack id out of the address.
 */
#include "shared/utils/sticker_url.h"

#include <QRegularExpression>

namespace nimbrel {

bool isTgsUrl(const QString &url, const QString &format)
{
    // A given format decides alone and is compared with its letter case, so the address is not
    // looked at.
    if (!format.isEmpty()) {
        return format == QLatin1String("tgs");
    }
    return url.section(QLatin1Char('?'), 0, 0).toLower().endsWith(QLatin1String(".tgs"));
}

std::optional<qint64> stickerPackIdFromUrl(const QString &url)
{
    static const QRegularExpression pattern(QStringLiteral("/uploads/stickers/(\\d+)/"));
    const QRegularExpressionMatch match = pattern.match(url);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 id = match.captured(1).toLongLong(&ok);
    // Digits too large for a qint64 give no pack.
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

} // namespace nimbrel
