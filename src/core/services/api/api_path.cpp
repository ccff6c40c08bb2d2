#include "core/services/api/api_path.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace nimbrel {

QString encodePathSegment(const QString &id)
{
    if (id.isEmpty() || id == u"."_s || id == u".."_s) {
        return QString();
    }
    // Unreserved characters stay as they are; everything else, "/" included, is encoded.
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

std::optional<QString> apiPath(const QString &pattern, const QStringList &ids)
{
    QStringList segments;
    segments.reserve(ids.size());
    for (const QString &id : ids) {
        segments.append(encodePathSegment(id));
        if (segments.last().isEmpty()) {
            return std::nullopt;
        }
    }
    // One pass over the pattern, so the "%xx" of an encoded id is never taken for a placeholder.
    QString path;
    path.reserve(pattern.size() + 16 * ids.size());
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == u'%' && i + 1 < pattern.size() && pattern.at(i + 1).isDigit()) {
            const int index = pattern.at(i + 1).digitValue() - 1;
            if (index >= 0 && index < segments.size()) {
                path += segments.at(index);
                ++i;
                continue;
            }
        }
        path += c;
    }
    return path;
}

} // namespace nimbrel
