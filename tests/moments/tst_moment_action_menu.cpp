/*
 * Tests the menu from the inside out: first the plain functions that place it, list its items and
 * decide whether a moment is one's own, then the widget alone, then showMomentActionMenu over a
 * real window. That last call returns a task that finishes with the chosen id, or with an empty
 * string when the menu is dismissed. The tests click by position, so they depend on the item order
 * that itemSets fixes.
 */
#include "support/screenshots.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/services/api/user.h>
#include <core/theme/theme_service.h>
#include <core/widgets/modal_route.h>
#include <core/widgets/overlay_host.h>
#include <features/moments/utils/moment_menu_rules.h>
#include <features/moments/widgets/moment_action_menu.h>

#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <QCoroTask>

using namespace Qt::StringLiterals;

using nimbrel::Moment;
using nimbrel::MomentActionMenu;
using nimbrel::MomentMenuItem;
using nimbrel::ThemeMode;
using nimbrel::User;

// Lets a test data column hold an optional User. The macro has to be used outside any namespace.
Q_DECLARE_METATYPE(std::optional<User>)

namespace {

// The expected corners and the right and bottom edges in the tests are worked out from this size.
constexpr QSize kWindow(1000, 800);

// Fills in only the two fields that ownership is tested on, the id and the uuid.
User user(const QString &id, const QString &uuid)
{
    User u;
    u.id = id;
    u.uuid = uuid;
    return u;
}

QStringList momentActionMenuIdsOf(const QList<MomentMenuItem> &items)
{
    QStringList ids;
    for (const MomentMenuItem &item : items) {
        ids.append(item.actionId);
    }
    return ids;
}

} // namespace

// The action menu of a moment: where it opens, what it offers to whom, and that it only hands back
// the chosen id.
class TestMomentActionMenu : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Language and theme are shared by the whole process, so they are set again before each test:
    // shownOverTheWindow leaves the dark theme on, and the report option's text is compared in
    // English.
    void init()
    {
        nimbrel::AppLocalizations::setCurrent(nimbrel::AppLanguage::en);
        nimbrel::ThemeService::instance().setThemeMode(ThemeMode::Light);
    }

    void position_data();
    void position();
    void itemSets();
    void ownMoment_data();
    void ownMoment();
    void menuHandsBackTheIdOnly();
    void shownOverTheWindow_data();
    void shownOverTheWindow();
    void reportReasonsInOrder();
};

void TestMomentActionMenu::position_data()
{
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QPoint>("corner");
    const int w = kWindow.width();
    const int h = kWindow.height();
    // The left edge is the press minus 80, kept between 16 and w - 196. So 500 gives 420, while 30
    // would give -50 and becomes 16. At 96 and at w - 116 the sum lands exactly on a limit.
    QTest::newRow("middle") << QPoint(500, 300) << QPoint(420, 300);
    QTest::newRow("x = 30") << QPoint(30, 300) << QPoint(16, 300);
    QTest::newRow("x = 96, just clear of the left") << QPoint(96, 300) << QPoint(16, 300);
    QTest::newRow("50 from the right edge") << QPoint(w - 50, 300) << QPoint(w - 196, 300);
    QTest::newRow("right edge exactly fits") << QPoint(w - 116, 300) << QPoint(w - 196, 300);
    // With at least 300 left below the press, the menu opens downwards from it. With 299 it moves
    // up by 160: in a window 800 high, a press at 501 puts the top at 341.
    QTest::newRow("300 from the bottom") << QPoint(500, h - 300) << QPoint(420, h - 300);
    QTest::newRow("299 from the bottom") << QPoint(500, h - 299) << QPoint(420, h - 299 - 160);
    QTest::newRow("bottom right corner") << QPoint(w - 10, h - 10) << QPoint(w - 196, h - 170);
}

void TestMomentActionMenu::position()
{
    QFETCH(QPoint, press);
    QTEST(nimbrel::momentMenuPosition(press, kWindow), "corner");
}

void TestMomentActionMenu::itemSets()
{
    const QList<MomentMenuItem> own = nimbrel::momentMenuItems(true);
    // The order is checked along with the ids, because a click at a given height picks whichever
    // item stands there. In both sets only the last item is destructive.
    QCOMPARE(momentActionMenuIdsOf(own), QStringList({u"private"_s, u"delete"_s}));
    QCOMPARE(own[0].destructive, false);
    QCOMPARE(own[1].destructive, true);
    const QList<MomentMenuItem> others = nimbrel::momentMenuItems(false);
    QCOMPARE(momentActionMenuIdsOf(others), QStringList({u"hide"_s, u"block"_s, u"report"_s}));
    QCOMPARE(others[0].destructive || others[1].destructive, false);
    QCOMPARE(others[2].destructive, true);
    QCOMPARE(others[1].textKey, u"mo_block_user_moments"_s);
}

void TestMomentActionMenu::ownMoment_data()
{
    QTest::addColumn<QString>("author");
    QTest::addColumn<std::optional<User>>("signedIn");
    QTest::addColumn<bool>("own");
    // The author may hold either form of the user's identity, so a match with the id or with the
    // uuid is enough.
    QTest::newRow("by numeric id") << u"10001"_s << std::optional(user(u"10001"_s, u"u-a"_s)) << true;
    QTest::newRow("by uuid") << u"u-a"_s << std::optional(user(u"10001"_s, u"u-a"_s)) << true;
    QTest::newRow("someone else") << u"u-b"_s << std::optional(user(u"10001"_s, u"u-a"_s)) << false;
    QTest::newRow("nobody signed in") << u"u-a"_s << std::optional<User>() << false;
    // The author and both of the user's ids are empty here. They would compare equal, yet an empty
    // author must not count as one's own.
    QTest::newRow("no author") << QString() << std::optional(user(QString(), QString())) << false;
}

void TestMomentActionMenu::ownMoment()
{
    QFETCH(QString, author);
    QFETCH(std::optional<User>, signedIn);
    Moment moment;
    moment.userId = author;
    QTEST(nimbrel::isOwnMoment(moment, signedIn), "own");
}

void TestMomentActionMenu::menuHandsBackTheIdOnly()
{
    MomentActionMenu menu(false, false);
    menu.resize(menu.sizeHint());
    menu.show();
    QCOMPARE(menu.width(), MomentActionMenu::kWidth);
    QSignalSpy chosen(&menu, &MomentActionMenu::chosen);
    // Ten pixels above the bottom edge is inside the last row, which is "report" in the set for
    // other people's moments.
    QTest::mouseClick(&menu, Qt::LeftButton, {}, QPoint(90, menu.height() - 10));
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(chosen[0][0].toString(), u"report"_s);
    // Choosing neither closes the menu nor does anything else.
    QVERIFY(menu.isVisible());
    // Height 10 lies in the first row, so it is the button and not the spot that makes this click
    // choose nothing: the count stays at 1.
    QTest::mouseClick(&menu, Qt::RightButton, {}, QPoint(90, 10));
    QCOMPARE(chosen.size(), 1);
}

void TestMomentActionMenu::shownOverTheWindow_data()
{
    QTest::addColumn<ThemeMode>("mode");
    QTest::addColumn<bool>("own");
    QTest::newRow("light, others'") << ThemeMode::Light << false;
    QTest::newRow("dark, own") << ThemeMode::Dark << true;
}

void TestMomentActionMenu::shownOverTheWindow()
{
    QFETCH(ThemeMode, mode);
    QFETCH(bool, own);
    nimbrel::ThemeService::instance().setThemeMode(mode);
    QWidget window;
    window.resize(kWindow);
    window.setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(&window);
    for (int i = 0; i < 6; ++i) {
        auto *label = new QLabel(u"A moment card behind the menu, line %1"_s.arg(i + 1));
        label->setStyleSheet(u"font-size: 28px; color: %1;"_s.arg(i % 2 ? u"#1e88e5"_s : u"#e53935"_s));
        layout->addWidget(label);
    }
    nimbrel::OverlayHost::install(&window);
    window.show();

    // The call shows the menu at once, but its task stays open until something is chosen. The task
    // is therefore kept in a variable and waited for only after the click.
    QCoro::Task<QString> showing = nimbrel::showMomentActionMenu(&window, QPoint(980, 760), own);
    auto *menu = window.findChild<MomentActionMenu *>(u"momentActionMenu"_s);
    QVERIFY(menu);
    QTRY_VERIFY(menu->isVisible());
    // The press at (980, 760) is too near both edges: 980 - 80 = 900 is pulled back to 804, and
    // with only 40 left below, the top becomes 760 - 160 = 600.
    QCOMPARE(menu->geometry().topLeft(), QPoint(kWindow.width() - 196, 600));
    QCOMPARE(menu->actionIds().size(), own ? 2 : 3);
    QTest::qWait(200);
    QVERIFY(nimbrel::test::saveScreenshot(window, u"moment_action_menu_"_s +
                                                      (mode == ThemeMode::Dark ? u"dark"_s : u"light"_s)));

    // The host closes the menu with the chosen id.
    QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(90, 24));
    // Height 24 falls in the first row, so the answer is the first id of whichever set is shown.
    QCOMPARE(QCoro::waitFor(showing), own ? u"private"_s : u"hide"_s);

    // A click outside dismisses it without an id.
    QTRY_VERIFY(!window.findChild<QWidget *>(u"momentActionMenuHost"_s));
    // The first host had to be gone by now: findChild goes by object name and could otherwise
    // return the old one.
    QCoro::Task<QString> again = nimbrel::showMomentActionMenu(&window, QPoint(400, 200), own);
    auto *host = window.findChild<QWidget *>(u"momentActionMenuHost"_s);
    QVERIFY(host);
    // The press at (400, 200) puts the menu's corner at (320, 200), so (50, 50) lies above and to
    // the left of it.
    QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(50, 50));
    QCOMPARE(QCoro::waitFor(again), QString());
}

void TestMomentActionMenu::reportReasonsInOrder()
{
    QCOMPARE(nimbrel::momentReportReasonKeys(),
             QList<QString>({u"mo_report_porn"_s, u"mo_report_illegal"_s, u"mo_report_fraud"_s,
                             u"mo_report_abuse"_s, u"mo_report_other"_s}));
    nimbrel::MomentReportOption option(nimbrel::tr(u"mo_report_fraud"_s), false);
    QSignalSpy clicked(&option, &QAbstractButton::clicked);
    // The option is shown without a layout, so it has to be given a size by hand before it can be
    // clicked in its middle.
    option.resize(300, option.sizeHint().height());
    option.show();
    QTest::mouseClick(&option, Qt::LeftButton);
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(option.text(), u"Scam or fraud"_s);
}

NIMBREL_TEST_MAIN(TestMomentActionMenu)
#include "tst_moment_action_menu.moc"
