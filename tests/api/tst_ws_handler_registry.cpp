/*
 * Checks the handler registry and the frame encoding on their own, without a server or an event
 * loop. Handlers note their calls in local variables, and because dispatch runs them before it
 * returns, the tests compare those variables straight afterwards. The last tests compare encoded
 * frames as exact text and feed the decoder accepted and refused input.
 */
#include "support/test_main.h"

#include <core/services/api/ws_handler_registry.h>
#include <core/services/api/ws_message.h>
#include <core/utils/json.h>
#include <core/utils/log.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

using nimbrel::Json;
using nimbrel::WSHandlerKey;
using nimbrel::WSHandlerRegistry;
using nimbrel::WSMessage;

namespace {

// JSON text written with single quotes, which stand for double ones.
QString q(const char *text)
{
    // Every single quote is replaced, so the text itself cannot contain an apostrophe.
    return QString::fromUtf8(text).replace(u'\'', u'"');
}

// The number is fixed at 1 because handlers are chosen by type alone.
Json frameOf(const char *type)
{
    return Json{{"type", type}, {"seq", 1}};
}

} // namespace

class TestWsHandlerRegistry : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void idsCountAllRegistrations();
    void dispatchesTheWholeFrameInOrder();
    void removalDuringDispatchTakesEffectNextFrame();
    void registrationDuringDispatchTakesEffectNextFrame();
    void throwingHandlerIsLoggedAndOthersRun();
    void unregisterRemovesOneOccurrence();
    void unknownIdsAndKeysDoNothing();
    void removeSpecificHandlerByKey();
    void matchesEventNamesExactly();
    void reconnectedDispatchGetsAnEmptyObject();
    void clearKeepsTheCount();
    void frameWritesKeysInOrder();
    void decodesOnlyWellFormedFrames_data();
    void decodesOnlyWellFormedFrames();
};

void TestWsHandlerRegistry::idsCountAllRegistrations()
{
    WSHandlerRegistry registry;
    QCOMPARE(registry.registerHandler(u"new_message"_s, [](const Json &) {}), u"new_message_1"_s);
    QCOMPARE(registry.registerHandler(u"new_message"_s, [](const Json &) {}), u"new_message_2"_s);
    // One count serves all event types, so the first typing handler gets 3. Its removal does not
    // free the number, and the next one gets 4.
    QCOMPARE(registry.registerHandler(u"typing"_s, [](const Json &) {}), u"typing_3"_s);
    registry.unregisterHandler(u"typing_3"_s);
    QCOMPARE(registry.registerHandler(u"typing"_s, [](const Json &) {}), u"typing_4"_s);
}

void TestWsHandlerRegistry::dispatchesTheWholeFrameInOrder()
{
    WSHandlerRegistry registry;
    QStringList calls;
    Json seen;
    registry.registerHandler(u"new_message"_s, [&](const Json &frame) {
        calls << u"a"_s;
        // A copy is kept so that the frame can be compared after dispatch, including its type and
        // number.
        seen = frame;
    });
    registry.registerHandler(u"new_message"_s, [&](const Json &) { calls << u"b"_s; });
    const Json frame = {{"type", "new_message"}, {"seq", 7}, {"chat_id", "c1"}, {"message", {{"id", "m"}}}};
    registry.dispatch(frame);
    QCOMPARE(calls, (QStringList{u"a"_s, u"b"_s}));
    QCOMPARE(seen, frame);
}

void TestWsHandlerRegistry::removalDuringDispatchTakesEffectNextFrame()
{
    WSHandlerRegistry registry;
    int secondCalls = 0;
    QString secondId;
    // secondId is captured by reference because it is only filled in by the next registration. The
    // handler reads it when it runs.
    registry.registerHandler(u"e"_s, [&](const Json &) { registry.unregisterHandler(secondId); });
    secondId = registry.registerHandler(u"e"_s, [&](const Json &) { ++secondCalls; });

    registry.dispatch(frameOf("e"));
    // The second handler still runs in the dispatch that removes it. The count then stays at 1 in
    // the next dispatch.
    QCOMPARE(secondCalls, 1);
    registry.dispatch(frameOf("e"));
    QCOMPARE(secondCalls, 1);
}

void TestWsHandlerRegistry::registrationDuringDispatchTakesEffectNextFrame()
{
    WSHandlerRegistry registry;
    int lateCalls = 0;
    bool added = false;
    registry.registerHandler(u"e"_s, [&](const Json &) {
        // Without the flag, each dispatch would add one more handler and the count after the
        // second dispatch would not show which frame the first addition took effect on.
        if (!added) {
            added = true;
            registry.registerHandler(u"e"_s, [&](const Json &) { ++lateCalls; });
        }
    });
    registry.dispatch(frameOf("e"));
    QCOMPARE(lateCalls, 0);
    registry.dispatch(frameOf("e"));
    QCOMPARE(lateCalls, 1);
}

void TestWsHandlerRegistry::throwingHandlerIsLoggedAndOthersRun()
{
    WSHandlerRegistry registry;
    QStringList lines;
    nimbrel::ScopedLogSink sink([&](const QString &line) { lines << line; });
    int after = 0;
    registry.registerHandler(u"e"_s, [](const Json &) { throw std::runtime_error("bad record"); });
    // Not a std::exception, so there is no message to log and the line says "unknown error"
    // instead.
    registry.registerHandler(u"e"_s, [](const Json &) { throw 42; });
    registry.registerHandler(u"e"_s, [&](const Json &) { ++after; });
    registry.registerHandler(u"reconnected"_s, [](const Json &) { throw std::runtime_error("reload"); });
    registry.registerHandler(u"reconnected"_s, [&](const Json &) { ++after; });

    registry.dispatch(frameOf("e"));
    registry.dispatchReconnected();
    // One call comes from the event and one from the reconnected dispatch, each placed after
    // handlers that throw.
    QCOMPARE(after, 2);
    QVERIFY(lines.contains(u"[WS] Handler error for e: bad record"_s));
    QVERIFY(lines.contains(u"[WS] Handler error for e: unknown error"_s));
    // A handler that fails in dispatchReconnected() is logged with wording of its own, without an
    // event name.
    QVERIFY(lines.contains(u"[WS] Reconnected handler error: reload"_s));
}

void TestWsHandlerRegistry::unregisterRemovesOneOccurrence()
{
    WSHandlerRegistry registry;
    int calls = 0;
    const WSHandlerKey key{this, u"counter"_s};
    const auto handler = [&](const Json &) { ++calls; };
    const QString first = registry.registerHandler(u"e"_s, handler, key);
    // The same handler and key may be registered twice. Each registration has its own id and is
    // called once per frame.
    registry.registerHandler(u"e"_s, handler, key);
    registry.dispatch(frameOf("e"));
    QCOMPARE(calls, 2);

    registry.unregisterHandler(first);
    registry.dispatch(frameOf("e"));
    // Two calls from the first dispatch and one from this one: removing by id leaves the twin with
    // the same key in place.
    QCOMPARE(calls, 3);
    QCOMPARE(registry.handlerCount(u"e"_s), 1);
}

void TestWsHandlerRegistry::unknownIdsAndKeysDoNothing()
{
    WSHandlerRegistry registry;
    int calls = 0;
    const QString id = registry.registerHandler(u"e"_s, [&](const Json &) { ++calls; });
    registry.unregisterHandler(u"e_99"_s);
    registry.unregisterHandler(id);
    // The id is already gone, so the second removal finds nothing to do.
    registry.unregisterHandler(id);
    registry.removeSpecificHandler(u"e"_s, WSHandlerKey{});
    registry.removeSpecificHandler(u"other"_s, WSHandlerKey{this, u"x"_s});
    // Registered after all the failed removals to show that the registry still works. The first
    // handler was removed, so one call is expected.
    registry.registerHandler(u"e"_s, [&](const Json &) { ++calls; });
    registry.dispatch(frameOf("e"));
    QCOMPARE(calls, 1);
}

void TestWsHandlerRegistry::removeSpecificHandlerByKey()
{
    WSHandlerRegistry registry;
    QStringList calls;
    const WSHandlerKey mine{this, u"typing"_s};
    // The name is the same but the owner pointer differs, which is enough to make it a different
    // key.
    const WSHandlerKey theirs{&registry, u"typing"_s};
    const QString id = registry.registerHandler(
        u"typing"_s, [&](const Json &) { calls << u"mine"_s; }, mine);
    registry.registerHandler(
        u"typing"_s, [&](const Json &) { calls << u"theirs"_s; }, theirs);
    registry.registerHandler(
        u"other"_s, [&](const Json &) { calls << u"other"_s; }, mine);

    // Both the event and the key must match: the other owner's typing handler stays, and so does
    // this owner's handler for the other event.
    registry.removeSpecificHandler(u"typing"_s, mine);
    registry.dispatch(frameOf("typing"));
    registry.dispatch(frameOf("other"));
    QCOMPARE(calls, (QStringList{u"theirs"_s, u"other"_s}));

    // The id went with the handler: unregistering it later removes nothing else.
    registry.unregisterHandler(id);
    QCOMPARE(registry.handlerCount(u"typing"_s), 1);
}

void TestWsHandlerRegistry::matchesEventNamesExactly()
{
    WSHandlerRegistry registry;
    QStringList calls;
    registry.registerHandler(u"new_message"_s, [&](const Json &) { calls << u"new_message"_s; });
    registry.registerHandler(u""_s, [&](const Json &) { calls << u"empty"_s; });

    // Neither a difference in case nor a trailing space is forgiven, so these two frames reach no
    // handler.
    registry.dispatch(frameOf("New_Message"));
    registry.dispatch(frameOf("new_message "));
    // A frame without a type is dispatched under the empty name and reaches the handler registered
    // for it.
    registry.dispatch(Json{{"seq", 3}});
    QCOMPARE(calls, (QStringList{u"empty"_s}));
}

void TestWsHandlerRegistry::reconnectedDispatchGetsAnEmptyObject()
{
    WSHandlerRegistry registry;
    QList<Json> frames;
    registry.registerHandler(u"reconnected"_s, [&](const Json &frame) { frames << frame; });

    registry.dispatchReconnected();
    // A frame from the server may carry the same event name. It goes to the same handlers, but
    // whole, whereas the local dispatch passes an empty object.
    const Json fromServer = {{"type", "reconnected"}, {"seq", 4}};
    registry.dispatch(fromServer);
    QCOMPARE(frames, (QList<Json>{Json::object(), fromServer}));
}

void TestWsHandlerRegistry::clearKeepsTheCount()
{
    WSHandlerRegistry registry;
    int calls = 0;
    registry.registerHandler(u"e"_s, [&](const Json &) { ++calls; });
    registry.clear();
    registry.dispatch(frameOf("e"));
    QCOMPARE(calls, 0);
    // Numbering goes on after clear(), so an id handed out before it can never name a handler
    // registered later.
    QCOMPARE(registry.registerHandler(u"e"_s, [](const Json &) {}), u"e_2"_s);
}

void TestWsHandlerRegistry::frameWritesKeysInOrder()
{
    // Without data the key is left out altogether rather than written as null.
    QCOMPARE(WSMessage({u"ping"_s, 3, std::nullopt}).toJsonString(), q("{'type':'ping','seq':3}"));
    const WSMessage typing{u"typing"_s, 12, Json{{"chat_id", "c"}, {"action", "start"}}};
    // Comparing text rather than parsed values is what tests the order. Inside data, chat_id stays
    // ahead of action, so keys are kept as written and not sorted.
    QCOMPARE(typing.toJsonString(), q("{'type':'typing','seq':12,'data':{'chat_id':'c','action':'start'}}"));
}

void TestWsHandlerRegistry::decodesOnlyWellFormedFrames_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("event") << q("{'type':'new_message','seq':5,'chat_id':'c'}") << true;
    // Neither type nor number is required. A number that is absent or null is accepted, but one of
    // the wrong kind is not.
    QTest::newRow("no type") << q("{'seq':5}") << true;
    QTest::newRow("no seq") << q("{'type':'pong'}") << true;
    QTest::newRow("null seq") << q("{'type':'pong','seq':null}") << true;
    QTest::newRow("not json") << u"pong"_s << false;
    QTest::newRow("array") << q("[{'type':'pong'}]") << false;
    QTest::newRow("text seq") << q("{'type':'pong','seq':'5'}") << false;
    // A fraction is refused rather than rounded to a whole number.
    QTest::newRow("decimal seq") << q("{'type':'pong','seq':5.5}") << false;
    QTest::newRow("number type") << q("{'type':7}") << false;
}

void TestWsHandlerRegistry::decodesOnlyWellFormedFrames()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QString error;
    QCOMPARE(WSMessage::decodeFrame(text, &error).has_value(), accepted);
    // The error text is set exactly when the frame is refused, so it stays empty for each accepted
    // row.
    QCOMPARE(error.isEmpty(), accepted);
}

NIMBREL_TEST_MAIN(TestWsHandlerRegistry)
#include "tst_ws_handler_registry.moc"
