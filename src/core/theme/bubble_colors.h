#pragma once

// The colours chat bubbles are painted in, for the whole process (the device's choice, kept across
// sign-outs): the user's own bubbles in `outgoing`, everybody else's in `incoming`.
//
//   m_colors = container.watch(bubbleColorProvider, [this] { restyleRows(); });
//   const BubbleColors &colors = m_colors->state();
//   BubbleColorNotifier &bubbles = container.read(bubbleColorProvider);
//   const BubbleColorPreset &row = bubbleColorPresets()[7];
//   spawn(u"Settings", bubbles.setOutgoingColor(row.outgoing));
//
// The stored choice is read when the holder is made (the reads are synchronous and applied before
// anything is written, so a setter called right after creation is never undone by the load). The
// preset row chosen last, presetIndex(), is kept beside the state: changing it notifies nobody.

#include "core/state/notifier.h"
#include "core/state/provider.h"

#include <QColor>
#include <QCoroTask>

#include <array>

namespace nimbrel {

struct BubbleColors {
    static constexpr QRgb kDefaultOutgoing = 0xFF2A7AF8;
    static constexpr QRgb kDefaultIncoming = 0xFFFFFFFF;

    QColor outgoing = QColor::fromRgba(kDefaultOutgoing);
    QColor incoming = QColor::fromRgba(kDefaultIncoming);

    bool operator==(const BubbleColors &) const = default;
};

struct BubbleColorPreset {
    QRgb outgoing;
    QRgb incoming;
};

inline constexpr int kBubbleColorPresetCount = 21;
// The presets the bubble colour picker offers, in its order; row 0 is the default.
const std::array<BubbleColorPreset, kBubbleColorPresetCount> &bubbleColorPresets();

class BubbleColorNotifier : public Notifier<BubbleColors> {
    Q_OBJECT
public:
    static constexpr auto kOutgoingKey = "bubble_outgoing_color";
    static constexpr auto kIncomingKey = "bubble_incoming_color";
    static constexpr auto kPresetIndexKey = "bubble_preset_index";
    static constexpr auto kPresetVersionKey = "bubble_preset_version";
    // The numbering of the presets that a stored index follows; a missing version counts as 1, whose
    // indexes were one lower.
    static constexpr qint64 kPresetVersion = 2;

    BubbleColorNotifier();

    int presetIndex() const { return m_presetIndex; }

    // Each changes what it names at once, then stores it (colours as unsigned 32-bit ARGB values).
    QCoro::Task<> setOutgoingColor(QColor color);
    QCoro::Task<> setIncomingColor(QColor color);
    QCoro::Task<> setPresetIndex(int index);

private:
    QCoro::Task<> loadColors();

    int m_presetIndex = 0;
};

extern const Provider<BubbleColorNotifier> bubbleColorProvider;

} // namespace nimbrel
