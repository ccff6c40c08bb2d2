#pragma once

// The server's system settings ("/app/settings"): upload limits, registration and posting
// switches, the official accounts, group and channel sizes, push and update information.
//
//   const SystemSettings s = co_await settingsService.getSettings();
//   if (file.size() > s.maxImageBytes()) { showError(...); }

#include "core/utils/json_fwd.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace nimbrel {

struct SystemSettings {
    static constexpr qint64 kBytesPerMiB = 1'048'576;

    QString appVersionIos;
    QString appVersionAndroid;
    bool appForceUpdate = false;
    QString appUpdateUrl;
    QString appUpdateUrlIos;     // appUpdateUrl when empty
    QString appUpdateUrlAndroid; // appUpdateUrl when empty
    QString appUpdateMessage;
    bool allowRegister = true;
    bool requirePhoneBind = false;
    bool requireRealName = false;
    bool enableMomentPost = true;
    bool newUserFollowOfficial = false;
    bool newUserJoinGroup = false;
    bool newUserJoinChannel = false;
    QStringList officialUsers;
    QStringList officialGroups;
    QStringList officialChannels;
    qint64 groupMaxMembers = 200000;
    qint64 channelMaxMembers = 0;
    qint64 maxImageSize = 10;  // MiB
    qint64 maxVideoSize = 100; // MiB
    qint64 maxFileSize = 100;  // MiB
    qint64 maxVoiceSize = 20;  // MiB
    bool jpushEnabled = false;
    QString jpushAppKey;

    // The size limits in bytes (MiB x 1,048,576; a limit too large to count in bytes is unbounded).
    qint64 maxImageBytes() const { return toBytes(maxImageSize); }
    qint64 maxVideoBytes() const { return toBytes(maxVideoSize); }
    qint64 maxFileBytes() const { return toBytes(maxFileSize); }
    qint64 maxVoiceBytes() const { return toBytes(maxVoiceSize); }

    // Reads the record; none when a present value has the wrong type (null counts as absent).
    // Flags that default to false are true only for JSON true; those that default to true are false
    // only for JSON false. "jpush_app_key" takes any value as text (a number as its digits).
    static std::optional<SystemSettings> fromJson(const Json &json, QString *error = nullptr);
    // All keys, in the order above.
    Json toJson() const;

    bool operator==(const SystemSettings &) const = default;

private:
    static qint64 toBytes(qint64 mebibytes);
};

} // namespace nimbrel
