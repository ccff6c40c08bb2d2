#pragma once

#include "shared/widgets/placeholder_page.h"

#include <QString>

namespace nimbrel {

// The pay-password screen; with a password already set it first verifies the old one. Shows an empty page
// until the screen itself is built; keeps the values it was opened with.
class SetPayPasswordPage : public PlaceholderPage {
    Q_OBJECT
public:
    // Whether the account already has a pay password (the old one is verified first).
    enum class Existing { None, HasPassword };

    explicit SetPayPasswordPage(Existing existing, QWidget *parent = nullptr)
        : PlaceholderPage(QStringLiteral("setPayPasswordPage"), parent)
        , m_hasPassword(existing == Existing::HasPassword)
    {
    }

    bool hasPassword() const { return m_hasPassword; }

private:
    bool m_hasPassword;
};

} // namespace nimbrel
