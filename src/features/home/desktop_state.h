#pragma once

// The state of the desktop home: the active rail entry, the selected conversation with what is
// shown with it, and what the right-hand panel shows. Every value lives as long as the container.
//
//   openDesktopChat(container, chatId, name, avatar, ChatType::Group);   // select a conversation
//   container.read(desktopProfileProvider).set({.type = DesktopPanelType::search, .id = u"search"_s});
//   closeDesktopPanel(container);                                        // a panel's back button

#include "core/models/chat_type.h"
#include "core/state/provider.h"
#include "features/home/desktop_profile_info.h"
#include "features/home/desktop_value_notifier.h"
#include "features/home/selected_chat_info.h"

#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

namespace nimbrel {

class ProviderContainer;

// The rail entries, by index.
enum class DesktopNavEntry : qint64 { Chats = 0, Contacts = 1, Moments = 2, Me = 3 };

using DesktopNavIndexNotifier = DesktopValueNotifier<qint64>;
using SelectedChatIdNotifier = DesktopValueNotifier<std::optional<QString>>;
using SelectedChatInfoNotifier = DesktopValueNotifier<std::optional<SelectedChatInfo>>;
using DesktopProfileNotifier = DesktopValueNotifier<DesktopProfileInfo>;

inline const Provider<DesktopNavIndexNotifier> desktopNavIndexProvider(
    [](Ref &) { return std::make_unique<DesktopNavIndexNotifier>(qint64(DesktopNavEntry::Chats)); },
    "desktopNavIndex");
inline const Provider<SelectedChatIdNotifier>
    selectedChatIdProvider([](Ref &) { return std::make_unique<SelectedChatIdNotifier>(); },
                           "selectedChatId");
inline const Provider<SelectedChatInfoNotifier>
    selectedChatInfoProvider([](Ref &) { return std::make_unique<SelectedChatInfoNotifier>(); },
                             "selectedChatInfo");
inline const Provider<DesktopProfileNotifier> desktopProfileProvider(
    [](Ref &) { return std::make_unique<DesktopProfileNotifier>(DesktopProfileInfo::closed()); },
    "desktopProfile");

// Shows the conversation in the conversation area: closes the panel, writes the info, then the id,
// and moves the rail to Chats when it is on Moments or Me.
void openDesktopChat(ProviderContainer &container, const QString &chatId, const std::optional<QString> &name,
                     const std::optional<QString> &avatar, ChatType chatType);

// Drops the conversation when it is the selected one (id, info, then the panel); changes nothing
// otherwise.
void closeDesktopChat(ProviderContainer &container, const QString &chatId);

// Drops the selected conversation, whichever it is: id, info, then the panel.
void closeCurrentDesktopChat(ProviderContainer &container);

// Writes the closed panel value; the selection stays.
void closeDesktopPanel(ProviderContainer &container);

// Puts all four values back to where a fresh start has them.
void resetDesktopState(ProviderContainer &container);

} // namespace nimbrel
