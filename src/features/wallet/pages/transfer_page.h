#pragma once

#include "features/wallet/models/transfer_info.h"
#include "shared/widgets/placeholder_page.h"

#include <QString>

#include <optional>

namespace nimbrel {

// The transfer screen for the peer of a one-to-one conversation. Until the screen itself is built it
// shows an empty page and closes without a transfer; it keeps the values it was opened with.
class TransferPage : public PlaceholderPage {
    Q_OBJECT
public:
    TransferPage(QString receiverId, QString name, std::optional<QString> avatar, QWidget *parent = nullptr)
        : PlaceholderPage(QStringLiteral("transferPage"), parent)
        , m_receiverId(std::move(receiverId))
        , m_name(std::move(name))
        , m_avatar(std::move(avatar))
    {
    }

    const QString &receiverId() const { return m_receiverId; }
    const QString &name() const { return m_name; }
    const std::optional<QString> &avatar() const { return m_avatar; }
    // The transfer made, once the page closes after a successful one.
    const std::optional<TransferInfo> &result() const { return m_result; }

private:
    QString m_receiverId;
    QString m_name;
    std::optional<QString> m_avatar;
    std::optional<TransferInfo> m_result;
};

} // namespace nimbrel
