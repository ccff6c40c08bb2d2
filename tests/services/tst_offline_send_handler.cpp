/*
 * Checks the two callbacks made for the offline queue: the send handler and the network handler.
 * Each test passes in a lambda that records its calls, runs the handler to its end and compares
 * both the result and what reached the lambda. For texts, the sender's reply code is turned into a
 * yes or no, where only the code 0 row expects a yes.
 */
#include "support/test_main.h"

#include <core/services/offline_send_handler.h>
#include <core/utils/json.h>

#include <QCoroTask>

#include <stdexcept>

using namespace Qt::StringLiterals;

using nimbrel::Json;
using nimbrel::OfflineMessage;
using nimbrel::OfflineMessageType;
using nimbrel::QueuedText;

// Makes the enum known to Qt's meta-type system, through which test data columns pass their
// values. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(OfflineMessageType)

namespace {

// The reply code the sender answers; kThrow makes it throw instead.
constexpr qint64 kThrow = 99999;

} // namespace

class TestOfflineSendHandler : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void otherKindsCountAsSentWithoutARequest_data();
    void otherKindsCountAsSentWithoutARequest();
    void textsGoThroughTheSender_data();
    void textsGoThroughTheSender();
    void networkHandlerRunsOnlyWhenTheNetworkReturns();
};

void TestOfflineSendHandler::otherKindsCountAsSentWithoutARequest_data()
{
    QTest::addColumn<OfflineMessageType>("type");
    QTest::newRow("image") << OfflineMessageType::Image;
    QTest::newRow("video") << OfflineMessageType::Video;
    QTest::newRow("file") << OfflineMessageType::File;
    QTest::newRow("voice") << OfflineMessageType::Voice;
}

void TestOfflineSendHandler::otherKindsCountAsSentWithoutARequest()
{
    QFETCH(OfflineMessageType, type);
    int calls = 0;
    auto handler = nimbrel::makeOfflineSendHandler([&](QueuedText) -> QCoro::Task<qint64> {
        ++calls;
        co_return 0;
    });
    OfflineMessage m;
    m.id = u"m1"_s;
    m.type = type;
    // A true result means the message counts as sent; the zero calls below show that it did so
    // without the sender being asked.
    QVERIFY(QCoro::waitFor(handler(m)));
    QCOMPARE(calls, 0);
}

void TestOfflineSendHandler::textsGoThroughTheSender_data()
{
    QTest::addColumn<std::optional<QString>>("content");
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("sentText");
    QTest::addColumn<bool>("sent");

    QTest::newRow("delivered") << std::optional(u"hi"_s) << qint64(0) << u"hi"_s << true;
    // A message without content still goes to the sender, as an empty text, and its success
    // depends on the code like any other.
    QTest::newRow("no content is empty text") << std::optional<QString>() << qint64(0) << u""_s << true;
    QTest::newRow("business failure") << std::optional(u"hi"_s) << qint64(40302) << u"hi"_s << false;
    QTest::newRow("server error") << std::optional(u"hi"_s) << qint64(500) << u"hi"_s << false;
    // Negative codes count as failures too, so the result cannot rest on a test such as "below
    // 400".
    QTest::newRow("client failure") << std::optional(u"hi"_s) << qint64(-1) << u"hi"_s << false;
    // The exception must stay inside the handler and come out as false; if it escaped, waiting for
    // the handler would throw in the test.
    QTest::newRow("sender throws") << std::optional(u"hi"_s) << kThrow << u"hi"_s << false;
}

void TestOfflineSendHandler::textsGoThroughTheSender()
{
    QFETCH(std::optional<QString>, content);
    QFETCH(qint64, code);
    QFETCH(QString, sentText);
    QFETCH(bool, sent);

    QList<QueuedText> calls;
    auto handler = nimbrel::makeOfflineSendHandler([&](QueuedText text) -> QCoro::Task<qint64> {
        calls << text;
        // Thrown after the call is recorded, so the checks on the passed text hold for this row as
        // well.
        if (code == kThrow) {
            throw std::runtime_error("boom");
        }
        co_return code;
    });
    OfflineMessage m;
    m.id = u"echo-1"_s;
    m.chatId = u"chat-9"_s;
    m.content = content;
    // One field is deliberately an empty string: the whole object must reach the sender unchanged,
    // with nothing dropped or filled in.
    m.replyTo = Json{{"msg_id", "m0"}, {"sender_id", ""}, {"sender_name", "Ann"}, {"content", "q"}};
    QCOMPARE(QCoro::waitFor(handler(m)), sent);
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0].chatId, u"chat-9"_s);
    // The queue's message id becomes the client message id, so a repeated send carries the same
    // one.
    QCOMPARE(calls[0].clientMsgId, u"echo-1"_s);
    QCOMPARE(calls[0].text, sentText);
    QCOMPARE(calls[0].replyTo, m.replyTo);
}

void TestOfflineSendHandler::networkHandlerRunsOnlyWhenTheNetworkReturns()
{
    int retries = 0;
    auto handler = nimbrel::makeOfflineNetworkHandler([&] { ++retries; });
    // Going offline must not start a retry. Of the four calls in this test two pass true, hence
    // the final count of two.
    handler(false);
    QCOMPARE(retries, 0);
    handler(true);
    handler(false);
    handler(true);
    QCOMPARE(retries, 2);
}

NIMBREL_TEST_MAIN(TestOfflineSendHandler)
#include "tst_offline_send_handler.moc"
