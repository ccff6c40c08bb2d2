/*
 * Sets up the search placeholder page and stores how it was opened.
 */
#include "features/chat/pages/search_page.h"

namespace nimbrel {

SearchPage::SearchPage(bool embedded, QWidget *parent)
    : PlaceholderPage(QStringLiteral("searchPage"), parent)
    , m_embedded(embedded)
{
}

} // namespace nimbrel
