/*
 * Creates the chat wallpaper through a factory registered at run time; while none is registered,
 * create() returns null.
 */
#include "shared/widgets/chat_wallpaper.h"

namespace nimbrel {
namespace {

ChatWallpaper::Factory &factory()
{
    static ChatWallpaper::Factory registered = nullptr;
    return registered;
}

} // namespace

ChatWallpaper *ChatWallpaper::create(QWidget *parent)
{
    return factory() ? factory()(parent) : nullptr;
}

void ChatWallpaper::registerFactory(Factory made)
{
    factory() = made;
}

} // namespace nimbrel
