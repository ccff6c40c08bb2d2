#include "features/contacts/pages/contacts_page.h"

namespace nimbrel {

ContactsPage::ContactsPage(bool embedded, QWidget *parent)
    : PlaceholderPage(QStringLiteral("contactsPage"), parent)
    , m_embedded(embedded)
{
}

} // namespace nimbrel
