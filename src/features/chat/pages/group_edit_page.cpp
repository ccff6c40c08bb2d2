/*
 * Sets up the group editor's placeholder page with its chat id and embedded flag.
 */
#include "features/chat/pages/group_edit_page.h"

namespace nimbrel {

GroupEditPage::GroupEditPage(const QString &chatId, bool embedded, QWidget *parent)
    : PlaceholderPage(QStringLiteral("groupEditPage"), parent)
    , m_chatId(chatId)
    , m_embedded(embedded)
{
}

} // namespace nimbrel
