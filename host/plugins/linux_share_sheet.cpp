#include "linux_share_sheet.h"

#include <QDesktopServices>
#include <QUrl>
#include <QUrlQuery>

namespace nimbrel::host {

QUrl LinuxShareSheet::mailLinkFor(const QString &text)
{
    QUrl url(QStringLiteral("mailto:"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("body"), QString::fromLatin1(QUrl::toPercentEncoding(text)));
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

QCoro::Task<bool> LinuxShareSheet::shareText(QString text)
{
    if (text.isEmpty()) {
        co_return false;
    }
    co_return QDesktopServices::openUrl(mailLinkFor(text));
}

} // namespace nimbrel::host
