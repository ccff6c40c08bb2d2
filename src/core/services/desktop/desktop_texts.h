#pragma once

#include <QList>
#include <QString>

#include <utility>

namespace nimbrel {

// The interface texts of the device services, by localisation key.
using TextArgs = QList<std::pair<QString, QString>>;
QString desktopText(const QString &key, const TextArgs &args = {});

} // namespace nimbrel
