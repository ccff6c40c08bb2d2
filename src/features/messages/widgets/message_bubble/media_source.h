#pragma once

// Where a picture of a message is read from: a file on this computer or an address on the network.

#include <QString>

namespace nimbrel {

struct MediaSource {
    enum class Kind : quint8 { None, LocalFile, Network };

    Kind kind = Kind::None;
    QString location; // the path or the address

    static MediaSource none() { return {}; }
    static MediaSource localFile(QString path) { return {Kind::LocalFile, std::move(path)}; }
    static MediaSource network(QString url) { return {Kind::Network, std::move(url)}; }

    bool isNone() const { return kind == Kind::None; }
    bool isLocal() const { return kind == Kind::LocalFile; }
    bool isNetwork() const { return kind == Kind::Network; }

    bool operator==(const MediaSource &) const = default;
};

} // namespace nimbrel
