/*
 * Checks a preference store that keeps typed values in one JSON file, mostly by writing through
 * one store object and reading through a second one opened on the same path. Qt Test calls init()
 * before each row, so a row starts in an empty temporary directory and depends on no other. Slots
 * ending in _data fill the table for the slot of the same name, which fetches one row per run. The
 * last test goes further and kills a writing process to see whether the file on disk stays whole.
 */
#include "support/test_main.h"

#include <json_preference_store.h>

#include <QCoroTask>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

using nimbrel::host::JsonPreferenceStore;

namespace {

// Runs an already-finished store write and returns its result.
bool done(QCoro::Task<bool> task)
{
    return QCoro::waitFor(std::move(task));
}

} // namespace

class TestPreferenceStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void valuesSurviveAReopen_data();
    void valuesSurviveAReopen();
    void wrongTypeFailsTheRead_data();
    void wrongTypeFailsTheRead();
    void missingKeyReadsNone();
    void removeAndClear();
    void refusesNonFiniteDoubles();
    void corruptFileStartsEmpty_data();
    void corruptFileStartsEmpty();
    void interruptedWritesNeverCorruptTheFile();

private:
    // The prefs directory is not made by init(). A store must therefore create it on its first
    // write, and a test that writes the file by hand must create it first.
    QString path() const { return m_dir->path() + u"/prefs/preferences.json"_s; }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestPreferenceStore::init()
{
    // Replacing the pointer destroys the previous QTemporaryDir, which removes its directory and
    // files.
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestPreferenceStore::valuesSurviveAReopen_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("bool true") << u"bool"_s << QVariant(true);
    QTest::newRow("bool false") << u"bool"_s << QVariant(false);
    QTest::newRow("int zero") << u"int"_s << QVariant(qint64(0));
    // 9223372036854775807 has no exact double and would come back as 9223372036854775808, so this
    // row fails if integers pass through a double on the way. The minimum is a power of two and
    // would survive that.
    QTest::newRow("int max") << u"int"_s << QVariant(std::numeric_limits<qint64>::max());
    QTest::newRow("int min") << u"int"_s << QVariant(std::numeric_limits<qint64>::min());
    // A whole double must keep its type: if 10.0 were read back as an integer, getDouble() would
    // find the wrong type.
    QTest::newRow("double whole") << u"double"_s << QVariant(10.0);
    QTest::newRow("double tenth") << u"double"_s << QVariant(0.1);
    QTest::newRow("double tiny") << u"double"_s << QVariant(-1.0e-300);
    QTest::newRow("double pi") << u"double"_s << QVariant(3.141592653589793);
    QTest::newRow("text empty") << u"string"_s << QVariant(QString(u""_s));
    QTest::newRow("text unicode") << u"string"_s
                                  << QVariant(QString::fromUtf8("简体 ไทย Tiếng Việt 😀 \"quoted\"\n"));
    QTest::newRow("list empty") << u"list"_s << QVariant(QStringList{});
    // The empty middle item must be kept, so three items come back and not two.
    QTest::newRow("list") << u"list"_s << QVariant(QStringList{u"a"_s, u""_s, QString::fromUtf8("繁體")});
}

void TestPreferenceStore::valuesSurviveAReopen()
{
    QFETCH(QString, type);
    QFETCH(QVariant, value);
    const QString key = u"k_"_s + type;
    {
        // This scope destroys the writing store before the next one opens, so the values below can
        // only come from the file.
        JsonPreferenceStore store(path());
        // Stays false when a type name matches no branch, so a misspelt row fails instead of
        // passing without a write.
        bool ok = false;
        if (type == u"bool"_s)
            ok = done(store.setBool(key, value.toBool()));
        if (type == u"int"_s)
            ok = done(store.setInt(key, value.toLongLong()));
        if (type == u"double"_s)
            ok = done(store.setDouble(key, value.toDouble()));
        if (type == u"string"_s)
            ok = done(store.setString(key, value.toString()));
        if (type == u"list"_s)
            ok = done(store.setStringList(key, value.toStringList()));
        QVERIFY(ok);
    }
    JsonPreferenceStore reopened(path());
    // The comparison is against a filled optional, so a lost value does not pass for a default:
    // for the row "bool false", an empty result differs from false.
    if (type == u"bool"_s)
        QCOMPARE(reopened.getBool(key).value, std::optional<bool>(value.toBool()));
    if (type == u"int"_s)
        QCOMPARE(reopened.getInt(key).value, std::optional<qint64>(value.toLongLong()));
    if (type == u"double"_s)
        QCOMPARE(reopened.getDouble(key).value, std::optional<double>(value.toDouble()));
    if (type == u"string"_s)
        QCOMPARE(reopened.getString(key).value, std::optional<QString>(value.toString()));
    if (type == u"list"_s)
        QCOMPARE(reopened.getStringList(key).value, std::optional<QStringList>(value.toStringList()));
    QVERIFY(reopened.containsKey(key));
}

void TestPreferenceStore::wrongTypeFailsTheRead_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("read");
    const QStringList types{u"bool"_s, u"int"_s, u"double"_s, u"string"_s, u"list"_s};
    // Pairs each type with the four others: 5 x 4 = 20 rows, named like "int read as double".
    for (const QString &w : types) {
        for (const QString &r : types) {
            if (w != r) {
                QTest::addRow("%s read as %s", qPrintable(w), qPrintable(r)) << w << r;
            }
        }
    }
}

void TestPreferenceStore::wrongTypeFailsTheRead()
{
    QFETCH(QString, written);
    QFETCH(QString, read);
    JsonPreferenceStore store(path());
    const QString key = u"key"_s;
    // The values are as alike as the types allow (true, 1, 1.0, "1" and a list holding "1"), so a
    // getter that converts instead of checking the type would be caught.
    if (written == u"bool"_s)
        done(store.setBool(key, true));
    if (written == u"int"_s)
        done(store.setInt(key, 1));
    if (written == u"double"_s)
        done(store.setDouble(key, 1.0));
    if (written == u"string"_s)
        done(store.setString(key, u"1"_s));
    if (written == u"list"_s)
        done(store.setStringList(key, {u"1"_s}));

    // Both start at the failing value, so a read name that matches no branch cannot pass.
    bool failed = false;
    bool hasValue = true;
    if (read == u"bool"_s) {
        auto r = store.getBool(key);
        failed = r.wrongType;
        hasValue = r.has();
    }
    if (read == u"int"_s) {
        auto r = store.getInt(key);
        failed = r.wrongType;
        hasValue = r.has();
    }
    if (read == u"double"_s) {
        auto r = store.getDouble(key);
        failed = r.wrongType;
        hasValue = r.has();
    }
    if (read == u"string"_s) {
        auto r = store.getString(key);
        failed = r.wrongType;
        hasValue = r.has();
    }
    if (read == u"list"_s) {
        auto r = store.getStringList(key);
        failed = r.wrongType;
        hasValue = r.has();
    }
    QVERIFY(failed);
    QVERIFY(!hasValue);
}

void TestPreferenceStore::missingKeyReadsNone()
{
    JsonPreferenceStore store(path());
    const auto r = store.getString(u"never_written"_s);
    QVERIFY(!r.has());
    QVERIFY(!r.wrongType);
    QCOMPARE(r.valueOr(u"default"_s), u"default"_s);
    // Opening a store and reading from it must not create the file; only a write may.
    QVERIFY(!QFile::exists(path()));
}

void TestPreferenceStore::removeAndClear()
{
    {
        JsonPreferenceStore store(path());
        done(store.setString(u"a"_s, u"1"_s));
        done(store.setInt(u"b"_s, 2));
        done(store.setBool(u"c"_s, true));
        QVERIFY(done(store.remove(u"a"_s)));
        // Removing a key that is not there also counts as success.
        QVERIFY(done(store.remove(u"not_there"_s)));
        // List comparison depends on order, so keys() must give b before c.
        QCOMPARE(store.keys(), (QStringList{u"b"_s, u"c"_s}));
        QVERIFY(done(store.clear()));
        QVERIFY(store.keys().isEmpty());
    }
    // A second store shows that clear() reached the file and not just the memory of the first.
    JsonPreferenceStore reopened(path());
    QVERIFY(!reopened.getInt(u"b"_s).has());
    QVERIFY(!reopened.getBool(u"c"_s).has());
}

void TestPreferenceStore::refusesNonFiniteDoubles()
{
    JsonPreferenceStore store(path());
    // JSON has no notation for NaN or infinity, so the write must report false and, as checked
    // below, leave no entry behind.
    QVERIFY(!done(store.setDouble(u"x"_s, std::numeric_limits<double>::quiet_NaN())));
    QVERIFY(!done(store.setDouble(u"x"_s, std::numeric_limits<double>::infinity())));
    QVERIFY(!store.containsKey(u"x"_s));
}

void TestPreferenceStore::corruptFileStartsEmpty_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("cut off") << QByteArray("{\"half\": tru");
    // The brackets are balanced, so the depth of 100000 is the only thing that can make this
    // content unacceptable.
    QTest::newRow("nested past the limit")
        << QByteArray("{\"half\": ") + QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
    // Far larger than any preference file: not read at all.
    QTest::newRow("too large") << QByteArray("{\"half\": \"") + QByteArray(20 * 1024 * 1024, 'x') + "\"}";
}

void TestPreferenceStore::corruptFileStartsEmpty()
{
    QFETCH(QByteArray, content);
    // QFile does not create parent directories, so opening the file would fail without this.
    QDir().mkpath(QFileInfo(path()).absolutePath());
    // Clears the name checked at the end, so a file found there was made after this point.
    QFile::remove(path() + u".corrupt"_s);
    QFile f(path());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    // Closing flushes QFile's buffer; the store must see the full content.
    f.close();

    JsonPreferenceStore store(path());
    QVERIFY(!store.getBool(u"half"_s).has());
    // A store that started from bad content must still accept writes and replace the file with a
    // readable one.
    QVERIFY(done(store.setBool(u"fresh"_s, true)));
    JsonPreferenceStore reopened(path());
    QCOMPARE(reopened.getBool(u"fresh"_s).value, std::optional<bool>(true));
    QVERIFY(QFile::exists(path() + u".corrupt"_s));
}

void TestPreferenceStore::interruptedWritesNeverCorruptTheFile()
{
    {
        // Makes sure the file exists with a counter even if the first child is killed before it
        // writes anything.
        JsonPreferenceStore store(path());
        QVERIFY(done(store.setInt(u"counter"_s, 0)));
    }
    // A child process writes as fast as it can and is killed at an arbitrary moment, many times.
    for (int round = 0; round < 20; ++round) {
        const pid_t child = fork();
        QVERIFY(child >= 0);
        // The child must never leave this branch, or it would run the rest of the test as a second
        // process. Its loop has no end; only the signal stops it.
        if (child == 0) {
            JsonPreferenceStore store(path());
            // The long payload makes each write take longer, which raises the chance that the kill
            // lands inside one.
            const QString big(4000, QLatin1Char('x'));
            for (qint64 i = 1;; ++i) {
                // The store writes before its task returns: no event loop is needed here.
                (void)store.setInt(u"counter"_s, i);
                (void)store.setString(u"payload"_s, big + QString::number(i));
            }
        }
        // The delay grows from 2000 microseconds in round 0 to 15300 in round 19, so the kills
        // land at different points of the child's work.
        usleep(useconds_t(2000 + round * 700));
        // SIGKILL cannot be caught, so no destructor or flush in the child can tidy up a half-done
        // write.
        kill(child, SIGKILL);
        int status = 0;
        // Returns once the child is gone, so nothing writes while the file is checked, and no
        // zombie process is left.
        waitpid(child, &status, 0);

        QFile f(path());
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The raw bytes are parsed before a store opens them, because a store starts empty on bad
        // content and would hide the damage.
        QVERIFY2(nimbrel::parseJson(f.readAll()).has_value(), "preference file torn by a killed writer");
        JsonPreferenceStore reopened(path());
        // Only the presence of the counter is checked, since how far the child counted differs
        // from run to run.
        QVERIFY(reopened.getInt(u"counter"_s).has());
    }
}

NIMBREL_TEST_MAIN(TestPreferenceStore)
#include "tst_preference_store.moc"
#include <core/utils/json.h>
