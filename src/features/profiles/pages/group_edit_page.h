#pragma once

#include "core/widgets/presentation.h"
#include "shared/widgets/placeholder_page.h"

#include <QString>

namespace nimbrel {

// The editor of a group's or a channel's settings. Shows an empty page until the screen itself is built;
// keeps the values it was opened with.
class GroupEditPage : public PlaceholderPage {
    Q_OBJECT
public:
    GroupEditPage(const QString &chatId, Presentation presentation, QWidget *parent = nullptr)
        : PlaceholderPage(QStringLiteral("groupEditPage"), parent)
        , m_chatId(chatId)
        , m_presentation(presentation)
    {
    }

    const QString &chatId() const { return m_chatId; }
    Presentation presentation() const { return m_presentation; }

private:
    QString m_chatId;
    Presentation m_presentation;
};

} // namespace nimbrel
