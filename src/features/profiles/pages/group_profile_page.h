#pragma once

#include "core/widgets/presentation.h"
#include "shared/widgets/placeholder_page.h"

#include <QString>
#include <optional>

namespace nimbrel {

// A group's profile. Shows an empty page until the screen itself is built; keeps the values it was
// opened with.
class GroupProfilePage : public PlaceholderPage {
    Q_OBJECT
public:
    GroupProfilePage(const QString &groupId, const std::optional<QString> &name,
                     const std::optional<QString> &avatar, Presentation presentation,
                     QWidget *parent = nullptr)
        : PlaceholderPage(QStringLiteral("groupProfilePage"), parent)
        , m_groupId(groupId)
        , m_name(name)
        , m_avatar(avatar)
        , m_presentation(presentation)
    {
    }

    const QString &groupId() const { return m_groupId; }
    const std::optional<QString> &name() const { return m_name; }
    const std::optional<QString> &avatar() const { return m_avatar; }
    Presentation presentation() const { return m_presentation; }

private:
    QString m_groupId;
    std::optional<QString> m_name;
    std::optional<QString> m_avatar;
    Presentation m_presentation;
};

} // namespace nimbrel
