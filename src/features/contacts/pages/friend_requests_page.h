#pragma once

#include "shared/widgets/placeholder_page.h"

#include <QString>

namespace nimbrel {

// The friend-request list. Shows an empty page until the screen itself is built; keeps the values it was
// opened with.
class FriendRequestsPage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit FriendRequestsPage(bool embedded, QWidget *parent = nullptr)
        : PlaceholderPage(QStringLiteral("friendRequestsPage"), parent)
        , m_embedded(embedded)
    {
    }

    bool embedded() const { return m_embedded; }

private:
    bool m_embedded;
};

} // namespace nimbrel
