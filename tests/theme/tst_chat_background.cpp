/*
 * These tests check how a chat background choice survives storage, from raw preference keys
 * through restore up to the provider that serves it to the app. A data table writes chosen keys
 * into a JSON store and compares what restore returns, telling no choice apart from a broken one.
 * Two further tests register a store with a plugin registry, make that registry the platform, and
 * read the provider from a new container. Order matters there: the platform must be set before the
 * container is read, and it is cleared before the local registry goes away.
 */
#include "support/test_main.h"

#include <core/platform/plugin_registry.h>
#include <core/state/provider_container.h>
#include <core/theme/chat_background.h>
#include <core/theme/chat_background_notifier.h>
#include <json_preference_store.h>

using namespace Qt::StringLiterals;

using nimbrel::ChatBackground;
using nimbrel::ChatBackgroundType;
using nimbrel::ChatGradient;
using nimbrel::host::JsonPreferenceStore;

// Needed so that QTest can carry the optional through its data table, which stores cells by meta
// type.
Q_DECLARE_METATYPE(std::optional<ChatBackground>)

namespace {

// What a test stores before the restore: each key is written only when its value is valid.
struct Stored {
    // An invalid QVariant means the key is absent, which differs from a stored empty string. The
    // type held here also decides whether the value is written as a string or as an integer.
    QVariant type;
    QVariant color;
    QVariant index;
    QVariant image;
};

// Writes one key and blocks until the store has reported success, so a restore that follows sees
// the value.
void write(JsonPreferenceStore &store, const char *key, const QVariant &value)
{
    if (!value.isValid()) {
        return;
    }
    const QString k = QString::fromLatin1(key);
    bool ok = false;
    // The type of the value picks the setter, not the key. That lets a row put text under the
    // colour key and test a value of the wrong type.
    if (value.typeId() == QMetaType::QString) {
        ok = QCoro::waitFor(store.setString(k, value.toString()));
    } else {
        // Both the plain int indexes and the qint64 colours take this branch. Colours need 64
        // bits: 0xFF112233 is 4279312947, above the largest 32-bit int.
        ok = QCoro::waitFor(store.setInt(k, value.toLongLong()));
    }
    QVERIFY(ok);
}

} // namespace

Q_DECLARE_METATYPE(Stored)

class TestChatBackground : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void restoresTheStoredChoice_data();
    void restoresTheStoredChoice();
    void typeNamesRoundTrip();
    void presetsRunCornerToCornerThroughFourStops();
    void notifierRestoresAtCreation();
    void settersApplyAtOnceAndKeepEachOthersKeys();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestChatBackground::init()
{
    // QTest runs this before each data row too, so every row starts with no prefs.json. Replacing
    // the pointer deletes the previous directory with its files.
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestChatBackground::restoresTheStoredChoice_data()
{
    QTest::addColumn<Stored>("stored");
    QTest::addColumn<std::optional<ChatBackground>>("expected");

    const QVariant none;
    const auto gradient = [](int i) {
        return std::optional(ChatBackground::fromGradient(ChatBackground::preset(i)));
    };
    const auto solid = [](QRgb c) { return std::optional(ChatBackground::solid(QColor::fromRgba(c))); };
    // The fallback is a real value, unlike the empty optional. Restore gives the empty optional
    // when no type is stored, and this default when the type is known but its data is unusable.
    const std::optional<ChatBackground> fallback = ChatBackground::defaultValue();

    QTest::newRow("nothing stored keeps the value") << Stored{} << std::optional<ChatBackground>();
    // The type key decides alone: a colour without it does not count as a choice.
    QTest::newRow("colour without type keeps the value")
        << Stored{none, qint64(0xFF112233), none, none} << std::optional<ChatBackground>();
    QTest::newRow("solid") << Stored{u"solid"_s, qint64(0xFF112233), none, none} << solid(0xFF112233);
    QTest::newRow("solid keeps alpha")
        << Stored{u"solid"_s, qint64(0x80FF0000), none, none} << solid(0x80FF0000);
    QTest::newRow("solid without colour") << Stored{u"solid"_s, none, none, none} << fallback;
    // Text under the colour key is handled like a missing colour.
    QTest::newRow("solid with colour of wrong type") << Stored{u"solid"_s, u"red"_s, none, none} << fallback;
    // A gradient without an index is still a valid choice and takes preset 3, not the fallback.
    QTest::newRow("gradient without index") << Stored{u"gradient"_s, none, none, none} << gradient(3);
    QTest::newRow("gradient 1") << Stored{u"gradient"_s, qint64(0xFF112233), 1, none} << gradient(1);
    // There are six presets, so valid indexes run from 0 to 5: 9 becomes 5, and -2 in the next row
    // becomes 0.
    QTest::newRow("gradient index clamped high") << Stored{u"gradient"_s, none, 9, none} << gradient(5);
    QTest::newRow("gradient index clamped low") << Stored{u"gradient"_s, none, -2, none} << gradient(0);
    QTest::newRow("unknown type is a gradient")
        << Stored{u"video"_s, qint64(0xFF112233), 2, none} << gradient(2);
    // With a capital S the name is unknown, so it counts as a gradient. The stored colour is
    // ignored and the missing index gives preset 3.
    QTest::newRow("type compared exactly")
        << Stored{u"Solid"_s, qint64(0xFF112233), none, none} << gradient(3);
    QTest::newRow("image") << Stored{u"image"_s, none, none, u"https://cdn.example/wall.jpg"_s}
                           << std::optional(ChatBackground::image(u"https://cdn.example/wall.jpg"_s));
    QTest::newRow("image without path") << Stored{u"image"_s, none, none, none} << fallback;
    QTest::newRow("image with empty path") << Stored{u"image"_s, none, none, u""_s} << fallback;
    // Pattern is a known name, so it does not take the gradient path of unknown types, even with
    // an index stored.
    QTest::newRow("pattern") << Stored{u"pattern"_s, qint64(0xFF112233), 1, none} << fallback;
}

void TestChatBackground::restoresTheStoredChoice()
{
    QFETCH(Stored, stored);
    QFETCH(std::optional<ChatBackground>, expected);

    JsonPreferenceStore store(m_dir->filePath(u"prefs.json"_s));
    write(store, ChatBackground::kTypeKey, stored.type);
    write(store, ChatBackground::kColorKey, stored.color);
    write(store, ChatBackground::kGradientIndexKey, stored.index);
    write(store, ChatBackground::kImageKey, stored.image);

    const std::optional<ChatBackground> restored = ChatBackground::restore(store);
    // Comparing presence first matters, because a failure here returns before the optionals are
    // dereferenced below.
    QCOMPARE(restored.has_value(), expected.has_value());
    if (expected) {
        QCOMPARE(restored->type, expected->type);
        QVERIFY(*restored == *expected);
        if (restored->color) {
            QCOMPARE(restored->color->rgba(), expected->color->rgba());
        }
    }
}

void TestChatBackground::typeNamesRoundTrip()
{
    for (const auto type : {ChatBackgroundType::Solid, ChatBackgroundType::Gradient,
                            ChatBackgroundType::Image, ChatBackgroundType::Pattern}) {
        QCOMPARE(nimbrel::chatBackgroundTypeFromName(nimbrel::chatBackgroundTypeName(type)), type);
    }
    QCOMPARE(nimbrel::chatBackgroundTypeName(ChatBackgroundType::Pattern), u"pattern"_s);
    // The default is a solid colour, so its optional colour is set; the value is an opaque light
    // grey.
    QCOMPARE(ChatBackground::defaultValue().color->rgba(), 0xFFEDEDEDu);
}

void TestChatBackground::presetsRunCornerToCornerThroughFourStops()
{
    const QList<ChatGradient> presets = ChatBackground::presets();
    QCOMPARE(presets.size(), 6);
    QCOMPARE(presets[1].colors.first().rgba(), 0xFFFEC496u);
    QCOMPARE(presets[5].colors.last().rgba(), 0xFFD79BC9u);

    const QLinearGradient g = presets[0].toLinearGradient(QRectF(10, 20, 300, 600));
    QCOMPARE(g.start(), QPointF(10, 20));
    // The gradient ends at the far corner of the rectangle, not at its size: 10 + 300 = 310 and 20
    // + 600 = 620.
    QCOMPARE(g.finalStop(), QPointF(310, 620));
    const QGradientStops stops = g.stops();
    QCOMPARE(stops.size(), 4);
    const double positions[] = {0.0, 1.0 / 3.0, 2.0 / 3.0, 1.0};
    const QRgb colours[] = {0xFFDBDDBB, 0xFF88B884, 0xFF6BA587, 0xFFD5D88D};
    for (int i = 0; i < 4; ++i) {
        // qFuzzyCompare is relative and cannot compare against 0.0, the first position, so both
        // sides are shifted by one.
        QVERIFY(qFuzzyCompare(stops[i].first + 1, positions[i] + 1));
        QCOMPARE(stops[i].second.rgba(), colours[i]);
    }
}

void TestChatBackground::notifierRestoresAtCreation()
{
    nimbrel::PluginRegistry registry;
    auto *store = new JsonPreferenceStore(m_dir->filePath(u"prefs.json"_s));
    // The registry takes ownership; the raw pointer stays usable for as long as the registry
    // lives.
    registry.registerService(std::unique_ptr<JsonPreferenceStore>(store));
    nimbrel::setPlatform(&registry);

    {
        // Each block has its own container, so the provider builds a new notifier and reads the
        // store again. The first finds an empty store and gives the default.
        nimbrel::ProviderContainer container;
        QVERIFY(container.read(nimbrel::chatBackgroundProvider).state() == ChatBackground::defaultValue());
    }
    write(*store, ChatBackground::kTypeKey, u"gradient"_s);
    // Index 9 is out of range on purpose, to show that the clamp to 5 also applies on this path.
    write(*store, ChatBackground::kGradientIndexKey, 9);
    {
        nimbrel::ProviderContainer container;
        QVERIFY(container.read(nimbrel::chatBackgroundProvider).state() ==
                ChatBackground::fromGradient(ChatBackground::preset(5)));
    }
    nimbrel::setPlatform(nullptr);
}

void TestChatBackground::settersApplyAtOnceAndKeepEachOthersKeys()
{
    nimbrel::PluginRegistry registry;
    auto *store = new JsonPreferenceStore(m_dir->filePath(u"prefs.json"_s));
    registry.registerService(std::unique_ptr<JsonPreferenceStore>(store));
    nimbrel::setPlatform(&registry);
    const QColor translucent = QColor::fromRgba(0x80FF0000);

    {
        nimbrel::ProviderContainer container;
        auto &notifier = container.read(nimbrel::chatBackgroundProvider);
        QSignalSpy changed(&notifier, &nimbrel::NotifierBase::changed);

        // The returned task is held rather than awaited, so the next two checks see the state and
        // the single signal before the test waits for the write.
        auto solid = notifier.setSolidColor(translucent);
        QVERIFY(notifier.state() == ChatBackground::solid(translucent));
        QCOMPARE(changed.count(), 1);
        QCoro::waitFor(std::move(solid));
        // The key names are spelled out here instead of taken from the constants, so renaming a
        // key, which would orphan saved settings, fails the test.
        QCOMPARE(store->getString(u"chat_bg_type"_s).value, std::optional(u"solid"_s));
        QCOMPARE(store->getInt(u"chat_bg_color"_s).value, std::optional(qint64(0x80FF0000)));

        auto gradient = notifier.setGradient(ChatBackground::preset(1), 1);
        QVERIFY(notifier.state() == ChatBackground::fromGradient(ChatBackground::preset(1)));
        QCoro::waitFor(std::move(gradient));
        QCOMPARE(store->getString(u"chat_bg_type"_s).value, std::optional(u"gradient"_s));
        QCOMPARE(store->getInt(u"chat_bg_gradient_index"_s).value, std::optional(qint64(1)));
        // The colour stays stored for a later switch back.
        QCOMPARE(store->getInt(u"chat_bg_color"_s).value, std::optional(qint64(0x80FF0000)));

        // Switches back to solid, so that the last stored type is not the gradient when the next
        // run restores.
        QCoro::waitFor(notifier.setSolidColor(translucent));
    }

    // The next run restores the colour with its alpha.
    nimbrel::PluginRegistry next;
    // A second store on the same path shows that the values reached the file and not just the
    // memory of the first store.
    next.registerService(std::make_unique<JsonPreferenceStore>(store->filePath()));
    // The platform has to change before the new container reads the provider, or the notifier
    // would be restored from the first store.
    nimbrel::setPlatform(&next);
    nimbrel::ProviderContainer container;
    const ChatBackground restored = container.read(nimbrel::chatBackgroundProvider).state();
    QCOMPARE(restored.type, ChatBackgroundType::Solid);
    QCOMPARE(restored.color->rgba(), 0x80FF0000u);
    nimbrel::setPlatform(nullptr);
}

NIMBREL_TEST_MAIN(TestChatBackground)
#include "tst_chat_background.moc"
