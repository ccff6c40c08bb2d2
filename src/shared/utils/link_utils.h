#pragma once

// Web addresses in message texts: finding them and opening them.
//
//   if (LinkUtils::containsLink(text)) { ... draw through LinkText ... }
//   spawn(u"Chat", LinkUtils::openLink(this, url));
//
// An address is "http://" or "https://" followed by anything but white space, "<" and ">", or
// "www." followed by such characters (letter case ignored); it ends at the first white space, "<" or
// ">", so punctuation written right after it belongs to it.

#include <QList>
#include <QRegularExpression>
#include <QString>

#include <QCoroTask>

class QWidget;

namespace nimbrel {

// One piece of a text: a link or the text between links.
struct LinkSpan {
    QString text;
    bool isLink = false;

    friend bool operator==(const LinkSpan &, const LinkSpan &) = default;
};

class LinkUtils {
public:
    LinkUtils() = delete;

    static const QRegularExpression &urlRegex();
    static bool containsLink(const QString &text);
    // The text cut into plain and link pieces, in order; no empty pieces.
    static QList<LinkSpan> splitLinks(const QString &text);

    // The address with "https://" in front unless it already starts with a web scheme.
    static QString withWebScheme(const QString &url);
    // Whether the address is a phone, mail or SMS link, which the system handles.
    static bool isSystemLink(const QString &url);

    // Phone, mail and SMS links go to the system (and the call waits for the launch); everything else
    // opens in the in-app browser over `context`'s window and the call waits until it is closed.
    // Nothing opens when `context` is gone by then.
    static QCoro::Task<> openLink(QWidget *context, QString url);
};

} // namespace nimbrel
