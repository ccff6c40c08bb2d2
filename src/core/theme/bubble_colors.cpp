/*
 * Supplies the bubble colour presets and keeps the chosen colours in step with the preference
 * store. Creating the notifier starts loadColors(), which restores the colours and the preset
 * index, then records the numbering version. The setters change memory first and then pass the
 * value to writeInt(), so a failed write leaves the new choice in effect for the run.
 */
#include "core/theme/bubble_colors.h"

#include "core/platform/platform_service.h"
#include "core/platform/plugin_registry.h"
#include "core/platform/preference_store.h"
#include "core/utils/async.h"
#include "core/utils/log.h"

namespace nimbrel {
namespace {

constexpr auto kBubbleColorsLogArea = u"BubbleColor";

// Callers check for null: loading then keeps the defaults, and writing does nothing.
PreferenceStore *bubbleColorsPreferences()
{
    return platformService<PreferenceStore>();
}

QString bubbleColorsKey(const char *name)
{
    return QString::fromLatin1(name);
}

// Widens from unsigned 32 bits, so an opaque alpha byte does not make the number negative:
// 0xFF2A7AF8 is stored as 4280974072.
qint64 storedArgb(const QColor &color)
{
    return qint64(quint32(color.rgba()));
}

// Keeps the low 32 bits, so a negative number works too: -1 gives opaque white.
QColor colorOf(qint64 stored)
{
    return QColor::fromRgba(QRgb(quint32(stored)));
}

// Takes the name by value because the coroutine still uses it after the await, when the caller's
// string may be gone.
QCoro::Task<> writeInt(QString name, qint64 value)
{
    PreferenceStore *prefs = bubbleColorsPreferences();
    if (!prefs) {
        co_return;
    }
    QCoro::Task<bool> write = prefs->setInt(name, value);
    if (!co_await write) {
        log(kBubbleColorsLogArea, QStringLiteral("%1 not stored; it applies to this run only").arg(name));
    }
}

} // namespace

// A stored preset index is a row number in this table. Inserting or moving rows changes what
// stored indexes mean, unless kPresetVersion and the conversion in loadColors() change too.
const std::array<BubbleColorPreset, kBubbleColorPresetCount> &bubbleColorPresets()
{
    static constexpr std::array<BubbleColorPreset, kBubbleColorPresetCount> kPresets{{
        {0xFF2A7AF8, 0xFFFFFFFF}, {0xFFEFFEDD, 0xFFFFFFFF}, {0xFFD6EAF8, 0xFFF8F9FA},
        {0xFFE8DAEF, 0xFFF5EEF8}, {0xFFD5F5E3, 0xFFF0FFF0}, {0xFFC7D2FE, 0xFFF1F5F9},
        {0xFFA7F3D0, 0xFFF0FDF4}, {0xFFFBCFE8, 0xFFFDF2F8}, {0xFFFDE68A, 0xFFFFFBEB},
        {0xFFFFD5CD, 0xFFFFF5F3}, {0xFFB2F5EA, 0xFFF0FDFA}, {0xFFDDD6FE, 0xFFF5F3FF},
        {0xFFFEF3C7, 0xFFFFFBEB}, {0xFF93C5FD, 0xFFEFF6FF}, {0xFF86EFAC, 0xFFECFDF5},
        {0xFFFED7AA, 0xFFFFF7ED}, {0xFFF9A8D4, 0xFFFCE7F3}, {0xFFF1F5F9, 0xFFFFFFFF},
        {0xFFE2E8F0, 0xFFF8FAFC}, {0xFFE7E5E4, 0xFFFAFAF9}, {0xFFD4D4D8, 0xFFF4F4F5},
    }};
    return kPresets;
}

const Provider<BubbleColorNotifier>
    bubbleColorProvider([](Ref &) { return std::make_unique<BubbleColorNotifier>(); }, "bubbleColor");

BubbleColorNotifier::BubbleColorNotifier()
{
    // The task runs at once up to its first suspension, which comes after the restored colours are
    // applied.
    spawn(kBubbleColorsLogArea, loadColors());
}

QCoro::Task<> BubbleColorNotifier::loadColors()
{
    PreferenceStore *prefs = bubbleColorsPreferences();
    if (!prefs) {
        log(kBubbleColorsLogArea,
            QStringLiteral("colours not restored: ") + notAvailableError(Component::PreferenceStore));
        co_return;
    }
    // Everything is read and applied before the first write is awaited.
    const PrefRead<qint64> outgoing = prefs->getInt(bubbleColorsKey(kOutgoingKey));
    const PrefRead<qint64> incoming = prefs->getInt(bubbleColorsKey(kIncomingKey));
    const PrefRead<qint64> index = prefs->getInt(bubbleColorsKey(kPresetIndexKey));
    bool raised = false;
    if (index.has()) {
        // Converts an index from the older numbering: a stored 6 without a version becomes 7,
        // while with version 2 it stays 6.
        const qint64 version = prefs->getInt(bubbleColorsKey(kPresetVersionKey)).valueOr(1);
        raised = version < kPresetVersion;
        m_presetIndex = int(*index.value + (raised ? 1 : 0));
    } else {
        m_presetIndex = 0;
    }
    // Either colour may be stored alone; the other then takes its default. With neither stored,
    // the initial state stands.
    if (outgoing.has() || incoming.has()) {
        setState({.outgoing = outgoing.has() ? colorOf(*outgoing.value)
                                             : QColor::fromRgba(BubbleColors::kDefaultOutgoing),
                  .incoming = incoming.has() ? colorOf(*incoming.value)
                                             : QColor::fromRgba(BubbleColors::kDefaultIncoming)});
    }
    if (raised) {
        QCoro::Task<> rewrite = writeInt(bubbleColorsKey(kPresetIndexKey), m_presetIndex);
        co_await rewrite;
    }
    // Written even when no index was stored, so that an index saved later is not raised by one at
    // the next start.
    QCoro::Task<> version = writeInt(bubbleColorsKey(kPresetVersionKey), kPresetVersion);
    co_await version;
}

QCoro::Task<> BubbleColorNotifier::setOutgoingColor(QColor color)
{
    if (isDisposed()) {
        co_return;
    }
    // The state is replaced whole, so the other colour is carried over.
    setState({.outgoing = color, .incoming = state().incoming});
    QCoro::Task<> write = writeInt(bubbleColorsKey(kOutgoingKey), storedArgb(color));
    co_await write;
}

QCoro::Task<> BubbleColorNotifier::setIncomingColor(QColor color)
{
    if (isDisposed()) {
        co_return;
    }
    setState({.outgoing = state().outgoing, .incoming = color});
    QCoro::Task<> write = writeInt(bubbleColorsKey(kIncomingKey), storedArgb(color));
    co_await write;
}

QCoro::Task<> BubbleColorNotifier::setPresetIndex(int index)
{
    m_presetIndex = index;
    QCoro::Task<> write = writeInt(bubbleColorsKey(kPresetIndexKey), index);
    co_await write;
}

} // namespace nimbrel
