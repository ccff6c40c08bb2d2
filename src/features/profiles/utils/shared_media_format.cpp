/*
 * Turns dates, sizes, durations, file names and message text into what the shared-media and search
 * screens show. Each function works from its arguments alone; `now` is passed in, so one list can
 * be written against a single moment. Both date formats go through dateText and differ only in the
 * form used within the current year.
 */
#include "features/profiles/utils/shared_media_format.h"

#include <QHash>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace nimbrel {

namespace {

constexpr qint64 kSharedMediaFormatKiB = 1024;
constexpr qint64 kSharedMediaFormatMiB = kSharedMediaFormatKiB * 1024;
constexpr qint64 kSharedMediaFormatGiB = kSharedMediaFormatMiB * 1024;

QString sharedMediaFormatOneDecimal(double value, const char *unit)
{
    return QString::number(value, 'f', 1) + u' ' + QLatin1String(unit);
}

// "HH:mm" today, `thisYear` on another day of this year, else "yyyy-MM-dd".
QString dateText(const QDateTime &at, const QDateTime &now, const QString &thisYear)
{
    const QDateTime local = at.toLocalTime();
    const QDate day = local.date();
    // Both moments are converted to local time before comparing, so "today" is the calendar day of
    // the user, not the last 24 hours: at 00:10 an item from 23:50 already shows its date.
    const QDate today = now.toLocalTime().date();
    if (day == today) {
        return local.toString(u"HH:mm"_s);
    }
    return local.toString(day.year() == today.year() ? thisYear : u"yyyy-MM-dd"_s);
}

} // namespace

QString formatSharedDate(const QDateTime &at, const QDateTime &now)
{
    return dateText(at, now, u"MM-dd"_s);
}

QString formatHitTime(const QDateTime &at, const QDateTime &now)
{
    return dateText(at, now, u"MM-dd HH:mm"_s);
}

QString formatSharedFileSize(qint64 bytes)
{
    if (bytes < kSharedMediaFormatKiB) {
        return QString::number(bytes) + u" B"_s;
    }
    if (bytes < kSharedMediaFormatMiB) {
        return sharedMediaFormatOneDecimal(double(bytes) / kSharedMediaFormatKiB, "KB");
    }
    if (bytes < kSharedMediaFormatGiB) {
        return sharedMediaFormatOneDecimal(double(bytes) / kSharedMediaFormatMiB, "MB");
    }
    return sharedMediaFormatOneDecimal(double(bytes) / kSharedMediaFormatGiB, "GB");
}

QString formatMediaDuration(qint64 milliseconds)
{
    // The part second is dropped and a negative length counts as zero: 65999 ms gives 65 s and
    // "1:05".
    const qint64 seconds = std::max<qint64>(0, milliseconds / 1000);
    return QString::number(seconds / 60) + u':' + QString::number(seconds % 60).rightJustified(2, u'0');
}

FileIconKind fileIconKind(const std::optional<QString> &fileName)
{
    if (!fileName) {
        return FileIconKind::Generic;
    }
    static const QHash<QString, FileIconKind> kinds = {
        {u"pdf"_s, FileIconKind::Pdf},          {u"doc"_s, FileIconKind::Document},
        {u"docx"_s, FileIconKind::Document},    {u"xls"_s, FileIconKind::Spreadsheet},
        {u"xlsx"_s, FileIconKind::Spreadsheet}, {u"ppt"_s, FileIconKind::Slides},
        {u"pptx"_s, FileIconKind::Slides},      {u"zip"_s, FileIconKind::Archive},
        {u"rar"_s, FileIconKind::Archive},      {u"7z"_s, FileIconKind::Archive},
        {u"mp3"_s, FileIconKind::Audio},        {u"wav"_s, FileIconKind::Audio},
        {u"aac"_s, FileIconKind::Audio},        {u"mp4"_s, FileIconKind::Video},
        {u"avi"_s, FileIconKind::Video},        {u"mov"_s, FileIconKind::Video},
        {u"jpg"_s, FileIconKind::Image},        {u"jpeg"_s, FileIconKind::Image},
        {u"png"_s, FileIconKind::Image},        {u"gif"_s, FileIconKind::Image},
    };
    const qsizetype dot = fileName->lastIndexOf(u'.');
    // Only the last extension counts: "a.tar.gz" is looked up as "gz" and gets the generic icon,
    // while "REPORT.PDF" finds "pdf". A name ending in a point has an empty extension and is
    // generic too.
    const QString extension = (dot < 0 ? *fileName : fileName->mid(dot + 1)).toLower();
    return kinds.value(extension, FileIconKind::Generic);
}

QStringList extractUrls(const QString &text)
{
    // Compiled once and shared by later calls. Punctuation directly after an address is not white
    // space and stays part of it; repeated addresses are all kept.
    static const QRegularExpression pattern(u"https?://[^\\s]+"_s);
    QStringList urls;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        urls.append(it.next().captured(0));
    }
    return urls;
}

} // namespace nimbrel
