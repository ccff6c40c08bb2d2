#pragma once

#include "features/wallet/models/red_packet_info.h"
#include "shared/widgets/placeholder_page.h"

#include <QString>

#include <optional>

namespace nimbrel {

// The red-packet screen of a conversation. Until the screen itself is built it shows an empty page
// and closes without a packet; it keeps the values it was opened with.
class SendRedPacketPage : public PlaceholderPage {
    Q_OBJECT
public:
    SendRedPacketPage(QString chatId, QString name, std::optional<QString> avatar, bool isGroup,
                      QWidget *parent = nullptr)
        : PlaceholderPage(QStringLiteral("sendRedPacketPage"), parent)
        , m_chatId(std::move(chatId))
        , m_name(std::move(name))
        , m_avatar(std::move(avatar))
        , m_isGroup(isGroup)
    {
    }

    const QString &chatId() const { return m_chatId; }
    const QString &name() const { return m_name; }
    const std::optional<QString> &avatar() const { return m_avatar; }
    bool isGroup() const { return m_isGroup; }
    // The packet sent, once the page closes after a successful send.
    const std::optional<RedPacketInfo> &result() const { return m_result; }

private:
    QString m_chatId;
    QString m_name;
    std::optional<QString> m_avatar;
    bool m_isGroup;
    std::optional<RedPacketInfo> m_result;
};

} // namespace nimbrel
