// The conversation screen's voice notes: the microphone button starts the recorder and puts the
// recording panel in place of the input area; the panel's send hands the note to the message state,
// its cancel throws it away.

#include "features/conversation/pages/chat_detail_page.h"

#include "core/i18n/app_localizations.h"
#include "core/services/global_haptics.h"
#include "core/services/voice_record_service.h"
#include "core/state/provider_container.h"
#include "core/utils/async.h"
#include "core/utils/check.h"
#include "core/utils/log.h"
#include "core/widgets/snack_bar_host.h"
#include "features/chat/providers/chat_list_provider.h"
#include "features/chat/providers/message_list_provider.h"
#include "features/conversation/widgets/composer/chat_input_bar.h"
#include "features/conversation/widgets/voice_record_overlay.h"
#include "features/messages/widgets/reply_preview/reply_edit_strip.h"

#include <QBoxLayout>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr QStringView kChatDetailVoiceArea = u"ChatDetail";

} // namespace

VoiceRecordOverlay *ChatDetailPage::voiceRecordOverlay() const
{
    return m_voiceOverlay;
}

// The page changes nothing on screen until the recorder has answered: setRecordingVoice(true) runs
// after the await and when the start succeeded. A failed start leaves the input area as it was.
QCoro::Task<> ChatDetailPage::startVoiceRecord()
{
    NIMBREL_CHECK(hasProviderContainer(), co_return );
    if (m_isRecordingVoice || m_composer->hooks().friendGuard()) {
        co_return;
    }
    log(kChatDetailVoiceArea, u"_startVoiceRecord called"_s);
    GlobalHaptics::medium();
    log(kChatDetailVoiceArea, u"Starting recording..."_s);
    // The page and the recorder can each be destroyed while the coroutine is suspended, so both
    // are held through QPointer and tested again before use. No member may be touched after the
    // await until self has been tested.
    const QPointer<ChatDetailPage> self(this);
    const QPointer<VoiceRecordService> recorder(&providerContainer().read(voiceRecordProvider));
    QCoro::Task<bool> starting = recorder->startRecording();
    const bool started = co_await starting;
    log(kChatDetailVoiceArea, u"Recording started: "_s + (started ? u"true"_s : u"false"_s));
    if (!self) {
        // Nobody is left to send or cancel it.
        if (started && recorder) {
            // The page is gone here, so the cancel goes through the local recorder pointer and not
            // through the page's container.
            auto cancelling = recorder->cancelRecording();
            co_await cancelling;
        }
        co_return;
    }
    if (started) {
        setRecordingVoice(true);
        log(kChatDetailVoiceArea, u"_isRecordingVoice set to true"_s);
        co_return;
    }
    // The boolean result says that the start failed; the reason is in the recorder's state. With
    // the recorder gone there is no reason: the log gets "null" and no snack bar appears.
    const std::optional<QString> error = recorder ? recorder->state().error : std::nullopt;
    log(kChatDetailVoiceArea, u"Recording failed, error: "_s + error.value_or(u"null"_s));
    if (error && !error->isEmpty()) {
        SnackBarHost::show(this, SnackBarOptions(*error).withKind(SnackBarKind::Error));
    }
}

// The recording panel stays up until the recorder has finished, then closes whatever the outcome.
QCoro::Task<> ChatDetailPage::stopVoiceRecord()
{
    NIMBREL_CHECK(hasProviderContainer(), co_return );
    const QPointer<ChatDetailPage> self(this);
    QCoro::Task<std::optional<VoiceRecordData>> stopping =
        providerContainer().read(voiceRecordProvider).stopRecording();
    const std::optional<VoiceRecordData> note = co_await stopping;
    if (!self) {
        co_return;
    }
    // Done before the note is tested, so a recording that yields no note still gives the input
    // area back.
    setRecordingVoice(false);
    if (!note) {
        co_return; // too short, or the recorder failed: nothing is sent, nothing is said
    }
    // A live m_messages comes first; when it is unset or disposed, m_messageListNotifier takes its
    // place. With neither, the function ends here and the chat list preview is left alone.
    MessageListNotifier *messages =
        m_messages && !m_messages->isDisposed() ? &m_messages.get() : m_messageListNotifier.data();
    if (!messages) {
        co_return;
    }
    // The send is spawned, not awaited, so the preview and the scroll below do not wait for it to
    // finish.
    spawn(u"Chat", messages->sendVoiceMessage(note->path, note->duration));
    providerContainer()
        .read(chatListProvider)
        .updateLastMessage(m_args.chatId, nimbrel::tr(u"cd_preview_voice"_s), MessageItemType::Voice);
    scrollToBottom();
}

// The input area returns once the recorder has finished cancelling, provided the page still
// exists.
QCoro::Task<> ChatDetailPage::cancelVoiceRecord()
{
    NIMBREL_CHECK(hasProviderContainer(), co_return );
    GlobalHaptics::medium();
    const QPointer<ChatDetailPage> self(this);
    QCoro::Task<> cancelling = providerContainer().read(voiceRecordProvider).cancelRecording();
    co_await cancelling;
    if (self) {
        setRecordingVoice(false);
    }
}

void ChatDetailPage::setRecordingVoice(bool on)
{
    // Repeating the current state does nothing, which keeps a second panel from being created over
    // the first.
    if (on == m_isRecordingVoice) {
        return;
    }
    m_isRecordingVoice = on;
    // The unchecked cast requires that m_bottomArea has a box layout.
    auto *bottom = static_cast<QBoxLayout *>(m_bottomArea->layout());
    if (on) {
        m_voiceOverlay = new VoiceRecordOverlay(m_bottomArea);
        connect(m_voiceOverlay, &VoiceRecordOverlay::sendRequested, this,
                [this] { spawn(u"Chat", stopVoiceRecord()); });
        connect(m_voiceOverlay, &VoiceRecordOverlay::cancelRequested, this,
                [this] { spawn(u"Chat", cancelVoiceRecord()); });
        // The input bar's picker and the page's own flag are reset together, so they agree when
        // the input area comes back.
        m_inputBar->setShowEmojiPicker(false);
        m_showEmojiPicker = false;
        m_inputBar->hide();
        if (m_strip) {
            m_strip->hide();
        }
        bottom->addWidget(m_voiceOverlay);
        m_voiceOverlay->show();
    } else {
        delete m_voiceOverlay.data();
        m_inputBar->show();
        if (m_strip) {
            m_strip->show();
        }
    }
    if (m_parts) {
        refreshBottomChoice();
    }
}

// Cancels the recorder without waiting and leaves the flag and the panel as they are. The spawned
// task belongs to the recorder and has no step that returns to the page.
void ChatDetailPage::abandonVoiceRecord()
{
    if (m_isRecordingVoice) {
        NIMBREL_CHECK(hasProviderContainer(), return );
        spawn(u"Chat", providerContainer().read(voiceRecordProvider).cancelRecording());
    }
}

} // namespace nimbrel
