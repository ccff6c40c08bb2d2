/*
 * Holds the conversation background in memory and mirrors it to the preference store. Creation
 * restores the stored choice; each setter publishes its new state first and then awaits the two
 * writes that record it, a type name and the value belonging to that type. A missing store or a
 * failed write leaves the shown background as it is.
 */
#include "core/theme/chat_background_notifier.h"

#include "core/platform/platform_service.h"
#include "core/platform/plugin_registry.h"
#include "core/platform/preference_store.h"
#include "core/state/ref.h"
#include "core/utils/async.h"
#include "core/utils/log.h"

namespace nimbrel {
namespace {

constexpr auto kChatBackgroundNotifierLogArea = u"ChatBackground";

PreferenceStore *chatBackgroundNotifierPreferences()
{
    return platformService<PreferenceStore>();
}

QString chatBackgroundNotifierKey(const char *name)
{
    return QString::fromLatin1(name);
}

// Writes the entries in order, each awaited; the value already shown stays whatever happens.
QCoro::Task<> chatBackgroundNotifierStore(PreferenceStore *prefs, QString type, QString valueKey,
                                          qint64 value)
{
    // Without a store the choice lives in memory alone; nothing is logged on this path.
    if (!prefs) {
        co_return;
    }
    // Awaited tasks are named locals: GCC 12 may destroy temporaries of a co_await expression twice.
    const QString typeKey = chatBackgroundNotifierKey(ChatBackground::kTypeKey);
    QCoro::Task<bool> typeWrite = prefs->setString(typeKey, type);
    const bool typeStored = co_await typeWrite;
    // Runs even when the type write failed; both results are gathered first so that one message
    // covers either failure.
    QCoro::Task<bool> valueWrite = prefs->setInt(valueKey, value);
    const bool valueStored = co_await valueWrite;
    if (!typeStored || !valueStored) {
        log(kChatBackgroundNotifierLogArea,
            QStringLiteral("background not stored; it applies to this run only"));
    }
}

} // namespace

ChatBackgroundNotifier::ChatBackgroundNotifier(Ref &)
    : Notifier(ChatBackground::defaultValue())
{
    // loadBackground() never suspends and tasks start eagerly, so a stored choice is already in
    // place when the constructor returns.
    spawn(kChatBackgroundNotifierLogArea, loadBackground());
}

QCoro::Task<> ChatBackgroundNotifier::loadBackground()
{
    const PreferenceStore *prefs = chatBackgroundNotifierPreferences();
    if (!prefs) {
        log(kChatBackgroundNotifierLogArea,
            QStringLiteral("background not restored: ") + notAvailableError(Component::PreferenceStore));
        co_return;
    }
    if (isDisposed()) {
        co_return;
    }
    // An empty result leaves the default set by the constructor.
    if (std::optional<ChatBackground> stored = ChatBackground::restore(*prefs)) {
        setState(std::move(*stored));
    }
    co_return;
}

QCoro::Task<> ChatBackgroundNotifier::setSolidColor(QColor color)
{
    if (isDisposed()) {
        co_return;
    }
    setState(ChatBackground::solid(color));
    // The colour is widened as an unsigned number: the opaque 0xFFEDEDED is stored as 4293783021,
    // not as a negative value.
    QCoro::Task<> write = chatBackgroundNotifierStore(
        chatBackgroundNotifierPreferences(), chatBackgroundTypeName(ChatBackgroundType::Solid),
        chatBackgroundNotifierKey(ChatBackground::kColorKey), qint64(quint32(color.rgba())));
    co_await write;
}

QCoro::Task<> ChatBackgroundNotifier::setGradient(ChatGradient gradient, int index)
{
    if (isDisposed()) {
        co_return;
    }
    setState(ChatBackground::fromGradient(gradient));
    QCoro::Task<> write = chatBackgroundNotifierStore(
        chatBackgroundNotifierPreferences(), chatBackgroundTypeName(ChatBackgroundType::Gradient),
        chatBackgroundNotifierKey(ChatBackground::kGradientIndexKey), index);
    co_await write;
}

} // namespace nimbrel
