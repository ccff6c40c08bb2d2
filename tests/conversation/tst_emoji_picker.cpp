/*
 * Tests the emoji picker at three levels: the picker by itself, the overlay that places its panel
 * in a window, and the input bar that opens the overlay and receives the emoji. Picks on a bare
 * picker are checked through the callback and the stored preference, picks through the bar by the
 * text in its field. Qt Test runs init() and cleanup() around each data row, so preferences start
 * afresh on a new fake platform, while the last used tab is static and lives on between pickers.
 */
#include "support/fake_platform.h"
#include "support/recording_preference_store.h"
#include "support/scoped_container.h"
#include "support/screenshots.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/i18n/emoji_category.h>
#include <core/theme/theme_service.h>
#include <features/conversation/widgets/composer/chat_input_bar.h>
#include <features/conversation/widgets/composer/emoji_overlay.h>
#include <features/conversation/widgets/composer/emoji_picker.h>
#include <features/stickers/widgets/sticker_grid_view.h>

#include <QAbstractButton>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace nimbrel;

// The emoji panel, its overlay and the emoji it puts into the composer's field.
class TestEmojiPicker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void categoriesHoldTheirTables_data();
    void categoriesHoldTheirTables();
    void defaultRecentsWhenNothingIsStored();
    void pickedEmojiMoveToTheFront();
    void recentsAreCutTo30AtTheNextPick();
    void offsetsFromTheWidth();
    void lastTabIsSharedByPickers();
    void panelPlacement_data();
    void panelPlacement();
    void emojiGoesAtTheCaretOrOverTheSelection();
    void panelOpensOnlyWhenLaidOut();
    void clickThatClosesThePanelReachesTheButtonBeneath();
    void screenshots_data();
    void screenshots();

private:
    // Reads the list from the preferences and not from the picker, so a check on it proves that
    // the pick was written and not just shown.
    QStringList stored() { return m_platform->prefs().value(EmojiPicker::kRecentsKey).toStringList(); }

    std::unique_ptr<test::FakePlatform> m_platform;
    std::unique_ptr<test::ScopedContainer> m_container;
};

void TestEmojiPicker::init()
{
    // Language and theme belong to the process, not to a test. cleanup() leaves them as they are,
    // so each run sets them here; otherwise the dark screenshot row would carry over into whatever
    // runs next.
    AppLocalizations::setCurrent(AppLanguage::en);
    ThemeService::instance().setThemeMode(ThemeMode::Light);
    m_platform = std::make_unique<test::FakePlatform>();
    m_container = std::make_unique<test::ScopedContainer>();
}

void TestEmojiPicker::cleanup()
{
    m_container.reset();
    m_platform.reset();
}

void TestEmojiPicker::categoriesHoldTheirTables_data()
{
    QTest::addColumn<int>("category");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("withSelector"); // one entry that carries U+FE0F, or none
    QTest::newRow("faces") << int(EmojiCategory::faces) << 100 << u"\U0001F600"_s << u"\u263A\uFE0F"_s;
    QTest::newRow("gestures") << int(EmojiCategory::gestures) << 40 << u"\U0001F44D"_s << u"\u270C\uFE0F"_s;
    QTest::newRow("animals") << int(EmojiCategory::animals) << 80 << u"\U0001F436"_s << u"\U0001F577\uFE0F"_s;
    QTest::newRow("food") << int(EmojiCategory::food) << 80 << u"\U0001F34F"_s << u"\U0001F336\uFE0F"_s;
    QTest::newRow("activities") << int(EmojiCategory::activities) << 60 << u"\u26BD"_s << u"\u26F8\uFE0F"_s;
    QTest::newRow("nature") << int(EmojiCategory::nature) << 50 << u"\U0001F338"_s << u"\u2618\uFE0F"_s;
    QTest::newRow("symbols") << int(EmojiCategory::symbols) << 50 << u"\u2764\uFE0F"_s << u"\u2665\uFE0F"_s;
}

void TestEmojiPicker::categoriesHoldTheirTables()
{
    QFETCH(int, category);
    QFETCH(int, count);
    QFETCH(QString, first);
    QFETCH(QString, withSelector);
    const QStringList emojis = EmojiCategory(EmojiCategory::Value(category)).emojis();
    QCOMPARE(emojis.size(), count);
    QCOMPARE(emojis.first(), first);
    // The selector is a UTF-16 unit of its own that is easily lost when a table is edited.
    // contains() compares whole strings, so the same symbol without U+FE0F would not match.
    QVERIFY(emojis.contains(withSelector));
}

void TestEmojiPicker::defaultRecentsWhenNothingIsStored()
{
    EmojiPicker picker([](const QString &) {}, {}, 400);
    QCOMPARE(picker.recents().size(), 12);
    QCOMPARE(picker.recents().at(2), u"\u2764\uFE0F"_s);
    QCOMPARE(picker.sections().size(), 8);
    QCOMPARE(picker.sections().first().emojis, EmojiPicker::defaultRecents());
    QCOMPARE(picker.sections().first().label, nimbrel::tr(u"recently_used"_s));
    QVERIFY(!picker.tabButton(EmojiPicker::Tab::Emoji)); // no sticker action: no tabs
}

void TestEmojiPicker::pickedEmojiMoveToTheFront()
{
    QStringList picked;
    EmojiPicker picker([&](const QString &e) { picked.append(e); }, {}, 400);
    picker.pick(u"\U0001F436"_s); // not among the defaults
    QCOMPARE(picked, QStringList{u"\U0001F436"_s});
    // The twelve defaults were not stored before, yet the first pick writes them along with the
    // new emoji: 12 + 1 = 13.
    QCOMPARE(stored().size(), 13);
    QCOMPARE(stored().first(), u"\U0001F436"_s);
    picker.pick(u"\U0001F525"_s); // already there: moved, not doubled
    QCOMPARE(stored().size(), 13);
    QCOMPARE(stored().mid(0, 2), (QStringList{u"\U0001F525"_s, u"\U0001F436"_s}));
    QCOMPARE(stored().count(u"\U0001F525"_s), 1);
}

void TestEmojiPicker::recentsAreCutTo30AtTheNextPick()
{
    const QStringList faces = EmojiCategory(EmojiCategory::faces).emojis();
    m_platform->prefs().seed(EmojiPicker::kRecentsKey, faces.mid(0, 40));
    EmojiPicker picker([](const QString &) {}, {}, 400);
    QCOMPARE(picker.sections().first().emojis.size(), 40); // shown whole until the next pick
    // The pick goes to the front and the list is cut at the end: face 50, then faces 0 to 28,
    // makes 30. Face 28 is therefore last, and 29 to 39 are dropped.
    picker.pick(faces.at(50));
    QCOMPARE(stored().size(), EmojiPicker::kMaxRecents);
    QCOMPARE(stored().first(), faces.at(50));
    QCOMPARE(stored().last(), faces.at(28));
}

void TestEmojiPicker::offsetsFromTheWidth()
{
    // The figures fit eight columns with gaps of 12 and a margin of 12 at each side: (384 - 2 * 12
    // - 7 * 12) / 8 = 34.5.
    QCOMPARE(EmojiPicker::cellSideFor(384), 34.5);
    const QList<double> offsets = EmojiPicker::sectionOffsetsFor(384, {12, 100});
    QCOMPARE(offsets.at(0), 6.0);
    // 12 recents: one header and two rows.
    QCOMPARE(offsets.at(1), 6.0 + 32 + 2 * 34.5 + 12);
    // The last 12 above is then the gap between the two rows. For 100 faces in 13 rows: 32 + 13 *
    // 34.5 + 12 * 12 = 624.5.
    const QList<double> faces = EmojiPicker::sectionOffsetsFor(384, {100, 0});
    QCOMPARE(faces.at(1) - faces.at(0), 624.5);

    EmojiPicker picker([](const QString &) {}, {}, 400);
    picker.resize(384, 400);
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    QCOMPARE(picker.grid()->blockOffsets().size(), 8);
}

void TestEmojiPicker::lastTabIsSharedByPickers()
{
    EmojiPicker first([](const QString &) {}, [](const Sticker &) {}, 400);
    QCOMPARE(first.tab(), EmojiPicker::lastTab());
    first.tabButton(EmojiPicker::Tab::Stickers)->click();
    QCOMPARE(first.tab(), EmojiPicker::Tab::Stickers);
    EmojiPicker second([](const QString &) {}, [](const Sticker &) {}, 400);
    QCOMPARE(second.tab(), EmojiPicker::Tab::Stickers);
    // A picker without a sticker action has just the emoji tab to show, so it does not take over
    // the shared value, which is Stickers at this point.
    EmojiPicker emojiOnly([](const QString &) {}, {}, 260);
    QCOMPARE(emojiOnly.tab(), EmojiPicker::Tab::Emoji);
    // Also puts the shared tab back to Emoji for the tests that follow.
    second.tabButton(EmojiPicker::Tab::Emoji)->click();
    QCOMPARE(EmojiPicker::lastTab(), EmojiPicker::Tab::Emoji);
}

void TestEmojiPicker::panelPlacement_data()
{
    QTest::addColumn<QPoint>("button");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QRect>("panel");
    // The panel's right edge lies 20 beyond the button's and its bottom 10 above the button's top:
    // x = 700 + 44 + 20 - 380 = 384 and y = 600 - 10 - 400 = 190.
    QTest::newRow("wide window") << QPoint(700, 600) << QSize(1000, 700) << QRect(384, 190, 380, 400);
    // The same sum gives -216 here, so the left margin of 10 takes over; in the next row 634 is
    // pulled back to 1000 - 10 - 380 = 610.
    QTest::newRow("pushed right") << QPoint(100, 600) << QSize(1000, 700) << QRect(10, 190, 380, 400);
    QTest::newRow("pulled left") << QPoint(950, 600) << QSize(1000, 700) << QRect(610, 190, 380, 400);
    // Both margins cannot hold in a window narrower than the panel. The right one wins: 360 - 10 -
    // 380 = -30, so the panel's left part lies outside the window.
    QTest::newRow("narrow window") << QPoint(300, 600) << QSize(360, 700) << QRect(-30, 190, 380, 400);
}

void TestEmojiPicker::panelPlacement()
{
    QFETCH(QPoint, button);
    QFETCH(QSize, window);
    QFETCH(QRect, panel);
    QCOMPARE(EmojiOverlay::panelRect(button, 44, window), panel);
}

void TestEmojiPicker::emojiGoesAtTheCaretOrOverTheSelection()
{
    ChatInputBar bar;
    QTest::keyClicks(bar.input(), u"a"_s);
    bar.insertEmoji(u"\U0001F600"_s);
    QCOMPARE(bar.input()->toPlainText(), u"a\U0001F600"_s);
    // One unit for the letter and two for the surrogate pair. The heart adds two more, U+2764 and
    // U+FE0F, which gives 5 below.
    QCOMPARE(bar.input()->textCursor().position(), 3); // UTF-16 units
    bar.insertEmoji(u"\u2764\uFE0F"_s);
    QCOMPARE(bar.input()->toPlainText(), u"a\U0001F600\u2764\uFE0F"_s);
    QCOMPARE(bar.input()->textCursor().position(), 5);
    QVERIFY(bar.trailingSends());

    bar.input()->setPlainText(u"say word here"_s);
    QTextCursor select = bar.input()->textCursor();
    // Anchor at 4 and caret at 8 select "word". The emoji takes its place, so the caret ends at 4
    // + 2 = 6.
    select.setPosition(4);
    select.setPosition(8, QTextCursor::KeepAnchor);
    bar.input()->setTextCursor(select);
    bar.insertEmoji(u"\U0001F44D"_s);
    QCOMPARE(bar.input()->toPlainText(), u"say \U0001F44D here"_s);
    QCOMPARE(bar.input()->textCursor().position(), 6);
    QVERIFY(!bar.input()->textCursor().hasSelection());
}

void TestEmojiPicker::panelOpensOnlyWhenLaidOut()
{
    // This bar is never shown, so it has no laid-out place from which to position a panel: the
    // toggle must open nothing and must not announce a change.
    ChatInputBar hidden;
    QSignalSpy hiddenToggles(&hidden, &ChatInputBar::emojiToggleRequested);
    hidden.toggleEmojiPanel();
    QVERIFY(!hidden.emojiOverlay());
    QCOMPARE(hiddenToggles.size(), 0);

    QWidget window;
    window.resize(500, 600);
    auto *layout = new QVBoxLayout(&window);
    layout->addStretch(1);
    auto *bar = new ChatInputBar(&window);
    layout->addWidget(bar);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy toggles(bar, &ChatInputBar::emojiToggleRequested);
    bar->emojiButton()->click();
    QVERIFY(bar->emojiOverlay());
    QCOMPARE(toggles.size(), 1);
    const QRect panel = bar->emojiOverlay()->panel()->geometry();
    // QRect::bottom() is top + height - 1, hence the + 1. The comparison relies on the overlay
    // starting at the window's origin.
    QCOMPARE(panel.bottom() + 1, bar->emojiButton()->mapTo(&window, QPoint()).y() - 10);
    // An emoji pick keeps it open; a click outside the panel closes it.
    bar->emojiOverlay()->picker()->pick(u"\U0001F600"_s);
    QVERIFY(bar->emojiOverlay());
    QCOMPARE(bar->input()->toPlainText(), u"\U0001F600"_s);
    QTest::mouseClick(bar->emojiOverlay(), Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(!bar->emojiOverlay());
    QCOMPARE(toggles.size(), 2);
}

// The click outside the panel that closes it is not lost: the button under the pointer is
// clicked too (a rail entry, the Send button).
void TestEmojiPicker::clickThatClosesThePanelReachesTheButtonBeneath()
{
    QWidget window;
    window.resize(500, 600);
    auto *layout = new QVBoxLayout(&window);
    auto *beneath = new QPushButton(u"Elsewhere"_s, &window);
    layout->addWidget(beneath);
    layout->addStretch(1);
    auto *bar = new ChatInputBar(&window);
    layout->addWidget(bar);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy clicked(beneath, &QAbstractButton::clicked);
    bar->emojiButton()->click();
    // A QPointer, since closing may delete the overlay during the press; it then turns null, and
    // the branch below picks the right receiver for the release.
    QPointer<EmojiOverlay> overlay = bar->emojiOverlay();
    QVERIFY(overlay);
    const QPoint at = beneath->mapTo(&window, beneath->rect().center());
    QVERIFY(!overlay->panel()->geometry().contains(at));
    QTest::mousePress(overlay, Qt::LeftButton, {}, at);
    QVERIFY(!bar->emojiOverlay());
    // The release reaches the layer while it lasts, else what lies under the pointer.
    if (overlay) {
        QTest::mouseRelease(overlay, Qt::LeftButton, {}, at);
    } else {
        QTest::mouseRelease(beneath, Qt::LeftButton, {}, beneath->rect().center());
    }
    QCOMPARE(clicked.size(), 1);
}

void TestEmojiPicker::screenshots_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestEmojiPicker::screenshots()
{
    QFETCH(bool, dark);
    ThemeService::instance().setThemeMode(dark ? ThemeMode::Dark : ThemeMode::Light);
    QWidget window;
    window.resize(480, 560);
    auto *layout = new QVBoxLayout(&window);
    layout->addStretch(1);
    auto *bar = new ChatInputBar(&window);
    layout->addWidget(bar);
    QPalette pal = window.palette();
    pal.setColor(QPalette::Window, dark ? QColor(Qt::black) : QColor::fromRgb(0xFFE5E5EA));
    window.setPalette(pal);
    window.setAutoFillBackground(true);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    bar->emojiButton()->click();
    // Real time, not a virtual clock: the opening panel's events and painting get 50 ms to run
    // before the window is captured.
    QTest::qWait(50);
    QVERIFY(test::saveScreenshot(window, dark ? u"emoji-panel-dark"_s : u"emoji-panel-light"_s));
}

NIMBREL_TEST_MAIN(TestEmojiPicker)
#include "tst_emoji_picker.moc"
