/*
 * Draws the top bar's button and carries out the actions a profile screen triggers. The navigation
 * helpers climb from a widget through its parents to the nearest navigator and fall back on the
 * root one. The two coroutines send a request through the chat list provider, suspend until it
 * answers, and then go on if the request succeeded and the widget that asked still exists. After
 * that, joining leads to a notice or to the opened chat, and leaving closes the desktop chat.
 */
#include "features/profiles/widgets/profile_page_parts.h"

#include "core/i18n/app_localizations.h"
#include "core/router/navigator.h"
#include "core/router/navigator_key.h"
#include "core/state/provider_container.h"
#include "core/widgets/modal_route.h"
#include "core/widgets/snack_bar_host.h"
#include "features/chat/providers/chat_detail_provider.h"
#include "features/chat/providers/chat_list_provider.h"
#include "shared/navigation/app_navigation.h"
#include "shared/navigation/desktop_state.h"
#include "shared/widgets/glyph_icon.h"

#include <QPainter>
#include <QPointer>

#include <memory>

namespace nimbrel {

ProfileMoreButton::ProfileMoreButton(const QString &objectName, QWidget *parent)
    : QToolButton(parent)
{
    setObjectName(objectName);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(40, 40);
}

void ProfileMoreButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 9 px inset leaves the glyph 22 of the button's 40 px; the rest is clickable margin.
    paintGlyph(p, Glyph::MoreHorizontal, QRectF(rect()).adjusted(9, 9, -9, -9), Qt::white);
}

ProfileActionSheet *showClosingSheet(QWidget *context, ProfileSheetOptions options, const QString &objectName)
{
    // The entries are wrapped before the sheet exists, so they share this slot, which is filled
    // once the sheet has been created. The QPointer in it turns null when the sheet is destroyed;
    // a tap then skips the closing and still acts.
    auto holder = std::make_shared<QPointer<ProfileActionSheet>>();
    for (ProfileSheetItem &item : options.items) {
        item.onTap = [holder, action = std::move(item.onTap)] {
            // Copied first: closing the sheet may destroy this entry.
            const QPointer<ProfileActionSheet> sheet = *holder;
            const std::function<void()> act = action;
            if (sheet) {
                closeActionSheetOf(sheet);
            }
            if (act) {
                act();
            }
        };
    }
    ProfileActionSheet *sheet = showProfileActionSheet(context, std::move(options));
    *holder = sheet;
    if (sheet) {
        sheet->setObjectName(objectName);
    }
    return sheet;
}

void pushProfilePage(QWidget *context, QWidget *page)
{
    Navigator *navigator = nullptr;
    // The search begins at the parent, so `context` must not be null, and a navigator passed as
    // `context` is not itself considered.
    for (QWidget *w = context->parentWidget(); w && !navigator; w = w->parentWidget()) {
        navigator = qobject_cast<Navigator *>(w);
    }
    if (!navigator) {
        navigator = rootNavigatorKey.currentNavigator();
    }
    if (!navigator) {
        // The page belongs to this function from the call on, so a caller must not touch it
        // afterwards without its own guard.
        delete page;
        return;
    }
    navigator->pushPage(createPageRoute(page));
}

void closeProfileScreen(QWidget *screen, Presentation presentation)
{
    if (presentation == Presentation::Embedded) {
        providerContainer().read(desktopProfileProvider).set(DesktopProfileInfo::closed());
        return;
    }
    for (QWidget *w = screen->parentWidget(); w; w = w->parentWidget()) {
        if (auto *navigator = qobject_cast<Navigator *>(w)) {
            navigator->maybePop();
            return;
        }
    }
    if (Navigator *root = rootNavigatorKey.currentNavigator()) {
        root->maybePop();
    }
}

QCoro::Task<> joinChatFromProfile(QWidget *context, QString chatId, std::optional<QString> name,
                                  std::optional<QString> avatar, QString typeName, QString submittedKey)
{
    // The widget can be destroyed while the request runs, so `context` may be used after the await
    // just when this pointer is still set. The strings are taken by value so that they live in the
    // coroutine across the suspension.
    const QPointer<QWidget> self(context);
    ProviderContainer &container = providerContainer();
    QCoro::Task<JoinChatResult> joining = container.read(chatListProvider).joinChatFromServer(chatId);
    const JoinChatResult result = co_await joining;
    if (!self || !result.success) {
        co_return;
    }
    if (result.requiresApproval) {
        const QString text =
            result.message && !result.message->isEmpty() ? *result.message : nimbrel::tr(submittedKey);
        SnackBarHost::show(context, SnackBarOptions(text));
        co_return;
    }
    // Invalidated before the chat opens, so that it does not start from details loaded before the
    // join.
    container.invalidate(chatDetailProvider(chatId));
    AppNavigation::openChat(context, chatId, name.value_or(QString()), typeName, avatar);
}

QCoro::Task<> leaveChatFromProfile(QWidget *context, QString chatId)
{
    const QPointer<QWidget> self(context);
    ProviderContainer &container = providerContainer();
    QCoro::Task<LeaveChatResult> leaving = container.read(chatListProvider).leaveChatFromServer(chatId);
    const LeaveChatResult result = co_await leaving;
    if (!self || !result.success) {
        co_return;
    }
    closeDesktopChat(container, chatId);
}

} // namespace nimbrel
