/*
 * Checks the bubble colour and message settings notifiers without any widgets, by seeding a
 * recording preference store, reading the providers from a fresh container and comparing their
 * state with the writes that were made. Seeding has to come before the first read of a provider,
 * since that is when stored values are taken over. Each test has its own store, and a second
 * container on the same store plays the next start of the app. The write list is compared in
 * order, so an added, missing or moved write fails a test.
 */
#include "support/recording_preference_store.h"
#include "support/test_main.h"

#include <core/platform/plugin_registry.h>
#include <core/state/provider_container.h>
#include <core/theme/bubble_colors.h>
#include <features/settings/providers/message_settings_provider.h>

#include <QSignalSpy>
#include <QTest>

#include <QCoroTask>

#include <memory>

using namespace Qt::StringLiterals;
using namespace nimbrel;
using nimbrel::test::RecordingPreferenceStore;

namespace {

// The keys are written out as literals, so renaming one in the notifiers fails these tests. Such a
// rename would also lose what users have already stored.
const QString kOutgoing = u"bubble_outgoing_color"_s;
const QString kIncoming = u"bubble_incoming_color"_s;
const QString kIndex = u"bubble_preset_index"_s;
const QString kVersion = u"bubble_preset_version"_s;

// A preference store of the test's own, installed as the platform's while the fixture lives.
struct ChatSettingsStoresDevice {
    // Sets the platform before a test creates its container, so that the notifiers find this
    // store. The raw pointer is taken first because the move leaves owned null.
    ChatSettingsStoresDevice()
    {
        auto owned = std::make_unique<RecordingPreferenceStore>();
        store = owned.get();
        registry.registerService(std::move(owned));
        setPlatform(&registry);
    }
    // Runs before the members are destroyed, so the platform does not point to a dead registry.
    // Tests declare their container after the device, so it is gone by then.
    ~ChatSettingsStoresDevice() { setPlatform(nullptr); }

    PluginRegistry registry;
    RecordingPreferenceStore *store = nullptr;
};

} // namespace

// The two chat settings stores: what they restore, the preset numbering's migration and the
// writes each setter makes.
class TestChatSettingsStores : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void nothingStoredGivesTheDefaults();
    void presetMigration_data();
    void presetMigration();
    void onlyTheIncomingColourStored();
    void settingThePresetIndexNotifiesNobody();
    void settersApplyAtOnceThenWriteInCallOrder();
    void storedSettingsComeBack();
};

void TestChatSettingsStores::nothingStoredGivesTheDefaults()
{
    ChatSettingsStoresDevice device;
    ProviderContainer container;
    const MessageSettings &settings = container.read(messageSettingsProvider).state();
    QCOMPARE(settings, (MessageSettings{.showPreview = true,
                                        .showLinkPreview = true,
                                        .autoDownloadImages = true,
                                        .autoDownloadVideos = false,
                                        .autoPlayGif = true,
                                        .fontSize = 16.0}));
    BubbleColorNotifier &bubbles = container.read(bubbleColorProvider);
    QCOMPARE(bubbles.state().outgoing.rgba(), QRgb(0xFF2A7AF8));
    QCOMPARE(bubbles.state().incoming.rgba(), QRgb(0xFFFFFFFF));
    QCOMPARE(bubbles.presetIndex(), 0);
    // Reading the bubble colours writes the version even when nothing was stored, while reading
    // the message settings writes nothing. Tests of later writes clear the list first for this
    // reason.
    QCOMPARE(device.store->writtenKeys(), QStringList{kVersion});
    QCOMPARE(device.store->value(kVersion).toLongLong(), 2);
    // Row 0 of the presets is the default.
    QCOMPARE(bubbleColorPresets()[0].outgoing, BubbleColors::kDefaultOutgoing);
    QCOMPARE(bubbleColorPresets()[0].incoming, BubbleColors::kDefaultIncoming);
}

void TestChatSettingsStores::presetMigration_data()
{
    // An invalid storedVersion means that the key is absent. The stored index is 4 in every row:
    // with no version or version 1 it becomes 5 and both keys are written, index first; with
    // version 2 it stays 4 and just the version is written again.
    QTest::addColumn<QVariant>("storedVersion");
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("writes");

    QTest::newRow("no version: one up, rewritten") << QVariant() << 5 << QStringList{kIndex, kVersion};
    QTest::newRow("version 1: one up, rewritten")
        << QVariant(qint64(1)) << 5 << QStringList{kIndex, kVersion};
    QTest::newRow("version 2: as stored") << QVariant(qint64(2)) << 4 << QStringList{kVersion};
}

void TestChatSettingsStores::presetMigration()
{
    QFETCH(QVariant, storedVersion);
    QFETCH(int, index);
    QFETCH(QStringList, writes);

    ChatSettingsStoresDevice device;
    device.store->seed(kIndex, qint64(4));
    if (storedVersion.isValid()) {
        device.store->seed(kVersion, storedVersion);
    }
    {
        // Lives in its own block so that it is destroyed before the next container starts, which
        // then has nothing but the store to go by.
        ProviderContainer container;
        QCOMPARE(container.read(bubbleColorProvider).presetIndex(), index);
        QCOMPARE(device.store->writtenKeys(), writes);
        QCOMPARE(device.store->value(kIndex).toLongLong(), index);
        QCOMPARE(device.store->value(kVersion).toLongLong(), 2);
    }
    // The next start keeps what the first one left.
    device.store->clearWrites();
    // The index must move just once. If the first start had not left version 2 behind, this one
    // would turn 5 into 6.
    ProviderContainer next;
    QCOMPARE(next.read(bubbleColorProvider).presetIndex(), index);
    QCOMPARE(device.store->writtenKeys(), QStringList{kVersion});
}

void TestChatSettingsStores::onlyTheIncomingColourStored()
{
    ChatSettingsStoresDevice device;
    // The two colours are restored independently: a missing outgoing colour falls back to its
    // default and does not discard the stored incoming one.
    device.store->seed(kIncoming, qint64(0xFFF0FDF4));
    ProviderContainer container;
    BubbleColorNotifier &bubbles = container.read(bubbleColorProvider);
    QCOMPARE(bubbles.state().outgoing.rgba(), QRgb(0xFF2A7AF8));
    QCOMPARE(bubbles.state().incoming.rgba(), QRgb(0xFFF0FDF4));
    QCOMPARE(bubbles.presetIndex(), 0);
}

void TestChatSettingsStores::settingThePresetIndexNotifiesNobody()
{
    ChatSettingsStoresDevice device;
    ProviderContainer container;
    BubbleColorNotifier &bubbles = container.read(bubbleColorProvider);
    // Attached after the first read, so it counts signals of the setter alone.
    QSignalSpy changed(&bubbles, &NotifierBase::changed);
    QCoro::waitFor(bubbles.setPresetIndex(7));
    // The index changes and is stored without a changed signal, so whoever displays it has to read
    // presetIndex() again and cannot wait to be told.
    QCOMPARE(changed.count(), 0);
    QCOMPARE(bubbles.presetIndex(), 7);
    QCOMPARE(device.store->value(kIndex).toLongLong(), 7);
}

void TestChatSettingsStores::settersApplyAtOnceThenWriteInCallOrder()
{
    ChatSettingsStoresDevice device;
    ProviderContainer container;
    BubbleColorNotifier &bubbles = container.read(bubbleColorProvider);
    MessageSettingsNotifier &messages = container.read(messageSettingsProvider);
    device.store->clearWrites();

    // The alpha of 0x80 sets the top bit. As an unsigned number this colour is 2163986408, but as
    // a signed 32-bit one it would be -2130980888, so the check of the stored value can tell them
    // apart.
    const QColor translucent = QColor::fromRgba(0x80FBCFE8);
    // The task is kept and not yet awaited, so the next line shows that the state changes during
    // the call itself and does not wait for the write.
    QCoro::Task<> outgoing = bubbles.setOutgoingColor(translucent);
    QCOMPARE(bubbles.state().outgoing, translucent);
    QCoro::Task<> incoming = bubbles.setIncomingColor(QColor::fromRgba(0xFFFDF2F8));
    QCoro::Task<> index = bubbles.setPresetIndex(7);
    // The setter takes 13.5 as it is. The limit to even sizes belongs to the page's slider, not to
    // this notifier.
    QCoro::Task<> font = messages.setFontSize(13.5);
    QCOMPARE(messages.state().fontSize, 13.5);
    QCoro::Task<> videos = messages.setAutoDownloadVideos(true);
    QCoro::Task<> preview = messages.setShowPreview(false);
    // All six calls were made before the first wait, so several writes could be pending together.
    // Waiting for every task makes the list below complete.
    QCoro::waitFor(std::move(outgoing));
    QCoro::waitFor(std::move(incoming));
    QCoro::waitFor(std::move(index));
    QCoro::waitFor(std::move(font));
    QCoro::waitFor(std::move(videos));
    QCoro::waitFor(std::move(preview));

    // Both notifiers write to one store, and the order of the calls holds across them, not just
    // within each.
    QCOMPARE(device.store->writtenKeys(),
             (QStringList{kOutgoing, kIncoming, kIndex, u"msg_font_size"_s, u"msg_auto_download_videos"_s,
                          u"msg_show_preview"_s}));
    // Colours are unsigned 32-bit ARGB values, never negative.
    QCOMPARE(device.store->value(kOutgoing).toLongLong(), qint64(0x80FBCFE8));
    QCOMPARE(device.store->value(u"msg_font_size"_s).toDouble(), 13.5);
    QCOMPARE(messages.state().autoDownloadVideos, true);
    QCOMPARE(messages.state().showPreview, false);
}

void TestChatSettingsStores::storedSettingsComeBack()
{
    ChatSettingsStoresDevice device;
    // Seeds some of the keys and leaves the others out, so the test also shows that a missing key
    // keeps its default: showPreview stays on and the incoming colour stays white.
    device.store->seed(u"msg_show_link_preview"_s, false);
    device.store->seed(u"msg_auto_play_gif"_s, false);
    device.store->seed(u"msg_font_size"_s, 22.0);
    device.store->seed(kOutgoing, qint64(0xFF93C5FD));
    ProviderContainer container;
    const MessageSettings &settings = container.read(messageSettingsProvider).state();
    QVERIFY(settings.showPreview);
    QVERIFY(!settings.showLinkPreview);
    QVERIFY(!settings.autoPlayGif);
    QCOMPARE(settings.fontSize, 22.0);
    QCOMPARE(container.read(bubbleColorProvider).state().outgoing.rgba(), QRgb(0xFF93C5FD));
    QCOMPARE(container.read(bubbleColorProvider).state().incoming.rgba(), QRgb(0xFFFFFFFF));
}

NIMBREL_TEST_MAIN(TestChatSettingsStores)
#include "tst_chat_settings_stores.moc"
