#pragma once

// Server events reach the features only through this registry: a feature registers a handler under
// an event name, gets every frame of that name while the registration lasts and removes it when it
// is disposed, by the id the registration returned or by the key it registered with.
//
//   m_newMessageId = ws.registry().registerHandler(u"new_message"_s, [this](const Json &frame) { ... });
//   ...
//   ws.registry().unregisterHandler(m_newMessageId);
//
//   ws.registry().registerHandler(u"typing"_s, onTyping, {this, u"typing"_s});
//   ws.registry().removeSpecificHandler(u"typing"_s, {this, u"typing"_s});

#include "core/utils/json_fwd.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

namespace nimbrel {

// Receives the whole decoded frame ("type" and "seq" included).
using WSHandler = std::function<void(const Json &frame)>;

// Names one handler for removeSpecificHandler: the object that registered it and a tag naming the
// handler within that object. Callables are never compared; a handler registered without a key can
// only be removed by its registration id.
struct WSHandlerKey {
    const void *owner = nullptr;
    QString tag;

    bool isSet() const { return owner != nullptr; }
    bool operator==(const WSHandlerKey &) const = default;
};

class WSHandlerRegistry {
public:
    static constexpr QStringView kReconnectedEvent = u"reconnected";

    // Appends the handler to the event's list and returns the registration id: the event name, "_"
    // and the running count of registrations of this registry (from 1; never reset). Registering
    // the same handler twice makes it run twice per frame.
    QString registerHandler(const QString &eventName, WSHandler handler, WSHandlerKey key = {});
    // Removes what the id stands for (the first occurrence of its handler under its event name); an
    // unknown or already removed id does nothing.
    void unregisterHandler(const QString &id);
    // Removes the first occurrence of the keyed handler from the event's list, then every id
    // recorded for that event and key. Does nothing for an unset key.
    void removeSpecificHandler(const QString &eventName, const WSHandlerKey &key);

    // Calls the handlers of the frame's "type", in registration order, with the frame. The list is
    // copied first: handlers registered or removed meanwhile take effect from the next frame. A
    // handler that throws is logged and the others still run.
    void dispatch(const Json &frame);
    // Calls the "reconnected" handlers with an empty object (after every successful connection).
    void dispatchReconnected();

    // Forgets every registration; the running count keeps its value.
    void clear();

    int handlerCount(const QString &eventName) const;

private:
    struct Entry {
        quint64 serial; // the registration that added it
        WSHandlerKey key;
        WSHandler handler;
    };
    struct Record {
        QString eventName;
        quint64 serial;
        WSHandlerKey key;
    };

    static void callAll(const QList<Entry> &entries, const Json &frame, const QString &errorPrefix);

    QHash<QString, QList<Entry>> m_handlers;
    QHash<QString, Record> m_records;
    quint64 m_registrations = 0;
};

} // namespace nimbrel
