#pragma once

// One official announcement, as the list hands it to the detail screen.

#include <QMetaType>
#include <QString>

namespace nimbrel {

struct Announcement {
    qint64 id = 0;
    QString title;

    bool operator==(const Announcement &) const = default;
};

} // namespace nimbrel

Q_DECLARE_METATYPE(nimbrel::Announcement)
