#pragma once

// How conversations look and behave: the message preview switches, the chat background, the bubble
// colours, the message font size and the media switches. Every change applies at once (there is no
// save step); the background and the bubble colours are chosen in sheets with a live preview.
//
//   new ChatSettingsPage(Presentation::Embedded);   // the desktop panel "settings_chat_settings"
//   router.push(u"/settings/chat-settings"_s);       // standalone, with a title bar and back
//
// Embedded, the panel supplies the title and the way back.

#include "core/state/watch.h"
#include "core/theme/bubble_colors.h"
#include "core/theme/chat_background_notifier.h"
#include "core/widgets/presentation.h"
#include "features/settings/providers/message_settings_provider.h"

#include <QWidget>

class QAbstractButton;
class QLabel;
class QSlider;

namespace nimbrel {

class ModalRoute;
class SwitchTile;

class ChatSettingsPage : public QWidget {
    Q_OBJECT
public:
    // The slider's stops: 12 to 24 points in steps of 2.
    static constexpr int kMinFontSize = 12;
    static constexpr int kMaxFontSize = 24;
    static constexpr int kFontSizeStep = 2;

    explicit ChatSettingsPage(Presentation presentation, QWidget *parent = nullptr);
    ~ChatSettingsPage() override;

    Presentation presentation() const { return m_presentation; }

    SwitchTile *switchTile(const QString &titleKey) const;
    QSlider *fontSlider() const { return m_fontSlider; }
    QWidget *backgroundRow() const { return m_backgroundRow; }
    QWidget *bubbleRow() const { return m_bubbleRow; }

    // The two sheets, as a tap on their rows opens them.
    ModalRoute *openBackgroundPicker();
    ModalRoute *openBubbleColorPicker();

private:
    void rebuild();
    void applyTheme();

    Presentation m_presentation;
    Watch<MessageSettingsNotifier> m_settings;
    Watch<BubbleColorNotifier> m_colors;
    Watch<ChatBackgroundNotifier> m_background;
    QList<SwitchTile *> m_switches;
    QWidget *m_backgroundRow = nullptr;
    QWidget *m_bubbleRow = nullptr;
    QSlider *m_fontSlider = nullptr;
    QList<QLabel *> m_labels;
    QWidget *m_titleBar = nullptr;
};

} // namespace nimbrel
