#pragma once

#include "core/widgets/presentation.h"
#include "shared/widgets/placeholder_page.h"

#include <QString>
#include <optional>

namespace nimbrel {

// A channel's profile. Shows an empty page until the screen itself is built; keeps the values it was
// opened with.
class ChannelProfilePage : public PlaceholderPage {
    Q_OBJECT
public:
    ChannelProfilePage(const QString &channelId, const std::optional<QString> &name,
                       const std::optional<QString> &avatar, Presentation presentation,
                       QWidget *parent = nullptr)
        : PlaceholderPage(QStringLiteral("channelProfilePage"), parent)
        , m_channelId(channelId)
        , m_name(name)
        , m_avatar(avatar)
        , m_presentation(presentation)
    {
    }

    const QString &channelId() const { return m_channelId; }
    const std::optional<QString> &name() const { return m_name; }
    const std::optional<QString> &avatar() const { return m_avatar; }
    Presentation presentation() const { return m_presentation; }

private:
    QString m_channelId;
    std::optional<QString> m_name;
    std::optional<QString> m_avatar;
    Presentation m_presentation;
};

} // namespace nimbrel
