/*
 * Builds the privacy page as sections of tappable rows and keeps the shown values in step with
 * three watched providers. The constructor adds the rows, connects them by title key and starts
 * the loads; after that a change in a provider, the theme or the language ends in rebuild(), which
 * writes the values again. A tap on a setting runs a coroutine that asks in a sheet or dialog,
 * sends the change and reports the outcome in a snack bar. The page may be destroyed while such a
 * coroutine waits, so each holds a QPointer to it and tests that before using members again.
 */
#include "features/settings/pages/privacy_settings_page.h"

#include "core/i18n/app_localizations.h"
#include "core/router/router.h"
#include "core/services/api/api_client.h"
#include "core/services/api/auth_service.h"
#include "core/services/global_haptics.h"
#include "core/state/account_session.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/check.h"
#include "core/utils/json.h"
#include "core/utils/log.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/snack_bar_host.h"
#include "features/real_name/pages/real_name_page.h"
#include "features/real_name/providers/real_name_provider.h"
#include "features/settings/pages/blocked_users_page.h"
#include "features/settings/pages/devices_page.h"
#include "features/settings/providers/device_count_provider.h"
#include "features/settings/utils/settings_colors.h"
#include "features/settings/widgets/chat_settings_parts.h"
#include "features/settings/widgets/delete_account_dialog.h"
#include "features/settings/widgets/profile_kit.h"
#include "features/settings/widgets/push_on_root.h"
#include "features/settings/widgets/settings_confirm_dialog.h"
#include "features/settings/widgets/settings_rows.h"
#include "features/settings/widgets/settings_section_list.h"
#include "shared/navigation/app_navigation.h"
#include "shared/widgets/label_style.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace nimbrel {
namespace {

constexpr auto kPrivacySettingsPageArea = u"PrivacySettings";
const QString kPrivacySettingsPageBlockedPath = u"/user/blocked"_s;
const QString kPrivacySettingsPageTerminateOthersPath = u"/user/sessions/terminate-others"_s;
const QString kPrivacySettingsPageLoginLocation = u"/login"_s;
// Stands in for the real-name status, the device count and the blocked count until their first
// answer is there.
const QString kLoading = u"..."_s;
constexpr auto kPickedSnack = 1s;
constexpr int kPrivacySettingsPageRowHeight = 52;

// The stored values, not display text: labelled() pairs them with their labels for the sheet. The
// order here is the order in which the options are handed over.
const QStringList &audiences()
{
    static const QStringList values = {kPrivacyEveryone, kPrivacyContacts, kPrivacyNobody};
    return values;
}

// These strings are themselves the values passed to updateAutoDeleteAccount(), and valueLabel()
// supplies the text for the user's language. Editing one changes what is stored, not merely how it
// reads.
const QStringList &periods()
{
    static const QStringList values = {u"1 个月"_s, u"3 个月"_s, u"6 个月"_s, u"12 个月"_s};
    return values;
}

// Pairs each raw value with its label, so the sheet shows the label while the picker gets the raw
// value back.
QList<SettingsOption> labelled(const QStringList &values)
{
    QList<SettingsOption> options;
    for (const QString &value : values) {
        options.append({value, PrivacySettingsService::valueLabel(value)});
    }
    return options;
}

} // namespace

// The order matters: rows are added first, since the connections look them up by key; the watches
// come next, since their callback rebuild() writes into those rows.
PrivacySettingsPage::PrivacySettingsPage(Presentation presentation, QWidget *parent)
    : QWidget(parent)
    , m_presentation(presentation)
{
    setObjectName(u"privacySettingsPage"_s);
    m_sections = new SettingsSectionList(this, presentation, u"privacy"_s, u"privacy"_s);
    const auto section = [this](const QString &titleKey) { return m_sections->addSection(titleKey); };
    const auto note = [this](const QString &key) { m_sections->addNote(key); };

    ProfileCard *privacy = section(u"privacy"_s);
    addTapRow(privacy, u"online_status"_s, false);
    addTapRow(privacy, u"phone_number"_s, false);
    addTapRow(privacy, u"groups"_s, false);
    note(u"privacy_hint"_s);

    ProfileCard *friends = section(u"ct_friends_section"_s);
    // This row is put together by hand because it carries a switch. It is not in m_rows, so row()
    // does not find it and retranslateAndRestyle() and rebuild() treat its title and state
    // separately.
    auto *verificationRow = new QWidget(friends);
    verificationRow->setMinimumHeight(kPrivacySettingsPageRowHeight);
    auto *verificationLayout = new QHBoxLayout(verificationRow);
    verificationLayout->setContentsMargins(0, 0, 0, 0);
    m_friendVerificationTitle = new QLabel(verificationRow);
    m_friendVerification = new ToggleSwitch(verificationRow);
    m_friendVerification->setObjectName(u"friendVerificationSwitch"_s);
    verificationLayout->addWidget(m_friendVerificationTitle, 1);
    verificationLayout->addWidget(m_friendVerification, 0, Qt::AlignVCenter);
    friends->rows()->addWidget(verificationRow);
    // clicked comes from the user's own action and not from setChecked(), so rebuild() can set the
    // switch without sending an update. The empty success text keeps an accepted change silent; a
    // refused one still shows its error.
    connect(m_friendVerification, &QAbstractButton::clicked, this, [this](bool on) {
        GlobalHaptics::selection();
        if (m_privacy) {
            spawn(kPrivacySettingsPageArea,
                  reportUpdate((*m_privacy)->updateFriendVerification(on), QString()));
        }
    });
    note(u"ct_friend_verification_hint"_s);

    ProfileCard *security = section(u"security"_s);
    addTapRow(security, u"rn_title"_s, false);

    ProfileCard *sessions = section(u"active_sessions"_s);
    addTapRow(sessions, u"active_sessions"_s, false);
    addTapRow(sessions, u"terminate_all_other_devices"_s, true);

    ProfileCard *account = section(u"account"_s);
    addTapRow(account, u"auto_delete_account"_s, false);
    note(u"auto_delete_hint"_s);

    // An empty title key gives an untitled section, so the last two rows each stand in a card of
    // their own.
    addTapRow(section({}), u"blocked_users"_s, false);
    addTapRow(section({}), u"delete_my_account"_s, true);
    m_sections->finish();

    // row() gives null for a key that was not added above, and a connection to null does nothing,
    // so the keys here must match those passed to addTapRow() exactly.
    connect(row(u"online_status"_s), &QAbstractButton::clicked, this,
            [this] { spawn(kPrivacySettingsPageArea, showPrivacyPicker(u"online_status"_s)); });
    connect(row(u"phone_number"_s), &QAbstractButton::clicked, this,
            [this] { spawn(kPrivacySettingsPageArea, showPrivacyPicker(u"phone_number"_s)); });
    connect(row(u"groups"_s), &QAbstractButton::clicked, this,
            [this] { spawn(kPrivacySettingsPageArea, showPrivacyPicker(u"groups"_s)); });
    connect(row(u"rn_title"_s), &QAbstractButton::clicked, this, [this] { openRealName(); });
    connect(row(u"active_sessions"_s), &QAbstractButton::clicked, this, [this] { openDevices(); });
    connect(row(u"terminate_all_other_devices"_s), &QAbstractButton::clicked, this,
            [this] { spawn(kPrivacySettingsPageArea, showTerminateConfirm()); });
    connect(row(u"auto_delete_account"_s), &QAbstractButton::clicked, this,
            [this] { spawn(kPrivacySettingsPageArea, showAutoDeletePicker()); });
    connect(row(u"blocked_users"_s), &QAbstractButton::clicked, this, [this] { openBlockedUsers(); });
    connect(row(u"delete_my_account"_s), &QAbstractButton::clicked, this,
            [this] { spawn(kPrivacySettingsPageArea, showDeleteAccountConfirm()); });
    ProviderContainer &c = providerContainer();
    // All three watches lead to the same full rebuild(), which reads every source again, so it
    // does not matter which provider changes first. Each optional may still be empty when
    // rebuild() runs, and rebuild() allows for that.
    m_privacy = c.watch(privacySettingsProvider, [this] { rebuild(); });
    m_devices = c.watch(deviceCountProvider, [this] { rebuild(); });
    m_realName = c.watch(realNameProvider, [this] { rebuild(); });
    spawn(kPrivacySettingsPageArea, loadData());
    // After the first frame: the status row follows the real-name state as it changes.
    QTimer::singleShot(0, this, [this] {
        if (m_realName) {
            spawn(kPrivacySettingsPageArea, (*m_realName)->refresh());
        }
    });
    followThemeAndLanguage(this, [this] { retranslateAndRestyle(); });
}

PrivacySettingsPage::~PrivacySettingsPage() = default;

// The title key doubles as the row's key in m_rows, so it must be unique on the page; a second row
// with the same key would replace the first in the lookup. The card must be a ProfileCard, because
// the cast below is unchecked.
void PrivacySettingsPage::addTapRow(QWidget *card, const QString &titleKey, bool danger)
{
    auto *tile = new SettingsTapRow(
        titleKey, danger ? SettingsTapRow::Tone::Danger : SettingsTapRow::Tone::Normal, card);
    static_cast<ProfileCard *>(card)->rows()->addWidget(tile);
    m_rows.insert(titleKey, tile);
}

// Null for an unknown key, as QHash::value() returns a default-made pointer.
QAbstractButton *PrivacySettingsPage::row(const QString &titleKey) const
{
    return m_rows.value(titleKey);
}

QString PrivacySettingsPage::rowValue(const QString &titleKey) const
{
    SettingsTapRow *tile = m_rows.value(titleKey);
    return tile ? tile->value() : QString();
}

QAbstractButton *PrivacySettingsPage::friendVerificationSwitch() const
{
    return m_friendVerification;
}

// Writes every value from the current state instead of tracking what changed, so it may run at any
// time and any number of times. It uses the looked-up rows without a null test: a key named here
// must have been added in the constructor.
void PrivacySettingsPage::rebuild()
{
    // Default settings fill the rows while the store is not being watched yet.
    const PrivacySettings settings = m_privacy ? (*m_privacy)->state() : PrivacySettings{};
    m_rows.value(u"online_status"_s)
        ->setValue(PrivacySettingsService::valueLabel(settings.lastSeenVisibility));
    m_rows.value(u"phone_number"_s)->setValue(PrivacySettingsService::valueLabel(settings.phoneVisibility));
    m_rows.value(u"groups"_s)->setValue(PrivacySettingsService::valueLabel(settings.groupInvitePermission));
    m_rows.value(u"auto_delete_account"_s)
        ->setValue(PrivacySettingsService::valueLabel(settings.autoDeleteAccount));
    {
        // The blocker is confined to this block, so the switch is silent just while the stored
        // state is written and reports the user's clicks again afterwards.
        const QSignalBlocker quiet(m_friendVerification);
        m_friendVerification->setChecked(settings.friendVerification);
    }

    QString realName = kLoading;
    // Without info the row keeps the dots; with info, a status other than the three named ones
    // reads as "none".
    if (m_realName && (*m_realName)->state().info) {
        switch ((*m_realName)->state().info->status) {
        case RealNameInfo::kApproved:
            realName = nimbrel::tr(u"rn_status_approved"_s);
            break;
        case RealNameInfo::kPending:
            realName = nimbrel::tr(u"rn_status_pending"_s);
            break;
        case RealNameInfo::kRejected:
            realName = nimbrel::tr(u"rn_status_rejected"_s);
            break;
        default:
            realName = nimbrel::tr(u"rn_status_none"_s);
        }
    }
    m_rows.value(u"rn_title"_s)->setValue(realName);

    QString devices = kLoading;
    // With 3 devices the row reads "3", a space and the translated word; while the count is
    // loading it keeps the dots.
    if (m_devices && !(*m_devices)->state().isLoading()) {
        devices =
            QString::number((*m_devices)->state().shownCount()) + u' ' + nimbrel::tr(u"devices_count"_s);
    }
    m_rows.value(u"active_sessions"_s)->setValue(devices);
    m_rows.value(u"blocked_users"_s)->setValue(m_loadingBlocked ? kLoading : QString::number(m_blockedCount));
}

// The texts set once, such as titles, are renewed here; rebuild() comes last because the values
// are translated too and have to follow the language.
void PrivacySettingsPage::retranslateAndRestyle()
{
    m_sections->retranslate();
    m_friendVerificationTitle->setText(nimbrel::tr(u"ct_friend_verification"_s));
    styleLabel(m_friendVerificationTitle, AppTheme::current().text(TextRole::BodyLarge),
               AppTheme::current().textColor);
    for (SettingsTapRow *tile : std::as_const(m_rows)) {
        tile->retranslate();
    }
    rebuild();
}

// Runs at construction and again after the blocked-users page. m_loadingBlocked is not set back to
// true on a reload, which is why the old count stays visible until the new one is in.
QCoro::Task<> PrivacySettingsPage::loadData()
{
    NIMBREL_CHECK(hasProviderContainer(), co_return );
    const QPointer<PrivacySettingsPage> self(this);
    QCoro::Task<ApiResponse<Json>> request =
        providerContainer().read(apiClientProvider).get(kPrivacySettingsPageBlockedPath);
    const ApiResponse<Json> reply = co_await request;
    if (!self) {
        co_return;
    }
    if (reply.isSuccess() && reply.data) {
        const Json &data = *reply.data;
        // An object without "list", or with a null one, counts as zero blocked users. Data of
        // another shape is logged and leaves the previous count alone.
        const auto list = data.is_object() ? data.find("list") : data.end();
        if (!data.is_object()) {
            log(kPrivacySettingsPageArea, u"Load error: the data is not an object"_s);
        } else if (list == data.end() || list->is_null()) {
            m_blockedCount = 0;
        } else if (list->is_array()) {
            m_blockedCount = int(list->size());
        } else {
            log(kPrivacySettingsPageArea, u"Load error: \"list\" is not a list"_s);
        }
    } else if (!reply.isSuccess()) {
        log(kPrivacySettingsPageArea,
            u"Load error: "_s + reply.message.value_or(QString::number(reply.code)));
    }
    // Cleared after a failure as well, so the row does not stay on the dots.
    m_loadingBlocked = false;
    rebuild();
}

// Takes an update that is already under way, since QCoro tasks start when they are called, and
// waits for its result. An empty success text means that nothing is shown when the update is
// accepted. Both parameters are taken by value so that they live in the coroutine's frame across
// the wait.
QCoro::Task<> PrivacySettingsPage::reportUpdate(QCoro::Task<PrivacyUpdate> update, QString success)
{
    const QPointer<PrivacySettingsPage> self(this);
    const PrivacyUpdate result = co_await update;
    if (!self) {
        co_return;
    }
    if (!result.accepted) {
        SnackBarHost::show(this, SnackBarOptions(result.message).withKind(SnackBarKind::Error));
    } else if (!success.isEmpty()) {
        SnackBarHost::show(this, SnackBarOptions(success).withDuration(kPickedSnack));
    }
}

// Serves three rows, told apart by the title key. The key is a copy because the caller's temporary
// string is gone by the time the sheet is answered.
QCoro::Task<> PrivacySettingsPage::showPrivacyPicker(QString titleKey)
{
    if (!m_privacy) {
        co_return;
    }
    GlobalHaptics::selection();
    const QPointer<PrivacySettingsPage> self(this);
    const PrivacySettings settings = (*m_privacy)->state();
    const QString title = nimbrel::tr(titleKey);
    // The last branch covers "groups" and also any key other than the first two; the choice of
    // update method below splits the same way, and the two must stay in step.
    const QString current = titleKey == u"online_status"  ? settings.lastSeenVisibility
                            : titleKey == u"phone_number" ? settings.phoneVisibility
                                                          : settings.groupInvitePermission;
    const QString header = titleKey == u"groups" ? nimbrel::tr(u"who_can_add_to_group"_s)
                                                 : nimbrel::tr(u"st_who_can_see"_s, {{u"title"_s, title}});
    QCoro::Task<QVariant> picking =
        showModalBottomSheet(this, settingsOptionSheet(header, labelled(audiences()), current));
    const QVariant picked = co_await picking;
    // An invalid QVariant means the sheet ended without a choice, so nothing is sent.
    if (!self || !m_privacy || !picked.isValid()) {
        co_return;
    }
    const QString value = picked.toString();
    PrivacySettingsService &service = **m_privacy;
    QCoro::Task<PrivacyUpdate> update = titleKey == u"online_status" ? service.updateLastSeenVisibility(value)
                                        : titleKey == u"phone_number"
                                            ? service.updatePhoneVisibility(value)
                                            : service.updateGroupInvitePermission(value);
    // Spawned rather than awaited: the picker ends here, and reportUpdate() waits for the answer
    // and guards the page by itself.
    spawn(kPrivacySettingsPageArea,
          reportUpdate(std::move(update), nimbrel::tr(u"st_privacy_updated"_s, {{u"title"_s, title}})));
}

// Same course as showPrivacyPicker(), with the periods as options. The raw value goes to the
// service, while the message shows its label.
QCoro::Task<> PrivacySettingsPage::showAutoDeletePicker()
{
    if (!m_privacy) {
        co_return;
    }
    GlobalHaptics::selection();
    const QPointer<PrivacySettingsPage> self(this);
    QCoro::Task<QVariant> picking = showModalBottomSheet(
        this, settingsOptionSheet(nimbrel::tr(u"st_auto_delete_time"_s), labelled(periods()),
                                  (*m_privacy)->state().autoDeleteAccount));
    const QVariant picked = co_await picking;
    if (!self || !m_privacy || !picked.isValid()) {
        co_return;
    }
    const QString value = picked.toString();
    spawn(kPrivacySettingsPageArea,
          reportUpdate((*m_privacy)->updateAutoDeleteAccount(value),
                       nimbrel::tr(u"st_auto_delete_set"_s,
                                   {{u"period"_s, PrivacySettingsService::valueLabel(value)}})));
}

// Nothing is posted until the user has confirmed, and the page is tested after both waits, the
// dialog's and the request's.
QCoro::Task<> PrivacySettingsPage::showTerminateConfirm()
{
    GlobalHaptics::medium();
    const QPointer<PrivacySettingsPage> self(this);
    QCoro::Task<bool> asking =
        askToConfirm(this, {.name = u"terminateOthers"_s,
                            .title = nimbrel::tr(u"st_terminate_other_sessions"_s),
                            .message = nimbrel::tr(u"st_terminate_other_sessions_confirm"_s),
                            .action = nimbrel::tr(u"terminate"_s),
                            .actionColor = QColor(settings_colors::kDangerRed)});
    const bool yes = co_await asking;
    if (!self || !yes) {
        co_return;
    }
    NIMBREL_CHECK(hasProviderContainer(), co_return );
    QCoro::Task<ApiResponse<Json>> request =
        providerContainer().read(apiClientProvider).post(kPrivacySettingsPageTerminateOthersPath);
    const ApiResponse<Json> reply = co_await request;
    if (!self) {
        co_return;
    }
    if (reply.isSuccess()) {
        SnackBarHost::show(this, SnackBarOptions(nimbrel::tr(u"st_other_sessions_terminated"_s)));
        // The device count is out of date once the other sessions have ended; the watch on this
        // provider carries the new value into the row.
        providerContainer().invalidate(deviceCountProvider);
    } else if (reply.code != -1) {
        // A failure shows the reply's own message, except for code -1, which gets the translated
        // retry text below.
        SnackBarHost::show(this, SnackBarOptions(reply.message.value_or(QString())));
    } else {
        SnackBarHost::show(this, SnackBarOptions(nimbrel::tr(u"st_operation_failed_retry"_s)));
    }
}

// The dialog does the deletion itself and answers whether it happened; what is left for this
// method is to sign out and leave for the login page.
QCoro::Task<> PrivacySettingsPage::showDeleteAccountConfirm()
{
    GlobalHaptics::medium();
    const QPointer<PrivacySettingsPage> self(this);
    QCoro::Task<bool> asking = showDeleteAccountDialog(this);
    const bool deleted = co_await asking;
    if (!self || !deleted) {
        co_return;
    }
    NIMBREL_CHECK(hasProviderContainer(), co_return );
    // The dialog cleared the preference store as soon as the server took the deletion.
    // The router outlives this page, which the sign-out may take down.
    const QPointer<Router> router = AppNavigation::routerOf(this);
    QCoro::Task<> logout = providerContainer().read(authServiceProvider).logout();
    co_await logout;
    if (self) {
        // Shown before the route changes, while this page can still serve as the snack bar's
        // starting point.
        SnackBarHost::show(this, SnackBarOptions(nimbrel::tr(u"st_account_deleted"_s)));
    }
    if (self && router) {
        router->go(kPrivacySettingsPageLoginLocation);
    }
}

// The count may have changed on that page, so the callback loads it again. It holds a QPointer
// because this page can be gone by then.
void PrivacySettingsPage::openBlockedUsers()
{
    pushOnRoot(new BlockedUsersPage, u"blocked_users"_s, [self = QPointer<PrivacySettingsPage>(this)] {
        if (self) {
            spawn(kPrivacySettingsPageArea, self->loadData());
        }
    });
}

// The callback captures nothing of this page and works through the container, so it needs no test
// of whether the page still exists.
void PrivacySettingsPage::openDevices()
{
    pushOnRoot(new DevicesPage(Presentation::Standalone), u"settingsDevices"_s, [] {
        NIMBREL_CHECK(hasProviderContainer(), return );
        providerContainer().invalidate(deviceCountProvider);
    });
}

// No callback is needed: the watch on realNameProvider brings a new status into the row.
void PrivacySettingsPage::openRealName()
{
    pushOnRoot(new RealNamePage, u"real_name"_s, {});
}

} // namespace nimbrel
