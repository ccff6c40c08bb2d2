#pragma once

// Where the pictures and videos of an album the user sent lie on this device: the server's address
// of each file -> the local file it was uploaded from. The album bubble and its viewers show the
// local file for such an address instead of downloading it again. The album send adds entries and
// nothing removes them; the map lives as long as the process.
//
//   AlbumLocalOverrides &overrides = ref.read(albumLocalOverridesProvider);
//   overrides.insert(uploadedUrl, localPath);
//   if (auto path = overrides.localPathFor(item.url)) { ... }

#include "core/state/provider.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>

namespace nimbrel {

class AlbumLocalOverrides {
public:
    void insert(const QString &remoteUrl, const QString &localPath) { m_paths.insert(remoteUrl, localPath); }
    std::optional<QString> localPathFor(const QString &remoteUrl) const
    {
        const auto it = m_paths.constFind(remoteUrl);
        return it == m_paths.cend() ? std::nullopt : std::optional<QString>(*it);
    }
    qsizetype size() const { return m_paths.size(); }

private:
    QHash<QString, QString> m_paths;
};

inline const Provider<AlbumLocalOverrides>
    albumLocalOverridesProvider([](Ref &) { return std::make_unique<AlbumLocalOverrides>(); },
                                "albumLocalOverrides");

} // namespace nimbrel
