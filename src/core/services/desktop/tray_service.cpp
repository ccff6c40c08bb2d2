/*
 * Puts an icon with a menu into the system tray and turns its signals into calls on WindowService.
 * initialize() sets icon, tooltip and menu in turn and connects the signals only when all three
 * have worked. A menu click arrives as a number, is matched in m_menu to its entry and then acted
 * on by the entry's key; a press of the icon goes straight to onPressed().
 */
#include "core/services/desktop/tray_service.h"

#include "core/i18n/app_localizations.h"
#include "core/platform/plugin_registry.h"
#include "core/services/desktop/window_service.h"
#include "core/utils/async.h"
#include "core/utils/log.h"

#include <QGuiApplication>
#include <QPixmap>

namespace nimbrel {
namespace {

constexpr auto kTrayServiceArea = u"Tray";
const QString kTrayServiceIconPath = QStringLiteral(":/assets/logo.png");

const QString kShowKey = QStringLiteral("show");
const QString kMuteKey = QStringLiteral("mute");
const QString kAboutKey = QStringLiteral("about");
const QString kExitKey = QStringLiteral("exit");

// The label is translated here, when the entry is built; the key stays untranslated, since clicks
// are told apart by it.
TrayMenuEntry item(const QString &key, const QString &labelKey)
{
    return TrayMenuEntry{TrayMenuEntry::Kind::Normal, key, nimbrel::tr(labelKey), true};
}

TrayMenuEntry separator()
{
    return TrayMenuEntry{TrayMenuEntry::Kind::Separator, {}, {}, false};
}

// initialize() pairs these entries with the ids from setMenu() by position, so the separators
// count too: six entries need six ids.
QList<TrayMenuEntry> trayMenu()
{
    return {
        item(kShowKey, QStringLiteral("sv_tray_open_app")),   separator(),
        item(kMuteKey, QStringLiteral("sv_tray_dnd_mode")),   separator(),
        item(kAboutKey, QStringLiteral("sv_tray_about_app")), item(kExitKey, QStringLiteral("sv_tray_quit"))};
}

// The application's picture, in full colour; else the icon the desktop's theme has for it.
std::optional<QIcon> trayIcon()
{
    const QPixmap picture(kTrayServiceIconPath);
    if (!picture.isNull()) {
        return QIcon(picture);
    }
    log(kTrayServiceArea, QStringLiteral("Icon not found at assets/logo.png, using fallback"));
    const QIcon themed = QIcon::fromTheme(QGuiApplication::desktopFileName());
    if (themed.isNull()) {
        return std::nullopt;
    }
    return themed;
}

} // namespace

TrayService &TrayService::instance()
{
    // The first call also creates the process-wide WindowService if it does not exist yet.
    static TrayService *service = new TrayService(WindowService::instance());
    return *service;
}

// The window service is kept by reference and must outlive this object.
TrayService::TrayService(WindowService &window, QObject *parent)
    : QObject(parent)
    , m_window(window)
{
}

QCoro::Task<bool> TrayService::initialize()
{
    if (m_initialized) {
        co_return true;
    }
    const auto fail = [](const QString &why) {
        log(kTrayServiceArea, QStringLiteral("Failed to initialize: ") + why);
        return false;
    };
    TrayIcon *tray = platform().find<TrayIcon>();
    if (!tray) {
        co_return fail(notAvailableError(Component::Tray));
    }
    if (!tray->isTrayAvailable()) {
        co_return fail(QStringLiteral("the desktop has no system tray"));
    }
    const std::optional<QIcon> icon = trayIcon();
    if (!icon) {
        co_return fail(QStringLiteral("no icon for the tray"));
    }
    // A failure from here on leaves the steps already done in place; m_initialized stays false, so
    // a later call goes through them again.
    if (const NativeResult set = tray->setIcon(*icon); !set) {
        co_return fail(set.error());
    }
    if (const NativeResult set = tray->setToolTip(nimbrel::tr(QStringLiteral("app_name"))); !set) {
        co_return fail(set.error());
    }
    const QList<TrayMenuEntry> entries = trayMenu();
    const QList<int> ids = tray->setMenu(entries);
    // The loop below reads ids[i] for every entry, so a shorter list would be read past its end.
    if (ids.size() != entries.size()) {
        co_return fail(QStringLiteral("the menu could not be set"));
    }
    m_menu.clear();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        m_menu.append(MenuItem{ids[i], entries[i]});
    }

    m_tray = tray;
    connect(tray, &TrayIcon::pressed, this, &TrayService::onPressed, Qt::UniqueConnection);
    connect(tray, &TrayIcon::menuItemClicked, this, &TrayService::onMenuItemClicked, Qt::UniqueConnection);
    m_initialized = true;
    log(kTrayServiceArea, QStringLiteral("Initialized"));
    co_return true;
}

// Every button but the primary one opens the menu.
void TrayService::onPressed(TrayIcon::Button button)
{
    if (button == TrayIcon::Button::Primary) {
        toggleWindow();
    } else if (m_tray) {
        m_tray->popUpContextMenu();
    }
}

void TrayService::onMenuItemClicked(int id)
{
    for (const MenuItem &entry : std::as_const(m_menu)) {
        if (entry.id == id) {
            onTrayMenuItemClick(entry.entry);
            return;
        }
    }
}

void TrayService::onTrayMenuItemClick(const TrayMenuEntry &item)
{
    // About has no window of its own here: it opens the main window just as show does.
    if (item.key == kShowKey || item.key == kAboutKey) {
        onOpenClicked();
    } else if (item.key == kExitKey) {
        onExitClicked();
    }
    // "mute" is listed and changes nothing.
}

void TrayService::toggleWindow()
{
    if (m_window.isHiddenToTray()) {
        m_window.restoreFromTray();
    } else {
        m_window.minimizeToTray();
    }
}

void TrayService::onOpenClicked()
{
    m_window.restoreFromTray();
}

void TrayService::onExitClicked()
{
    // close() saves the window state before it closes, which takes a coroutine; this plain handler
    // cannot await it and hands the task to spawn().
    spawn(kTrayServiceArea, m_window.close());
}

} // namespace nimbrel
