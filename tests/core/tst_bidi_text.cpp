/*
 * Tests that direction control characters in a file name can't disturb how the name, or the text
 * after it, is shown. The table test compares the returned strings, and the layout test lays out a
 * whole line with Qt and measures where the following text lands.
 */
#include "support/test_main.h"

#include <core/utils/bidi_text.h>

#include <QTextLayout>

using namespace Qt::StringLiterals;

using nimbrel::isolatedName;
using nimbrel::neutralizedName;

class TestBidiText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void neutralized_data();
    void neutralized();
    void isolatedNameLeavesWhatFollowsInPlace();
};

void TestBidiText::neutralized_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");

    QTest::newRow("plain") << u"report.pdf"_s << u"report.pdf"_s;
    QTest::newRow("override hides the extension") << u"photo\u202Egnp.exe"_s << u"photognp.exe"_s;
    QTest::newRow("embeddings and their end") << u"\u202Ba\u202Ab\u202C"_s << u"ab"_s;
    QTest::newRow("isolates") << u"\u2066x\u2067y\u2068z\u2069"_s << u"xyz"_s;
    QTest::newRow("marks") << u"\u200Ea\u200Fb\u061Cc"_s << u"abc"_s;
    // Hebrew letters bring their own direction and are content, not controls. The same goes for
    // U+200D in the next row: without it the emoji would fall apart into a woman and a laptop.
    QTest::newRow("right-to-left letters stay") << u"שלום.txt"_s << u"שלום.txt"_s;
    QTest::newRow("joiners and emoji stay") << u"👩\u200D💻 team"_s << u"👩\u200D💻 team"_s;
    QTest::newRow("empty") << QString() << QString();
}

void TestBidiText::neutralized()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QCOMPARE(neutralizedName(name), shown);
    // The pair goes around the cleaned name, so the "isolates" row still ends up with one U+2068
    // and one U+2069, and an empty name gives just those two.
    QCOMPARE(isolatedName(name), QChar(0x2068) + shown + QChar(0x2069));
}

// A right-to-left override left open in a name would turn the rest of the line around; isolated,
// the text after the name reads left to right in its place.
void TestBidiText::isolatedNameLeavesWhatFollowsInPlace()
{
    const QString name = u"\u202Egnp.exe"_s;
    const QString suffix = u" sent"_s;
    // The raw line goes first as a control: it shows that the layout obeys the override, which
    // gives the isolated line's result its meaning.
    for (const QString &line : {name + suffix, isolatedName(name) + suffix}) {
        QTextLayout layout(line);
        layout.beginLayout();
        QTextLine textLine = layout.createLine();
        textLine.setLineWidth(1000);
        layout.endLayout();
        // Where the "s" of " sent" and the "t" at its end are drawn.
        const qsizetype s = line.size() - 4;
        const qreal sX = textLine.cursorToX(int(s));
        const qreal tX = textLine.cursorToX(int(line.size() - 1));
        if (line.startsWith(QChar(0x2068))) {
            QVERIFY2(sX < tX, "isolated: the suffix reads left to right after the name");
        } else {
            QVERIFY2(sX > tX, "the open override turns the suffix around");
        }
    }
}

NIMBREL_TEST_MAIN(TestBidiText)
#include "tst_bidi_text.moc"
