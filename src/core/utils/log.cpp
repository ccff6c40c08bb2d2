/*
 * Masks credentials in each message, then writes the line to the debug output and to the sink, if
 * one is installed. The sink is one slot shared by the process, which ScopedLogSink swaps and
 * later restores.
 */
#include "core/utils/log.h"

#include <QDebug>
#include <QRegularExpression>

namespace nimbrel {
namespace {

LogSink &currentSink()
{
    static LogSink sink;
    return sink;
}

const QString kRedacted = QStringLiteral("***");

} // namespace

QString redactSecrets(const QString &line)
{
    // Group 1 in each pattern is the part that stays, so a masked line still shows which
    // credential was there.
    static const QRegularExpression bearer(QStringLiteral(R"((Bearer\s+)[^\s"',;]+)"),
                                           QRegularExpression::CaseInsensitiveOption);
    // The value ends at the next parameter or fragment: "?sid=ab1&x=2" becomes "?sid=***&x=2".
    static const QRegularExpression queryToken(
        QStringLiteral(R"(([?&](?:token|access_token|refresh_token|sid|session_id)=)[^&\s"'#]+)"),
        QRegularExpression::CaseInsensitiveOption);
    // The value part steps over backslash escapes, so a quote escaped inside a password does not
    // end the match early.
    static const QRegularExpression jsonSecret(
        QStringLiteral(
            R"re(("(?:token|access_token|refresh_token|auth_token|fallback_auth_token|password|old_password|new_password|pay_password|code|session_id)"\s*:\s*)"(?:[^"\\]|\\.)*")re"),
        QRegularExpression::CaseInsensitiveOption);

    QString out = line;
    out.replace(bearer, QStringLiteral("\\1") + kRedacted);
    out.replace(queryToken, QStringLiteral("\\1") + kRedacted);
    out.replace(jsonSecret, QStringLiteral("\\1\"") + kRedacted + QStringLiteral("\""));
    return out;
}

void log(QStringView area, const QString &message)
{
    const QString line = redactSecrets(QLatin1Char('[') + area.toString() + QStringLiteral("] ") + message);
    qDebug().noquote() << line;
    // An empty std::function tests false: no sink is installed.
    if (const LogSink &sink = currentSink()) {
        sink(line);
    }
}

ScopedLogSink::ScopedLogSink(LogSink sink)
    : m_previous(std::move(currentSink()))
{
    currentSink() = std::move(sink);
}

// Guards must end in reverse order of their creation, or an earlier sink replaces one still in
// use.
ScopedLogSink::~ScopedLogSink()
{
    currentSink() = std::move(m_previous);
}

} // namespace nimbrel
