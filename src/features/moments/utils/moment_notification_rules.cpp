/*
 * Turns the raw JSON of notification replies into values the page can show. notificationListOf
 * unpacks a reply, and notificationText and notificationInt read single keys, giving a default
 * when a value is missing or of another kind. The time, id, visibility and picture helpers build
 * on those two or on the same kind checks. mergeInteractions joins two lists, filters them by the
 * cleared time and sorts them by the instant notificationTimeOf reads.
 */
#include "features/moments/utils/moment_notification_rules.h"

#include "core/i18n/app_localizations.h"
#include "core/services/api/api_config.h"

#include <QUrl>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace nimbrel {

namespace {

constexpr int kMinUrlLength = 5;
constexpr qint64 kMinute = 60;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kDay = 24 * kHour;
constexpr qint64 kWeek = 7 * kDay;
constexpr qint64 kMomentNotificationRulesPrivateVisibility = 4;
const QString kLocalDevOrigin = u"http://localhost:8080"_s;

} // namespace

int clampNotificationTab(int tab)
{
    return std::clamp(tab, 0, kNotificationTabCount - 1);
}

QList<Json> notificationListOf(const ApiResponse<Json> &reply)
{
    QList<Json> items;
    // The order matters: reply.data is dereferenced only once it is known to be set, and the key
    // lookup below needs an object.
    if (!reply.isSuccess() || !reply.data || !reply.data->is_object()) {
        return items;
    }
    const auto list = reply.data->find("list");
    if (list == reply.data->end() || !list->is_array()) {
        return items;
    }
    items.reserve(qsizetype(list->size()));
    for (const Json &item : *list) {
        items.append(item);
    }
    return items;
}

QString notificationText(const Json &item, const char *key)
{
    if (!item.is_object()) {
        return {};
    }
    const auto it = item.find(key);
    if (it == item.end() || it->is_null()) {
        return {};
    }
    if (it->is_string()) {
        return QString::fromStdString(it->get<std::string>());
    }
    if (it->is_number() || it->is_boolean()) {
        // The JSON form of a number or boolean is plain text, so 12 becomes "12" and true becomes
        // "true".
        return QString::fromStdString(it->dump());
    }
    return {};
}

qint64 notificationInt(const Json &item, const char *key, qint64 fallback)
{
    if (!item.is_object()) {
        return fallback;
    }
    const auto it = item.find(key);
    if (it == item.end() || !it->is_number()) {
        return fallback;
    }
    // A fractional number loses its fraction toward zero, so 4.0 and 4.7 both read as 4.
    return it->is_number_float() ? qint64(it->get<double>()) : it->get<qint64>();
}

QDateTime notificationTimeOf(const Json &item)
{
    const std::optional<QDateTime> at = parseIsoTime(notificationText(item, "created_at"));
    // The epoch makes an undated item the oldest in a newest-first list, and a later cleared time
    // hides it.
    return at ? *at : QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
}

bool isAfterCleared(const Json &item, const std::optional<QDateTime> &clearedAt)
{
    return !clearedAt || notificationTimeOf(item) > *clearedAt;
}

QList<Json> mergeInteractions(QList<Json> comments, QList<Json> likes,
                              const std::optional<QDateTime> &clearedAt)
{
    comments.append(std::move(likes));
    struct Timed {
        qint64 ms;
        qsizetype index;
    };
    // Sorting small records of time and index avoids moving whole JSON items around and parsing
    // dates again in each comparison.
    std::vector<Timed> kept;
    kept.reserve(std::size_t(comments.size()));
    for (qsizetype i = 0; i < comments.size(); ++i) {
        // Each time is read once: the filter and the order use the same instant.
        const QDateTime at = notificationTimeOf(comments[i]);
        if (!clearedAt || at > *clearedAt) {
            kept.push_back({at.toMSecsSinceEpoch(), i});
        }
    }
    // Likes were appended behind the comments, so with equal times the stable sort leaves a
    // comment ahead of a like.
    std::stable_sort(kept.begin(), kept.end(), [](const Timed &a, const Timed &b) { return a.ms > b.ms; });
    QList<Json> result;
    result.reserve(qsizetype(kept.size()));
    for (const Timed &t : kept) {
        // Each index occurs once in kept, so no item is moved from twice.
        result.append(std::move(comments[t.index]));
    }
    return result;
}

QString formatNotificationTime(const QString &createdAt, const QDateTime &now)
{
    if (createdAt.isEmpty()) {
        return {};
    }
    const std::optional<QDateTime> at = parseIsoTime(createdAt);
    if (!at) {
        return createdAt;
    }
    // A time later than now gives a negative difference, which falls into the "just now" branch.
    const qint64 seconds = at->secsTo(now);
    if (seconds < kMinute) {
        return nimbrel::tr(u"mo_just_now"_s);
    }
    if (seconds < kHour) {
        return nimbrel::tr(u"mo_minutes_ago"_s, {{u"n", seconds / kMinute}});
    }
    if (seconds < kDay) {
        // Integer division rounds down: 7199 seconds show as 1 hour and 7200 as 2.
        return nimbrel::tr(u"mo_hours_ago"_s, {{u"n", seconds / kHour}});
    }
    if (seconds < kWeek) {
        return nimbrel::tr(u"mo_days_ago"_s, {{u"n", seconds / kDay}});
    }
    const QDate day = at->toLocalTime().date();
    return u"%1-%2"_s.arg(day.month()).arg(day.day());
}

QStringList validMediaUrls(const QStringList &urls, const QString &httpsOrigin)
{
    QStringList valid;
    for (const QString &url : urls) {
        // The length is tested on the address as given, before the origin is replaced.
        if (url.size() < kMinUrlLength) {
            continue;
        }
        QString fixed = url;
        valid.append(fixed.replace(kLocalDevOrigin, httpsOrigin));
    }
    return valid;
}

QString apiHttpsOrigin()
{
    // Only the host is taken, so a port or path in the configured origin does not carry over.
    return u"https://"_s + QUrl(ApiConfig::apiOrigin()).host();
}

QString notificationMomentId(const Json &item)
{
    const QString id = notificationText(item, "id");
    // A present, non-null "id" wins even when its text is empty; "uuid" is read just for an absent
    // or null one.
    if (item.is_object() && item.contains("id") && !item.at("id").is_null()) {
        return id;
    }
    return notificationText(item, "uuid");
}

bool isPrivateNotificationItem(const Json &item)
{
    // The fallback 1 differs from the private value, so an item without a numeric "visibility" is
    // not private.
    return notificationInt(item, "visibility", 1) == kMomentNotificationRulesPrivateVisibility;
}

QStringList notificationPictures(const Json &item)
{
    QStringList urls;
    if (item.is_object()) {
        const auto media = item.find("media_urls");
        if (media != item.end() && media->is_array()) {
            for (const Json &entry : *media) {
                // Reading a non-string entry as a string would throw, so its JSON form is used
                // instead.
                const QString text = entry.is_string() ? QString::fromStdString(entry.get<std::string>())
                                                       : QString::fromStdString(entry.dump());
                // An empty entry skips the address rule and stays empty, which lets validMediaUrls
                // drop it by length.
                const QString url = text.isEmpty() ? QString() : ApiConfig::getMediaUrl(text);
                urls.append(url);
            }
        }
    }
    return validMediaUrls(urls, apiHttpsOrigin());
}

} // namespace nimbrel
