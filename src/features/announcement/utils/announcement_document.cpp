/*
 * Turns an announcement into what the detail screen can show: a complete HTML document or plain
 * text. announcementHtml() picks a palette, has the style sheet written from it, and puts the
 * escaped title and meta line around the body, whose loopback upload addresses are rewritten
 * first. announcementPlainText() works on the raw body alone, by ordered text replacements. The
 * link rule stands apart and looks only at the address. Nothing is kept between calls except the
 * compiled regular expressions.
 */
#include "features/announcement/utils/announcement_document.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_theme.h"
#include "features/announcement/utils/announcement_colors.h"
#include "features/announcement/utils/announcement_time.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

const QString kAnnouncementDocumentSeparator = u" · "_s;

// The six colours of one document. The style sheet takes them in this order as %1 to %6, so a
// change of order there must be matched in its placeholders.
struct AnnouncementDocumentPalette {
    QRgb background;
    QRgb text;
    QRgb secondary;
    QRgb accent;
    QRgb quote;
    QRgb rule;
};

// The page background comes from the theme's canvas, so the document blends with the screen around
// it; the other colours are fixed per mode.
AnnouncementDocumentPalette announcementDocumentPaletteFor(bool dark)
{
    using namespace announcement_colors;
    if (dark) {
        return {AppTheme::dark().canvas.rgba(), kTextDark, kSecondaryDark, kLinkDark, kQuoteDark, kRuleDark};
    }
    return {
        AppTheme::light().canvas.rgba(), kTextLight, kSecondaryLight, kBrandColor, kQuoteLight, kRuleLight};
}

const QRegularExpression &localUploads()
{
    static const QRegularExpression re(uR"(https?://(?:localhost|127\.0\.0\.1)(?::\d+)?/uploads/)"_s);
    return re;
}

// name() gives "#rrggbb" without the alpha, so 0xFF1C1C1E is written as "#1C1C1E". Only a percent
// sign followed by a digit is a placeholder, which is why "100%" can stand in the CSS as it is;
// new rules must not put a digit right after a percent sign.
QString styleSheet(const AnnouncementDocumentPalette &c)
{
    // CSS colours in capitals, as the page always wrote them.
    const auto col = [](QRgb value) { return QColor::fromRgba(value).name().toUpper(); };
    return u"* { box-sizing: border-box; }\n"
           "html, body { margin: 0; padding: 0; background: %1; color: %2; }\n"
           "body { font-family: -apple-system, BlinkMacSystemFont, \"PingFang SC\", \"Helvetica Neue\", "
           "\"Microsoft YaHei\", sans-serif; font-size: 16px; line-height: 1.75; padding: 20px 18px 48px; "
           "max-width: 760px; margin: 0 auto; word-wrap: break-word; overflow-wrap: anywhere; "
           "-webkit-text-size-adjust: 100%; }\n"
           "h1.ann-title { font-size: 22px; line-height: 1.4; margin: 0 0 10px; font-weight: 700; }\n"
           ".ann-meta { color: %3; font-size: 13px; margin-bottom: 20px; }\n"
           ".ann-meta b { color: %4; font-weight: 500; }\n"
           ".ann-content p { margin: 0 0 1em; }\n"
           ".ann-content img, .ann-content video { max-width: 100% !important; height: auto !important; "
           "border-radius: 6px; }\n"
           ".ann-content a { color: %4; text-decoration: none; }\n"
           ".ann-content blockquote { margin: 0 0 1em; padding: 8px 14px; border-left: 3px solid %6; "
           "background: %5; color: %3; }\n"
           ".ann-content pre { background: %5; overflow-x: auto; padding: 12px; border-radius: 6px; "
           "font-size: 13px; }\n"
           ".ann-content table { border-collapse: collapse; width: 100%; display: block; overflow-x: auto; "
           "}\n"
           ".ann-content td, .ann-content th { border: 1px solid %6; padding: 6px 8px; }\n"
           ".ann-content hr { border: none; border-top: 1px solid %6; margin: 1.5em 0; }\n"
           ".ann-content ul, .ann-content ol { padding-left: 1.4em; }\n"_s.arg(
               col(c.background), col(c.text), col(c.secondary), col(c.accent), col(c.quote), col(c.rule));
}

} // namespace

QString escapeAnnouncementHtml(const QString &text)
{
    QString out = text;
    // The ampersand goes first because the later steps add ampersands of their own: "<" becomes
    // "&lt;", and a later pass over "&" would turn that into "&amp;lt;".
    out.replace(u'&', u"&amp;"_s);
    out.replace(u'<', u"&lt;"_s);
    out.replace(u'>', u"&gt;"_s);
    out.replace(u'"', u"&quot;"_s);
    return out;
}

QString rewriteLocalUploads(const QString &content)
{
    QString out = content;
    out.replace(localUploads(), u"/uploads/"_s);
    return out;
}

QString announcementMetaLine(const Announcement &announcement)
{
    QString meta = announcementFeedTime(announcement.publishedAt);
    // A count of zero adds nothing, not even the separator, and exactly one view has a text of its
    // own because "an_views" is filled with a number.
    if (announcement.viewCount > 0) {
        meta += kAnnouncementDocumentSeparator +
                (announcement.viewCount == 1
                     ? nimbrel::tr(u"qa_view_one"_s)
                     : nimbrel::tr(u"an_views"_s, {{u"n"_s, QString::number(announcement.viewCount)}}));
    }
    return meta;
}

QString announcementHtml(const Announcement &announcement, bool dark)
{
    const AnnouncementDocumentPalette palette = announcementDocumentPaletteFor(dark);
    // All six values go into a single arg() call, which replaces the placeholders in one pass. A
    // title or body that contains "%1" therefore stays as written; chained arg() calls would
    // search the inserted text again and fill it in.
    return u"<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1, maximum-scale=5\">"
           "<style>\n%1</style></head>\n<body><h1 class=\"ann-title\">%2</h1>"
           "<div class=\"ann-meta\"><b>%3</b>%4%5</div>"
           "<div class=\"ann-content\">%6</div></body></html>"_s.arg(
               styleSheet(palette), escapeAnnouncementHtml(announcement.title),
               escapeAnnouncementHtml(nimbrel::tr(u"an_title"_s)), kAnnouncementDocumentSeparator,
               escapeAnnouncementHtml(announcementMetaLine(announcement)),
               rewriteLocalUploads(announcement.content));
}

// The order of the steps matters. Line ends are taken from the tags before the tags are removed,
// and entities are decoded after that, so an escaped "&lt;b&gt;" survives as the visible text
// "<b>" instead of being removed as a tag.
QString announcementPlainText(const QString &content)
{
    static const QRegularExpression lineBreak(uR"(<br\s*/?>)"_s, QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression blockEnd(uR"(</(p|div|h\d|li|blockquote)>)"_s,
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tag(uR"(<[^>]+>)"_s);
    static const QRegularExpression blankRun(uR"(\n{3,})"_s);
    QString text = content;
    text.replace(lineBreak, u"\n"_s);
    text.replace(blockEnd, u"\n\n"_s);
    text.remove(tag);
    text.replace(u"&nbsp;"_s, u" "_s);
    text.replace(u"&lt;"_s, u"<"_s);
    text.replace(u"&gt;"_s, u">"_s);
    text.replace(u"&quot;"_s, u"\""_s);
    // The ampersand is decoded last, so that "&amp;lt;" gives the text "&lt;" and is not decoded a
    // second time into "<".
    text.replace(u"&amp;"_s, u"&"_s);
    // "<p>A</p><br><p>B</p>" has three newlines after A by now, two from the closing tag and one
    // from the break; they shrink to two, which is one blank line.
    text.replace(blankRun, u"\n\n"_s);
    return text.trimmed();
}

AnnouncementLinkAction announcementLinkAction(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    // A web scheme alone is not enough, the address must name a host too. Relative links have no
    // scheme and so are blocked, as are "mailto:" and "javascript:".
    const bool web = (scheme == u"http"_s || scheme == u"https"_s) && !url.host().isEmpty();
    return web ? AnnouncementLinkAction::OpenOutside : AnnouncementLinkAction::Block;
}

} // namespace nimbrel
