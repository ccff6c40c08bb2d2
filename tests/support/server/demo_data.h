#pragma once

#include <QList>
#include <QString>

namespace nimbrel::server {

class Backend;

// The one password of every demo account (a development server on loopback only).
inline constexpr QStringView kDemoPassword = u"nimbrel-demo";

struct DemoAccount {
    QString username;
    QString nickname;
};

// Fills the backend with a few users (with avatars drawn at start), one-to-one, group and channel
// conversations with some history, a picture message and a few unread messages. Gives the
// accounts, in the order they were made.
QList<DemoAccount> seedDemoData(Backend &backend);

} // namespace nimbrel::server
