// The conversation screen's attachments: the attach button's menu, the pending media strip above
// the input bar, the flush of the pending media and the files dropped on the screen.

#include "core/i18n/app_localizations.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/check.h"
#include "core/widgets/animation_controller.h"
#include "features/chat/providers/chat_detail_provider.h"
#include "features/conversation/pages/chat_detail_page.h"
#include "features/conversation/widgets/composer/chat_input_bar.h"
#include "features/conversation/widgets/composer/composer_attachments.h"
#include "features/conversation/widgets/composer/pending_media_strip.h"

#include <QAbstractButton>
#include <QBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace nimbrel {
namespace {

// One duration serves both directions in refreshPendingStrip, the growing and the shrinking of the
// strip.
constexpr auto kStripResize = 180ms;

} // namespace

PendingMediaStrip *ChatDetailPage::pendingStrip() const
{
    return m_pendingStrip;
}

// Runs at the end of buildComposer, because it needs the composer and the input bar's attach
// button to exist. The hooks hand the attachments the few page functions they call back into.
void ChatDetailPage::installAttachments()
{
    m_attachments = new ComposerAttachments(this, m_args.chatId, m_composer, m_inputBar->attachButton());
    ComposerAttachments::Hooks &hooks = m_attachments->hooks();
    // Asks the composer's guard at call time instead of copying it, so a guard put in later by
    // setFriendGuard also holds for attachments.
    hooks.friendGuard = [this] { return m_composer->hooks().friendGuard(); };
    hooks.scrollToBottom = [this] { scrollToBottom(); };
    hooks.chatType = [this] { return currentChatType(); };
    hooks.walletTarget = [this] { return walletTarget(); };
    connect(m_inputBar, &ChatInputBar::attachRequested, m_attachments,
            &ComposerAttachments::showAttachmentOptions);
    // The QPointer turns the flush into a no-op if the attachments are gone by the time the
    // composer calls it.
    m_composer->hooks().flushMedia = [attachments =
                                          QPointer(m_attachments)](const QList<PendingMedium> &items,
                                                                   const std::optional<QString> &caption) {
        if (attachments) {
            attachments->flush(items, caption);
        }
    };
    connect(m_composer, &Composer::pendingMediaChanged, this, &ChatDetailPage::refreshPendingStrip);
}

// Starts from the values the screen was opened with and lets loaded details override those that
// are not empty. With "Team" in the arguments and an empty loaded name, the target keeps "Team".
WalletTarget ChatDetailPage::walletTarget() const
{
    WalletTarget target{m_args.chatId, m_args.name, m_args.avatar};
    NIMBREL_CHECK(hasProviderContainer(), return target);
    const ChatDetailState &state = providerContainer().read(chatDetailProvider(m_args.chatId)).state();
    if (!state.isLoading && state.value) {
        const wire::Chat &chat = *state.value;
        // Without a peer id the conversation's own id stands in as the receiver.
        target.receiverId =
            chat.targetUserId.value_or(QString()).isEmpty() ? m_args.chatId : *chat.targetUserId;
        target.name = chat.name.value_or(QString()).isEmpty() ? m_args.name : *chat.name;
        target.avatar = chat.avatar.value_or(QString()).isEmpty() ? m_args.avatar : chat.avatar;
    }
    if (target.name.isEmpty()) {
        target.name = nimbrel::tr(u"user"_s);
    }
    if (target.avatar && target.avatar->isEmpty()) {
        target.avatar.reset();
    }
    return target;
}

// Runs on each pendingMediaChanged. When the last medium goes, the old strip shrinks away; when
// the list changes while shown, the strip is replaced at once; when the first medium comes, a new
// strip grows.
void ChatDetailPage::refreshPendingStrip()
{
    const QList<PendingMedium> &media = m_composer->pendingMedia();
    const bool wasShown = m_pendingStrip != nullptr;
    // A strip still shrinking from an earlier change goes at once, so it can't stand beside a new
    // one.
    delete m_leavingStrip;
    if (wasShown && media.isEmpty()) {
        // It shrinks away above the bar, which stays where it is.
        QPointer<PendingMediaStrip> leaving = std::exchange(m_pendingStrip, nullptr);
        m_leavingStrip = leaving;
        auto *shrink = new AnimationController(kStripResize, leaving);
        shrink->setCurve(QEasingCurve::OutCubic);
        // Taken once before the run, as each step computes from the start height: 80 px at a
        // curved value of 0.25 gives 60.
        const int from = leaving->height();
        connect(shrink, &AnimationController::valueChanged, leaving, [leaving, shrink, from] {
            leaving->setFixedHeight(int(from * (1.0 - shrink->curvedValue())));
        });
        connect(shrink, &AnimationController::finished, leaving, [leaving] { leaving->deleteLater(); });
        shrink->forward();
        return;
    }
    delete m_pendingStrip;
    if (media.isEmpty()) {
        return;
    }
    auto *strip = new PendingMediaStrip(media, AppTheme::current().isDark(), m_bottomArea);
    connect(strip, &PendingMediaStrip::removeRequested, m_attachments, &ComposerAttachments::removePending);
    auto *layout = static_cast<QBoxLayout *>(m_bottomArea->layout());
    // Directly before the input bar, so a reply or edit strip, which refreshStrip inserts at index
    // 0, stays above it.
    layout->insertWidget(layout->indexOf(m_inputBar), strip);
    m_pendingStrip = strip;
    if (!wasShown) {
        // It grows from nothing above the bar.
        constexpr int full = PendingMediaStrip::kHeight + PendingMediaStrip::kBottomMargin;
        auto *grow = new AnimationController(kStripResize, strip);
        grow->setCurve(QEasingCurve::OutCubic);
        // Set before the run starts, so the strip doesn't appear at full height first.
        strip->setFixedHeight(0);
        connect(grow, &AnimationController::valueChanged, strip,
                [strip, grow] { strip->setFixedHeight(int(full * grow->curvedValue())); });
        grow->forward();
    }
}

} // namespace nimbrel
