#pragma once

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
                     const std::optional<QString> &avatar, bool embedded, QWidget *parent = nullptr)
        : PlaceholderPage(QStringLiteral("groupProfilePage"), parent)
        , m_groupId(groupId)
        , m_name(name)
        , m_avatar(avatar)
        , m_embedded(embedded)
    {
    }

    const QString &groupId() const { return m_groupId; }
    const std::optional<QString> &name() const { return m_name; }
    const std::optional<QString> &avatar() const { return m_avatar; }
    bool embedded() const { return m_embedded; }

private:
    QString m_groupId;
    std::optional<QString> m_name;
    std::optional<QString> m_avatar;
    bool m_embedded;
};

} // namespace nimbrel
