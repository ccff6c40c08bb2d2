#pragma once

#include <QString>

namespace nimbrel {

// One post of the moments feed. The home only needs to tell posts apart and hand them on whole.
struct Moment {
    QString id;

    bool operator==(const Moment &) const = default;
};

} // namespace nimbrel
