/*
 * Routes host calls to handlers through one process-wide table keyed by channel name, so two
 * MethodChannel objects with the same name share one handler. The table has no lock, so setting
 * and invoking must not overlap across threads.
 */
#include "core/platform/method_channel.h"

#include "core/utils/log.h"

#include <QHash>

#include <exception>

namespace nimbrel {
namespace {

// Built on first use, so a channel set up during static initialisation still finds a constructed
// table.
QHash<QString, MethodChannel::Handler> &handlers()
{
    static QHash<QString, MethodChannel::Handler> table;
    return table;
}

} // namespace

void MethodChannel::setMethodCallHandler(Handler handler) const
{
    if (handler) {
        handlers().insert(m_name, std::move(handler));
    } else {
        handlers().remove(m_name);
    }
}

bool MethodChannel::invoke(const QString &channel, const MethodCall &call)
{
    const auto it = handlers().constFind(channel);
    if (it == handlers().cend()) {
        return false;
    }
    // A copy: the handler may replace itself while it runs.
    const Handler handler = *it;
    try {
        handler(call);
    } catch (const std::exception &e) {
        log(u"Platform",
            QStringLiteral("%1 failed on %2: %3").arg(call.method, channel, QString::fromUtf8(e.what())));
    } catch (...) {
        log(u"Platform", QStringLiteral("%1 failed on %2").arg(call.method, channel));
    }
    return true;
}

} // namespace nimbrel
