/*
 * Takes the opening arguments on construction and hands them back unchanged through const getters;
 * everything on screen comes from the placeholder base class.
 */
#pragma once

#include "core/widgets/presentation.h"
#include "shared/widgets/placeholder_page.h"

#include <QString>
#include <optional>

namespace nimbrel {

// A user's profile. Shows an empty page until the screen itself is built; keeps the values it was
// opened with.
class UserProfilePage : public PlaceholderPage {
    Q_OBJECT
public:
    // The strings are copied into members, so the caller's arguments may go out of scope once the
    // constructor returns.
    UserProfilePage(const QString &userId, const std::optional<QString> &name,
                    const std::optional<QString> &avatar, const std::optional<QString> &chatId,
                    Presentation presentation, QWidget *parent = nullptr)
        : PlaceholderPage(QStringLiteral("userProfilePage"), parent)
        , m_userId(userId)
        , m_name(name)
        , m_avatar(avatar)
        , m_chatId(chatId)
        , m_presentation(presentation)
    {
    }

    // The reference getters point into the page itself, so copy the value if it must outlive the
    // page.
    const QString &userId() const { return m_userId; }
    const std::optional<QString> &name() const { return m_name; }
    const std::optional<QString> &avatar() const { return m_avatar; }
    const std::optional<QString> &chatId() const { return m_chatId; }
    Presentation presentation() const { return m_presentation; }

private:
    QString m_userId;
    std::optional<QString> m_name;
    std::optional<QString> m_avatar;
    std::optional<QString> m_chatId;
    Presentation m_presentation;
};

} // namespace nimbrel
