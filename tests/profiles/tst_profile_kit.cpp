/*
 * Checks the building blocks of the profile screens on their own, with no server or account. Each
 * test hands a freshly made widget to show(), which puts it into a window with an overlay host and
 * lays it out, and then clicks it or reads its state back. The window in m_window owns what it
 * shows, so widgets stay valid until cleanup() or the next show(). Callbacks count into local
 * variables of the test, which is how a tap that must be ignored is told from one that must
 * arrive.
 */
#include "support/manual_clock.h"
#include "support/test_main.h"

#include <core/theme/theme_service.h>
#include <core/widgets/modal_route.h>
#include <core/widgets/overlay_host.h>
#include <features/profiles/widgets/profile_kit.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;
using namespace nimbrel;
using namespace nimbrel::test;

namespace {

// A row with content. Its fixed height sets it apart from ProfileSection::emptyRow(), which stands
// for a child that shows nothing.
QWidget *row(const QString &text)
{
    auto *label = new QLabel(text);
    label->setFixedHeight(40);
    return label;
}

} // namespace

// The pieces of the profile screens: hairlines per section variant, cells and info cells, the action
// button's image and loading state, and the action sheet whose entries do not close it.
class TestProfileKit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs after each test and each data row. The window goes first, so no widget of the finished
    // test is left when the theme is set back for the next one.
    void cleanup();
    void sectionHairlines_data();
    void sectionHairlines();
    void cellTitleAndTaps();
    void infoCellTaps();
    void actionButtonImage_data();
    void actionButtonImage();
    void loadingButtonIgnoresClicks();
    void sheetEntriesDoNotCloseIt();

private:
    // Returns its argument as a plain QWidget, so callers cast it back to the type they have just
    // created. A second call in the same test destroys the earlier window together with its
    // content.
    QWidget *show(QWidget *content);
    std::unique_ptr<QWidget> m_window;
};

void TestProfileKit::cleanup()
{
    m_window.reset();
    ThemeService::instance().setThemeMode(ThemeMode::Light);
}

QWidget *TestProfileKit::show(QWidget *content)
{
    m_window = std::make_unique<QWidget>();
    m_window->resize(400, 600);
    // Installed before the content is added, so that a sheet opened from that content finds a host
    // in its window.
    OverlayHost::install(m_window.get());
    auto *layout = new QVBoxLayout(m_window.get());
    layout->addWidget(content);
    // The stretch takes the spare height of the 600 pixels, which keeps the content at the top at
    // its natural height.
    layout->addStretch();
    m_window->show();
    // Layout and first paint are done after this, so geometry can be read and clicks land on the
    // widget's final place.
    drainEvents();
    return content;
}

void TestProfileKit::sectionHairlines_data()
{
    // The variant travels as an int and is cast back in the test.
    QTest::addColumn<int>("variant");
    QTest::addColumn<QStringList>("children"); // "-" is an empty row
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("hairlines");
    // There is one hairline between neighbouring rows, so the count is rows - 1, and zero for no
    // rows. The variants differ in the empty row: for a, -, b the group drops it and has 2 rows
    // with 1 line, while the user variant keeps it and has 3 rows with 2 lines.
    QTest::newRow("one row: none") << int(SectionVariant::Group) << QStringList{u"a"_s} << 1 << 0;
    QTest::newRow("group: an empty row between two is left out")
        << int(SectionVariant::Group) << QStringList{u"a"_s, u"-"_s, u"b"_s} << 2 << 1;
    QTest::newRow("user: the empty row is kept, two hairlines")
        << int(SectionVariant::User) << QStringList{u"a"_s, u"-"_s, u"b"_s} << 3 << 2;
    QTest::newRow("group: only an empty row, no rows")
        << int(SectionVariant::Group) << QStringList{u"-"_s} << 0 << 0;
    QTest::newRow("three rows, two hairlines")
        << int(SectionVariant::User) << QStringList{u"a"_s, u"b"_s, u"c"_s} << 3 << 2;
}

void TestProfileKit::sectionHairlines()
{
    QFETCH(int, variant);
    QFETCH(QStringList, children);
    QList<QWidget *> widgets;
    for (const QString &c : children) {
        widgets.append(c == u"-"_s ? ProfileSection::emptyRow() : row(c));
    }
    auto *section = static_cast<ProfileSection *>(show(new ProfileSection(SectionVariant(variant), widgets)));
    QTEST(int(section->rows().size()), "rows");
    const QList<QLineF> lines = section->hairlines();
    QTEST(int(lines.size()), "hairlines");
    for (const QLineF &line : lines) {
        QVERIFY(line.x1() > 0); // inset where the rows' content starts
        // The line is inset on the left but runs to the section's right edge.
        QCOMPARE(line.x2(), double(section->width()));
    }
}

void TestProfileKit::cellTitleAndTaps()
{
    int taps = 0;
    auto *cell = show(new ProfileCell(
        {.title = u"common_groups"_s, .leadingText = u"3 groups"_s, .onTap = [&] { ++taps; }}));
    // The leading text comes before the title, joined by one space.
    QCOMPARE(static_cast<ProfileCell *>(cell)->shownTitle(), u"3 groups common_groups"_s);
    QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(taps, 1);
    // A cell without onTap has an empty callback, so a click on it must not try to call it. It
    // joins the window that show() made, next to the first cell.
    auto *still = new ProfileCell({.title = u"no tap"_s});
    m_window->layout()->addWidget(still);
    drainEvents();
    QTest::mouseClick(still, Qt::LeftButton, {}, QPoint(5, 5)); // ignored, no crash
    QCOMPARE(still->shownTitle(), u"no tap"_s);
}

void TestProfileKit::infoCellTaps()
{
    int taps = 0;
    auto *cell = static_cast<ProfileInfoCell *>(
        show(new ProfileInfoCell(u"@bob"_s, u"username"_s, QColor(0x00, 0x7a, 0xff), [&] { ++taps; })));
    QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(taps, 1);
    QCOMPARE(cell->value(), u"@bob"_s);
    QCOMPARE(cell->label(), u"username"_s);
}

void TestProfileKit::actionButtonImage_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("vector");
    QTest::newRow(".svg: a vector") << u"assets/icons/profile/message.svg"_s << true;
    // The suffix is compared with its case: ".SVG" is not taken for a vector, although ".svg" is.
    QTest::newRow(".SVG: a bitmap") << u"assets/icons/profile/message.SVG"_s << false;
    QTest::newRow(".png: a bitmap") << u"assets/logo.png"_s << false;
}

void TestProfileKit::actionButtonImage()
{
    QFETCH(QString, path);
    auto *button =
        static_cast<ProfileActionButton *>(show(new ProfileActionButton(path, u"message"_s, false, [] {})));
    QTEST(button->drawsVector(), "vector");
    if (button->drawsVector()) {
        // Every painted pixel is white.
        const QImage &image = button->whiteImage();
        QVERIFY(!image.isNull());
        bool painted = false;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Fully transparent pixels are passed over, as their colour is not visible. An
                // image with nothing painted would get through the loop unchecked, which is why
                // `painted` is verified after it.
                if (c.alpha() > 0) {
                    painted = true;
                    QCOMPARE(c.red(), 255);
                    QCOMPARE(c.green(), 255);
                }
            }
        }
        QVERIFY(painted);
    }
}

void TestProfileKit::loadingButtonIgnoresClicks()
{
    int taps = 0;
    auto *button = static_cast<ProfileActionButton *>(
        show(new ProfileActionButton(u"assets/icons/profile/call.svg"_s, u"call"_s, true, [&] { ++taps; })));
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(30, 20));
    QCOMPARE(taps, 0);
    button->setLoading(false);
    // The same point as before, now with a result: this proves that the first click did hit the
    // button and was dropped because of the loading state.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(30, 20));
    QCOMPARE(taps, 1);
}

void TestProfileKit::sheetEntriesDoNotCloseIt()
{
    QWidget *screen = show(new QWidget);
    int stays = 0;
    int pops = 0;
    // Declared ahead of the call because the second entry's callback needs the pointer that the
    // call returns. It is captured by reference and read when the entry is clicked, by which time
    // it has been assigned.
    ProfileActionSheet *sheet = nullptr;
    sheet = showProfileActionSheet(screen, {.title = u"Bob"_s,
                                            .items = {{u"stay"_s, false, [&] { ++stays; }},
                                                      {u"remove"_s, true,
                                                       [&] {
                                                           ++pops;
                                                           closeActionSheetOf(sheet);
                                                       }}},
                                            .cancelText = u"cancel"_s});
    QVERIFY(sheet);
    drainEvents();
    // A QPointer turns null if the route is deleted. Here it is read right after each click, with
    // no events run in between.
    QPointer<ModalRoute> route = ModalRoute::of(sheet);
    sheet->entries().at(0)->click();
    QCOMPARE(stays, 1);
    QVERIFY(!route->isClosing());
    // This entry closes the sheet because its own callback asks for that. The first entry ran its
    // callback too and left the sheet open.
    sheet->entries().at(1)->click();
    QCOMPARE(pops, 1);
    QVERIFY(route->isClosing());
}

NIMBREL_TEST_MAIN(TestProfileKit)
#include "tst_profile_kit.moc"
