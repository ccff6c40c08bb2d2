#include "support/source_tree.h"
#include "support/test_main.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

// The token in effect is the REST client's alone: only the sign-in state reads the stored one (at
// start, to restore the sign-in). A feature that read the credential store for its own requests
// would go on with no token, or a stale one, whenever the keyring could not keep the sign-in.

using namespace Qt::StringLiterals;

namespace {

const QRegularExpression
    kStoredTokenRead(u"\\bTokenStorage::(getToken|takeStoredToken|prefetchStoredToken)\\b"_s);

// The files that may read it: the sign-in state, and the start-up that begins the read early.
const QStringList kAllowed{u"src/core/services/api/auth_service.cpp"_s,
                           u"src/core/services/api/token_storage.cpp"_s,
                           u"src/core/services/api/token_storage.h"_s, u"src/main.cpp"_s};

} // namespace

class TestTokenReaders : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void onlyTheSignInReadsTheStoredToken();
};

void TestTokenReaders::onlyTheSignInReadsTheStoredToken()
{
    QStringList report;
    int scanned = 0;
    for (const QString &folder : {u"src"_s, u"host"_s}) {
        const QString root = nimbrel::test::sourcePath(folder);
        QVERIFY2(!root.isEmpty(), qPrintable(folder));
        QDirIterator it(root, {u"*.cpp"_s, u"*.h"_s}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString label = folder + path.mid(root.size());
            ++scanned;
            if (kAllowed.contains(label)) {
                continue;
            }
            QFile file(path);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(label));
            const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
            for (qsizetype i = 0; i < lines.size(); ++i) {
                if (kStoredTokenRead.match(lines[i]).hasMatch()) {
                    report << u"%1:%2: %3"_s.arg(label).arg(i + 1).arg(lines[i].trimmed());
                }
            }
        }
    }
    QVERIFY(scanned > 100);
    QVERIFY2(report.isEmpty(), qPrintable(u"\n"_s + report.join(u'\n')));
}

NIMBREL_TEST_MAIN(TestTokenReaders)
#include "tst_token_readers.moc"
