#pragma once

// The devices signed in with the account: this computer, every other session as the server lists
// it (each can be ended, or all at once), how to link another device, and signing out here.
//
//   new DevicesPage(Presentation::Embedded);                        // the desktop home's panel
//   navigator->pushPage(createPageRoute(new DevicesPage(Presentation::Standalone)));
//
// Everything comes from GET "/user/devices"; nothing is kept on disk. Pulling the list down loads it
// again while the old one stays. The pages that open this one count the devices again once it
// closes; it leaves the count alone itself.

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/state/watch.h"
#include "core/widgets/presentation.h"
#include "features/settings/models/device_info.h"
#include "features/settings/providers/app_version_provider.h"

#include <QList>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;
class QStackedWidget;

namespace nimbrel {

class DevicesModel;
class LazyListView;
class QQRefreshControl;

// One line of the page's list, top to bottom.
struct DevicesEntry {
    enum class Kind { Header, Current, Link, Session, NoOthers, TerminateAll, Logout, Hint, Gap };
    Kind kind = Kind::Gap;
    QString title;    // a header's text, a row's title, a hint
    QString subtitle; // a row's second line
    QString trailing; // the header's count of sessions
    DeviceInfo device;
    bool firstInCard = false;
    bool lastInCard = false;
};

class DevicesPage : public QWidget {
    Q_OBJECT
public:
    enum class Body { Loading, List };
    Q_ENUM(Body)

    explicit DevicesPage(Presentation presentation, QWidget *parent = nullptr);
    ~DevicesPage() override;

    Presentation presentation() const { return m_presentation; }
    Body body() const { return m_loading ? Body::Loading : Body::List; }
    // The sessions of the last successful load, in the server's order.
    const QList<DeviceInfo> &devices() const { return m_devices; }
    // None until a load succeeded.
    const std::optional<DeviceInfo> &currentDevice() const { return m_current; }
    bool isLoggingOut() const { return m_loggingOut; }
    const QList<DevicesEntry> &entries() const { return m_entries; }
    LazyListView *list() const { return m_list; }
    QQRefreshControl *refreshControl() const { return m_refresh; }
    QAbstractButton *backButton() const { return m_back; }

    // The device shown as this one when the server names none: this computer.
    DeviceInfo thisComputer() const;

    QCoro::Task<> loadDevices();
    // Asks first; ends every session with the device's id on "terminate".
    QCoro::Task<> terminateDevice(DeviceInfo device);
    QCoro::Task<> terminateAllOtherDevices();
    QCoro::Task<> showLogoutConfirm();
    // Signs out once: a second call while one runs does nothing.
    QCoro::Task<> performLogout();
    void showScanHint();

private:
    QCoro::Task<> readComputerName();
    void rebuild();
    QString versionText() const;
    void goBack();
    void applyTheme();

    Presentation m_presentation;
    Watch<AppVersionNotifier> m_version;
    bool m_loading = true;
    bool m_loggingOut = false;
    QList<DeviceInfo> m_devices;
    std::optional<DeviceInfo> m_current;
    QString m_computerName;
    QList<DevicesEntry> m_entries;

    QWidget *m_titleBar = nullptr;
    QAbstractButton *m_back = nullptr;
    QLabel *m_title = nullptr;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_loadingView = nullptr;
    LazyListView *m_list = nullptr;
    QQRefreshControl *m_refresh = nullptr;
    DevicesModel *m_model = nullptr;
};

} // namespace nimbrel
