#pragma once

// The state of the desktop home: the active rail entry, the selected conversation with what is
// shown with it, and what the right-hand panel shows. Every value belongs to the account session,
// so the next account starts on an empty home.
//
//   openDesktopChat(container, chatId, name, avatar, ChatType::Group);   // select a conversation
//   container.read(desktopProfileProvider).set({.type = DesktopPanelType::search, .id = u"search"_s});
//   closeDesktopPanel(container);                                        // a panel's back button

#include "core/models/chat_type.h"
#include "core/state/provider.h"
#include "core/state/value_notifier.h"
#include "shared/navigation/desktop_profile_info.h"
#include "shared/navigation/selected_chat_info.h"

#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

namespace nimbrel {

class ProviderContainer;

// The rail entries, by index.
enum class DesktopNavEntry : qint64 { Chats = 0, Contacts = 1, Moments = 2, Me = 3 };

using DesktopNavIndexNotifier = ValueNotifier<qint64>;
using SelectedChatIdNotifier = ValueNotifier<std::optional<QString>>;
using SelectedChatInfoNotifier = ValueNotifier<std::optional<SelectedChatInfo>>;
using DesktopProfileNotifier = ValueNotifier<DesktopProfileInfo>;

extern const Provider<DesktopNavIndexNotifier> desktopNavIndexProvider;
extern const Provider<SelectedChatIdNotifier> selectedChatIdProvider;
extern const Provider<SelectedChatInfoNotifier> selectedChatInfoProvider;
extern const Provider<DesktopProfileNotifier> desktopProfileProvider;

// Shows the conversation in the conversation area: closes the panel, writes the info, then the id,
// and moves the rail to Chats when it is on Moments or Me.
void openDesktopChat(ProviderContainer &container, const QString &chatId, const std::optional<QString> &name,
                     const std::optional<QString> &avatar, ChatType chatType);
// The same with everything the conversation area shows it with, such as a message to scroll to.
void openDesktopChatAt(ProviderContainer &container, const SelectedChatInfo &info);

// Drops the conversation when it is the selected one (id, info, then the panel); changes nothing
// otherwise.
void closeDesktopChat(ProviderContainer &container, const QString &chatId);

// Drops the selected conversation, whichever it is: id, info, then the panel.
void closeCurrentDesktopChat(ProviderContainer &container);

// Writes the closed panel value; the selection stays.
void closeDesktopPanel(ProviderContainer &container);

} // namespace nimbrel
