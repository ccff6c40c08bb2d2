/*
 * Finds web addresses in text and opens them. One shared pattern serves both the test and the
 * splitting, so a text that containsLink accepts has at least one link piece in splitLinks.
 * openLink first sorts out the system's links by scheme; what is left gets a web scheme where it
 * has none and goes to the in-app browser.
 */
#include "shared/utils/link_utils.h"

#include "core/platform/plugin_registry.h"
#include "core/platform/system_services.h"
#include "core/utils/log.h"
#include "shared/widgets/in_app_browser.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

namespace nimbrel {
namespace {

// The white space that ends an address: the characters JavaScript's \s stands for, so an address
// followed by a non-breaking or an ideographic space ends there as well.
const QString kEnd = QStringLiteral(R"([^\t\n\x{000B}\f\r \x{00A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029})"
                                    R"(\x{202F}\x{205F}\x{3000}\x{FEFF}<>])");

} // namespace

const QRegularExpression &LinkUtils::urlRegex()
{
    static const QRegularExpression regex(QStringLiteral("https?://%1+|www\\.%1+").arg(kEnd),
                                          QRegularExpression::CaseInsensitiveOption);
    return regex;
}

bool LinkUtils::containsLink(const QString &text)
{
    return urlRegex().match(text).hasMatch();
}

QList<LinkSpan> LinkUtils::splitLinks(const QString &text)
{
    QList<LinkSpan> spans;
    qsizetype position = 0;
    for (auto it = urlRegex().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (match.capturedStart() > position) {
            spans.append({text.mid(position, match.capturedStart() - position), false});
        }
        spans.append({match.captured(0), true});
        position = match.capturedEnd();
    }
    if (position < text.size()) {
        spans.append({text.mid(position), false});
    }
    return spans;
}

QString LinkUtils::withWebScheme(const QString &url)
{
    // Letter case does not matter: "HTTP://example.com" is a web address as it stands.
    if (url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
        url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        return url;
    }
    return QStringLiteral("https://") + url;
}

bool LinkUtils::isSystemLink(const QString &url)
{
    const QString scheme = QUrl(url).scheme().toLower();
    return scheme == QLatin1String("tel") || scheme == QLatin1String("mailto") ||
           scheme == QLatin1String("sms");
}

// The address is taken by value, so the coroutine owns its copy while it is suspended.
QCoro::Task<> LinkUtils::openLink(QWidget *context, QString url)
{
    const QPointer<QWidget> alive(context);
    if (isSystemLink(url)) {
        if (auto *launcher = platform().find<UrlLauncherService>()) {
            auto launchTask = launcher->launch(QUrl(url));
            co_await launchTask;
        } else {
            log(u"Link", notAvailableError(Component::UrlLauncher));
        }
        co_return;
    }
    const QString address = withWebScheme(url);
    // Also ends the call when `context` was null from the start.
    if (!alive) {
        co_return;
    }
    const std::optional<QString> noTitle;
    auto openTask = InAppBrowser::open(alive, address, noTitle);
    co_await openTask;
}

} // namespace nimbrel
