#pragma once

// What the announcement detail shows: the HTML document of one announcement in the light or dark
// palette, its plain-text form when no web view can show it, and what becomes of a link the reader
// follows in it.
//
//   view->loadHtml(announcementHtml(a, theme.isDark()), QUrl(ApiConfig::apiOrigin() + u"/"_s));
//   label->setText(announcementPlainText(a.content));
//   if (announcementLinkAction(url) == AnnouncementLinkAction::OpenOutside) { ... }

#include "features/announcement/models/announcement.h"

#include <QString>
#include <QUrl>

namespace nimbrel {

// "&", "<", ">" and the double quote as entities ("&" first); the rest unchanged.
QString escapeAnnouncementHtml(const QString &text);

// The body with every picture or link on the loopback uploads path ("http(s)://localhost[:port]/
// uploads/" or 127.0.0.1) made relative ("/uploads/"), so it loads from the API host.
QString rewriteLocalUploads(const QString &content);

// The meta line: the publication time and, with views, the "an_views" text, joined by " · ".
QString announcementMetaLine(const Announcement &announcement);

// The whole document: head, style sheet in the palette, title (escaped), meta line (escaped) and
// the body as HTML.
QString announcementHtml(const Announcement &announcement, bool dark);

// The body as plain text: line breaks for <br> and closing block tags, no other tags, the common
// entities decoded, at most one blank line in a row, trimmed.
QString announcementPlainText(const QString &content);

// A link followed in the shown document: web addresses open outside it, everything else is
// refused. The document never leads the view elsewhere.
enum class AnnouncementLinkAction { OpenOutside, Block };
AnnouncementLinkAction announcementLinkAction(const QUrl &url);

} // namespace nimbrel
