#pragma once

// The user's bubble colours, watched by the message list to colour its bubbles. Until the
// appearance settings let the user choose, they are the defaults: #2A7AF8 for the user's own
// messages, white for others'.
//
//   m_colors = container.watch(bubbleColorProvider, [this] { restyleRows(); });
//   const BubbleColors &colors = m_colors->state();

#include "core/state/notifier.h"
#include "core/state/provider.h"

#include <QColor>

namespace nimbrel {

struct BubbleColors {
    static constexpr QRgb kDefaultOutgoing = 0xFF2A7AF8;
    static constexpr QRgb kDefaultIncoming = 0xFFFFFFFF;

    QColor outgoing = QColor::fromRgb(kDefaultOutgoing);
    QColor incoming = QColor::fromRgb(kDefaultIncoming);

    bool operator==(const BubbleColors &) const = default;
};

class BubbleColorNotifier : public Notifier<BubbleColors> {
    Q_OBJECT
public:
    BubbleColorNotifier() = default;
    void setColors(const BubbleColors &colors) { setState(colors); }
};

inline const Provider<BubbleColorNotifier>
    bubbleColorProvider([](Ref &) { return std::make_unique<BubbleColorNotifier>(); }, "bubbleColor");

} // namespace nimbrel
