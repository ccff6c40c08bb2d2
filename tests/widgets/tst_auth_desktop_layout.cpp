/*
 * Tests the desktop sign-in page, a branding section beside a scrollable form, for its geometry,
 * back callback and timed entrance. Each test builds a layout on the stack around a generated
 * form, shows it and reads its parts through accessors and object names. Geometry tests wait until
 * the window is exposed, so that sizes are settled when they are compared. The entrance and
 * screenshot tests step a manual clock instead, so the animation stands at a known moment when it
 * is read.
 */
#include "support/fake_platform.h"
#include "support/manual_clock.h"
#include "support/scoped_container.h"
#include "support/screenshots.h"
#include "support/test_main.h"

#include <core/theme/theme_service.h>
#include <shared/widgets/desktop/auth_desktop_layout.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

using nimbrel::AuthDesktopLayout;

namespace {

// A form of `fields` inputs and a button.
QWidget *form(int fields)
{
    // Returned without a parent; the layout it is passed to takes it into its own object tree, so
    // tests find it by name and need not delete it. Object names count from 0 and placeholders
    // from 1: field0 shows "Field 1". The minimum heights make the 20-field form at least 21 * 44
    // = 924 pixels tall, well over the 500-pixel window that must scroll it.
    auto *form = new QWidget;
    form->setObjectName(u"form"_s);
    auto *layout = new QVBoxLayout(form);
    for (int i = 0; i < fields; ++i) {
        auto *edit = new QLineEdit;
        edit->setObjectName(u"field%1"_s.arg(i));
        edit->setPlaceholderText(u"Field %1"_s.arg(i + 1));
        edit->setMinimumHeight(44);
        layout->addWidget(edit);
    }
    auto *button = new QPushButton(u"Sign in"_s);
    button->setObjectName(u"submit"_s);
    button->setMinimumHeight(44);
    layout->addWidget(button);
    return form;
}

} // namespace

// Qt Test calls init() and cleanup() around each data row as well as each plain test, so time
// elapsed in one row does not leak into the next. The platform and the container live as long as
// the test object.
class TestAuthDesktopLayout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { m_clock = std::make_unique<nimbrel::test::ScopedManualClock>(); }
    void cleanup()
    {
        // The theme service is a singleton, so a mode set by screenshots() would otherwise stay in
        // force for later tests.
        nimbrel::ThemeService::instance().setThemeMode(nimbrel::ThemeMode::System);
        m_clock.reset();
    }

    void sectionsShareTheWidthFiveToFour_data();
    void sectionsShareTheWidthFiveToFour();
    void withoutBarTheFormStartsBelowABlank();
    void titleStaysCentredBetweenBlanks_data();
    void titleStaysCentredBetweenBlanks();
    void backButtonRunsTheCallback();
    void tallFormScrollsAlone();
    void entrance_data();
    void entrance();
    void screenshots();

private:
    // The pages follow the theme and the language through the platform and the container.
    nimbrel::test::FakePlatform m_platform;
    nimbrel::test::ScopedContainer m_container;
    std::unique_ptr<nimbrel::test::ScopedManualClock> m_clock;
};

void TestAuthDesktopLayout::sectionsShareTheWidthFiveToFour_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("wide") << 1260;
    QTest::newRow("narrow") << 720;
}

void TestAuthDesktopLayout::sectionsShareTheWidthFiveToFour()
{
    QFETCH(int, width);
    AuthDesktopLayout layout({.child = form(2)});
    layout.resize(width, 700);
    layout.show();
    QVERIFY(QTest::qWaitForWindowExposed(&layout));
    // An exact 5:4 split makes the two products equal: 1260 gives 700 and 560, and 700 * 4 = 560 *
    // 5. Moving one pixel from one section to the other changes the difference by 4 + 5 = 9, so
    // the limit allows for one pixel of rounding.
    QVERIFY(qAbs(layout.branding()->width() * 4 - layout.formSection()->width() * 5) <= 9);
    QCOMPARE(layout.branding()->width() + layout.formSection()->width(), width);
    QVERIFY(layout.findChild<QWidget *>(u"form"_s)->width() <= AuthDesktopLayout::kFormMaxWidth);
}

void TestAuthDesktopLayout::withoutBarTheFormStartsBelowABlank()
{
    AuthDesktopLayout layout({.child = form(2)});
    layout.resize(1000, 700);
    layout.show();
    QVERIFY(QTest::qWaitForWindowExposed(&layout));
    // With neither a title nor a back button there is no bar at all, and a blank strip of fixed
    // height takes its place above the scroll area.
    QVERIFY(!layout.topBar());
    QVERIFY(!layout.backButton());
    QCOMPARE(layout.scrollArea()->y(), AuthDesktopLayout::kBlankStrip);
}

void TestAuthDesktopLayout::titleStaysCentredBetweenBlanks_data()
{
    QTest::addColumn<bool>("back");
    QTest::newRow("title alone") << false;
    QTest::newRow("title with back button") << true;
}

void TestAuthDesktopLayout::titleStaysCentredBetweenBlanks()
{
    QFETCH(bool, back);
    AuthDesktopLayout layout({.child = form(2), .showBackButton = back, .title = u"Create an account"_s});
    layout.resize(1000, 700);
    layout.show();
    QVERIFY(QTest::qWaitForWindowExposed(&layout));
    QVERIFY(layout.topBar());
    QCOMPARE(bool(layout.backButton()), back);
    auto *title = layout.topBar()->findChild<QLabel *>(u"authTitle"_s);
    QCOMPARE(title->text(), u"Create an account"_s);
    // Both rows expect the same centre, so a back button on one side must not push the title off
    // the middle of the bar.
    QCOMPARE(title->geometry().center().x(), layout.topBar()->rect().center().x());
    QCOMPARE(layout.scrollArea()->y(), layout.topBar()->height());
}

void TestAuthDesktopLayout::backButtonRunsTheCallback()
{
    int backs = 0;
    AuthDesktopLayout layout({.child = form(1), .showBackButton = true, .onBack = [&] { ++backs; }});
    layout.resize(1000, 700);
    layout.show();
    QVERIFY(QTest::qWaitForWindowExposed(&layout));
    QTest::mouseClick(layout.backButton(), Qt::LeftButton);
    QCOMPARE(backs, 1);
    // A title bar shows for the back button even without a title, with an empty title.
    QCOMPARE(layout.topBar()->findChild<QLabel *>(u"authTitle"_s)->text(), QString());
}

void TestAuthDesktopLayout::tallFormScrollsAlone()
{
    AuthDesktopLayout layout({.child = form(20)});
    layout.resize(1000, 500);
    layout.show();
    QVERIFY(QTest::qWaitForWindowExposed(&layout));
    const QRect branding = layout.branding()->geometry();
    QScrollBar *bar = layout.scrollArea()->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    QCOMPARE(layout.branding()->geometry(), branding);
    auto *last = layout.findChild<QWidget *>(u"submit"_s);
    const QPoint bottom = last->mapTo(layout.scrollArea()->viewport(), QPoint(0, last->height()));
    QVERIFY(bottom.y() <= layout.scrollArea()->viewport()->height());
}

void TestAuthDesktopLayout::entrance_data()
{
    QTest::addColumn<int>("ms");
    QTest::addColumn<double>("logo");
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("name");
    QTest::addColumn<double>("tagline");
    QTest::addColumn<bool>("cardMoving");

    // The opacities fit straight ramps: logo from 0 to 500 ms, name from 200 to 600 ms, tagline
    // from 300 to 700 ms. At 400 ms that gives 400 / 500 = 0.8, 200 / 400 = 0.5 and 100 / 400 =
    // 0.25. A scale of -1 means that no exact value is expected, only one strictly between 0.8 and
    // 1.
    QTest::newRow("start") << 0 << 0.0 << 0.8 << 0.0 << 0.0 << false;
    QTest::newRow("name starting") << 200 << 0.4 << -1.0 << 0.0 << 0.0 << false;
    QTest::newRow("midway") << 400 << 0.8 << -1.0 << 0.5 << 0.25 << false;
    QTest::newRow("logo done") << 500 << 1.0 << 1.0 << 0.75 << 0.5 << true;
    QTest::newRow("all done") << 800 << 1.0 << 1.0 << 1.0 << 1.0 << false;
}

void TestAuthDesktopLayout::entrance()
{
    QFETCH(int, ms);
    QFETCH(double, logo);
    QFETCH(double, scale);
    QFETCH(double, name);
    QFETCH(double, tagline);
    QFETCH(bool, cardMoving);

    AuthDesktopLayout layout({.child = form(2)});
    layout.resize(1000, 700);
    layout.show();
    m_clock->advance(std::chrono::milliseconds(ms));
    QVERIFY(qAbs(layout.logoOpacity() - logo) < 0.05);
    if (scale >= 0) {
        QVERIFY(qAbs(layout.logoScale() - scale) < 0.05);
    } else {
        QVERIFY(layout.logoScale() > 0.8 && layout.logoScale() < 1.0);
    }
    QVERIFY(qAbs(layout.nameOpacity() - name) < 0.05);
    QVERIFY(qAbs(layout.taglineOpacity() - tagline) < 0.05);
    // A false cardMoving covers both ends of the card's movement, told apart by time: from 800 ms
    // it must be opaque and in place, before that still invisible at its starting offset of 0.1.
    if (cardMoving) {
        QVERIFY(layout.cardOpacity() > 0 && layout.cardOpacity() < 1);
        QVERIFY(layout.cardOffset() > 0 && layout.cardOffset() < 0.1);
    } else if (ms >= 800) {
        QCOMPARE(layout.cardOpacity(), 1.0);
        QCOMPARE(layout.cardOffset(), 0.0);
    } else {
        QCOMPARE(layout.cardOpacity(), 0.0);
        QVERIFY(qAbs(layout.cardOffset() - 0.1) < 1e-9);
    }
}

void TestAuthDesktopLayout::screenshots()
{
    // As in the application: plain widgets draw with the theme's palette.
    nimbrel::ThemeService::instance().attachToApplication();
    for (const auto mode : {nimbrel::ThemeMode::Light, nimbrel::ThemeMode::Dark}) {
        nimbrel::ThemeService::instance().setThemeMode(mode);
        const QString suffix = mode == nimbrel::ThemeMode::Light ? u"light"_s : u"dark"_s;
        AuthDesktopLayout login({.child = form(2)});
        login.resize(1200, 760);
        login.show();
        m_clock->advance(1s);
        QVERIFY(nimbrel::test::saveScreenshot(login, u"auth_login_"_s + suffix));
    }
    // Drawn in the dark theme, which the loop's last pass left set. At 300 ms the entrance is
    // partway: by the ramps in entrance_data() the logo is near 0.6 and the name near 0.25, while
    // the card has yet to appear.
    AuthDesktopLayout registration(
        {.child = form(4), .showBackButton = true, .title = u"Create an account"_s});
    registration.resize(1200, 760);
    registration.show();
    m_clock->advance(300ms);
    QVERIFY(nimbrel::test::saveScreenshot(registration, u"auth_register_entrance"_s));
}

NIMBREL_TEST_MAIN(TestAuthDesktopLayout)
#include "tst_auth_desktop_layout.moc"
