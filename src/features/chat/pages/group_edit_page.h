#pragma once

#include "shared/widgets/placeholder_page.h"

#include <QString>

namespace nimbrel {

// The editor of a group's or a channel's settings. Shows an empty page until the screen itself is built;
// keeps the values it was opened with.
class GroupEditPage : public PlaceholderPage {
    Q_OBJECT
public:
    GroupEditPage(const QString &chatId, bool embedded, QWidget *parent = nullptr)
        : PlaceholderPage(QStringLiteral("groupEditPage"), parent)
        , m_chatId(chatId)
        , m_embedded(embedded)
    {
    }

    const QString &chatId() const { return m_chatId; }
    bool embedded() const { return m_embedded; }

private:
    QString m_chatId;
    bool m_embedded;
};

} // namespace nimbrel
