#pragma once

// What the sheet benchmarks stand on: a local server whose conversation list has `privateRows`
// one-to-one conversations ("chat-0" ...) followed by `sharedRows` groups and channels, and a state
// container whose conversation list has loaded them all.
//
//   static auto *world = new bench::ChatListWorld(2000, 300);
//   if (!world->loaded) state.SkipWithError("the list was not loaded");

#include "server_world.h"

#include <core/utils/json.h>
#include <features/chat/providers/chat_list_provider.h>

#include <QDateTime>
#include <QString>

#include <QCoroTask>

namespace nimbrel::bench {

struct ChatListWorld : ServerWorld {
    ChatListWorld(int privateRows, int sharedRows)
    {
        using namespace Qt::StringLiterals;
        const QDateTime newest(QDate(2026, 1, 15), QTime(9, 0), Qt::UTC);
        Json list = Json::array();
        for (int i = 0; i < privateRows + sharedRows; ++i) {
            const bool shared = i >= privateRows;
            list.push_back({{"chat_id", u"chat-%1"_s.arg(i)},
                            {"target_uuid", shared ? Json() : Json(u"user-%1"_s.arg(i))},
                            {"target_id", shared ? Json() : Json(QString::number(1000 + i))},
                            {"last_msg_text", u"The last line of conversation %1"_s.arg(i)},
                            {"last_msg_time", formatIsoTime(newest.addSecs(-37 * i))},
                            {"last_msg_type", 1},
                            {"unread_count", i % 7},
                            {"is_pinned", i % 50 == 0},
                            {"name", u"Conversation %1"_s.arg(i)},
                            {"type", shared ? 2 + i % 2 : 1},
                            {"nickname_color", i % 5 == 0 ? Json("name:3") : Json()}});
        }
        server.override("GET", u"/chat/list"_s, server::ServerReply::ok({{"list", list}}));
        ChatListNotifier &chats = container.read(chatListProvider);
        QCoro::Task<> loading = chats.refresh();
        QCoro::waitFor(loading);
        loaded = chats.state().allChats().size() == privateRows + sharedRows;
    }

    bool loaded = false;
};

} // namespace nimbrel::bench
