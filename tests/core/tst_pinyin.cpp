#include "support/test_main.h"

#include <core/utils/pinyin.h>

#include <QTest>

#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

class TestPinyin : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void convertsNames_data();
    void convertsNames();
    void initials_data();
    void initials();
    void readsFromSeveralThreads();
};

void TestPinyin::convertsNames_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("full");
    QTest::addColumn<QString>("shortForm");

    QTest::newRow("two Han") << u"张三"_s << u"zhangsan"_s << u"zs"_s;
    QTest::newRow("mixed keeps the rest") << u"张三 Lee"_s << u"zhangsan Lee"_s << u"zs Lee"_s;
    QTest::newRow("tone marks dropped") << u"绿"_s << u"lu"_s << u"l"_s;
    QTest::newRow("latin only") << u"Alice"_s << u"Alice"_s << u"Alice"_s;
    QTest::newRow("empty") << QString() << QString() << QString();
    QTest::newRow("outside the range stays") << u"𠀀"_s << u"𠀀"_s << u"𠀀"_s;
    QTest::newRow("digits and emoji") << u"王5😀"_s << u"wang5😀"_s << u"w5😀"_s;
}

void TestPinyin::convertsNames()
{
    QFETCH(QString, text);
    QFETCH(QString, full);
    QFETCH(QString, shortForm);
    QCOMPARE(nimbrel::fullPinyin(text), full);
    QCOMPARE(nimbrel::shortPinyin(text), shortForm);
}

void TestPinyin::initials_data()
{
    QTest::addColumn<QString>("character");
    QTest::addColumn<QString>("initial");

    QTest::newRow("zhang") << u"张"_s << u"Z"_s;
    QTest::newRow("an") << u"安"_s << u"A"_s;
    QTest::newRow("latin") << u"a"_s << QString();
    QTest::newRow("full-width") << u"Ｚ"_s << QString();
    QTest::newRow("kana") << u"あ"_s << QString();
}

void TestPinyin::initials()
{
    QFETCH(QString, character);
    QFETCH(QString, initial);
    const char16_t got = nimbrel::pinyinInitial(character.front().unicode());
    QCOMPARE(got == 0 ? QString() : QString(QChar(got)), initial);
}

void TestPinyin::readsFromSeveralThreads()
{
    std::vector<std::thread> threads;
    std::vector<QString> results(4);
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&results, i] { results[i] = nimbrel::fullPinyin(u"北京欢迎你"); });
    }
    for (auto &t : threads) {
        t.join();
    }
    for (const QString &r : results) {
        QCOMPARE(r, u"beijinghuanyingni"_s);
    }
}

NIMBREL_TEST_MAIN(TestPinyin)
#include "tst_pinyin.moc"
