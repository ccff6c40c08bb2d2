/*
 * Shows web pages, plain text, pictures and given HTML in a text browser widget. Calls for an
 * address end in navigate(), which replaces a running request, records history and starts a
 * download; onFinished() then picks a branch by content type and fills the browser, with HTML
 * passing through sanitizeHtml() first. loadHtml() skips the network and keeps its text in
 * m_document for reload(). Links are resolved against m_current, m_back and m_forward hold the
 * history, and m_reply marks the one request whose result still counts.
 */
#include "linux_web_view.h"

#include <core/utils/log.h>

#include <QCoreApplication>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

namespace nimbrel::host {
namespace {

// Pages larger than this are not shown.
constexpr qint64 kMaxPageBytes = 8 * 1024 * 1024;
// Counts time without any transferred bytes, not the whole download, so a slow page that keeps
// arriving is not cut off.
constexpr int kTransferTimeoutMs = 30'000;
constexpr int kMaxRedirects = 10;
constexpr int kLoadedPercent = 100;
const QString kPictureResource = QStringLiteral("nimbrel-page-picture");

bool isWebUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// Shows a document without fetching anything it refers to.
class PageBrowser final : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;

    QVariant loadResource(int type, const QUrl &name) override
    {
        // Only what the view put into the document itself (a picture page) is shown.
        if (type == QTextDocument::ImageResource && name.toString() == kPictureResource) {
            return document()->resource(type, name);
        }
        return {};
    }
};

QString attributeOf(const QString &tag, const QString &name)
{
    static const QRegularExpression quoted(
        QStringLiteral(R"re(\b%1\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))re"),
        QRegularExpression::CaseInsensitiveOption);
    // The static expression serves as a template; the attribute name replaces its %1 here, so each
    // call builds its own expression.
    const QRegularExpression re(quoted.pattern().arg(name), quoted.patternOptions());
    const QRegularExpressionMatch m = re.match(tag);
    if (!m.hasMatch()) {
        return {};
    }
    // One of the three groups holds the value, depending on double, single or no quotes. An absent
    // and an empty attribute both end as an empty string.
    for (int i = 1; i <= 3; ++i) {
        if (m.capturedLength(i) > 0) {
            return m.captured(i);
        }
    }
    return {};
}

} // namespace

QString LinuxWebView::sanitizeHtml(const QString &html)
{
    static const QRegularExpression blocks(
        QStringLiteral(R"(<(script|iframe|object|embed|template)\b[^>]*>.*?</\1\s*>)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression singles(
        QStringLiteral(R"(<(script|iframe|object|embed|link|meta\s+http-equiv)\b[^>]*/?>)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression images(
        // Quoted attribute values may hold ">".
        QStringLiteral(R"(<img\b(?:[^>"']|"[^"]*"|'[^']*')*>)"), QRegularExpression::CaseInsensitiveOption);

    QString out = html;
    // Paired elements go first, together with their content. Taking the single tags first would
    // remove an opening script tag and leave its code behind as page text.
    out.remove(blocks);
    out.remove(singles);

    QString withoutImages;
    withoutImages.reserve(out.size());
    qsizetype last = 0;
    // Copies the text between the images and puts the alt text in their place: an image with alt
    // Map becomes [Map], one without alt leaves nothing.
    for (auto it = images.globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        withoutImages += QStringView(out).mid(last, m.capturedStart() - last);
        const QString alt = attributeOf(m.captured(0), QStringLiteral("alt"));
        if (!alt.isEmpty()) {
            withoutImages += QLatin1Char('[') + alt.toHtmlEscaped() + QLatin1Char(']');
        }
        last = m.capturedEnd();
    }
    withoutImages += QStringView(out).mid(last);
    return withoutImages;
}

LinuxWebView::LinuxWebView(QWidget *parent)
    : WebView(parent)
    , m_browser(new PageBrowser(this))
    , m_http(new QNetworkAccessManager(this))
{
    setObjectName(QStringLiteral("webView"));
    m_browser->setObjectName(QStringLiteral("webViewPage"));
    // The browser does not move by itself; anchorClicked leads to followLink(), which decides what
    // happens.
    m_browser->setOpenLinks(false);
    m_browser->setOpenExternalLinks(false);
    m_browser->setFrameShape(QFrame::NoFrame);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);

    m_http->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    connect(m_browser, &QTextBrowser::anchorClicked, this, &LinuxWebView::followLink);
}

LinuxWebView::~LinuxWebView()
{
    if (m_reply) {
        m_reply->abort();
    }
}

void LinuxWebView::loadUrl(const QUrl &url)
{
    navigate(url, History::Push);
}

void LinuxWebView::loadHtml(const QString &html, const QUrl &baseUrl)
{
    if (m_reply) {
        QNetworkReply *old = m_reply;
        // The order matters: abort() can emit finished at once, so the old reply is forgotten and
        // disconnected first, or onFinished() would take it for the current page.
        m_reply = nullptr;
        old->disconnect(this);
        old->abort();
        old->deleteLater();
    }
    m_back.clear();
    m_forward.clear();
    m_document = html;
    m_current = baseUrl;
    Q_EMIT pageStarted(baseUrl);
    m_browser->document()->setBaseUrl(baseUrl);
    m_browser->setHtml(sanitizeHtml(html));
    m_title = m_browser->document()->metaInformation(QTextDocument::DocumentTitle).trimmed();
    m_browser->verticalScrollBar()->setValue(0);
    Q_EMIT progressChanged(kLoadedPercent);
    Q_EMIT pageFinished(baseUrl);
}

void LinuxWebView::reload()
{
    // m_document is set for a page from loadHtml() and reset by navigate(), so pages from the
    // network are fetched again.
    if (m_document) {
        loadHtml(*m_document, m_current);
        return;
    }
    if (m_current.isValid()) {
        navigate(m_current, History::Keep);
    }
}

void LinuxWebView::goBack()
{
    if (m_back.isEmpty()) {
        return;
    }
    // The present page is saved before navigate() overwrites m_current. With A and B behind C,
    // this leaves A behind and C ahead and loads B; Keep stops navigate() from recording the step
    // again.
    m_forward.prepend(m_current);
    navigate(m_back.takeLast(), History::Keep);
}

void LinuxWebView::goForward()
{
    if (m_forward.isEmpty()) {
        return;
    }
    m_back.append(m_current);
    navigate(m_forward.takeFirst(), History::Keep);
}

void LinuxWebView::followLink(const QUrl &link)
{
    const QUrl target = m_current.resolved(link);
    // A link within the present page only scrolls; it neither asks decideNavigation() nor enters
    // the history.
    if (target.adjusted(QUrl::RemoveFragment) == m_current.adjusted(QUrl::RemoveFragment) &&
        target.hasFragment()) {
        m_browser->scrollToAnchor(target.fragment());
        return;
    }
    // Asked before the scheme check, so decideNavigation() also sees links such as mailto that are
    // refused below.
    if (decideNavigation(target) == NavigationDecision::Prevent) {
        return;
    }
    if (!isWebUrl(target)) {
        log(u"WebView", QStringLiteral("refusing to follow a link with scheme \"%1\"").arg(target.scheme()));
        return;
    }
    navigate(target, History::Push);
}

void LinuxWebView::navigate(const QUrl &url, History history)
{
    if (!isWebUrl(url)) {
        log(u"WebView", QStringLiteral("refusing to load an address with scheme \"%1\"").arg(url.scheme()));
        Q_EMIT resourceError(QStringLiteral("only http and https pages are shown"));
        return;
    }
    if (m_reply) {
        QNetworkReply *old = m_reply;
        m_reply = nullptr;
        old->disconnect(this);
        old->abort();
        old->deleteLater();
    }
    // Loading the present address again adds no entry and keeps the forward list. A different
    // address clears it, since the pages ahead belong to the path just left.
    if (history == History::Push && m_current.isValid() && m_current != url) {
        m_back.append(m_current);
        m_forward.clear();
    }
    m_current = url;
    m_document.reset();
    Q_EMIT pageStarted(url);
    Q_EMIT progressChanged(0);

    QNetworkRequest request(url);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    request.setTransferTimeout(kTransferTimeoutMs);
    request.setHeader(QNetworkRequest::UserAgentHeader, QCoreApplication::applicationName());
    request.setRawHeader("Accept", "text/html,text/plain;q=0.9,image/*;q=0.8");
    QNetworkReply *reply = m_http->get(request);
    m_reply = reply;
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64 total) {
        if (received > kMaxPageBytes) {
            reply->abort();
            return;
        }
        if (total > 0) {
            // Capped at 99, because onFinished() sends 100 once the page is in place: 512 of 1024
            // bytes gives 50, and 1024 of 1024 gives 99. An unknown total sends nothing.
            Q_EMIT progressChanged(
                int(std::min<qint64>(kLoadedPercent - 1, received * kLoadedPercent / total)));
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onFinished(reply); });
}

void LinuxWebView::showNothing()
{
    m_title.clear();
    m_browser->clear();
}

void LinuxWebView::onFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    // A reply that has been replaced must not overwrite the newer page.
    if (reply != m_reply) {
        return;
    }
    m_reply = nullptr;

    // After redirects this is the last address, so relative links resolve against the place that
    // the page came from.
    const QUrl finalUrl = reply->url();
    if (isWebUrl(finalUrl)) {
        m_current = finalUrl;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Status 0 means that no HTTP answer came, as with an unknown host. A 404 is an error to Qt
    // too, but its body is still handled below and the HTTP error follows it.
    if (reply->error() != QNetworkReply::NoError && status == 0) {
        showNothing();
        Q_EMIT resourceError(reply->errorString());
        Q_EMIT progressChanged(kLoadedPercent);
        Q_EMIT pageFinished(m_current);
        return;
    }

    const QByteArray body = reply->readAll();
    const QByteArray type = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray().toLower();
    m_browser->document()->setBaseUrl(m_current);
    if (type.startsWith("image/")) {
        const QImage picture = QImage::fromData(body);
        m_title.clear();
        m_browser->clear();
        m_browser->document()->addResource(QTextDocument::ImageResource, QUrl(kPictureResource), picture);
        m_browser->setHtml(QStringLiteral("<img src=\"%1\">").arg(kPictureResource));
    } else if (type.startsWith("text/plain")) {
        // The encoding comes from a byte order mark, or is UTF-8 without one.
        auto decoder =
            QStringDecoder(QStringConverter::encodingForData(body).value_or(QStringConverter::Utf8));
        m_title.clear();
        m_browser->setPlainText(decoder.decode(body));
    } else if (type.isEmpty() || type.startsWith("text/html") || type.startsWith("application/xhtml")) {
        // A missing content type is treated as HTML too. The 8 is the length of charset=, so
        // text/html; charset="utf-8" yields utf-8 once the quotes are gone. Without a charset the
        // HTML itself is searched for one, and an unknown name falls back to UTF-8.
        const qsizetype charsetAt = type.indexOf("charset=");
        QByteArray charset =
            charsetAt >= 0 ? type.mid(charsetAt + 8).split(';').first().trimmed() : QByteArray();
        charset.replace('"', "");
        QStringDecoder decoder =
            charset.isEmpty() ? QStringDecoder::decoderForHtml(body) : QStringDecoder(charset.constData());
        if (!decoder.isValid()) {
            decoder = QStringDecoder(QStringConverter::Utf8);
        }
        const QString html = decoder.decode(body);
        m_browser->setHtml(sanitizeHtml(html));
        m_title = m_browser->document()->metaInformation(QTextDocument::DocumentTitle).trimmed();
    } else {
        showNothing();
        Q_EMIT resourceError(QStringLiteral("cannot show content of type %1").arg(QString::fromLatin1(type)));
    }
    if (status >= 400) {
        Q_EMIT resourceError(QStringLiteral("HTTP %1").arg(status));
    }
    m_browser->verticalScrollBar()->setValue(0);
    Q_EMIT progressChanged(kLoadedPercent);
    Q_EMIT pageFinished(m_current);
}

} // namespace nimbrel::host
