#pragma once

#include "shared/widgets/placeholder_page.h"

#include <QString>

namespace nimbrel {

// The read-only official announcement channel. Shows an empty page until the screen itself is built; keeps
// the values it was opened with.
class OfficialAnnouncementPage : public PlaceholderPage {
    Q_OBJECT
public:
    OfficialAnnouncementPage(const QString &channelId, const QString &name, QWidget *parent = nullptr)
        : PlaceholderPage(QStringLiteral("officialAnnouncementPage"), parent)
        , m_channelId(channelId)
        , m_name(name)
    {
    }

    const QString &channelId() const { return m_channelId; }
    const QString &name() const { return m_name; }

private:
    QString m_channelId;
    QString m_name;
};

} // namespace nimbrel
