/*
 * Hands a text to the desktop's mail handler as a mailto link and passes a file on to
 * revealInFileManager(), reporting the outcome as a bool.
 */
#include "linux_share_sheet.h"

#include "desktop_file_manager.h"

#include <QDesktopServices>
#include <QUrl>
#include <QUrlQuery>

namespace nimbrel::host {

QUrl LinuxShareSheet::mailLinkFor(const QString &text)
{
    QUrl url(QStringLiteral("mailto:"));
    QUrlQuery query;
    // Encoded first, so that & or # in the text stays inside the body: a&b travels as a%26b.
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

QCoro::Task<bool> LinuxShareSheet::shareFile(QString path)
{
    auto revealed = revealInFileManager(std::move(path));
    co_return co_await revealed;
}

} // namespace nimbrel::host
