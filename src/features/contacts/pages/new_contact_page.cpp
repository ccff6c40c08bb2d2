#include "features/contacts/pages/new_contact_page.h"

namespace nimbrel {

NewContactPage::NewContactPage(bool embedded, QWidget *parent)
    : PlaceholderPage(QStringLiteral("newContactPage"), parent)
    , m_embedded(embedded)
{
}

} // namespace nimbrel
