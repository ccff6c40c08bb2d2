/*
 * Checks toasts, snack bars, sheets and dialogs shown in the overlay of a small window. Nearly all
 * tests create a manual clock first and the window second, then advance the clock by exact amounts
 * and look at opacity, geometry or the overlay's entries. Animations therefore stop at known
 * moments without real waiting, and the window is destroyed before the clock. Removed entries are
 * deleted through the event queue, so a test that expects an object to be gone calls settle()
 * first. Several tests also cover a window without an overlay, where nothing may be shown or left
 * waiting.
 */
#include "support/manual_clock.h"
#include "support/test_main.h"

#include <core/theme/app_theme.h>
#include <core/widgets/animation_controller.h>
#include <core/widgets/bottom_sheet.h>
#include <core/widgets/dialog_frame.h>
#include <core/widgets/modal_route.h>
#include <core/widgets/overlay_host.h>
#include <core/widgets/snack_bar_host.h>
#include <shared/widgets/app_toast.h>

#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using nimbrel::test::ScopedManualClock;

// Needed to pass whole option objects through a test data column.
Q_DECLARE_METATYPE(nimbrel::SnackBarOptions)

namespace {

constexpr QSize kWindow(800, 600);

// A window with an overlay and a button where toasts appear.
struct Window {
    // The button is made before the overlay is installed, so it lies underneath. Events are run
    // before the constructor returns, so the tests start from a shown window.
    Window()
    {
        root.resize(kWindow);
        button = new QPushButton(QStringLiteral("below"), &root);
        button->setGeometry(300, 440, 200, 60); // around the toast's place, 16 % above the bottom
        overlay = OverlayHost::install(&root);
        root.show();
        QCoreApplication::processEvents();
    }

    QWidget root;
    // A child of root, which deletes it.
    QPushButton *button;
    OverlayHost *overlay;
};

// Runs what is queued, including the deletion of removed entries.
void settle()
{
    // Processing events does not delete an object whose deleteLater() was called at the same event
    // loop level. The deferred deletions are therefore delivered explicitly, or the QPointer
    // checks would still find the objects.
    nimbrel::test::drainEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The widget has no parent yet; the route it is handed to takes it over. The height is a minimum,
// so a sheet limited to less than that shows how the limit is applied.
QWidget *sheetContent(int height)
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("content"));
    content->setMinimumHeight(height);
    return content;
}

// With scrollControlled a sheet may use the full window height; without it,
// bottomSheetSitsAtTheBottom() expects a limit of 9/16.
BottomSheetOptions sheetOptions(bool dismissible, bool scrollControlled)
{
    BottomSheetOptions options;
    options.dismissible = dismissible;
    options.scrollControlled = scrollControlled;
    return options;
}

} // namespace

class TestOverlays : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void toastFadesInStaysAndGoes();
    void newToastReplacesTheShowingOne();
    void toastNeedsAnOverlay();
    void clicksPassThroughTheToast();
    void snackBarsShowOneAtATime();
    void hidingTheCurrentSnackBarBringsTheNext();
    void snackBarVariantsAndShapes_data();
    void snackBarVariantsAndShapes();
    void snackBarActionRunsAndHides();
    void barrierClick_data();
    void barrierClick();
    void escapeCloses_data();
    void escapeCloses();
    void routeAnswersItsResult();
    void slideUpMovesTheContentIn();
    void bottomSheetSitsAtTheBottom();
    void dialogIsCentred();
    void routeWithoutOverlayAnswersAtOnce();
    void laterChildrenStayBelowTheOverlay();
};

void TestOverlays::toastFadesInStaysAndGoes()
{
    ScopedManualClock clock;
    Window w;
    // Passes the button and not the window, so the overlay has to be found from a widget further
    // down the tree.
    AppToast::show(w.button, QStringLiteral("Saved"));
    QVERIFY(AppToast::current());
    QCOMPARE(AppToast::currentOpacity(), 0.0);

    clock.advance(100ms);
    QVERIFY(AppToast::currentOpacity() > 0.0 && AppToast::currentOpacity() < 1.0);
    clock.advance(100ms); // 200 ms
    QCOMPARE(AppToast::currentOpacity(), 1.0);
    clock.advance(1400ms); // 1600 ms: still fully there, fading out from now
    QCOMPARE(AppToast::currentOpacity(), 1.0);
    clock.advance(100ms);
    QVERIFY(AppToast::currentOpacity() > 0.0 && AppToast::currentOpacity() < 1.0);
    clock.advance(100ms); // 1800 ms: faded out, still in the overlay
    QCOMPARE(AppToast::currentOpacity(), 0.0);
    QVERIFY(AppToast::current());
    // One millisecond before the removal at 1850 ms, so the next step pins the exact moment.
    clock.advance(49ms);
    QVERIFY(AppToast::current());
    clock.advance(1ms); // 1850 ms
    QVERIFY(!AppToast::current());
    QCOMPARE(w.overlay->entries().size(), 0);
}

void TestOverlays::newToastReplacesTheShowingOne()
{
    ScopedManualClock clock;
    Window w;
    AppToast::show(&w.root, QStringLiteral("first"));
    // A QPointer turns null when the toast is deleted, which a raw pointer could not show.
    QPointer<QWidget> first = AppToast::current();
    clock.advance(100ms);

    AppToast::show(&w.root, QStringLiteral("second"));
    QPointer<QWidget> second = AppToast::current();
    QVERIFY(second != first);
    // The first goes at once, without a fade.
    QCOMPARE(w.overlay->entries(), (QList<OverlayEntry *>{static_cast<OverlayEntry *>(second.data())}));
    settle();
    QVERIFY(!first);

    // The first one's removal (at 1850 ms) finds another toast and leaves it.
    clock.advance(1750ms);
    QCOMPARE(AppToast::current(), second.data());
    clock.advance(99ms); // 1949 ms
    QCOMPARE(AppToast::current(), second.data());
    clock.advance(1ms); // the second's own removal, 1850 ms after it was shown
    QVERIFY(!AppToast::current());
}

// A call without a usable overlay, or with a null widget, shows nothing and must not disturb the
// toast already on show in another window.
void TestOverlays::toastNeedsAnOverlay()
{
    ScopedManualClock clock;
    Window w;
    AppToast::show(&w.root, QStringLiteral("kept"));
    QWidget *kept = AppToast::current();

    QWidget lonely; // a window without an overlay
    lonely.show();
    AppToast::show(&lonely, QStringLiteral("nowhere"));
    QCOMPARE(AppToast::current(), kept);
    AppToast::show(nullptr, QStringLiteral("nowhere"));
    QCOMPARE(AppToast::current(), kept);
    // Runs past the 1850 ms a toast lasts, so it is removed while its window still exists.
    clock.advance(2s);
}

void TestOverlays::clicksPassThroughTheToast()
{
    ScopedManualClock clock;
    Window w;
    AppToast::show(&w.root, QStringLiteral("A message long enough to cover the button below it"));
    clock.advance(300ms);
    const QPoint onButton = w.button->geometry().center();
    // Makes sure that the toast really covers the point. Otherwise the next check would pass
    // without testing anything.
    QVERIFY(AppToast::current()->geometry().contains(onButton));
    // What a click at that point reaches: the button, not the toast.
    QCOMPARE(w.root.childAt(onButton), w.button);
    clock.advance(2s);
}

void TestOverlays::snackBarsShowOneAtATime()
{
    ScopedManualClock clock;
    Window w;
    QVERIFY(SnackBarHost::show(&w.root, SnackBarOptions(u"one"_s).withDuration(1s)));
    // A bar that has to queue also counts as shown: show() returns true and waiting() goes up. It
    // returns false only where there is no overlay, as at the end of this test.
    QVERIFY(SnackBarHost::show(&w.root, SnackBarOptions(u"two"_s).withDuration(1s)));
    SnackBarHost *bars = SnackBarHost::of(&w.root);
    QCOMPARE(bars->currentOptions()->message, QStringLiteral("one"));
    QCOMPARE(bars->waiting(), 1);

    // 250 ms in, 1 s shown, 250 ms out.
    clock.advance(1499ms);
    QCOMPARE(bars->currentOptions()->message, QStringLiteral("one"));
    clock.advance(1ms);
    QCOMPARE(bars->currentOptions()->message, QStringLiteral("two"));
    QCOMPARE(bars->waiting(), 0);
    // The second bar starts at 1500 ms, when the first is gone, and takes the same 1500 ms.
    clock.advance(1500ms);
    QVERIFY(!bars->current());
    QCOMPARE(w.overlay->entries().size(), 0);

    QWidget lonely;
    QVERIFY(!SnackBarHost::show(&lonely, SnackBarOptions(u"lost"_s)));
}

void TestOverlays::hidingTheCurrentSnackBarBringsTheNext()
{
    ScopedManualClock clock;
    Window w;
    SnackBarHost *bars = SnackBarHost::of(&w.root);
    bars->show(SnackBarOptions(u"long"_s).withDuration(10s));
    clock.advance(500ms);
    bars->hideCurrent();
    // Hiding takes 250 ms, so the bar on show is still current and the new one waits. It comes up
    // at 750 ms, long before the 10 s of the first would have run out.
    bars->show(SnackBarOptions(u"next"_s).withDuration(2s));
    QCOMPARE(bars->currentOptions()->message, QStringLiteral("long"));
    clock.advance(250ms);
    QCOMPARE(bars->currentOptions()->message, QStringLiteral("next"));

    bars->show(SnackBarOptions(u"dropped"_s));
    // Drops the waiting bar and also sends away the one on show, which leaves in the usual 250 ms.
    bars->clear();
    QCOMPARE(bars->waiting(), 0);
    clock.advance(250ms);
    QVERIFY(!bars->current());
}

void TestOverlays::snackBarVariantsAndShapes_data()
{
    QTest::addColumn<SnackBarOptions>("options");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<bool>("floating");

    // The theme's colours are copied into the rows here, before the tests run, so the theme must
    // not change in between.
    const AppTheme &theme = AppTheme::current();
    QTest::newRow("plain") << SnackBarOptions(u"Saved"_s) << theme.snackBar.background << true;
    QTest::newRow("hard error") << SnackBarOptions(u"Failed"_s).withKind(SnackBarKind::Error)
                                << theme.colors.error << true;
    QTest::newRow("own colour, fixed")
        << SnackBarOptions(u"Done"_s).withBackground(QColor(0xFF2E7D32)).fixed() << QColor(0xFF2E7D32)
        << false;
}

void TestOverlays::snackBarVariantsAndShapes()
{
    QFETCH(SnackBarOptions, options);
    QFETCH(QColor, background);
    QFETCH(bool, floating);
    ScopedManualClock clock;
    Window w;
    SnackBarHost::show(&w.root, options);
    // Past the 250 ms entrance, so the bar is measured at its final place.
    clock.advance(300ms);
    QWidget *bar = SnackBarHost::of(&w.root)->current();
    QVERIFY(bar);
    const QRect place = bar->geometry();
    // A floating bar keeps a margin at the left, right and bottom. A fixed one spans the full 800
    // px and ends on the window's last pixel line.
    if (floating) {
        QVERIFY(place.left() >= 15 && place.right() <= kWindow.width() - 16);
        QVERIFY(place.bottom() < kWindow.height() - 1);
    } else {
        QCOMPARE(place.left(), 0);
        QCOMPARE(place.width(), kWindow.width());
        QCOMPARE(place.bottom(), kWindow.height() - 1);
    }
    const QImage shot = bar->grab().toImage();
    // Samples a point close to the left edge at half height, where the plain background is
    // expected and no text.
    QCOMPARE(QColor(shot.pixel(12, shot.height() / 2)), background);
    clock.advance(5s);
}

void TestOverlays::snackBarActionRunsAndHides()
{
    ScopedManualClock clock;
    Window w;
    int undone = 0;
    SnackBarHost::show(&w.root, SnackBarOptions(u"Deleted"_s).withAction(u"Undo"_s, [&] { ++undone; }));
    clock.advance(300ms);
    // The button is found by its object name, so renaming it in the snack bar breaks this test.
    auto *action =
        SnackBarHost::of(&w.root)->current()->findChild<QPushButton *>(QStringLiteral("snackBarAction"));
    QVERIFY(action);
    // click() runs the callback before it returns, so the counter is checked at once. Only the
    // hiding needs the clock.
    action->click();
    QCOMPARE(undone, 1);
    clock.advance(250ms);
    QVERIFY(!SnackBarHost::of(&w.root)->current());
}

void TestOverlays::barrierClick_data()
{
    QTest::addColumn<bool>("dismissible");
    QTest::newRow("dismissible") << true;
    QTest::newRow("not dismissible") << false;
}

void TestOverlays::barrierClick()
{
    QFETCH(bool, dismissible);
    ScopedManualClock clock;
    Window w;
    ModalRoute *route = pushModalBottomSheet(&w.root, sheetContent(200), sheetOptions(dismissible, false));
    QVERIFY(route);
    clock.advance(300ms);

    // A click on the sheet itself never closes it.
    QTest::mouseClick(route, Qt::LeftButton, {}, route->content()->geometry().center());
    QVERIFY(!route->isClosing());
    // The sheet is 640 px wide and sits at the bottom, from x = 80 on, so this point lies on the
    // barrier.
    QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(route->isClosing(), dismissible);
    // A closed route is deleted once it has left, so the raw pointer must not be used after
    // settle().
    QPointer<ModalRoute> alive(route);
    clock.advance(300ms);
    settle();
    QCOMPARE(alive.isNull(), dismissible);
}

void TestOverlays::escapeCloses_data()
{
    QTest::addColumn<bool>("dismissible");
    QTest::newRow("dismissible") << true;
    QTest::newRow("not dismissible") << false;
}

void TestOverlays::escapeCloses()
{
    QFETCH(bool, dismissible);
    ScopedManualClock clock;
    Window w;
    ModalRoute *route = pushDialog(&w.root, new QLabel(QStringLiteral("Sure?")),
                                   dismissible ? DialogDismiss::ByBarrier : DialogDismiss::OnlyByContent);
    clock.advance(200ms);
    // Sent straight to the route, so the test does not depend on which widget has the keyboard
    // focus.
    QTest::keyClick(route, Qt::Key_Escape);
    QCOMPARE(route->isClosing(), dismissible);
    clock.advance(1s);
}

void TestOverlays::routeAnswersItsResult()
{
    ScopedManualClock clock;
    Window w;
    auto *content = sheetContent(100);
    std::optional<QVariant> answer;
    // The coroutine uses the lambda's captures after it is suspended, so the lambda is kept in a
    // variable that outlives the task. A temporary lambda would leave it with dangling references.
    auto await = [&]() -> QCoro::Task<> {
        const BottomSheetOptions options;
        auto showModalBottomSheetTask = showModalBottomSheet(&w.root, content, options);
        answer = co_await showModalBottomSheetTask;
    };
    // A QCoro task starts running at once, so the sheet is already open before the clock moves.
    auto task = await();
    clock.advance(300ms);
    QVERIFY(!answer);

    ModalRoute::of(content)->close(QStringLiteral("picked"));
    ModalRoute::of(content)->close(QStringLiteral("twice")); // a second close changes nothing
    QVERIFY(!answer);                                        // the sheet is still leaving
    clock.advance(200ms);
    // The waiting coroutine gets its answer only when the sheet has left, and the result of the
    // first close() counts.
    QCOMPARE(answer, std::optional<QVariant>(QStringLiteral("picked")));
}

void TestOverlays::slideUpMovesTheContentIn()
{
    ScopedManualClock clock;
    Window w;
    ModalOptions options;
    options.barrierColor = Qt::black;
    options.barrierDismissible = false;
    ModalRoute *route = ModalRoute::push(&w.root, new QWidget, options);
    QCOMPARE(route->geometry(), w.root.rect());
    // The content starts just outside the window, with y = 600, and moves up to 0 within 300 ms.
    QCOMPARE(route->content()->y(), kWindow.height()); // one full height below
    clock.advance(150ms);
    // Along the ease-out curve: about half the time, most of the way (87.5 % at exactly half).
    const double t = route->animation()->value();
    QVERIFY(t > 0.4 && t <= 0.5);
    // The value may trail 0.5 slightly, so the position is worked out from the animation's own
    // curve. At exactly 0.5 the curve gives 0.875 and y is 75, under the limit of 120 checked
    // next.
    QCOMPARE(route->content()->y(), qRound(kWindow.height() * (1.0 - route->animation()->curvedValue())));
    QVERIFY(route->content()->y() < kWindow.height() * 0.2);
    clock.advance(150ms);
    QCOMPARE(route->content()->geometry(), w.root.rect());

    route->close();
    clock.advance(150ms);
    // Closing plays the movement backwards over the same 300 ms, so halfway the content is partly
    // down and the route still exists.
    QVERIFY(route->content()->y() > 0);
    clock.advance(150ms);
    settle();
    QCOMPARE(w.overlay->entries().size(), 0);
}

void TestOverlays::bottomSheetSitsAtTheBottom()
{
    ScopedManualClock clock;
    Window w;
    ModalRoute *tall = pushModalBottomSheet(&w.root, sheetContent(1000));
    clock.advance(300ms);
    // Wide windows: at most 640 px wide, centred; at most 9/16 of the height.
    const QRect sheet = tall->content()->geometry();
    QCOMPARE(sheet.width(), 640);
    QCOMPARE(sheet.left() + sheet.width() / 2, kWindow.width() / 2);
    QCOMPARE(sheet.bottom(), kWindow.height() - 1);
    // The content asks for 1000 px, but whole-number division limits it to 600 * 9 / 16 = 337.
    QCOMPARE(sheet.height(), kWindow.height() * 9 / 16);

    // Opened while the first sheet is still up, so the overlay holds two entries and their order
    // can be checked.
    ModalRoute *full = pushModalBottomSheet(&w.root, sheetContent(1000), sheetOptions(true, true));
    clock.advance(300ms);
    QCOMPARE(full->content()->height(), kWindow.height());
    QCOMPARE(w.overlay->entries().last(), full); // the newest on top
}

void TestOverlays::dialogIsCentred()
{
    ScopedManualClock clock;
    Window w;
    auto *body = new QLabel(QStringLiteral("Delete this?"));
    ModalRoute *route = pushDialog(&w.root, body);
    clock.advance(200ms);
    const QRect box = route->content()->geometry();
    // A short text needs little room, so the lower limit of 280 px matters as much as the upper
    // one.
    QVERIFY(box.width() >= 280 && box.width() <= 560);
    QCOMPARE(box.center(), w.root.rect().center());
}

void TestOverlays::routeWithoutOverlayAnswersAtOnce()
{
    QWidget lonely;
    QPointer<QWidget> content = new QWidget;
    // push() answers null here, yet it has taken over the content and deletes it, so a caller must
    // not use the content afterwards.
    QVERIFY(!ModalRoute::push(&lonely, content, {}));
    QVERIFY(!content); // not leaked
    std::optional<QVariant> answer;
    auto await = [&]() -> QCoro::Task<> {
        auto *content = new QWidget;
        auto showDialogTask = showDialog(&lonely, content);
        answer = co_await showDialogTask;
    };
    auto task = await();
    // No clock or event loop runs in between, so the task has to finish straight away. The outer
    // optional shows that an answer came, and the invalid QVariant inside means that it carries no
    // result.
    QVERIFY(answer.has_value());
    QVERIFY(!answer->isValid());
}

void TestOverlays::laterChildrenStayBelowTheOverlay()
{
    ScopedManualClock clock;
    Window w;
    ModalRoute *route = pushModalBottomSheet(&w.root, sheetContent(100));
    // Qt puts a new child on top of its siblings, so the overlay has to move itself back above
    // this one, which covers the whole window.
    auto *late = new QWidget(&w.root);
    late->setGeometry(w.root.rect());
    late->show();
    QCoreApplication::processEvents();
    // The point lies outside the sheet, so the topmost widget there is the route itself with its
    // barrier.
    QCOMPARE(w.root.childAt(QPoint(10, 10)), route);
    clock.advance(1s);
}

NIMBREL_TEST_MAIN(TestOverlays)
#include "tst_overlays.moc"
