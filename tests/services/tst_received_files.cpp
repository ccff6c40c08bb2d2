/*
 * Checks how received files are downloaded to disk and then opened. The download tests fetch from
 * a local test server into a temporary directory, both new for each test, and look at the result,
 * the progress reports and the files left behind. The opening tests write a file themselves and
 * use a fake launcher to see whether it was opened, shown in its folder or left alone. Together
 * they fix the rule that content which could run is only revealed, and that a failed download
 * leaves no file.
 */
#include "support/fake_ui_platform.h"
#include "support/test_main.h"
#include "support/test_server.h"

#include <core/services/file_download.h>
#include <core/services/open_received_file.h>

#include <QCoroTask>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

using nimbrel::FileDownload;
using nimbrel::OpenOutcome;
using nimbrel::server::ServerReply;
using nimbrel::test::FakeUrlLauncher;
using nimbrel::test::TestServer;

// Needed for the outcome column of the opening test, whose values pass through Qt's meta-type
// system.
Q_DECLARE_METATYPE(OpenOutcome)

namespace {

struct Progress {
    qint64 received = 0;
    qint64 total = 0;
};

} // namespace

// Downloading a received file and opening it afterwards.
class TestReceivedFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void progressCountsUpToTheTotal();
    void refusedDownloadReportsNoProgressAndWritesNothing();
    void savedFilesAreNeverExecutable();
    void downloadStopsAtItsSizeLimit();
    void opening_data();
    void opening();

private:
    FileDownload download(const QString &path, const QString &target,
                          nimbrel::DownloadProgress progress = {});

    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
    QNetworkAccessManager m_http;
};

void TestReceivedFiles::init()
{
    // A new server carries over no files or made-up replies from the test before.
    m_server = std::make_unique<TestServer>();
    QVERIFY(m_server->isListening());
    m_dir = std::make_unique<QTemporaryDir>();
}

FileDownload TestReceivedFiles::download(const QString &path, const QString &target,
                                         nimbrel::DownloadProgress progress)
{
    // Waiting runs the event loop, so the test can call the download like a plain function while
    // the transfer goes on.
    return QCoro::waitFor(
        nimbrel::downloadToFile(m_http, QUrl(m_server->origin() + path), target, 5s, std::move(progress)));
}

void TestReceivedFiles::progressCountsUpToTheTotal()
{
    const QByteArray body(3 * 1024 * 1024, 'p');
    (*m_server)->setFile(u"/uploads/big.pdf"_s, body, "application/pdf");
    QList<Progress> reports;
    const FileDownload got =
        download(u"/uploads/big.pdf"_s, m_dir->filePath(u"big.pdf"_s), [&](qint64 received, qint64 total) {
            reports.append({received, total});
        });
    QVERIFY(got.ok);
    QCOMPARE(got.length, body.size());
    QVERIFY(!reports.isEmpty());
    qint64 previous = 0;
    for (const Progress &report : reports) {
        QCOMPARE(report.total, body.size());
        // Strictly greater, starting from 0: a report of zero bytes or a repeated count fails as
        // well as one that goes backwards.
        QVERIFY(report.received > previous);
        previous = report.received;
    }
    // The last report must reach the full size, here 3145728 bytes, so a progress bar ends at
    // 100%.
    QCOMPARE(reports.constLast().received, body.size());
}

void TestReceivedFiles::refusedDownloadReportsNoProgressAndWritesNothing()
{
    (*m_server)->override("GET", u"/uploads/gone.pdf"_s, ServerReply::raw(404, QByteArray(4096, 'e')));
    // The 404 carries a body of 4096 bytes, yet none of them may be counted as progress of the
    // file.
    int reports = 0;
    const QString target = m_dir->filePath(u"gone.pdf"_s);
    const FileDownload got = download(u"/uploads/gone.pdf"_s, target, [&](qint64, qint64) { ++reports; });
    QVERIFY(!got.ok);
    QCOMPARE(got.status, 404);
    QCOMPARE(reports, 0);
    QVERIFY(!QFile::exists(target));
    // Hidden files are listed too, so a partial download left under another name would be found.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// A file larger than the caller takes is refused when its size is declared, before its body is
// read, and nothing of it stays on disk.
void TestReceivedFiles::downloadStopsAtItsSizeLimit()
{
    const QByteArray body(8 * 1024 * 1024, 's');
    (*m_server)->setFile(u"/uploads/huge.json"_s, body, "application/json");
    const QString target = m_dir->filePath(u"huge.json"_s);
    // Stays 0 if no progress is ever reported, which satisfies the check below.
    qint64 mostReceived = 0;
    const FileDownload got = QCoro::waitFor(nimbrel::downloadToFile(
        m_http, QUrl(m_server->origin() + u"/uploads/huge.json"_s), target, 5s,
        [&](qint64 received, qint64) { mostReceived = std::max(mostReceived, received); }, 1024 * 1024));
    QVERIFY(!got.ok);
    QVERIFY2(got.error.contains(u"larger than"_s), qPrintable(got.error));
    // The file has 8388608 bytes and the limit is 1048576, so reports must stay within the limit
    // even though the server offers more.
    QVERIFY(mostReceived <= 1024 * 1024);
    QVERIFY(!QFile::exists(target));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    // Within the limit, the same file comes whole.
    const FileDownload whole = QCoro::waitFor(nimbrel::downloadToFile(
        m_http, QUrl(m_server->origin() + u"/uploads/huge.json"_s), target, 5s, {}, body.size()));
    // The limit equals the size of the file, which shows that it is inclusive: exactly 8388608
    // bytes are still accepted.
    QVERIFY(whole.ok);
    QCOMPARE(whole.length, body.size());
}

void TestReceivedFiles::savedFilesAreNeverExecutable()
{
    (*m_server)->setFile(u"/uploads/run.sh"_s, QByteArray("#!/bin/sh\necho hi\n"),
                         "application/x-shellscript");
    const QString target = m_dir->filePath(u"run.sh"_s);
    const FileDownload got = download(u"/uploads/run.sh"_s, target);
    QVERIFY(got.ok);
    const QFileDevice::Permissions permissions = QFile::permissions(target);
    // Masks out everything but the execute bits and expects none, although the server declares the
    // file as a shell script.
    QCOMPARE(permissions & (QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup |
                            QFileDevice::ExeOther),
             QFileDevice::Permissions());
    // Other users of the machine may neither read nor change a saved file.
    QVERIFY(!(permissions & (QFileDevice::ReadOther | QFileDevice::WriteOther)));
}

void TestReceivedFiles::opening_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("desktopOpens");
    QTest::addColumn<OpenOutcome>("outcome");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<bool>("revealed");

    const QByteArray pdf("%PDF-1.4\n");
    QTest::newRow("document") << u"report.pdf"_s << pdf << true << OpenOutcome::Opened << true << false;
    // Opening is tried and fails, so the attempt is still recorded while the outcome is
    // CannotOpen.
    QTest::newRow("no application") << u"data.xyz"_s << QByteArray("x") << false << OpenOutcome::CannotOpen
                                    << true << false;
    // In this and the other revealed rows the desktop would have opened the file, so the outcome
    // comes from the kind of file and not from a failed attempt.
    QTest::newRow("launcher") << u"free.desktop"_s << QByteArray("[Desktop Entry]\nExec=sh\n") << true
                              << OpenOutcome::Revealed << false << true;
    QTest::newRow("script") << u"setup.sh"_s << QByteArray("echo\n") << true << OpenOutcome::Revealed << false
                            << true;
    // The name says picture but the content starts like a program, so the name alone must not
    // decide. The literal is split because a hex escape takes in every hex digit that follows:
    // joined up, the E would become part of the number.
    QTest::newRow("program named as a picture") << u"cat.jpg"_s
                                                << QByteArray("\x7F"
                                                              "ELF\x02\x01")
                                                << true << OpenOutcome::Revealed << false << true;
    QTest::newRow("missing") << QString() << QByteArray() << true << OpenOutcome::Missing << false << false;
}

void TestReceivedFiles::opening()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, desktopOpens);
    QFETCH(OpenOutcome, outcome);
    QFETCH(bool, opened);
    QFETCH(bool, revealed);

    // An empty name stands for a file that does not exist: the path is valid but nothing is
    // written to it.
    QString path = m_dir->filePath(name.isEmpty() ? u"never-written.pdf"_s : name);
    if (!name.isEmpty()) {
        // The file object ends with this block, which closes the file and writes out its content
        // before it is opened below.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    FakeUrlLauncher shell;
    shell.openFileResult = desktopOpens;
    QCOMPARE(QCoro::waitFor(nimbrel::openReceivedFile(shell, path)), outcome);
    // Compares whole lists, so a second attempt or a wrong path fails as well as a missing one.
    QCOMPARE(shell.openedFiles, opened ? QStringList{path} : QStringList{});
    QCOMPARE(shell.revealedFiles, revealed ? QStringList{path} : QStringList{});
    // Local files must go through the file calls of the launcher and never through its general
    // launch call.
    QVERIFY(shell.launched.isEmpty());
}

NIMBREL_TEST_MAIN(TestReceivedFiles)
#include "tst_received_files.moc"
