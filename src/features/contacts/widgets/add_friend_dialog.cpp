/*
 * Shows the form for a friend request and reports how it ended. showAddFriendDialog pushes the
 * dialog as a modal route and waits for the route's result; submit sends the request and closes
 * the route with an AddFriendResult unless it failed. Edits of the message pass through
 * onMessageChanged, which enforces the limit, and then updateCounters, which also sizes the field.
 * setSubmitting runs m_busyFade, and applyTheme draws its value as the change from the button's
 * label to the spinner.
 */
#include "features/contacts/widgets/add_friend_dialog.h"

#include "core/i18n/app_localizations.h"
#include "core/services/api/auth_service.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "core/utils/async.h"
#include "core/utils/check.h"
#include "core/widgets/animation_controller.h"
#include "core/widgets/dialog_frame.h"
#include "core/widgets/elided_text.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/progress_spinner.h"
#include "features/contacts/utils/text_length.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/avatar_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBlock>
#include <QVBoxLayout>
#include <QValidator>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace nimbrel {
namespace {

constexpr auto kAddFriendDialogLogArea = u"Friend";
constexpr int kAddFriendDialogPadding = 20;
constexpr int kAddFriendDialogAvatar = 48;
constexpr int kAddFriendDialogHeaderGap = 12;
constexpr int kAddFriendDialogTitleSize = 17;
constexpr int kAddFriendDialogNameSize = 14;
constexpr int kAddFriendDialogSectionGap = 16;
constexpr int kAddFriendDialogLabelGap = 6;
constexpr int kAddFriendDialogLabelSize = 13;
constexpr int kFieldTextSize = 15;
constexpr int kAddFriendDialogFieldPadding = 10;
constexpr int kAddFriendDialogFieldRadius = 10;
constexpr int kMessageMinLines = 1;
constexpr int kMessageMaxLines = 3;
// Rounding room, so that a line that fits never shows a scroll bar.
constexpr int kFieldSlack = 2;
constexpr int kAddFriendDialogButtonHeight = 44;
constexpr int kAddFriendDialogButtonGap = 12;
constexpr int kAddFriendDialogSpinner = 18;
constexpr Millis kBusyFade = 150ms;

// Refuses any text longer than the limit in user-perceived characters: a character typed into a
// full field is not taken.
class UserPerceivedLimit : public QValidator {
public:
    UserPerceivedLimit(int limit, QObject *parent)
        : QValidator(parent)
        , m_limit(limit)
    {
    }
    State validate(QString &input, int &) const override
    {
        // Invalid makes QLineEdit take back the whole edit, so a paste that is too long is refused
        // entirely, unlike in the message field, which keeps the part that fits.
        return userPerceivedLength(input) <= m_limit ? Acceptable : Invalid;
    }

private:
    int m_limit;
};

QString counterText(const QString &text, int limit)
{
    // Counts in the same unit as the limits: "hé" against a limit of 20 reads "2/20".
    return QString::number(userPerceivedLength(text)) + u'/' + QString::number(limit);
}

} // namespace

QString initialVerificationMessage()
{
    NIMBREL_CHECK(hasProviderContainer(), return {});
    QString name;
    if (const std::optional<User> &user = providerContainer().read(authServiceProvider).state().user) {
        // The nickname comes first and the user name stands in for an empty one.
        name = !user->nickname.isEmpty() ? user->nickname : user->username;
    }
    // With no name at all the message stays empty, rather than being a greeting with a gap in it.
    return name.isEmpty() ? QString() : nimbrel::tr(u"ct_i_am"_s, {{u"name"_s, name}});
}

QCoro::Task<std::optional<AddFriendResult>> showAddFriendDialog(QWidget *context, AddFriendTarget target)
{
    // The wait below lasts as long as the dialog is open, and the widget may be destroyed in that
    // time.
    const QPointer<QWidget> screen(context);
    // Copied before the target is moved into the dialog, because the toast needs the name
    // afterwards.
    const QString name = target.displayName;
    auto *dialog = new AddFriendDialog(std::move(target), initialVerificationMessage());
    ModalRoute *route = pushDialog(context, dialog);
    if (!route) {
        co_return std::nullopt;
    }
    QCoro::Task<QVariant> closing = route->result();
    const QVariant answer = co_await closing;
    // Cancel closes the route without a value; only submit passes an AddFriendResult. An answer
    // that does not convert therefore means that nothing was sent to completion.
    if (!answer.canConvert<AddFriendResult>()) {
        co_return std::nullopt;
    }
    const AddFriendResult result = answer.value<AddFriendResult>();
    // Only the toast depends on the screen; the caller gets the result either way. There is no
    // branch for Failed, since submit reports that inside the open dialog.
    if (screen) {
        if (result.status == AddFriendStatus::Added) {
            AppToast::show(screen, nimbrel::tr(u"ct_friend_added"_s, {{u"name"_s, name}}));
        } else if (result.status == AddFriendStatus::Requested) {
            AppToast::show(screen, nimbrel::tr(u"ct_request_sent"_s));
        }
    }
    co_return result;
}

// Builds the widgets, then the layouts, then the connections. The starting message is set before
// its signal is connected, so onMessageChanged does not see it and its work is done by hand: the
// cut to the limit, m_acceptedMessage and the counters.
AddFriendDialog::AddFriendDialog(AddFriendTarget target, const QString &initialMessage, QWidget *parent)
    : QWidget(parent)
    , m_target(std::move(target))
{
    setObjectName(u"addFriendDialog"_s);
    setMaximumWidth(kMaxWidth);

    m_form = new QWidget;
    m_form->setObjectName(u"addFriendForm"_s);
    m_avatar = new AvatarWidget({.name = m_target.displayName,
                                 .avatar = m_target.avatar.value_or(QString()),
                                 .id = m_target.userId,
                                 .nicknameColor = m_target.nicknameColor.value_or(QString()),
                                 .size = kAddFriendDialogAvatar},
                                m_form);
    m_title = new QLabel(m_form);
    m_title->setObjectName(u"addFriendTitle"_s);
    m_name = new ElidedText(m_target.displayName, m_form);
    m_name->setObjectName(u"addFriendName"_s);
    m_name->setMaxLines(1);

    m_messageLabel = new QLabel(m_form);
    m_messageCount = new QLabel(m_form);
    m_messageCount->setObjectName(u"addFriendMessageCounter"_s);
    m_message = new QPlainTextEdit(m_form);
    m_message->setObjectName(u"addFriendMessageField"_s);
    // Tab moves on to the remark instead of typing a tab into the message.
    m_message->setTabChangesFocus(true);
    m_message->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_message->setPlainText(leftUserPerceived(initialMessage, kMessageLimit));
    m_message->moveCursor(QTextCursor::End);
    // onMessageChanged measures the first edit against this text. It is read back from the field,
    // so both sides of the comparison come from the same source.
    m_acceptedMessage = m_message->toPlainText();

    m_remarkLabel = new QLabel(m_form);
    m_remarkCount = new QLabel(m_form);
    m_remarkCount->setObjectName(u"addFriendRemarkCounter"_s);
    m_remark = new QLineEdit(m_form);
    m_remark->setObjectName(u"addFriendRemarkField"_s);
    // The field is the validator's parent and deletes it.
    m_remark->setValidator(new UserPerceivedLimit(kRemarkLimit, m_remark));

    m_cancel = new QPushButton(m_form);
    m_cancel->setObjectName(u"addFriendCancelButton"_s);
    m_cancel->setCursor(Qt::PointingHandCursor);
    m_cancel->setFixedHeight(kAddFriendDialogButtonHeight);
    m_send = new QPushButton(m_form);
    m_send->setObjectName(u"addFriendSendButton"_s);
    m_send->setCursor(Qt::PointingHandCursor);
    m_send->setFixedHeight(kAddFriendDialogButtonHeight);
    auto *spinner = new ProgressSpinner(kAddFriendDialogSpinner, m_send);
    spinner->setObjectName(u"addFriendSendSpinner"_s);
    // The spinner lies on top of the button; without this it would swallow clicks meant for the
    // button.
    spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    spinner->hide();
    auto *inside = new QHBoxLayout(m_send);
    inside->setContentsMargins(0, 0, 0, 0);
    inside->addWidget(spinner, 0, Qt::AlignCenter);
    m_sendSpinner = spinner;
    m_busyFade = new AnimationController(kBusyFade, this);
    // Each step of the fade redraws through applyTheme, the one place that reads the animation's
    // value.
    connect(m_busyFade, &AnimationController::valueChanged, this, [this] { applyTheme(); });

    auto *header = new QHBoxLayout;
    header->setSpacing(kAddFriendDialogHeaderGap);
    header->addWidget(m_avatar, 0, Qt::AlignTop);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(m_title);
    names->addWidget(m_name);
    names->addStretch();
    header->addLayout(names, 1);

    // The label takes the spare width, which pushes the counter to the right edge. The row has no
    // parent until addLayout adopts it.
    const auto labelRow = [](QLabel *label, QLabel *count) {
        auto *row = new QHBoxLayout;
        row->addWidget(label, 1);
        row->addWidget(count);
        return row;
    };
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(kAddFriendDialogButtonGap);
    buttons->addWidget(m_cancel, 1);
    buttons->addWidget(m_send, 1);

    auto *form = new QVBoxLayout(m_form);
    form->setContentsMargins(kAddFriendDialogPadding, kAddFriendDialogPadding, kAddFriendDialogPadding,
                             kAddFriendDialogPadding);
    form->setSpacing(0);
    form->addLayout(header);
    form->addSpacing(kAddFriendDialogSectionGap);
    form->addLayout(labelRow(m_messageLabel, m_messageCount));
    form->addSpacing(kAddFriendDialogLabelGap);
    form->addWidget(m_message);
    form->addSpacing(kAddFriendDialogSectionGap);
    form->addLayout(labelRow(m_remarkLabel, m_remarkCount));
    form->addSpacing(kAddFriendDialogLabelGap);
    form->addWidget(m_remark);
    form->addSpacing(kAddFriendDialogSectionGap + kAddFriendDialogLabelGap);
    form->addLayout(buttons);

    // A short window scrolls the form instead of cutting it.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(u"addFriendScroll"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Passes ownership of the form to the scroll area.
    scroll->setWidget(m_form);
    // The dialog's box shows through, rounded corners and all.
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    // Has to come after setWidget, which switches the form's background filling on.
    m_form->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(scroll);

    connect(m_message, &QPlainTextEdit::textChanged, this, &AddFriendDialog::onMessageChanged);
    connect(m_remark, &QLineEdit::textChanged, this, &AddFriendDialog::updateCounters);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        // Looked up at the click, because the dialog has no route yet while it is being
        // constructed.
        if (ModalRoute *route = ModalRoute::of(this)) {
            route->close();
        }
    });
    connect(m_send, &QPushButton::clicked, this, [this] { spawn(kAddFriendDialogLogArea, submit()); });

    // Both calls are needed for a new language: retranslate leaves out the Send label, which
    // applyTheme sets.
    followThemeAndLanguage(this, [this] {
        retranslate();
        applyTheme();
    });
    updateCounters();
    // Queued, so the focus is requested from the event loop, after the constructor has returned
    // and the caller has had the chance to place the dialog.
    QMetaObject::invokeMethod(m_message, qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
}

AddFriendDialog::~AddFriendDialog() = default;

QSize AddFriendDialog::sizeHint() const
{
    // Asks for the form's full height; a scroll area's own hint is capped and would make the
    // dialog scroll even where there is room.
    return {kMaxWidth, m_form->sizeHint().height()};
}

// Enforces the limit after the edit, since QPlainTextEdit accepts no validator. The new text is
// compared with m_acceptedMessage to find what was added before the cursor, and that span is
// replaced by as much of it as fits.
void AddFriendDialog::onMessageChanged()
{
    // The correction below changes the text and emits textChanged again; the flag keeps that from
    // starting a second correction.
    if (m_limiting) {
        return;
    }
    const QString text = m_message->toPlainText();
    if (userPerceivedLength(text) > kMessageLimit) {
        // As the remark does: what does not fit is not taken. A paste into a field with room is cut
        // to the room left.
        m_limiting = true;
        const int end = m_message->textCursor().position();
        const qsizetype added = text.size() - m_acceptedMessage.size();
        // Positions are UTF-16 units, while limits are in user-perceived characters. A paste of 5
        // plain letters at position 10 leaves the cursor at 15, so the span is 10 to 15. The clamp
        // keeps the start between 0 and the cursor, even when the text has shrunk.
        const qsizetype start = std::clamp<qsizetype>(end - added, 0, end);
        QString inserted;
        // If the accepted text was already full, nothing is kept and the added span simply
        // disappears.
        if (userPerceivedLength(m_acceptedMessage) < kMessageLimit) {
            // The room is counted on the text without the span: with a limit of 50 and 48
            // characters around it, the first 2 pasted characters stay.
            const int room = kMessageLimit - userPerceivedLength(text.left(start) + text.mid(end));
            inserted = leftUserPerceived(text.mid(start, end - start), room);
        }
        QTextCursor edit(m_message->document());
        edit.setPosition(int(start));
        edit.setPosition(end, QTextCursor::KeepAnchor);
        edit.insertText(inserted);
        // Leaves the cursor right behind the part that was kept.
        m_message->setTextCursor(edit);
        m_limiting = false;
    }
    // Read again, because the correction may have made the text differ from the copy above. The
    // next edit is measured against this.
    m_acceptedMessage = m_message->toPlainText();
    updateCounters();
}

void AddFriendDialog::updateCounters()
{
    m_messageCount->setText(counterText(m_message->toPlainText(), kMessageLimit));
    m_remarkCount->setText(counterText(m_remark->text(), kRemarkLimit));
    // One to three lines: the field grows with its text, then scrolls.
    const int lines = std::clamp(int(m_message->document()->documentLayout()->documentSize().height()),
                                 kMessageMinLines, kMessageMaxLines);
    // The plain-text layout reports its height in lines, not pixels, so the count above still has
    // to be multiplied by the line spacing.
    const int lineHeight = QFontMetrics(m_message->font()).lineSpacing();
    m_message->setVerticalScrollBarPolicy(lines < kMessageMaxLines ? Qt::ScrollBarAlwaysOff
                                                                   : Qt::ScrollBarAsNeeded);
    // Two lines at a spacing of 18 with a document margin of 4 give 36 + 20 + 8 + 2 = 66 pixels.
    m_message->setFixedHeight(lines * lineHeight + 2 * kAddFriendDialogFieldPadding +
                              2 * int(std::ceil(m_message->document()->documentMargin())) + kFieldSlack);
}

// Sends the request and decides whether the dialog closes. A failure leaves it open with the typed
// texts intact, so the user can try again.
QCoro::Task<> AddFriendDialog::submit()
{
    // Set before the first wait, the flag stops a second submission while one is running.
    if (m_submitting) {
        co_return;
    }
    NIMBREL_CHECK(hasProviderContainer(), co_return );
    setSubmitting(true);
    // The dialog may be deleted while the request runs; after the wait no member may be touched
    // until this has been checked.
    const QPointer<AddFriendDialog> self(this);
    // Trimming turns a text of blanks into an empty one, which addFriend leaves out.
    QCoro::Task<AddFriendResult> sending =
        providerContainer()
            .read(friendRequestProvider)
            .addFriend(m_target.userId, m_message->toPlainText().trimmed(), m_remark->text().trimmed());
    const AddFriendResult result = co_await sending;
    if (!self) {
        co_return;
    }
    ModalRoute *route = ModalRoute::of(this);
    // The dialog is already going away, so the route must not be closed again and a failure is not
    // announced.
    if (!route || route->isClosing()) {
        co_return;
    }
    if (result.status == AddFriendStatus::Failed) {
        setSubmitting(false);
        const QString message = result.message.value_or(QString());
        // The message can be absent or empty; both lead to the general text.
        AppToast::show(this, message.isEmpty() ? nimbrel::tr(u"operation_failed"_s) : message);
        co_return;
    }
    // The buttons stay disabled on this path, so nothing more can be sent while the dialog closes.
    route->close(QVariant::fromValue(result));
}

// Keeps the flag, both buttons and the direction of the fade in step; submit calls it before the
// request and again after a failure.
void AddFriendDialog::setSubmitting(bool submitting)
{
    m_submitting = submitting;
    m_cancel->setEnabled(!submitting);
    m_send->setEnabled(!submitting);
    if (submitting) {
        m_busyFade->forward();
    } else {
        m_busyFade->reverse();
    }
    applyTheme();
}

void AddFriendDialog::retranslate()
{
    m_title->setText(nimbrel::tr(u"ct_add_friend_title"_s));
    m_messageLabel->setText(nimbrel::tr(u"ct_verify_message"_s));
    m_message->setPlaceholderText(nimbrel::tr(u"ct_verify_message_hint"_s));
    m_remarkLabel->setText(nimbrel::tr(u"ct_remark"_s));
    m_remark->setPlaceholderText(nimbrel::tr(u"ct_remark_hint"_s));
    m_cancel->setText(nimbrel::tr(u"cancel"_s));
}

// Runs for a new theme or language, for each step of the fade and when submitting changes, so it
// sets everything from current values and gives the same look when repeated.
void AddFriendDialog::applyTheme()
{
    const AppTheme &theme = AppTheme::current();
    // This pixelFont takes the size first and the base font last, unlike the one in the contacts
    // utilities.
    m_title->setFont(pixelFont(kAddFriendDialogTitleSize, QFont::DemiBold, 0, font()));
    m_name->setFont(pixelFont(kAddFriendDialogNameSize, QFont::Normal, 0, font()));
    m_name->setColor(theme.secondaryText);
    for (QLabel *label : {m_title, m_messageLabel, m_remarkLabel, m_messageCount, m_remarkCount}) {
        // The title already has its larger font and shares only the colour below.
        if (label != m_title) {
            label->setFont(
                pixelFont(kAddFriendDialogLabelSize,
                          label == m_messageCount || label == m_remarkCount ? QFont::Normal : QFont::Medium,
                          0, font()));
        }
        QPalette p = label->palette();
        const bool secondary = label == m_messageCount || label == m_remarkCount;
        p.setColor(QPalette::WindowText, secondary ? theme.secondaryText : theme.textColor);
        label->setPalette(p);
    }
    // HexArgb keeps the alpha channel, which a plain colour name would drop.
    const QString field = u"background: %1; border: none; border-radius: %2px; color: %3; padding: %4px; "
                          u"font-size: %5px;"_s.arg(theme.inputFill.name(QColor::HexArgb))
                              .arg(kAddFriendDialogFieldRadius)
                              .arg(theme.textColor.name(QColor::HexArgb))
                              .arg(kAddFriendDialogFieldPadding)
                              .arg(kFieldTextSize);
    m_message->setStyleSheet(u"QPlainTextEdit#addFriendMessageField { "_s + field + u" }"_s);
    m_remark->setStyleSheet(u"QLineEdit#addFriendRemarkField { "_s + field + u" }"_s);
    // updateCounters measures line height with the widget's font, so it has to have the same size
    // as the style sheet.
    m_message->setFont(pixelFont(kFieldTextSize, QFont::Normal, 0, font()));
    m_remark->setFont(pixelFont(kFieldTextSize, QFont::Normal, 0, font()));
    // Label and spinner cross-fade: at 0.25 the label has 75 percent opacity and the spinner 25.
    const double busy = m_busyFade->value();
    const QColor onBrand = Qt::white;
    QColor label = onBrand;
    label.setAlphaF(float(1.0 - busy));
    m_send->setText(nimbrel::tr(u"ct_send"_s));
    // A radius of 22, half the height of 44, rounds the ends completely.
    m_send->setStyleSheet(
        u"QPushButton#addFriendSendButton { background: %1; color: %2; border: none; border-radius: %3px; "
        u"font-size: 15px; font-weight: 600; }"_s.arg(theme.brand().name(QColor::HexArgb))
            .arg(label.name(QColor::HexArgb))
            .arg(kAddFriendDialogButtonHeight / 2));
    m_cancel->setStyleSheet(
        u"QPushButton#addFriendCancelButton { background: %1; color: %2; border: none; border-radius: %3px; "
        u"font-size: 15px; }"_s.arg(theme.inputFill.name(QColor::HexArgb))
            .arg(theme.textColor.name(QColor::HexArgb))
            .arg(kAddFriendDialogButtonHeight / 2));
    // The cast holds because the constructor stores a ProgressSpinner in m_sendSpinner; another
    // widget type there would break it.
    auto *spinner = static_cast<ProgressSpinner *>(m_sendSpinner);
    QColor spin = onBrand;
    spin.setAlphaF(float(busy));
    spinner->setColor(spin);
    // Hidden again once the fade has run back to 0.
    spinner->setVisible(busy > 0);
}

} // namespace nimbrel
