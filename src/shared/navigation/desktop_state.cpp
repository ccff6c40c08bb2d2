/*
 * Holds the desktop home's state in four session-bound notifiers and changes them together, so
 * rail, conversation and panel stay consistent. Opening a conversation goes through
 * openDesktopChatAt, which writes panel, info, id and rail in that order. Closing goes through
 * closeCurrentDesktopChat, which clears the id before the info. In both directions the info is in
 * place whenever the id is set by these functions.
 */
#include "shared/navigation/desktop_state.h"

#include "core/state/account_session.h"
#include "core/state/provider_container.h"

namespace nimbrel {

const Provider<DesktopNavIndexNotifier> desktopNavIndexProvider(
    [](Ref &ref) {
        // Watching the session ties the value to it: another session builds a new notifier, which
        // starts on Chats again.
        ref.watch(accountSessionProvider);
        return std::make_unique<DesktopNavIndexNotifier>(qint64(DesktopNavEntry::Chats));
    },
    "desktopNavIndex");
const Provider<SelectedChatIdNotifier> selectedChatIdProvider(
    [](Ref &ref) {
        ref.watch(accountSessionProvider);
        return std::make_unique<SelectedChatIdNotifier>();
    },
    "selectedChatId");
const Provider<SelectedChatInfoNotifier> selectedChatInfoProvider(
    [](Ref &ref) {
        ref.watch(accountSessionProvider);
        return std::make_unique<SelectedChatInfoNotifier>();
    },
    "selectedChatInfo");
const Provider<DesktopProfileNotifier> desktopProfileProvider(
    [](Ref &ref) {
        ref.watch(accountSessionProvider);
        return std::make_unique<DesktopProfileNotifier>(DesktopProfileInfo::closed());
    },
    "desktopProfile");

void openDesktopChat(ProviderContainer &container, const QString &chatId, const std::optional<QString> &name,
                     const std::optional<QString> &avatar, ChatType chatType)
{
    openDesktopChatAt(container,
                      SelectedChatInfo{.chatId = chatId, .name = name, .avatar = avatar, .type = chatType});
}

void openDesktopChatAt(ProviderContainer &container, const SelectedChatInfo &info)
{
    // Copied before the first write, so the id stays what the caller passed even if `info` refers
    // into state that these writes replace.
    const QString chatId = info.chatId;
    container.read(desktopProfileProvider).set(DesktopProfileInfo::closed());
    container.read(selectedChatInfoProvider).set(info);
    container.read(selectedChatIdProvider).set(chatId);
    // The conversation shows beside the Chats and the Contacts list only.
    DesktopNavIndexNotifier &nav = container.read(desktopNavIndexProvider);
    if (nav.state() != qint64(DesktopNavEntry::Chats) && nav.state() != qint64(DesktopNavEntry::Contacts)) {
        nav.set(qint64(DesktopNavEntry::Chats));
    }
}

void closeDesktopChat(ProviderContainer &container, const QString &chatId)
{
    // With nothing selected the state is an empty optional, which equals no id, not even an empty
    // one, so the call ends here.
    if (container.read(selectedChatIdProvider).state() != chatId) {
        return;
    }
    closeCurrentDesktopChat(container);
}

void closeCurrentDesktopChat(ProviderContainer &container)
{
    container.read(selectedChatIdProvider).set(std::nullopt);
    container.read(selectedChatInfoProvider).set(std::nullopt);
    closeDesktopPanel(container);
}

void closeDesktopPanel(ProviderContainer &container)
{
    container.read(desktopProfileProvider).set(DesktopProfileInfo::closed());
}

} // namespace nimbrel
