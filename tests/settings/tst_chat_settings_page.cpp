/*
 * Drives the chat settings page and its background and bubble colour sheets through real mouse
 * clicks, then checks what the user sees against what the notifiers hold and what reached the
 * preference store. Each test that needs widgets or state builds its own device, which installs a
 * recording store as the platform's, opens a provider container and offers a window for the page
 * or a sheet. A click goes from the widget to a notifier in that container and on to the store, so
 * a test can check all three ends. Time stands still unless the manual clock is advanced, so
 * transitions are checked at chosen moments. The rest are data-driven checks of the tile, swatch
 * and text colour rules, and screenshots in both themes.
 */
#include "support/manual_clock.h"
#include "support/recording_alert_feedback.h"
#include "support/recording_preference_store.h"
#include "support/scoped_container.h"
#include "support/screenshots.h"
#include "support/test_main.h"

#include <core/platform/plugin_registry.h>
#include <core/theme/bubble_colors.h>
#include <core/theme/chat_background_notifier.h>
#include <core/theme/theme_service.h>
#include <core/widgets/modal_route.h>
#include <core/widgets/overlay_host.h>
#include <features/settings/pages/chat_settings_page.h>
#include <features/settings/providers/message_settings_provider.h>
#include <features/settings/utils/chat_look_rules.h>
#include <features/settings/widgets/chat_look_sheets.h>
#include <features/settings/widgets/chat_settings_parts.h>
#include <shared/widgets/chat_wallpaper.h>

#include <QAbstractButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QVBoxLayout>

#include <QCoroTask>

#include <memory>

using namespace Qt::StringLiterals;
using namespace nimbrel;
using nimbrel::test::RecordingPreferenceStore;

namespace {

// A device (its preference store), a container of the process and a window with an overlay.
struct ChatSettingsPageDevice {
    // The store goes into the registry and the registry becomes the platform before the container
    // exists, so that notifiers created later find this store and not another.
    ChatSettingsPageDevice()
    {
        auto owned = std::make_unique<RecordingPreferenceStore>();
        // Taken before the move, which leaves owned null. The registry owns the store from then
        // on, and this pointer lasts as long as the registry does.
        store = owned.get();
        registry.registerService(std::move(owned));
        setPlatform(&registry);
        container = std::make_unique<test::ScopedContainer>();
        window.resize(480, 820);
        OverlayHost::install(&window);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
    }
    // Takes things down in the reverse order of use: widgets first, while the container they read
    // from still lives, then the container, then the platform it was built on. The window is a
    // member, so its own destructor would delete the children after this body, when the container
    // is already gone. The theme service is shared by the whole process, so the mode goes back to
    // light or a dark test would colour the next one.
    ~ChatSettingsPageDevice()
    {
        window.hide();
        // Direct children are enough, since each deletes its own subtree. A recursive list would
        // also hold grandchildren that are already freed when their turn comes.
        const auto children = window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        qDeleteAll(children);
        container.reset();
        setProviderContainer(nullptr);
        setPlatform(nullptr);
        ThemeService::instance().setThemeMode(ThemeMode::Light);
    }

    // The layout hands the page to the window as its parent, so the device's destructor deletes it
    // and callers must not. Events are drained so that the page is laid out before a test measures
    // or clicks it.
    ChatSettingsPage *showPage()
    {
        auto *page = new ChatSettingsPage(Presentation::Embedded);
        window.layout()->addWidget(page);
        window.show();
        test::drainEvents();
        return page;
    }

    // Members are destroyed from the bottom up, so the clock outlives the window and the registry
    // outlives the container. Keep this order when adding a member.
    test::ScopedManualClock clock;
    PluginRegistry registry;
    RecordingPreferenceStore *store = nullptr;
    std::unique_ptr<test::ScopedContainer> container;
    QWidget window;
};

ChatBackground gradientBackground(int preset)
{
    return ChatBackground::fromGradient(ChatBackground::preset(preset));
}

// A background with no tile in the sheet and no colour to show: the tests expect no mark for it
// and the fallback colour as its swatch.
ChatBackground imageBackground()
{
    ChatBackground image;
    image.type = ChatBackgroundType::Image;
    image.imagePath = u"https://example.org/bg.png"_s;
    return image;
}

} // namespace

// The chat settings page and its two sheets.
class TestChatSettingsPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void marks_data();
    void marks();
    void sheetMarksFollowTheBackground();
    void swatch_data();
    void swatch();
    void darkPreviewStaysAsTheConversationShowsIt();
    void colorDialogClosesOnlyItself();
    void bubbleSheetPreselection_data();
    void bubbleSheetPreselection();
    void choosingAPresetSetsColoursThenIndex();
    void previewBubbleText_data();
    void previewBubbleText();
    void draggingTheSliderGivesOnlyStops();
    void switchesWriteTheirKeys();
    void screenshots_data();
    void screenshots();
};

// Tiles are numbered with the solid colours first and the gradients after them, so gradient i is
// tile kSolidTileCount + i. An empty optional means that no tile is marked.
void TestChatSettingsPage::marks_data()
{
    QTest::addColumn<ChatBackground>("background");
    QTest::addColumn<std::optional<int>>("tile");

    for (int i = 0; i < kSolidTileCount; ++i) {
        QTest::addRow("solid %d", i) << ChatBackground::solid(
                                            QColor::fromRgba(kChatBackgroundSolidColors[size_t(i)]))
                                     << std::optional<int>(i);
    }
    for (int i = 0; i < kGradientTileCount; ++i) {
        QTest::addRow("gradient %d", i) << gradientBackground(i) << std::optional<int>(kSolidTileCount + i);
    }
    // A colour offered by the dialog is solid too, but it is not among the tiles, so being solid
    // is not enough to get a mark.
    QTest::newRow("a colour of the dialog")
        << ChatBackground::solid(QColor::fromRgba(kMoreSolidColors[0])) << std::optional<int>();
    QTest::newRow("an image") << imageBackground() << std::optional<int>();
    // Only the second colour is changed, and the gradient still counts as preset 2. The match must
    // therefore not compare the full list of colours.
    ChatGradient sameEnds = ChatBackground::preset(2);
    sameEnds.colors[1] = Qt::red;
    QTest::newRow("same first and last colours")
        << ChatBackground::fromGradient(sameEnds) << std::optional<int>(kSolidTileCount + 2);
}

void TestChatSettingsPage::marks()
{
    QFETCH(ChatBackground, background);
    QFETCH(std::optional<int>, tile);
    QCOMPARE(markedBackgroundTile(background), tile);
}

void TestChatSettingsPage::sheetMarksFollowTheBackground()
{
    ChatSettingsPageDevice device;
    test::RecordingAlertFeedback feedback;
    device.showPage();
    auto *sheet = new BackgroundPickerSheet(false, &device.window);
    sheet->resize(480, 700);
    QCOMPARE(sheet->tiles().size(), kBackgroundTileCount);
    // The default background is tile 0.
    QVERIFY(sheet->tiles()[0]->isMarked());

    // Tile 12 is gradient 2, because ten solid tiles come before the gradients.
    QTest::mouseClick(sheet->tiles()[12], Qt::LeftButton);
    ChatBackgroundNotifier &background = device.container->read(chatBackgroundProvider);
    QCOMPARE(background.state(), gradientBackground(2));
    QCOMPARE(feedback.haptics, QList<HapticKind>{HapticKind::Light});
    // Exactly one tile is marked: the clicked one gains the mark and tile 0, marked at the start,
    // loses it.
    for (ChatLookTile *tile : sheet->tiles()) {
        QCOMPARE(tile->isMarked(), tile == sheet->tiles()[12]);
    }
    // The mark fades in over 200 ms.
    QVERIFY(sheet->tiles()[12]->markValue() < 1);
    // The clock is manual, so the fade has not finished by itself in the meantime. Advancing by
    // its full length must land on exactly 1.0.
    device.clock.advance(Millis(ChatLookTile::kMarkMs));
    QCOMPARE(sheet->tiles()[12]->markValue(), 1.0);
    // What is stored is the gradient's own index, 2, and not the tile number, 12. Reordering the
    // tiles must not change what this key means.
    QCOMPARE(device.store->value(u"chat_bg_gradient_index"_s).toLongLong(), 2);
    delete sheet;
}

void TestChatSettingsPage::swatch_data()
{
    // For a gradient, firstColor is the colour of its first stop; otherwise it is the brush's
    // single colour.
    QTest::addColumn<ChatBackground>("background");
    QTest::addColumn<QRgb>("firstColor");
    QTest::addColumn<bool>("gradient");

    QTest::newRow("gradient") << gradientBackground(1) << QRgb(0xFFFEC496) << true;
    QTest::newRow("solid") << ChatBackground::solid(QColor::fromRgba(0xFF2B2F36)) << QRgb(0xFF2B2F36)
                           << false;
    QTest::newRow("dialog colour") << ChatBackground::solid(QColor::fromRgba(0xFFE5D0D8)) << QRgb(0xFFE5D0D8)
                                   << false;
    QTest::newRow("image") << imageBackground() << QRgb(kSwatchFallback) << false;
}

void TestChatSettingsPage::swatch()
{
    QFETCH(ChatBackground, background);
    QFETCH(QRgb, firstColor);
    QFETCH(bool, gradient);
    const QBrush brush = chatBackgroundSwatch(background, QRectF(0, 0, 28, 28));
    // QBrush gives a null gradient for a plain colour. A mismatch ends the test here, so the
    // branch below reads the stops only when there is a gradient.
    QCOMPARE(brush.gradient() != nullptr, gradient);
    if (gradient) {
        QCOMPARE(brush.gradient()->stops().first().second.rgba(), firstColor);
    } else {
        QCOMPARE(brush.color().rgba(), firstColor);
    }
}

void TestChatSettingsPage::darkPreviewStaysAsTheConversationShowsIt()
{
    ChatSettingsPageDevice device;
    // Set before the page and the sheet are built, so both start out dark.
    ThemeService::instance().setThemeMode(ThemeMode::Dark);
    device.showPage();
    auto *sheet = new BackgroundPickerSheet(true, &device.window);
    sheet->resize(480, 700);
    sheet->show();
    QVERIFY(sheet->preview());
    const QImage before = sheet->preview()->grab().toImage();
    // Two choices of different kinds, a solid colour and then gradient 4 (tile 14), so that either
    // would show up in the second grab if the dark preview followed the choice.
    QTest::mouseClick(sheet->tiles()[3], Qt::LeftButton);
    QTest::mouseClick(sheet->tiles()[14], Qt::LeftButton);
    test::drainEvents();
    // Proves that the clicks took effect. Without it, equal images could also come from clicks
    // that did nothing.
    QVERIFY(sheet->tiles()[14]->isMarked());
    const QImage after = sheet->preview()->grab().toImage();
    // The sample bubbles are the same; the dark wallpaper is one plain fill whatever was chosen.
    QCOMPARE(after, before);
    delete sheet;
}

void TestChatSettingsPage::colorDialogClosesOnlyItself()
{
    ChatSettingsPageDevice device;
    test::RecordingAlertFeedback feedback;
    ChatSettingsPage *page = device.showPage();
    // Held through QPointer because a closed route may be deleted during the test; the pointer
    // then turns null instead of dangling.
    QPointer<ModalRoute> sheetRoute = page->openBackgroundPicker();
    test::drainEvents();
    auto *sheet = device.window.findChild<BackgroundPickerSheet *>();
    QVERIFY(sheet);
    // Pressing the album button alone must leave the background at its default.
    QTest::mouseClick(sheet->albumButton(), Qt::LeftButton);
    test::drainEvents();
    QCOMPARE(device.container->read(chatBackgroundProvider).state(), ChatBackground::defaultValue());

    QPointer<ModalRoute> dialog = sheet->openColorDialog();
    test::drainEvents();
    // The swatch is found by its object name, whose number is the index into kMoreSolidColors
    // checked below.
    auto *swatch = device.window.findChild<QAbstractButton *>(u"solidColorSwatch_3"_s);
    QVERIFY(swatch);
    QTest::mouseClick(swatch, Qt::LeftButton);
    // Gives the dialog's closing transition a full second of manual time, and the events that
    // follow from it a chance to run.
    device.clock.advance(Millis(1000));
    test::drainEvents();
    QCOMPARE(device.container->read(chatBackgroundProvider).state(),
             ChatBackground::solid(QColor::fromRgba(kMoreSolidColors[3])));
    // The dialog may be gone by now or still on its way out, and both count as closed. The sheet
    // below it must still exist and must not be closing.
    QVERIFY(!dialog || dialog->isClosing());
    QVERIFY(sheetRoute && !sheetRoute->isClosing());
    // The chosen colour belongs to the dialog, so the mark of the default tile goes away and no
    // other tile takes it.
    for (ChatLookTile *tile : sheet->tiles()) {
        QVERIFY(!tile->isMarked());
    }
    // Neither the album button nor a dialog swatch gives a haptic, unlike a click on a tile, which
    // gives a light one.
    QVERIFY(feedback.haptics.isEmpty());
}

void TestChatSettingsPage::bubbleSheetPreselection_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("selected");

    // Index 21 is expected to select preset 0, just as when nothing is stored, so a stored number
    // that names no preset must not reach the cells.
    QTest::newRow("7") << QVariant(qint64(7)) << 7;
    QTest::newRow("21") << QVariant(qint64(21)) << 0;
    QTest::newRow("none") << QVariant() << 0;
}

void TestChatSettingsPage::bubbleSheetPreselection()
{
    QFETCH(QVariant, stored);
    QFETCH(int, selected);
    ChatSettingsPageDevice device;
    // Marks the stored index as already in the current numbering. Without a version the notifier
    // would move it one up, and the stored 7 would come back as 8.
    device.store->seed(u"bubble_preset_version"_s, qint64(2));
    if (stored.isValid()) {
        device.store->seed(u"bubble_preset_index"_s, stored);
    }
    auto *sheet = new BubbleColorPickerSheet(false, &device.window);
    // The sheet starts on 0 and takes over the stored index once events have run, so code that
    // reads the selection straight after construction sees 0.
    QCOMPARE(sheet->selectedIndex(), 0);
    test::drainEvents();
    QCOMPARE(sheet->selectedIndex(), selected);
    QVERIFY(sheet->cells()[selected]->isMarked());
    // No chat gradient: the default three colours.
    QCOMPARE(sheet->previewGradient().size(), 3);
    delete sheet;
}

void TestChatSettingsPage::choosingAPresetSetsColoursThenIndex()
{
    ChatSettingsPageDevice device;
    test::RecordingAlertFeedback feedback;
    auto *sheet = new BubbleColorPickerSheet(false, &device.window);
    test::drainEvents();
    // Drops what was written while the sheet started, such as the preset version, so that the list
    // below holds just the writes of the click.
    device.store->clearWrites();
    QTest::mouseClick(sheet->cells()[13], Qt::LeftButton);
    QCOMPARE(sheet->selectedIndex(), 13);
    const BubbleColorNotifier &bubbles = device.container->read(bubbleColorProvider);
    QCOMPARE(bubbles.state().outgoing.rgba(), QRgb(0xFF93C5FD));
    QCOMPARE(bubbles.state().incoming.rgba(), QRgb(0xFFEFF6FF));
    QCOMPARE(bubbles.presetIndex(), 13);
    // The comparison includes the order: outgoing colour, incoming colour, then the index.
    QCOMPARE(device.store->writtenKeys(),
             (QStringList{u"bubble_outgoing_color"_s, u"bubble_incoming_color"_s, u"bubble_preset_index"_s}));
    QCOMPARE(sheet->outgoingSample()->color().rgba(), QRgb(0xFF93C5FD));
    QCOMPARE(feedback.haptics, QList<HapticKind>{HapticKind::Light});
    delete sheet;
}

void TestChatSettingsPage::previewBubbleText_data()
{
    QTest::addColumn<QRgb>("bubble");
    QTest::addColumn<QRgb>("text");
    // The text is black on light bubbles and white on dark ones. The default blue counts as dark.
    QTest::newRow("default blue") << QRgb(0xFF2A7AF8) << QRgb(0xFFFFFFFF);
    QTest::newRow("white") << QRgb(0xFFFFFFFF) << QRgb(0xFF000000);
    QTest::newRow("light green") << QRgb(0xFFEFFEDD) << QRgb(0xFF000000);
    QTest::newRow("dark") << QRgb(0xFF20303A) << QRgb(0xFFFFFFFF);
}

void TestChatSettingsPage::previewBubbleText()
{
    QFETCH(QRgb, bubble);
    QFETCH(QRgb, text);
    ChatSettingsPageDevice device;
    PreviewBubble sample(u"st_sent_message"_s, PreviewBubble::Side::Outgoing);
    sample.setColor(QColor::fromRgba(bubble));
    QCOMPARE(sample.textColor().rgba(), text);
}

void TestChatSettingsPage::draggingTheSliderGivesOnlyStops()
{
    ChatSettingsPageDevice device;
    ChatSettingsPage *page = device.showPage();
    MessageSettingsNotifier &settings = device.container->read(messageSettingsProvider);
    // Starts at the smallest size, which is slider position 0, so the drag crosses the whole
    // range. The change is drained before the watcher is added, so this 12 is not among the sizes
    // seen.
    QCoro::waitFor(settings.setFontSize(12));
    test::drainEvents();
    QList<double> seen;
    auto watch =
        device.container->watch(messageSettingsProvider, [&] { seen.append(settings.state().fontSize); });
    QSlider *slider = page->fontSlider();
    QCOMPARE(slider->value(), 0);

    // The style works out the handle's place from this option and not from the slider itself.
    // initFrom fills in just the general widget state, so range and position are set by hand;
    // otherwise the press could miss the handle.
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = Qt::Horizontal;
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->value();
    option.sliderValue = slider->value();
    const QRect handle =
        slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
    QTest::mousePress(slider, Qt::LeftButton, {}, handle.center());
    // Moves in small steps between the stops and ends beyond the right edge, so the positions in
    // between are tried and the largest size is surely reached.
    for (int x = handle.center().x(); x <= slider->width() + 20; x += 7) {
        QTest::mouseMove(slider, QPoint(x, handle.center().y()));
    }
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() + 20, handle.center().y()));
    test::drainEvents();

    QVERIFY(!seen.isEmpty());
    for (double size : seen) {
        // Allows the even whole sizes from 12 to 24. A value of 13.5 fails because int gives 13,
        // 13 fails as odd, and 14 passes.
        QVERIFY2(int(size) == size && int(size) % 2 == 0 && size >= 12 && size <= 24,
                 qPrintable(QString::number(size)));
    }
    QCOMPARE(settings.state().fontSize, 24.0);
    QCOMPARE(device.store->value(u"msg_font_size"_s).toDouble(), 24.0);
}

void TestChatSettingsPage::switchesWriteTheirKeys()
{
    ChatSettingsPageDevice device;
    ChatSettingsPage *page = device.showPage();
    device.store->clearWrites();
    // One click lands on the toggle itself and the other on the row around it; both must flip the
    // setting. Link previews start on and video downloads start off, so the two go in opposite
    // directions.
    QTest::mouseClick(page->switchTile(u"link_preview"_s)->toggle(), Qt::LeftButton);
    QTest::mouseClick(page->switchTile(u"auto_download_videos"_s), Qt::LeftButton);
    const MessageSettings &settings = device.container->read(messageSettingsProvider).state();
    QVERIFY(!settings.showLinkPreview);
    QVERIFY(settings.autoDownloadVideos);
    QCOMPARE(device.store->writtenKeys(),
             (QStringList{u"msg_show_link_preview"_s, u"msg_auto_download_videos"_s}));
    // A click on the row must move the toggle as well as the setting.
    QVERIFY(page->switchTile(u"auto_download_videos"_s)->toggle()->isChecked());
}

void TestChatSettingsPage::screenshots_data()
{
    QTest::addColumn<ThemeMode>("mode");
    QTest::newRow("light") << ThemeMode::Light;
    QTest::newRow("dark") << ThemeMode::Dark;
}

void TestChatSettingsPage::screenshots()
{
    QFETCH(ThemeMode, mode);
    const QString suffix = mode == ThemeMode::Dark ? u"dark"_s : u"light"_s;
    ChatSettingsPageDevice device;
    ThemeService::instance().setThemeMode(mode);
    // Both looks are set and awaited before the page is shown, so the first picture already has
    // them. The light green bubble is one that takes black text.
    QCoro::waitFor(device.container->read(chatBackgroundProvider).setGradient(ChatBackground::preset(4), 4));
    QCoro::waitFor(
        device.container->read(bubbleColorProvider).setOutgoingColor(QColor::fromRgba(0xFFEFFEDD)));
    ChatSettingsPage *page = device.showPage();
    QVERIFY(test::saveScreenshot(device.window, u"chat_settings_"_s + suffix));

    QPointer<ModalRoute> background = page->openBackgroundPicker();
    // Lets the sheet finish opening, so the picture does not catch it halfway.
    device.clock.advance(Millis(1000));
    test::drainEvents();
    QVERIFY(test::saveScreenshot(device.window, u"chat_settings_background_"_s + suffix));
    // The first sheet has to close completely before the second opens, or it would still be in the
    // last picture.
    background->close();
    device.clock.advance(Millis(1000));
    test::drainEvents();

    page->openBubbleColorPicker();
    device.clock.advance(Millis(1000));
    test::drainEvents();
    QVERIFY(test::saveScreenshot(device.window, u"chat_settings_bubbles_"_s + suffix));
}

// The moc include that follows is needed because the Q_OBJECT class is declared in a .cpp file.
NIMBREL_TEST_MAIN(TestChatSettingsPage)
#include "tst_chat_settings_page.moc"
