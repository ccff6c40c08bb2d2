/*
 * Shows one transfer as a bottom sheet and lets the recipient accept or return it. The record
 * passed in is shown first, and a fetch started by the constructor then replaces it with the
 * server's. Both actions share one coroutine, act(), which sends the request and records the
 * outcome in two flags, m_accepted and m_returned. These flags outrank the status in the record,
 * and refresh() derives the texts, colours and visible buttons from both. Each coroutine checks
 * after its await that the sheet is still open before it touches a member.
 */
#include "features/wallet/widgets/transfer_detail_sheet.h"

#include "core/i18n/app_localizations.h"
#include "core/services/api/api_client.h"
#include "core/services/global_haptics.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "core/utils/async.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/modal_route.h"
#include "core/widgets/shapes.h"
#include "features/wallet/providers/wallet_status_cache.h"
#include "features/wallet/services/wallet_service.h"
#include "features/wallet/widgets/wallet_card_face.h"
#include "features/wallet/widgets/wallet_colors.h"
#include "features/wallet/widgets/wallet_sheet_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kTransferDetailSheetArea = u"Transfer";
constexpr auto kDateTimeFormat = u"yyyy-MM-dd HH:mm";
// A refusal that says the transfer is already settled ("已收款", "已退还", ...).
constexpr auto kSettledMark = u"已";

constexpr double kTransferDetailSheetTopRadius = 16;
constexpr QSizeF kTransferDetailSheetHandle{36, 4};
constexpr double kTransferDetailSheetHandleTop = 10;
constexpr int kTransferDetailSheetSide = 20;
constexpr int kTransferDetailSheetHeaderBottom = 24;
constexpr int kTransferDetailSheetIconSide = 56;
constexpr double kTransferDetailSheetIconRadius = 16;
constexpr double kTransferDetailSheetIconGlyph = 32;
constexpr double kTransferDetailSheetAmountSize = 36;
constexpr double kPartiesSize = 14;
constexpr double kTransferDetailSheetRowSize = 14;
constexpr int kRowPad = 14;
constexpr double kTransferDetailSheetErrorSize = 13;
constexpr int kTransferDetailSheetBottomPad = 16;
constexpr int kTransferDetailSheetButtonGap = 12;
// Half the strip's height of 48, which makes its ends half circles; the two values have to change
// together.
constexpr double kStripRadius = 24;
constexpr int kTransferDetailSheetStripHeight = 48;
constexpr double kTransferDetailSheetCheckSize = 20;
constexpr double kStripTextSize = 15;

// The header: a vertical gradient under rounded top corners, with the grab handle.
class Header : public QWidget {
public:
    using QWidget::QWidget;
    void setGreen(bool green)
    {
        m_green = green;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The gradient runs over the current height, so it always spans the whole header, however
        // tall the layout makes it.
        QLinearGradient fill(0, 0, 0, height());
        fill.setColorAt(
            0, QColor::fromRgb(m_green ? wallet_colors::kIncomeGreen : wallet_colors::kTransferOrange));
        fill.setColorAt(
            1, QColor::fromRgb(m_green ? wallet_colors::kIncomeGreenEnd : wallet_colors::kTransferOrangeEnd));
        p.fillPath(topRoundedRect(QRectF(rect()), kTransferDetailSheetTopRadius), fill);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(Qt::white, 0.4));
        // Centred by hand: on a header 360 wide the handle starts at (360 - 36) / 2 = 162. The
        // radius of half its height rounds the ends fully.
        p.drawRoundedRect(QRectF((width() - kTransferDetailSheetHandle.width()) / 2,
                                 kTransferDetailSheetHandleTop, kTransferDetailSheetHandle.width(),
                                 kTransferDetailSheetHandle.height()),
                          kTransferDetailSheetHandle.height() / 2, kTransferDetailSheetHandle.height() / 2);
    }

private:
    bool m_green = false;
};

// The transfer picture: a currency symbol on a translucent square.
class TransferPicture : public QWidget {
public:
    explicit TransferPicture(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setFixedSize(kTransferDetailSheetIconSide, kTransferDetailSheetIconSide);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(Qt::white, 0.2));
        p.drawRoundedRect(QRectF(rect()), kTransferDetailSheetIconRadius, kTransferDetailSheetIconRadius);
        p.setPen(Qt::white);
        p.setFont(TextStyle{.size = kTransferDetailSheetIconGlyph, .weight = 600}.font());
        p.drawText(rect(), Qt::AlignCenter, u"¥"_s);
    }
};

// The strip both sides see once the transfer is accepted.
class ReceivedStrip : public QWidget {
public:
    explicit ReceivedStrip(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setFixedHeight(kTransferDetailSheetStripHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(QColor::fromRgb(wallet_colors::kIncomeGreen), 0.1));
        p.drawRoundedRect(QRectF(rect()), kStripRadius, kStripRadius);
    }
};

} // namespace

// The order of initialisation matters. Both flags read m_info, as the parameter has been moved
// from by then, and m_header and m_actions must exist before the buttons that take them as
// parents. Labels made without a parent get one when a layout takes them in. Seeding the flags
// from the record lets a settled transfer look settled before the fetch answers.
TransferDetailSheet::TransferDetailSheet(TransferInfo info, bool isMe, QWidget *parent)
    : QWidget(parent)
    , m_info(std::move(info))
    , m_isMe(isMe)
    , m_accepted(m_info.status == TransferStatus::Accepted)
    , m_returned(m_info.status == TransferStatus::Rejected)
    , m_header(new Header(this))
    , m_close(new SheetCloseButton(22, withAlpha(Qt::white, 0.7), m_header))
    , m_amount(styledLabel(kTransferDetailSheetAmountSize, 700, Qt::white))
    , m_parties(styledLabel(kPartiesSize, 400, withAlpha(Qt::white, 0.85)))
    , m_status(styledLabel(kTransferDetailSheetRowSize, 500, Qt::black))
    , m_remarkRow(nullptr)
    , m_remark(styledLabel(kTransferDetailSheetRowSize, 500, Qt::black))
    , m_time(styledLabel(kTransferDetailSheetRowSize, 500, Qt::black))
    , m_id(styledLabel(kTransferDetailSheetRowSize, 500, Qt::black))
    , m_errorLabel(styledLabel(kTransferDetailSheetErrorSize, 400, AppTheme::current().colors.error))
    , m_actions(new QWidget)
    , m_returnButton(new SheetPillButton(SheetPillButton::Style::Outlined, m_actions))
    , m_acceptButton(new SheetPillButton(SheetPillButton::Style::Filled, m_actions))
    , m_receivedStrip(new ReceivedStrip)
    , m_receivedText(styledLabel(kStripTextSize, 600, QColor::fromRgb(wallet_colors::kIncomeGreen)))
{
    setObjectName(u"transferDetailSheet"_s);
    m_close->setObjectName(u"transferSheetClose"_s);
    m_amount->setObjectName(u"transferSheetAmount"_s);
    m_parties->setObjectName(u"transferSheetParties"_s);
    m_status->setObjectName(u"transferSheetStatus"_s);
    m_remark->setObjectName(u"transferSheetRemark"_s);
    m_time->setObjectName(u"transferSheetTime"_s);
    m_id->setObjectName(u"transferSheetId"_s);
    m_errorLabel->setObjectName(u"transferSheetError"_s);
    m_returnButton->setObjectName(u"transferReturnButton"_s);
    m_acceptButton->setObjectName(u"transferAcceptButton"_s);
    m_receivedStrip->setObjectName(u"transferReceivedStrip"_s);
    m_receivedText->setObjectName(u"transferReceivedText"_s);

    // Header
    auto *headerColumn = new QVBoxLayout(m_header);
    headerColumn->setContentsMargins(kTransferDetailSheetSide, 0, kTransferDetailSheetSide,
                                     kTransferDetailSheetHeaderBottom);
    headerColumn->setSpacing(0);
    auto *topRow = new QHBoxLayout;
    topRow->addSpacing(40);
    topRow->addStretch();
    topRow->addWidget(m_close);
    headerColumn->addLayout(topRow);
    headerColumn->addSpacing(16);
    headerColumn->addWidget(new TransferPicture, 0, Qt::AlignHCenter);
    headerColumn->addSpacing(16);
    headerColumn->addWidget(m_amount, 0, Qt::AlignHCenter);
    headerColumn->addSpacing(6);
    headerColumn->addWidget(m_parties, 0, Qt::AlignHCenter);

    // Body
    auto *body = new QVBoxLayout;
    body->setContentsMargins(kTransferDetailSheetSide, 20, kTransferDetailSheetSide, 0);
    body->setSpacing(0);
    // Builds one line with a grey label on the left and the given value on the right. The label
    // has no text yet: it is appended to m_rowLabels, and refresh() fills in the texts by
    // position. The calls below must therefore keep the order of the list there: status, remark,
    // time, id.
    const auto addRow = [this, body](QLabel *value, bool divided) {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, kRowPad, 0, kRowPad);
        QLabel *label =
            styledLabel(kTransferDetailSheetRowSize, 400, QColor::fromRgb(wallet_colors::kSheetGrey));
        m_rowLabels.append(label);
        line->addWidget(label);
        line->addStretch();
        line->addWidget(value);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        body->addWidget(row);
        if (divided) {
            auto *divider = new SheetDivider;
            m_dividers.append(divider);
            body->addWidget(divider);
        }
        return row;
    };
    addRow(m_status, true);
    // The one row whose container is kept, so that refresh() can hide label and value together
    // when there is no remark.
    m_remarkRow = addRow(m_remark, true);
    addRow(m_time, true);
    addRow(m_id, false);
    m_errorLabel->setContentsMargins(0, 16, 0, 0);
    m_errorLabel->setWordWrap(true);
    body->addWidget(m_errorLabel);

    // Bottom
    auto *buttons = new QHBoxLayout(m_actions);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(kTransferDetailSheetButtonGap);
    // Stretch factors of 1 and 2 give accepting twice the width of returning. With 372 pixels
    // available and a gap of 12, the buttons get 120 and 240, as long as neither needs more.
    buttons->addWidget(m_returnButton, 1);
    buttons->addWidget(m_acceptButton, 2);
    m_acceptButton->setColors(QColor::fromRgb(wallet_colors::kIncomeGreen), Qt::white);
    m_acceptButton->setTextSize(16, 600);
    m_returnButton->setTextSize(15, 500);
    auto *strip = new QHBoxLayout(m_receivedStrip);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(8);
    auto *check =
        styledLabel(kTransferDetailSheetCheckSize, 700, QColor::fromRgb(wallet_colors::kIncomeGreen));
    check->setText(u"✓"_s);
    strip->addStretch();
    strip->addWidget(check);
    strip->addWidget(m_receivedText);
    strip->addStretch();
    auto *bottom = new QVBoxLayout;
    bottom->setContentsMargins(kTransferDetailSheetSide, 0, kTransferDetailSheetSide,
                               kTransferDetailSheetBottomPad);
    bottom->addWidget(m_actions);
    bottom->addWidget(m_receivedStrip);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addLayout(body);
    column->addStretch();
    column->addLayout(bottom);

    closeSheetOnClick(m_close, this);
    connect(m_acceptButton, &QAbstractButton::clicked, this, &TransferDetailSheet::accept);
    connect(m_returnButton, &QAbstractButton::clicked, this, &TransferDetailSheet::reject);
    followThemeAndLanguage(this, [this] { refresh(); });
    // Started last because the reply ends in refresh(), which relies on all the rows, buttons and
    // labels built above.
    spawn(kTransferDetailSheetArea, fetchDetail());
}

QSize TransferDetailSheet::sizeHint() const
{
    return walletSheetSize(this, kHeightShare);
}

// Cuts the text for display only; requests use the full id. An id of exactly kShownIdLength
// characters is left whole, and a longer one keeps its first kShownIdLength characters followed by
// three dots.
QString TransferDetailSheet::shownId(const QString &id)
{
    return id.size() > kShownIdLength ? id.left(kShownIdLength) + u"..."_s : id;
}

// The flags are needed beside the status. After a successful accept or return, act() sets a flag
// but does not fetch, so the record may still say pending. Without the flags the buttons would
// come back.
bool TransferDetailSheet::canAct() const
{
    return !m_accepted && !m_returned && current().status == TransferStatus::Pending;
}

// The flags are asked before the record for the same reason as in canAct(). What remains is
// expired or pending, so a status other than these two would read as pending.
QString TransferDetailSheet::statusText() const
{
    if (m_accepted) {
        return nimbrel::tr(u"cd_transfer_received"_s);
    }
    if (m_returned) {
        return nimbrel::tr(u"cd_transfer_returned"_s);
    }
    return nimbrel::tr(current().status == TransferStatus::Expired ? u"cd_transfer_expired"_s
                                                                   : u"cd_transfer_pending"_s);
}

QColor TransferDetailSheet::statusColor() const
{
    if (m_accepted) {
        return QColor::fromRgb(wallet_colors::kIncomeGreen);
    }
    if (m_returned) {
        return AppTheme::current().colors.error;
    }
    // Neither flag is set at this point, so canAct() comes down to the status: orange while
    // pending, grey for an expired transfer.
    return QColor::fromRgb(canAct() ? wallet_colors::kTransferOrange : wallet_colors::kSheetGrey);
}

// Rebuilds everything visible from the members and the current theme. It can be called again after
// a reply, a failure, or a change of theme or language, and it changes none of the sheet's data.
void TransferDetailSheet::refresh()
{
    const bool dark = AppTheme::current().isDark();
    const TransferInfo &r = current();
    // Header is known in this source file alone, so the member has a more general type. The cast
    // holds because the constructor always creates a Header there.
    static_cast<Header *>(m_header)->setGreen(m_accepted);
    m_amount->setText(formatYuan(r.amount));
    // Names the other party: the receiver when the user sent the money, the sender otherwise. An
    // empty name is replaced by a general word, so the sentence never has a hole.
    const QString other = m_isMe ? r.receiverName : r.senderName;
    const QString name = other.isEmpty() ? nimbrel::tr(u"cd_friend"_s) : other;
    m_parties->setText(nimbrel::tr(m_isMe ? u"cd_transfer_to"_s : u"cd_transfer_from"_s, {{u"name", name}}));

    const QColor label = dark ? withAlpha(Qt::white, 0.54) : QColor::fromRgb(wallet_colors::kSheetGrey);
    const QColor value = dark ? QColor(Qt::white) : withAlpha(Qt::black, 0.87);
    const QStringList labels = {nimbrel::tr(u"cd_current_status"_s), nimbrel::tr(u"cd_transfer_remark"_s),
                                nimbrel::tr(u"cd_transfer_time"_s), nimbrel::tr(u"cd_transfer_id"_s)};
    // Texts are matched to the rows by index. Should there be more rows than texts, value() gives
    // an empty string instead of reading past the end.
    for (qsizetype i = 0; i < m_rowLabels.size(); ++i) {
        restyleLabel(m_rowLabels[i], kTransferDetailSheetRowSize, 400, label);
        m_rowLabels[i]->setText(labels.value(i));
    }
    for (SheetDivider *divider : std::as_const(m_dividers)) {
        divider->setColor(dark ? withAlpha(Qt::white, 0.1)
                               : QColor::fromRgb(wallet_colors::kSheetDividerLight));
    }
    restyleLabel(m_status, kTransferDetailSheetRowSize, 500, statusColor());
    m_status->setText(statusText());
    const QString remark = r.remark.value_or(QString());
    m_remarkRow->setVisible(!remark.isEmpty());
    restyleLabel(m_remark, kTransferDetailSheetRowSize, 500, value);
    m_remark->setText(remark);
    restyleLabel(m_time, kTransferDetailSheetRowSize, 500, value);
    // Converted to the device's time zone before formatting, in 24-hour form. An invalid time
    // gives an empty text.
    m_time->setText(r.createdAt.toDateTime().toLocalTime().toString(kDateTimeFormat));
    restyleLabel(m_id, kTransferDetailSheetRowSize, 500, value);
    m_id->setText(shownId(r.id));
    m_errorLabel->setVisible(m_error.has_value());
    m_errorLabel->setText(m_error.value_or(QString()));

    // Just the recipient of a transfer that is still open gets the two buttons. The strip is for
    // both sides and needs acceptance, which also makes canAct() false, so the two never appear
    // together. A returned or expired transfer shows neither.
    const bool offerActions = !m_isMe && canAct();
    m_actions->setVisible(offerActions);
    m_receivedStrip->setVisible(!offerActions && m_accepted);
    m_receivedText->setText(nimbrel::tr(u"cd_received_amount"_s, {{u"amount", r.amount.toFixed(2)}}));
    m_returnButton->setText(nimbrel::tr(u"cd_return_transfer"_s));
    m_returnButton->setColors(dark ? withAlpha(Qt::white, 0.3) : QColor::fromRgb(wallet_colors::kSheetGrey),
                              value);
    m_acceptButton->setText(nimbrel::tr(u"cd_confirm_receipt"_s));
    // The spinner is on the accept button whichever action is running, but both buttons are
    // disabled, so accepting and returning cannot be under way at the same time.
    m_acceptButton->setBusy(m_busy);
    m_acceptButton->setEnabled(!m_busy);
    m_returnButton->setEnabled(!m_busy);
    update();
}

void TransferDetailSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor background =
        AppTheme::current().isDark() ? QColor::fromRgb(wallet_colors::kSheetDark) : QColor(Qt::white);
    // Fills the whole sheet with the same corner radius as the header on top of it, so no
    // background shows outside the header's rounded corners.
    p.fillPath(topRoundedRect(QRectF(rect()), kTransferDetailSheetTopRadius), background);
}

void TransferDetailSheet::resizeEvent(QResizeEvent *)
{
    m_acceptButton->setBusy(m_busy);
}

void TransferDetailSheet::accept()
{
    // act() raises m_busy before its first await, so a second click in the meantime ends here.
    if (m_busy || m_accepted) {
        return;
    }
    spawn(kTransferDetailSheetArea, act(Action::Accept));
}

void TransferDetailSheet::reject()
{
    // A transfer that was accepted or already returned cannot be sent back from here, and a
    // request in progress blocks the next one.
    if (m_busy || m_accepted || m_returned) {
        return;
    }
    spawn(kTransferDetailSheetArea, act(Action::Reject));
}

// Takes over the server's record. The weak pointer is made before the await because the sheet may
// be gone afterwards, and sheetIsOpen() has to pass before any member is used. When no record
// comes, the error is logged and the sheet goes on showing what it had.
QCoro::Task<> TransferDetailSheet::fetchDetail()
{
    const QPointer<QWidget> self(this);
    auto fetching = fetchTransfer(m_info.id);
    const WalletRecordFetch<TransferInfo> fetched = co_await fetching;
    if (!sheetIsOpen(self)) {
        co_return;
    }
    if (!fetched.record) {
        log(kTransferDetailSheetArea, u"Fetch detail error: "_s + fetched.error);
        co_return;
    }
    m_fetched = fetched.record;
    // Both flags are set anew from the status, so they can also go back to false. That keeps them
    // in step with the record just stored.
    m_accepted = m_fetched->status == TransferStatus::Accepted;
    m_returned = m_fetched->status == TransferStatus::Rejected;
    refresh();
}

// Runs an accept or a return from click to outcome. Setting m_busy and dropping the old error
// before the refresh disables the buttons and clears the last message while the request runs. The
// id is copied into the coroutine, which needs it again after the await to drop the cached entry.
QCoro::Task<> TransferDetailSheet::act(Action action)
{
    const QPointer<QWidget> self(this);
    const QString id = m_info.id;
    m_busy = true;
    m_error.reset();
    refresh();
    WalletService *wallet = sharedWalletService();
    // The first test covers a missing service, so neither call below it is made on a null pointer.
    // All three branches give a task of one type, and a single await handles them.
    auto sending = !wallet                    ? noWalletService()
                   : action == Action::Accept ? wallet->acceptTransfer(id)
                                              : wallet->rejectTransfer(id);
    const ApiResponse<Json> reply = co_await sending;
    if (!sheetIsOpen(self)) {
        co_return;
    }
    // Reset ahead of every outcome, so that the refresh in each branch enables the buttons again.
    m_busy = false;
    if (reply.code == -1) {
        // Nothing reached the server or nothing came back: the server's answer is unknown.
        log(kTransferDetailSheetArea, (action == Action::Accept ? u"Accept error: "_s : u"Reject error: "_s) +
                                          reply.message.value_or(QString()));
        m_error = nimbrel::tr(action == Action::Accept ? u"cd_accept_transfer_failed"_s
                                                       : u"cd_return_transfer_failed"_s);
        refresh();
        co_return;
    }
    // The server answered and refused, so its own message is shown. Unlike a red packet claim, a
    // success needs no data here, because the amount is already known from the record.
    if (!reply.isSuccess()) {
        m_error = reply.message.value_or(QString());
        refresh();
        // Only an accept looks again: a refused return leaves the record as it was shown.
        if (action == Action::Accept && m_error->contains(kSettledMark)) {
            // Someone may have settled the transfer on another device. The fetch then sets the
            // flags from the server's status and the buttons give way to the real state, while the
            // message stays visible.
            auto fetching = fetchDetail();
            co_await fetching;
        }
        co_return;
    }
    // Just the flag changes, and the stored record keeps its old status. This is enough for
    // refresh(), as canAct(), statusText() and statusColor() test the flags first.
    if (action == Action::Accept) {
        m_accepted = true;
    } else {
        m_returned = true;
    }
    refresh();
    GlobalHaptics::medium();
    // Drops the cached transfer before the cards are told, so that a card asking again is not
    // answered with the old state. Without a cache this step is skipped and the cards are still
    // told.
    if (WalletStatusCache *cache = currentWalletStatusCache()) {
        cache->invalidateTransfer(id);
    }
    notifyWalletCards();
}

} // namespace nimbrel
