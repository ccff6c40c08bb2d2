#include "support/test_main.h"

#include <core/utils/safe_file_name.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

using nimbrel::desktopWouldExecute;
using nimbrel::isInsideFolder;
using nimbrel::safeFileBaseName;

class TestSafeFileName : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void baseNames_data();
    void baseNames();
    void longNamesKeepTheirExtension();
    void executables_data();
    void executables();
    void insideFolder_data();
    void insideFolder();

private:
    QString write(const QString &name, const QByteArray &content, bool executable = false);

    QTemporaryDir m_dir;
};

QString TestSafeFileName::write(const QString &name, const QByteArray &content, bool executable)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return {};
    }
    file.write(content);
    file.close();
    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (executable) {
        permissions |= QFileDevice::ExeOwner;
    }
    file.setPermissions(permissions);
    return path;
}

void TestSafeFileName::baseNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << u"Report Q3.pdf"_s << u"Report Q3.pdf"_s;
    QTest::newRow("climbing path") << u"../../etc/passwd"_s << u"passwd"_s;
    QTest::newRow("folder part") << u"docs/q3/report.pdf"_s << u"report.pdf"_s;
    QTest::newRow("backslashes") << u"..\\..\\boot.ini"_s << u"boot.ini"_s;
    QTest::newRow("trailing separator") << u"photos/"_s << u"file"_s;
    QTest::newRow("dot dot") << u".."_s << u"file"_s;
    QTest::newRow("dot") << u"."_s << u"file"_s;
    QTest::newRow("empty") << QString() << u"file"_s;
    QTest::newRow("control characters") << u"a\r\nb\tc\u0000.txt"_s << u"abc.txt"_s;
    QTest::newRow("direction override") << u"invoice\u202Efdp.exe"_s << u"invoicefdp.exe"_s;
    QTest::newRow("leading dash") << u"--rf.txt"_s << u"rf.txt"_s;
    QTest::newRow("leading blanks and dash") << u"  - x.txt "_s << u"x.txt"_s;
    QTest::newRow("only dashes") << u"---"_s << u"file"_s;
    QTest::newRow("hidden file kept") << u".notes"_s << u".notes"_s;
    QTest::newRow("non-latin") << u"季度报告.pdf"_s << u"季度报告.pdf"_s;
}

void TestSafeFileName::baseNames()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(safeFileBaseName(name, u"file"_s), expected);
}

void TestSafeFileName::longNamesKeepTheirExtension()
{
    const QString name = QString(300, u'报') + u".pdf"_s;
    const QString safe = safeFileBaseName(name, u"file"_s);
    QVERIFY(safe.toUtf8().size() <= 255);
    QVERIFY(safe.endsWith(u".pdf"_s));
    QVERIFY(safe.startsWith(u"报"_s));

    // A cut never splits a character outside the basic plane.
    const QString emoji = QString(200, u'a') + QString::fromUtf8("😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀") + u".txt"_s;
    const QString cut = safeFileBaseName(emoji, u"file"_s);
    QVERIFY(cut.toUtf8().size() <= 255);
    QVERIFY(!cut.chopped(4).back().isHighSurrogate());
}

void TestSafeFileName::executables_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("executableBit");
    QTest::addColumn<bool>("runs");

    const QByteArray text("just some words\n");
    QTest::newRow("pdf") << u"report.pdf"_s << QByteArray("%PDF-1.4\n") << false << false;
    QTest::newRow("text") << u"notes.txt"_s << text << false << false;
    QTest::newRow("picture") << u"photo.png"_s << QByteArray("\x89PNG\r\n\x1a\n") << false << false;
    QTest::newRow("launcher") << u"game.desktop"_s << QByteArray("[Desktop Entry]\nExec=x\n") << false
                              << true;
    QTest::newRow("launcher upper case") << u"GAME.DESKTOP"_s << text << false << true;
    QTest::newRow("shell script") << u"install.sh"_s << text << false << true;
    QTest::newRow("python") << u"tool.py"_s << text << false << true;
    QTest::newRow("appimage") << u"App.AppImage"_s << text << false << true;
    QTest::newRow("windows program") << u"setup.exe"_s << text << false << true;
    QTest::newRow("shebang in a text name")
        << u"readme.txt"_s << QByteArray("#!/bin/sh\nrm -rf ~\n") << false << true;
    QTest::newRow("program without extension") << u"tool"_s
                                               << QByteArray("\x7F"
                                                             "ELF\x02\x01\x01")
                                               << false << true;
    QTest::newRow("executable bit") << u"data.txt"_s << text << true << true;
}

void TestSafeFileName::executables()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, executableBit);
    QFETCH(bool, runs);

    const QString path = write(name, content, executableBit);
    QVERIFY(!path.isEmpty());
    QCOMPARE(desktopWouldExecute(path), runs);
    QFile::remove(path);
}

void TestSafeFileName::insideFolder_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<bool>("inside");

    QTest::newRow("file inside") << u"cache/a.pdf"_s << true;
    QTest::newRow("not yet there") << u"cache/new.pdf"_s << true;
    QTest::newRow("nested") << u"cache/sub/b.pdf"_s << true;
    QTest::newRow("the folder itself") << u"cache"_s << false;
    QTest::newRow("climbing out") << u"cache/../outside.pdf"_s << false;
    QTest::newRow("sibling with the same prefix") << u"cache2/a.pdf"_s << false;
    QTest::newRow("link out of the folder") << u"cache/escape/secret.txt"_s << false;
    QTest::newRow("link to a file outside") << u"cache/link.pdf"_s << false;
    QTest::newRow("missing parent") << u"cache/nowhere/a.pdf"_s << false;
}

void TestSafeFileName::insideFolder()
{
    QFETCH(QString, relative);
    QFETCH(bool, inside);

    QDir root(m_dir.path());
    QVERIFY(root.mkpath(u"cache/sub"_s));
    QVERIFY(root.mkpath(u"cache2"_s));
    QVERIFY(root.mkpath(u"outside"_s));
    write(u"cache/a.pdf"_s, "x");
    write(u"cache/sub/b.pdf"_s, "x");
    write(u"cache2/a.pdf"_s, "x");
    write(u"outside.pdf"_s, "x");
    write(u"outside/secret.txt"_s, "x");
    QFile::link(root.filePath(u"outside"_s), root.filePath(u"cache/escape"_s));
    QFile::link(root.filePath(u"outside.pdf"_s), root.filePath(u"cache/link.pdf"_s));

    QCOMPARE(isInsideFolder(root.filePath(relative), root.filePath(u"cache"_s)), inside);
}

NIMBREL_TEST_MAIN(TestSafeFileName)
#include "tst_safe_file_name.moc"
