/*
 * Sets up the chat placeholder page and stores its embedded flag.
 */
#include "features/chat/pages/chat_page.h"

namespace nimbrel {

ChatPage::ChatPage(bool embedded, QWidget *parent)
    : PlaceholderPage(QStringLiteral("chatPage"), parent)
    , m_embedded(embedded)
{
}

} // namespace nimbrel
