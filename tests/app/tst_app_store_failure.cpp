#include "support/fake_platform.h"
#include "support/message_boxes.h"
#include "support/test_main.h"

#include <core/services/desktop/window_service.h>
#include <core/services/storage/local_db.h>
#include <core/utils/log.h>
#include <main.h>

#include <QAbstractButton>
#include <QFile>
#include <QMessageBox>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace nimbrel;
using namespace nimbrel::test;

// A store that cannot be opened even after the recovery: start-up says so and ends the process
// with a failing status instead of running on without its lists.
class TestAppStoreFailure : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void unopenableStoreEndsTheProcessWithAnError();
};

void TestAppStoreFailure::unopenableStoreEndsTheProcessWithAnError()
{
    FakePlatform platform;
    QTemporaryDir root;
    AppDirectories directories = AppDirectories::under(root.path());
    // The documents folder is taken by a plain file: no store can be created there.
    directories.documents = root.filePath(u"documents-is-a-file"_s);
    QFile blocker(directories.documents);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    platform.registry().setDirectories(directories);
    QStringList logged;
    ScopedLogSink sink([&](const QString &line) { logged.append(line); });

    QWidget view;
    appMain(&view, platform.registry());

    const QString dialog = u"startupFailedDialog"_s;
    QTRY_VERIFY(visibleMessageBox(dialog));
    QMessageBox *box = visibleMessageBox(dialog);
    QVERIFY(!box->informativeText().isEmpty());
    QVERIFY(!storage::localDb());
    // Nothing after the store ran: no window, no root view.
    QVERIFY(!WindowService::instance().isInitialized());
    QVERIFY(view.children().isEmpty());
    QVERIFY(std::any_of(logged.cbegin(), logged.cend(),
                        [](const QString &line) { return line.startsWith(u"[Main] start-up failed: "_s); }));

    QTimer::singleShot(0, box, [box] { box->button(QMessageBox::Close)->click(); });
    QCOMPARE(QApplication::exec(), 1);
}

NIMBREL_TEST_MAIN(TestAppStoreFailure)
#include "tst_app_store_failure.moc"
