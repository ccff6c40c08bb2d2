#pragma once

#include "shared/widgets/placeholder_page.h"

#include <QString>

namespace nimbrel {

// The transaction list. Shows an empty page until the screen itself is built; keeps the values it was
// opened with.
class TransactionListPage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit TransactionListPage(QWidget *parent = nullptr)
        : PlaceholderPage(QStringLiteral("transactionListPage"), parent)
    {
    }
};

} // namespace nimbrel
