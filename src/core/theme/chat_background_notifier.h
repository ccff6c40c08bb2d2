#pragma once

#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "core/theme/chat_background.h"

#include <QCoroTask>

namespace nimbrel {

class Ref;

// The conversation background for all conversations: the default (solid 0xFFEDEDED) until the stored
// choice has been restored at creation; the setters change the value at once and then store it.
class ChatBackgroundNotifier : public Notifier<ChatBackground> {
    Q_OBJECT
public:
    explicit ChatBackgroundNotifier(Ref &ref);

    // Stores "solid" and the colour's 32-bit ARGB value. Does nothing once disposed.
    QCoro::Task<> setSolidColor(QColor color);
    // Stores "gradient" and the preset's index; the caller passes the preset's gradient with it.
    QCoro::Task<> setGradient(ChatGradient gradient, int index);

private:
    QCoro::Task<> loadBackground();
};

inline const Provider<ChatBackgroundNotifier>
    chatBackgroundProvider([](Ref &ref) { return std::make_unique<ChatBackgroundNotifier>(ref); },
                           "chatBackground");

} // namespace nimbrel
