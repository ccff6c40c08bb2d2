#include "support/test_main.h"

#include <desktop_file_manager.h>
#include <linux_file_picker.h>
#include <linux_system_services.h>

#include <QCoroTask>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace nimbrel;
using namespace nimbrel::host;

namespace {

constexpr auto kLinuxFileDesktopPath = "/org/freedesktop/FileManager1";

// Plays the desktop's file manager on the session bus.
class FileManagerStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QList<QStringList> shown;

public Q_SLOTS:
    // The argument types make up the D-Bus signature (a string list, then a string) under which a
    // caller reaches this slot. Each call appends one list, so the size of shown counts calls, not
    // files.
    void ShowItems(const QStringList &uris, const QString &startupId)
    {
        Q_UNUSED(startupId);
        shown.append(uris);
    }
};

// Takes the file addresses the desktop would otherwise hand to another program.
class FileUrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};

// The first open file dialog, once the event loop has shown it.
QFileDialog *openDialog()
{
    QFileDialog *found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible()) {
                    found = dialog;
                }
            }
            return found != nullptr;
        },
        5000);
    // Still null when no dialog became visible within 5000 ms, so callers check the pointer before
    // they use it.
    return found;
}

// What a dialog's task answers, waited for the way the application's own event loop runs: deferred
// deletions are handled as they come, unlike inside QCoro::waitFor's nested loop.
template <typename T> std::optional<T> answerOf(QCoro::Task<T> &task)
{
    // Stays empty until the task has ended. A timeout therefore gives nullopt, which differs from
    // a task that answered with an empty value.
    std::optional<T> answer;
    auto noted = task.then([&](T value) { answer = std::move(value); });
    (void)QTest::qWaitFor([&] { return answer.has_value(); }, 5000);
    return answer;
}

} // namespace

// The desktop's file dialogs, file manager and default applications as the application reaches them.
class TestLinuxFileDesktop : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void revealAsksTheFileManager();
    void revealWithoutAFileManagerOpensTheFolder();
    void revealOfAMissingFileDoesNothing();
    void openHandsAFileAddressToTheDesktop();
    void pickFilesAnswersTheChosenFiles();
    void cancelledPickAnswersNothing();
    void saveProposesTheNameAndAnswersThePlace();

private:
    QString write(const QString &name);

    std::unique_ptr<QTemporaryDir> m_dir;
    FileUrlRecorder m_files;
};

void TestLinuxFileDesktop::init()
{
    // Replacing the pointer deletes the previous test's folder with its files, so no test sees
    // another's leftovers.
    m_dir = std::make_unique<QTemporaryDir>();
    // From here QDesktopServices::openUrl() calls the slot for file addresses. It is looked up by
    // name, so "open" has to match FileUrlRecorder::open.
    QDesktopServices::setUrlHandler(u"file"_s, &m_files, "open");
    // The recorder is a member and lives through all tests, hence the reset.
    m_files.opened.clear();
}

void TestLinuxFileDesktop::cleanup()
{
    // The handler is registered for the whole process, not for one test.
    QDesktopServices::unsetUrlHandler(u"file"_s);
}

QString TestLinuxFileDesktop::write(const QString &name)
{
    const QString path = m_dir->filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("content");
    // The file is closed when the function returns, so the caller finds the content on disk.
    return path;
}

void TestLinuxFileDesktop::revealAsksTheFileManager()
{
    if (!QDBusConnection::sessionBus().isConnected()) {
        QSKIP("no D-Bus session bus (run the suite through scripts/test)");
    }
    // A connection apart from sessionBus() owns the object and the name, so both can be dropped at
    // the end without touching the shared one.
    QDBusConnection connection =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"file-manager"_s);
    FileManagerStandIn manager;
    // The process id keeps two runs on the same bus from claiming one name.
    const QString service = u"org.nimbrel.test.FileManager%1"_s.arg(QCoreApplication::applicationPid());
    // Registered before the service name, so that nobody can find the name without the object
    // behind it.
    QVERIFY(connection.registerObject(QString::fromLatin1(kLinuxFileDesktopPath), &manager,
                                      QDBusConnection::ExportAllSlots));
    QVERIFY(connection.registerService(service));

    const QString path = write(u"report Q3.pdf"_s);
    QVERIFY(QCoro::waitFor(revealInFileManager(path, service)));
    QCOMPARE(manager.shown.size(), 1);
    // The space in the file name shows the encoding: the address has to end in "report%20Q3.pdf".
    QCOMPARE(manager.shown.first(), QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)});
    // With a file manager answering, the fallback of opening the folder must not run as well.
    QVERIFY(m_files.opened.isEmpty());

    connection.unregisterService(service);
    QDBusConnection::disconnectFromBus(connection.name());
}

void TestLinuxFileDesktop::revealWithoutAFileManagerOpensTheFolder()
{
    const QString path = write(u"a.pdf"_s);
    // Nobody owns this service name, so the call fails and the containing folder is opened
    // instead. That still counts as success.
    QVERIFY(QCoro::waitFor(revealInFileManager(path, u"org.nimbrel.test.NobodyHere"_s)));
    QCOMPARE(m_files.opened, QList<QUrl>{QUrl::fromLocalFile(m_dir->path())});
}

void TestLinuxFileDesktop::revealOfAMissingFileDoesNothing()
{
    QVERIFY(!QCoro::waitFor(revealInFileManager(m_dir->filePath(u"gone.pdf"_s), u"org.nimbrel.test.None"_s)));
    QVERIFY(m_files.opened.isEmpty());
}

void TestLinuxFileDesktop::openHandsAFileAddressToTheDesktop()
{
    LinuxUrlLauncherService shell;
    const QString path = write(u"notes.txt"_s);
    QVERIFY(QCoro::waitFor(shell.openFile(path)));
    QCOMPARE(m_files.opened, QList<QUrl>{QUrl::fromLocalFile(path)});
    // A missing file is refused before it reaches the handler: the record keeps its one entry from
    // the call above.
    QVERIFY(!QCoro::waitFor(shell.openFile(m_dir->filePath(u"missing.txt"_s))));
    QCOMPARE(m_files.opened.size(), 1);
}

void TestLinuxFileDesktop::pickFilesAnswersTheChosenFiles()
{
    const QString path = write(u"photo one.png"_s);
    QWidget window;
    window.show();
    LinuxFilePicker picker(&window);
    auto picking = picker.pickFiles(u"Choose"_s, true);
    QFileDialog *dialog = openDialog();
    QVERIFY(dialog);
    // The second argument of pickFiles() decides this: true allows several files, false gives
    // ExistingFile as in the cancel test.
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
    QCOMPARE(dialog->windowTitle(), u"Choose"_s);
    dialog->setDirectory(m_dir->path());
    dialog->selectFile(path);
    // accept() is protected in QFileDialog, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(dialog, "accept");
    QCOMPARE(answerOf(picking), std::optional<QStringList>(QStringList{path}));
}

void TestLinuxFileDesktop::cancelledPickAnswersNothing()
{
    QWidget window;
    window.show();
    LinuxFilePicker picker(&window);
    auto picking = picker.pickFiles(u"Choose"_s, false);
    QFileDialog *dialog = openDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
    dialog->reject();
    // Cancelling is an answer too: an empty list inside a filled optional, not the nullopt of a
    // timeout.
    QCOMPARE(answerOf(picking), std::optional<QStringList>(QStringList()));
}

void TestLinuxFileDesktop::saveProposesTheNameAndAnswersThePlace()
{
    QWidget window;
    window.show();
    LinuxFilePicker picker(&window);
    auto saving = picker.pickSaveTarget(u"Save"_s, u"report.pdf"_s);
    QFileDialog *dialog = openDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
    QVERIFY(dialog->selectedFiles().value(0).endsWith(u"/report.pdf"_s));
    // Differs from the proposed name, so the answer can only come from the dialog. The file does
    // not exist yet, so no question about overwriting gets in the way.
    const QString target = m_dir->filePath(u"kept.pdf"_s);
    dialog->setDirectory(m_dir->path());
    dialog->selectFile(target);
    QMetaObject::invokeMethod(dialog, "accept");
    QCOMPARE(answerOf(saving), std::optional<QString>(target));
}

NIMBREL_TEST_MAIN(TestLinuxFileDesktop)
#include "tst_linux_file_desktop.moc"
