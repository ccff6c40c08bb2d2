/*
 * Swaps the conversation's input widgets for a selection bar and carries out the bar's bulk delete
 * and forward. sync() reads the page's mode and selection and must be called after either changes,
 * since nothing here watches them. The bar's buttons start coroutines that wait on a dialog or
 * sheet and then on the message notifier, one message at a time. The page can go during each wait,
 * so guarded pointers are tested again after it.
 */
#include "features/conversation/pages/chat_detail_selection.h"

#include "core/i18n/app_localizations.h"
#include "core/services/global_haptics.h"
#include "core/utils/async.h"
#include "core/widgets/bottom_sheet.h"
#include "features/chat/providers/message_list_provider.h"
#include "features/conversation/pages/chat_detail_actions.h"
#include "features/conversation/pages/chat_detail_page.h"
#include "features/conversation/widgets/conversation_colors.h"
#include "features/conversation/widgets/forward_sheet.h"
#include "features/conversation/widgets/selection_bar.h"

#include <QBoxLayout>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr double kManyForwardShare = 0.6;
constexpr double kManyForwardMin = 0.4;

} // namespace

// The page owns this object as its QObject parent, while the bar belongs to the bottom area. The
// bar starts hidden, so the first sync() with the mode off finds nothing to change.
ChatDetailSelection::ChatDetailSelection(ChatDetailPage &page, QBoxLayout *bottom)
    : QObject(&page)
    , m_page(&page)
    , m_bar(new SelectionBar(page.bottomAreaSlot()))
{
    bottom->addWidget(m_bar);
    m_bar->hide();
    connect(m_bar, &SelectionBar::cancelRequested, this, [this] {
        if (m_page) {
            m_page->setSelectionMode(false);
        }
    });
    connect(m_bar, &SelectionBar::forwardRequested, this,
            [this] { spawn(u"Chat", forwardSelectedMessages()); });
    connect(m_bar, &SelectionBar::deleteRequested, this,
            [this] { spawn(u"Chat", deleteSelectedMessages()); });
}

void ChatDetailSelection::sync()
{
    if (!m_page) {
        return;
    }
    const bool on = m_page->isSelectionMode();
    // The count is set before the early return below, so going from 2 to 3 selected messages
    // updates it although the bar is already up.
    m_bar->setCount(int(m_page->selectedInOrder().size()));
    // Visibility is asked relative to the bottom area, so the answer holds even while the page
    // itself is not on screen.
    if (on == m_bar->isVisibleTo(m_page->bottomAreaSlot())) {
        return;
    }
    if (on) {
        for (QWidget *child : m_page->bottomAreaSlot()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            // Only widgets showing now are remembered; one that was already hidden stays hidden
            // when the mode ends.
            if (child != m_bar && child->isVisibleTo(m_page->bottomAreaSlot())) {
                m_hidden.append(child);
                child->hide();
            }
        }
        m_bar->applyTheme();
        m_bar->show();
    } else {
        m_bar->hide();
        for (const QPointer<QWidget> &child : std::as_const(m_hidden)) {
            // A remembered widget may have been destroyed while the bar was up; its pointer is
            // then null and is skipped.
            if (child) {
                child->show();
            }
        }
        m_hidden.clear();
    }
}

QCoro::Task<> ChatDetailSelection::deleteSelectedMessages()
{
    if (!m_page || m_page->selectedInOrder().isEmpty()) {
        co_return;
    }
    const QPointer<ChatDetailSelection> self(this);
    QCoro::Task<bool> asking = askToDeleteMessages(m_page, int(m_page->selectedInOrder().size()));
    const bool confirmed = co_await asking;
    if (!self || !m_page || !confirmed) {
        co_return;
    }
    GlobalHaptics::medium();
    // Copied, because the getter returns a reference to the page's own list and the mode ends
    // before the ids are used.
    const QStringList ids = m_page->selectedInOrder();
    m_page->setSelectionMode(false);
    if (!m_page->m_messages) {
        co_return;
    }
    QPointer<MessageListNotifier> messages = &m_page->m_messages.get();
    bool refused = false;
    for (const QString &id : ids) {
        // The loop needs only the notifier, so confirmed deletions go on even if the page closes
        // meanwhile.
        if (!messages) {
            break;
        }
        QCoro::Task<bool> deleting = messages->deleteMessage(id);
        // The await stands left of the || so that each deletion is awaited even after an earlier
        // refusal.
        refused = !co_await deleting || refused;
    }
    // Every message stays hidden here; the user hears that the server kept a copy.
    if (refused && self && m_page && m_page->m_actions) {
        m_page->m_actions->reportRefusedDelete();
    }
}

QCoro::Task<> ChatDetailSelection::forwardSelectedMessages()
{
    if (!m_page || m_page->selectedInOrder().isEmpty() || !m_page->m_messages) {
        co_return;
    }
    QList<MessageItem> chosen;
    // Walking the loaded messages gives their list order, not the order of selection: with A, B, C
    // loaded and C then A selected, A goes before C. Selected ids no longer loaded drop out.
    for (const MessageItem &item : m_page->m_messages->state()) {
        if (m_page->isSelected(item->id)) {
            chosen.append(item);
        }
    }
    if (chosen.isEmpty()) {
        co_return;
    }
    QCoro::Task<> forwarding = forwardMessages(std::move(chosen));
    co_await forwarding;
}

QCoro::Task<> ChatDetailSelection::forwardMessages(QList<MessageItem> messages)
{
    const QPointer<ChatDetailSelection> self(this);
    auto *sheet =
        new ForwardSheet({.title = nimbrel::tr(u"cd_forward_n_messages_to"_s, {{u"count", messages.size()}}),
                          .excludedChatId = m_page->chatId(),
                          .initialShare = kManyForwardShare,
                          .minShare = kManyForwardMin});
    QCoro::Task<QVariant> picking = showModalBottomSheet(m_page, sheet, ForwardSheet::sheetOptions());
    const QVariant picked = co_await picking;
    const std::optional<ForwardTarget> target = ForwardSheet::targetOf(picked);
    // Dismissing the sheet without a target returns here, leaving the selection mode on.
    if (!self || !m_page || !target || !m_page->m_messages) {
        co_return;
    }
    QPointer<MessageListNotifier> list = &m_page->m_messages.get();
    int successes = 0;
    QString lastFailure;
    for (const MessageItem &message : std::as_const(messages)) {
        if (!list) {
            break;
        }
        QCoro::Task<std::optional<QString>> forwarding = list->forwardMessage(message->id, target->chatId);
        const std::optional<QString> failure = co_await forwarding;
        if (failure) {
            lastFailure = *failure;
        } else {
            ++successes;
        }
    }
    if (!self || !m_page || !m_page->m_actions) {
        co_return;
    }
    // A failure is shown only when nothing went through. With three messages and one failure, the
    // toast below reports 2 and the failure text is dropped.
    if (successes == 0 && !lastFailure.isEmpty()) {
        m_page->m_actions->showTopToast(lastFailure);
    } else if (successes == 0) {
        // Nothing went and the server said nothing: no "0 forwarded" success toast.
        m_page->m_actions->showErrorSnack(nimbrel::tr(u"cd_forward_failed"_s));
    } else {
        m_page->m_actions->showTopToast(
            nimbrel::tr(u"cd_forwarded_n_messages_to"_s, {{u"count", successes}, {u"name", target->name}}));
    }
    m_page->setSelectionMode(false);
}

} // namespace nimbrel
