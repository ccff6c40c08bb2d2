#pragma once

// Privacy and security: who sees the online status and the phone number, who may add the user to
// groups, friend verification, the real-name status, the signed-in devices and ending the other
// sessions, the inactivity period before the account is deleted, the blocked users and deleting the
// account. The values are the privacy store's; the page keeps only the count of blocked users.
//
//   navigator->pushPage(createPageRoute(new PrivacySettingsPage(Presentation::Standalone)));
//   panel->setChild(new PrivacySettingsPage(Presentation::Embedded));   // under the panel's title
//
// Its sub-pages (real name, devices, blocked users) open on the root navigator either way.

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/state/watch.h"
#include "core/widgets/presentation.h"
#include "features/settings/providers/privacy_settings_provider.h"

#include <QHash>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;

namespace nimbrel {

class DeviceCountNotifier;
class PrivacySettingsService;
class SettingsSectionList;
class RealNameNotifier;
class ToggleSwitch;
class SettingsTapRow;

class PrivacySettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit PrivacySettingsPage(Presentation presentation, QWidget *parent = nullptr);
    ~PrivacySettingsPage() override;

    Presentation presentation() const { return m_presentation; }

    // A row by its title key ("online_status", "blocked_users", "delete_my_account", ...).
    QAbstractButton *row(const QString &titleKey) const;
    // The value a row shows ("" for rows without one).
    QString rowValue(const QString &titleKey) const;
    QAbstractButton *friendVerificationSwitch() const;
    int blockedCount() const { return m_blockedCount; }
    bool isLoadingBlocked() const { return m_loadingBlocked; }

    // What the rows open, for the tests as for the taps.
    QCoro::Task<> showPrivacyPicker(QString titleKey);
    QCoro::Task<> showAutoDeletePicker();
    QCoro::Task<> showTerminateConfirm();
    QCoro::Task<> showDeleteAccountConfirm();
    void openBlockedUsers();
    void openDevices();
    void openRealName();
    // GET "/user/blocked" for the count; a reload keeps the old count showing.
    QCoro::Task<> loadData();

private:
    void rebuild();
    void retranslateAndRestyle();
    void addTapRow(QWidget *card, const QString &titleKey, bool danger);
    QCoro::Task<> reportUpdate(QCoro::Task<PrivacyUpdate> update, QString success);

    Presentation m_presentation;
    std::optional<Watch<PrivacySettingsService>> m_privacy;
    std::optional<Watch<DeviceCountNotifier>> m_devices;
    std::optional<Watch<RealNameNotifier>> m_realName;
    int m_blockedCount = 0;
    bool m_loadingBlocked = true;
    SettingsSectionList *m_sections = nullptr;
    QLabel *m_friendVerificationTitle = nullptr;
    QHash<QString, SettingsTapRow *> m_rows;
    ToggleSwitch *m_friendVerification = nullptr;
};

} // namespace nimbrel
