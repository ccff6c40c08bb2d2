#include "support/manual_clock.h"
#include "support/test_main.h"

#include <core/utils/async.h>
#include <core/utils/owned_future.h>

#include <QPointer>
#include <QPromise>
#include <QTest>
#include <QWidget>

#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

// A coroutine's wait for work on another thread, done for an object: it ends with the work or with
// the object, and the coroutine's frame (here the token it holds) is freed then, also when the work
// never finishes (a pool that drops its queued jobs as its owner ends) or when no event loop comes
// after the owner's end to hand over the finished work.
class TestOwnedFuture : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void endsWithTheWorkOrTheOwner_data();
    void endsWithTheWorkOrTheOwner();
    void rethrowsWhatTheWorkThrew();
};

void TestOwnedFuture::endsWithTheWorkOrTheOwner_data()
{
    QTest::addColumn<bool>("widget");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("outcome");
    for (const bool widget : {false, true}) {
        const char *owner = widget ? "widget" : "object";
        QTest::addRow("%s: the work finishes first", owner) << widget << u"work"_s << u"with its owner: 7"_s;
        QTest::addRow("%s: the owner goes while the work runs", owner)
            << widget << u"owner"_s << u"without its owner: none"_s;
        QTest::addRow("%s: the owner goes before the finished work is handed over", owner)
            << widget << u"finished"_s << u"without its owner: 7"_s;
    }
}

void TestOwnedFuture::endsWithTheWorkOrTheOwner()
{
    QFETCH(bool, widget);
    QFETCH(QString, first);
    QFETCH(QString, outcome);
    std::unique_ptr<QObject> owner = widget ? std::make_unique<QWidget>() : std::make_unique<QObject>();
    auto promise = std::make_unique<QPromise<int>>();
    promise->start();
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> held = token;
    QStringList steps;
    auto flow = [](QObject *self, QFuture<int> work, std::shared_ptr<int> kept,
                   QStringList *out) -> QCoro::Task<> {
        const QPointer<QObject> guard(self);
        auto waiting = nimbrel::ownedFuture(work, self);
        const std::optional<int> result = co_await waiting;
        *out << (guard ? u"with its owner: "_s : u"without its owner: "_s) +
                    (result ? QString::number(*result) : u"none"_s);
        Q_UNUSED(kept);
    };
    nimbrel::spawn(u"Test", flow(owner.get(), promise->future(), std::move(token), &steps));
    QVERIFY(steps.isEmpty());

    if (first == u"work") {
        promise->addResult(7);
        promise->finish();
        nimbrel::test::drainEvents();
        QCOMPARE(steps, QStringList{outcome});
        owner.reset();
        nimbrel::test::drainEvents();
    } else {
        if (first == u"finished") {
            promise->addResult(7);
            promise->finish();
        }
        owner.reset();
        // An object's coroutine goes on at once; a widget's once the widget is wholly gone.
        QCOMPARE(steps.size(), widget ? 0 : 1);
        nimbrel::test::drainEvents();
        QCOMPARE(steps, QStringList{outcome});
        // Work that ends later resumes nothing again.
        promise.reset();
        nimbrel::test::drainEvents();
    }
    QCOMPARE(steps.size(), 1);
    QVERIFY(held.expired());
}

void TestOwnedFuture::rethrowsWhatTheWorkThrew()
{
    QObject owner;
    QPromise<int> promise;
    promise.start();
    QString caught;
    auto flow = [](QObject *self, QFuture<int> work, QString *out) -> QCoro::Task<> {
        try {
            auto waiting = nimbrel::ownedFuture(work, self);
            co_await waiting;
            *out = u"no error"_s;
        } catch (const std::runtime_error &e) {
            *out = QString::fromUtf8(e.what());
        }
    };
    nimbrel::spawn(u"Test", flow(&owner, promise.future(), &caught));
    promise.setException(std::make_exception_ptr(std::runtime_error("unreadable")));
    promise.finish();
    nimbrel::test::drainEvents();
    QCOMPARE(caught, u"unreadable"_s);
}

NIMBREL_TEST_MAIN(TestOwnedFuture)
#include "tst_owned_future.moc"
