/*
 * Checks the picture composed from a group's members on three levels: the cell rectangles, the
 * pixels drawn into them, and the PNG file made from pictures fetched from a test server. Cells,
 * members and pictures are matched by index, so the tests ask groupGridCells() for the rectangles
 * and sample the drawn image at those places. Solid colours keep the expected pixels known in
 * advance. The fake platform and its directories are set up once and serve the whole class.
 */
#include "support/fake_platform.h"
#include "support/test_main.h"
#include "support/test_server.h"

#include <core/services/temp_files.h>
#include <features/profiles/utils/group_grid_avatar.h>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace nimbrel;
using namespace nimbrel::test;

namespace {

QImage solid(QSize size, const QColor &color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// Encodes in memory, so the test server can serve the picture without a file on disk. The buffer
// must be open for writing before QImage::save() uses it.
QByteArray groupGridAvatarPng(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Compares each channel on its own, which leaves room for rounding in scaling and smoothing.
// Checks near edges or text pass a wider tolerance.
bool near(const QColor &a, const QColor &b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// toAlignedRect() rounds outwards, so a cell at 124.5 would take in a strip of its surroundings;
// trimming a pixel on each side removes it.
QImage cellOf(const QImage &grid, const QRectF &cell)
{
    return grid.copy(cell.toAlignedRect().adjusted(1, 1, -1, -1));
}

// The identity is the same for every name, so two placeholders made this way can differ through
// their names alone. labelIsTheFirstCharacter() relies on that.
GroupAvatarMember named(const QString &name)
{
    return {.name = name, .identity = u"42"_s};
}

} // namespace

// The picture a group gets from its members: the layout, placeholders and pictures, and the file.
class TestGroupGridAvatar : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void layoutByCount_data();
    void layoutByCount();
    void picturesAndPlaceholders();
    void labelIsTheFirstCharacter_data();
    void labelIsTheFirstCharacter();
    void widePictureIsCroppedNotStretched();
    void composedFromServerPictures();
    void nothingForNoMembers();

private:
    // Kept as a member so the platform stays alive for all test functions and not just for
    // initTestCase().
    std::unique_ptr<FakePlatform> m_platform;
};

void TestGroupGridAvatar::initTestCase()
{
    m_platform = std::make_unique<FakePlatform>();
    const AppDirectories dirs = AppDirectories::under(QDir::homePath() + u"/app"_s);
    QVERIFY(dirs.ensureCreated());
    m_platform->registry().setDirectories(dirs);
}

void TestGroupGridAvatar::layoutByCount_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("side");
    QTest::addColumn<QList<QPointF>>("corners");
    // Gaps of 6 and cells of 152 fill the side of 480: 4 * 6 + 3 * 152. The columns therefore
    // start at 6, 164 and 322.
    const QList<double> thirds{6, 164, 322};
    QTest::newRow("1") << 1 << 468.0 << QList<QPointF>{{6, 6}};
    // Two cells of 231 and three gaps of 6 make 480 again. The single row is centred vertically:
    // (480 - 231) / 2 = 124.5.
    QTest::newRow("2") << 2 << 231.0 << QList<QPointF>{{6, 124.5}, {243, 124.5}};
    QTest::newRow("3: one centred on top") << 3 << 231.0 << QList<QPointF>{{124.5, 6}, {6, 243}, {243, 243}};
    QTest::newRow("4") << 4 << 231.0 << QList<QPointF>{{6, 6}, {243, 6}, {6, 243}, {243, 243}};
    // Two cells of 152 and the gap between them measure 310, and (480 - 310) / 2 = 85. That gives
    // both the left edge of the shorter row and the top of the two-row block.
    QTest::newRow("5: two centred on top")
        << 5 << 152.0 << QList<QPointF>{{85, 85}, {243, 85}, {6, 243}, {164, 243}, {322, 243}};
    QTest::newRow("6") << 6 << 152.0
                       << QList<QPointF>{{6, 85}, {164, 85}, {322, 85}, {6, 243}, {164, 243}, {322, 243}};
    QList<QPointF> seven{{164, 6}};
    QList<QPointF> eight{{85, 6}, {243, 6}};
    QList<QPointF> nine;
    // Seven and eight share their two full lower rows. Rows form the outer loop because cells are
    // compared by index, left to right and then downwards.
    for (double y : {164.0, 322.0}) {
        for (double x : thirds) {
            seven.append({x, y});
            eight.append({x, y});
        }
    }
    for (double y : thirds) {
        for (double x : thirds) {
            nine.append({x, y});
        }
    }
    QTest::newRow("7: one on top") << 7 << 152.0 << seven;
    QTest::newRow("8") << 8 << 152.0 << eight;
    QTest::newRow("9") << 9 << 152.0 << nine;
    QTest::newRow("12: the first nine") << 12 << 152.0 << nine;
}

void TestGroupGridAvatar::layoutByCount()
{
    QFETCH(int, count);
    QFETCH(double, side);
    QFETCH(QList<QPointF>, corners);
    const QList<QRectF> cells = groupGridCells(count);
    // Must hold before the loop, which reads the corners by the index of the cells.
    QCOMPARE(cells.size(), corners.size());
    for (qsizetype i = 0; i < cells.size(); ++i) {
        QCOMPARE(cells.at(i).topLeft(), corners.at(i));
        QCOMPARE(cells.at(i).width(), side);
        QCOMPARE(cells.at(i).height(), side);
    }

    // Drawn: each member's picture fills its cell, the grey ground shows in the gaps.
    QList<GroupAvatarMember> members;
    QList<QImage> pictures;
    // For the row of 12 this makes three members more than there are cells, and the drawing has to
    // leave them out. Hues 30 degrees apart keep all twelve colours distinct.
    for (int i = 0; i < count; ++i) {
        members.append(named(u"M%1"_s.arg(i)));
        pictures.append(solid({32, 32}, QColor::fromHsv(i * 30, 255, 200)));
    }
    const QImage grid = renderGroupGrid(members, pictures);
    const QColor ground(206, 210, 214);
    for (qsizetype i = 0; i < cells.size(); ++i) {
        const QRectF cell = cells.at(i);
        // The two points just inside opposite corners show that the picture reaches the edges of
        // its cell, which the centre alone would not.
        for (const QPointF &at :
             {cell.center(), cell.topLeft() + QPointF(2, 2), cell.bottomRight() - QPointF(2, 2)}) {
            QVERIFY2(near(grid.pixelColor(at.toPoint()), QColor::fromHsv(int(i) * 30, 255, 200)),
                     qPrintable(u"member %1 at %2,%3"_s.arg(i).arg(at.x()).arg(at.y())));
        }
        // Three pixels out lies in the middle of the 6 pixel gap; for a cell at (6, 6) that is the
        // point (3, 3).
        QVERIFY(near(grid.pixelColor((cell.topLeft() - QPointF(3, 3)).toPoint()), ground));
    }
}

void TestGroupGridAvatar::picturesAndPlaceholders()
{
    const QList<GroupAvatarMember> members{named(u"Ann"_s), named(u"Bob"_s), named(u"Cy"_s)};
    // The null image at index 1 makes the second member a placeholder between two real pictures,
    // so a shift in the matching would show up as a wrong colour.
    const QImage grid =
        renderGroupGrid(members, {solid({64, 64}, Qt::red), QImage(), solid({64, 64}, Qt::blue)});
    QCOMPARE(grid.size(), QSize(kGroupGridSide, kGroupGridSide));
    const QList<QRectF> cells = groupGridCells(3);
    // The grey ground shows between the cells and beside the single top cell.
    QVERIFY(near(grid.pixelColor(2, 2), QColor(206, 210, 214)));
    // Left of the single top cell, which starts at 124.5, and above the lower row, which starts at
    // 243.
    QVERIFY(near(grid.pixelColor(40, 100), QColor(206, 210, 214)));
    QVERIFY(near(grid.pixelColor(cells[0].center().toPoint()), Qt::red));
    QVERIFY(near(grid.pixelColor(cells[2].center().toPoint()), Qt::blue));
    // The placeholder: a gradient, lighter at the top, and a white label in the middle.
    const QRectF placeholder = cells[1];
    const QColor top = grid.pixelColor(placeholder.topLeft().toPoint() + QPoint(4, 4));
    const QColor bottom = grid.pixelColor(placeholder.bottomLeft().toPoint() + QPoint(4, -4));
    QVERIFY(top.lightness() > bottom.lightness());
    int white = 0;
    // Takes 60 pixels off each side of the 231 pixel cell, leaving the middle where the label is
    // drawn.
    const QImage label = cellOf(grid, placeholder.adjusted(60, 60, -60, -60));
    for (int y = 0; y < label.height(); ++y) {
        for (int x = 0; x < label.width(); ++x) {
            white += near(label.pixelColor(x, y), Qt::white, 20) ? 1 : 0;
        }
    }
    // The area has 109 * 109 pixels, so a hundred white ones are enough to prove a label without
    // tying the test to a font.
    QVERIFY2(white > 100, qPrintable(u"white pixels: %1"_s.arg(white)));
}

void TestGroupGridAvatar::labelIsTheFirstCharacter_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("drawnAs");
    QTest::newRow("empty name") << QString() << u"?"_s;
    QTest::newRow("lower case") << u"ann"_s << u"A"_s;
    // The label is the first visible character, not the first UTF-16 unit: three people and their
    // joiners stay together, and in the next row the accent stays on its capital letter.
    QTest::newRow("emoji sequence") << u"👨‍👩‍👧 family"_s << u"👨‍👩‍👧"_s;
    QTest::newRow("combining mark") << u"e\u0301mile"_s << u"E\u0301"_s;
    QTest::newRow("Chinese") << u"李雷"_s << u"李"_s;
}

void TestGroupGridAvatar::labelIsTheFirstCharacter()
{
    QFETCH(QString, name);
    QFETCH(QString, drawnAs);
    // Compares whole pictures, so the expected label is drawn by the same code and no font has to
    // be known. The check with "Z" below rules out that they match because no label is drawn at
    // all.
    const QImage drawn = renderGroupGrid({named(name)}, {QImage()});
    const QImage expected = renderGroupGrid({named(drawnAs)}, {QImage()});
    QCOMPARE(drawn, expected);
    // And a different label draws something else.
    QVERIFY(drawn != renderGroupGrid({named(u"Z"_s)}, {QImage()}));
}

void TestGroupGridAvatar::widePictureIsCroppedNotStretched()
{
    // Three bands; only the middle one lies in the centred square.
    QImage wide(300, 100, QImage::Format_RGB32);
    QPainter p(&wide);
    p.fillRect(0, 0, 100, 100, Qt::blue);
    p.fillRect(100, 0, 100, 100, Qt::green);
    p.fillRect(200, 0, 100, 100, Qt::red);
    // The painter must let go of the image before it is passed on.
    p.end();
    const QImage grid = renderGroupGrid({named(u"W"_s)}, {wide});
    const QRectF cell = groupGridCells(1).first();
    // The centred square of the 300 by 100 picture runs from x = 100 to 200, all green. A
    // stretched picture would show blue in the left corners and red in the right one.
    for (const QPointF &at : {cell.topLeft() + QPointF(4, 4), cell.topRight() + QPointF(-4, 4), cell.center(),
                              cell.bottomLeft() + QPointF(4, -4)}) {
        QVERIFY2(near(grid.pixelColor(at.toPoint()), Qt::green, 30),
                 qPrintable(grid.pixelColor(at.toPoint()).name()));
    }
}

void TestGroupGridAvatar::composedFromServerPictures()
{
    TestServer server;
    server->setFile(u"/pics/red.png"_s, groupGridAvatarPng(solid({80, 80}, Qt::red)), "image/png");
    server->setFile(u"/pics/blue.png"_s, groupGridAvatarPng(solid({80, 80}, Qt::blue)), "image/png");
    // Four kinds of address: a full one, one the server does not have, a relative one without a
    // leading slash, and an empty one. The middle failure must not keep the others from being
    // drawn.
    const QList<GroupAvatarMember> members{
        {.avatar = server.origin() + u"/pics/red.png"_s, .name = u"Absolute"_s, .identity = u"1"_s},
        {.avatar = u"/pics/missing.png"_s, .name = u"Broken"_s, .identity = u"2"_s},
        {.avatar = u"pics/blue.png"_s, .name = u"Server path"_s, .identity = u"3"_s},
        {.avatar = u""_s, .name = u"None"_s, .identity = u"4"_s},
    };
    const std::optional<QString> file = QCoro::waitFor(composeGroupGridAvatar(members));
    QVERIFY(file);
    const QFileInfo info(*file);
    QVERIFY(info.fileName().startsWith(u"group_grid_"_s));
    QVERIFY(info.fileName().endsWith(u".png"_s));
    // The file has to lie directly in the private temporary directory, not in a folder below it or
    // in the shared one.
    QCOMPARE(info.absolutePath(), QFileInfo(privateTemporaryDirectory()).absoluteFilePath());
    QVERIFY(info.absolutePath() != u"/tmp"_s);

    // Read back from disk, so the checks below cover the written PNG and not just the image in
    // memory.
    const QImage grid(*file);
    QCOMPARE(grid.size(), QSize(kGroupGridSide, kGroupGridSide));
    const QList<QRectF> cells = groupGridCells(4);
    QVERIFY(near(grid.pixelColor(cells[0].center().toPoint()), Qt::red));
    QVERIFY(near(grid.pixelColor(cells[2].center().toPoint()), Qt::blue));
    // The missing picture and the member without one are placeholders: lighter at the top.
    for (int i : {1, 3}) {
        const QColor top = grid.pixelColor(cells[i].topLeft().toPoint() + QPoint(4, 4));
        const QColor bottom = grid.pixelColor(cells[i].bottomLeft().toPoint() + QPoint(4, -4));
        QVERIFY2(top.lightness() > bottom.lightness(), qPrintable(u"cell %1"_s.arg(i)));
    }
    // Each picture was fetched once, the relative one from the API host.
    QCOMPARE(server->requestsTo("GET", u"/pics/red.png"_s).size(), 1);
    QCOMPARE(server->requestsTo("GET", u"/pics/blue.png"_s).size(), 1);
}

void TestGroupGridAvatar::nothingForNoMembers()
{
    // With no members there is no file name to return, and the renderer gives a null image instead
    // of an empty grey square.
    QCOMPARE(QCoro::waitFor(composeGroupGridAvatar({})), std::nullopt);
    QVERIFY(renderGroupGrid({}, {}).isNull());
}

NIMBREL_TEST_MAIN(TestGroupGridAvatar)
#include "tst_group_grid_avatar.moc"
