#pragma once

// The conversation's wallpaper for screens that stand below the conversation screen (the settings'
// background picker): the conversation feature registers its widget, so a preview is painted
// exactly as the conversation paints it.
//
//   ChatWallpaper *preview = ChatWallpaper::create(parent);   // none when nothing registered one
//   preview->setBackground(container.read(chatBackgroundProvider).state(), isDark);

#include "core/theme/chat_background.h"

#include <QWidget>

namespace nimbrel {

class ChatWallpaper : public QWidget {
    Q_OBJECT
public:
    using Factory = ChatWallpaper *(*)(QWidget *parent);

    using QWidget::QWidget;

    virtual void setBackground(const ChatBackground &background, bool isDark) = 0;

    static ChatWallpaper *create(QWidget *parent);
    static void registerFactory(Factory factory);
};

} // namespace nimbrel
