/*
 * Keeps event handlers by name and runs them for incoming frames. A registration writes two tables
 * under one serial: the per-event list that dispatch() walks, and a record by id that leads
 * unregisterHandler() back to the list entry. Both dispatch calls hand a copy of the list to
 * callAll(), so a running handler may register or remove handlers without disturbing the loop.
 */
#include "core/services/api/ws_handler_registry.h"

#include "core/utils/json.h"

#include "core/utils/log.h"

#include <exception>

namespace nimbrel {
namespace {

constexpr QStringView kWsHandlerRegistryLogArea = u"WS";

} // namespace

QString WSHandlerRegistry::registerHandler(const QString &eventName, WSHandler handler, WSHandlerKey key)
{
    const quint64 serial = ++m_registrations;
    // The key is copied here because the record below takes it by move; moving it here would leave
    // the record without its tag.
    m_handlers[eventName].append(Entry{serial, key, std::move(handler)});
    // The serial is shared by all events: if "typing" registers first and "new_message" second,
    // the ids are "typing_1" and "new_message_2".
    const QString id = eventName + u'_' + QString::number(serial);
    m_records.insert(id, Record{eventName, serial, std::move(key)});
    return id;
}

void WSHandlerRegistry::unregisterHandler(const QString &id)
{
    const auto record = m_records.find(id);
    if (record == m_records.end()) {
        return;
    }
    // Copied before the erase, which ends the iterator's validity while the event name, key and
    // serial are still needed.
    const Record removed = *record;
    m_records.erase(record);
    const auto list = m_handlers.find(removed.eventName);
    if (list == m_handlers.end()) {
        return;
    }
    // A keyed handler is the same handler wherever it was registered again; an unkeyed one is only
    // the entry its own registration added.
    for (qsizetype i = 0; i < list->size(); ++i) {
        const Entry &entry = list->at(i);
        // With one key registered under serials 1 and 2, removing the second id takes out the
        // entry of serial 1; one entry and one record remain.
        const bool same = removed.key.isSet() ? entry.key == removed.key : entry.serial == removed.serial;
        if (same) {
            list->removeAt(i);
            return;
        }
    }
}

void WSHandlerRegistry::removeSpecificHandler(const QString &eventName, const WSHandlerKey &key)
{
    if (!key.isSet()) {
        return;
    }
    if (const auto list = m_handlers.find(eventName); list != m_handlers.end()) {
        for (qsizetype i = 0; i < list->size(); ++i) {
            if (list->at(i).key == key) {
                list->removeAt(i);
                break;
            }
        }
    }
    m_records.removeIf([&](const QHash<QString, Record>::iterator &it) {
        return it->eventName == eventName && it->key == key;
    });
}

void WSHandlerRegistry::dispatch(const Json &frame)
{
    JsonReader reader(frame);
    const QString type = reader.string("type");
    const auto list = m_handlers.constFind(type);
    if (list == m_handlers.constEnd()) {
        return;
    }
    // A handler removed by an earlier one in the same pass still gets this frame, so what it
    // captured must allow that late call.
    const QList<Entry> snapshot = *list;
    callAll(snapshot, frame, QStringLiteral("Handler error for ") + type + QStringLiteral(": "));
}

void WSHandlerRegistry::dispatchReconnected()
{
    const auto list = m_handlers.constFind(kReconnectedEvent.toString());
    if (list == m_handlers.constEnd()) {
        return;
    }
    const QList<Entry> snapshot = *list;
    log(kWsHandlerRegistryLogArea,
        QStringLiteral("Dispatching reconnected to %1 handlers").arg(snapshot.size()));
    callAll(snapshot, Json::object(), QStringLiteral("Reconnected handler error: "));
}

void WSHandlerRegistry::callAll(const QList<Entry> &entries, const Json &frame, const QString &errorPrefix)
{
    for (const Entry &entry : entries) {
        try {
            // Calling an empty std::function would throw std::bad_function_call; the test skips it
            // without a log line.
            if (entry.handler) {
                entry.handler(frame);
            }
        } catch (const std::exception &e) {
            log(kWsHandlerRegistryLogArea, errorPrefix + QString::fromUtf8(e.what()));
        } catch (...) {
            log(kWsHandlerRegistryLogArea, errorPrefix + QStringLiteral("unknown error"));
        }
    }
}

void WSHandlerRegistry::clear()
{
    m_handlers.clear();
    m_records.clear();
}

int WSHandlerRegistry::handlerCount(const QString &eventName) const
{
    // An event without a list yields an empty one, hence 0.
    return int(m_handlers.value(eventName).size());
}

} // namespace nimbrel
