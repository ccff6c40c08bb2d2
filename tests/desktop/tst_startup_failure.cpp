#include "support/message_boxes.h"
#include "support/recording_preference_store.h"
#include "support/test_main.h"

#include <core/platform/plugin_registry.h>
#include <core/services/desktop/window_service.h>
#include <core/utils/log.h>
#include <main.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace nimbrel;
using namespace nimbrel::test;

// Without a window the application cannot run: start-up says so and ends the process with a
// failing status instead of running on without a window.
class TestDesktopStartupFailure : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void missingWindowEndsTheProcessWithAnError();
};

void TestDesktopStartupFailure::missingWindowEndsTheProcessWithAnError()
{
    PluginRegistry registry;
    registry.registerService(std::make_unique<RecordingPreferenceStore>());
    registry.registerService(std::make_unique<UnavailableService>(Component::WindowManager));
    QTemporaryDir root;
    registry.setDirectories(AppDirectories::under(root.path()));
    QStringList logged;
    ScopedLogSink sink([&](const QString &line) { logged.append(line); });

    QWidget view;
    appMain(&view, registry);

    const QString dialog = u"startupFailedDialog"_s;
    QTRY_VERIFY(visibleMessageBox(dialog));
    QMessageBox *box = visibleMessageBox(dialog);
    QVERIFY(box->informativeText().contains(u"WindowManagerPlugin"_s));
    QVERIFY(!WindowService::instance().isInitialized());
    QVERIFY(view.children().isEmpty());
    QVERIFY(logged.contains(u"[Main] start-up failed: "_s + notAvailableError(Component::WindowManager)));

    // Closing the message ends the event loop with a failing status.
    QTimer::singleShot(0, box, [box] { box->button(QMessageBox::Close)->click(); });
    QCOMPARE(QApplication::exec(), 1);
    setPlatform(nullptr);
}

NIMBREL_TEST_MAIN(TestDesktopStartupFailure)
#include "tst_startup_failure.moc"
