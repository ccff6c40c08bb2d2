/*
 * Builds the payment page for a red packet, sent either to one person or to a group, on top of
 * WalletPaymentPage. The constructor hands the base its titles and colours and adds the rows; the
 * overrides then supply a refusal, the sheet and button texts, the payment itself and the failure
 * keys. Group mode alone creates the count field and the two kind chips, so their pointers double
 * as a mode test. Edits to the count and changes of kind both end in refresh().
 */
#include "features/wallet/pages/send_red_packet_page.h"

#include "core/i18n/app_localizations.h"
#include "core/services/alert_feedback.h"
#include "features/wallet/providers/wallet_provider.h"
#include "features/wallet/widgets/wallet_colors.h"
#include "features/wallet/widgets/wallet_send_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr int kCountWidth = 80;

// Puts the translated label on the left, where stretch 1 takes the spare width, and the control at
// the right edge. The row becomes the control's parent, but has none itself until the caller
// places it.
QWidget *labelledRow(const QString &labelKey, QWidget *control)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 6, 0, 6);
    line->addWidget(new QLabel(nimbrel::tr(labelKey), row), 1);
    control->setParent(row);
    line->addWidget(control);
    return row;
}

} // namespace

// The base is initialised before the members, so the options copy chatId, name and avatar before
// the member initialisers move from them.
SendRedPacketPage::SendRedPacketPage(QString chatId, QString name, std::optional<QString> avatar,
                                     bool isGroup, QWidget *parent)
    : WalletPaymentPage({.objectName = u"sendRedPacketPage"_s,
                         .accent = QColor::fromRgba(wallet_colors::kPacketSendRed),
                         .titleKey = isGroup ? u"wa_send_group_red_packet"_s : u"wa_send_red_packet"_s,
                         .partyLabelKey = isGroup ? u"wa_group_red_packet"_s : u"wa_send_to_label"_s,
                         .partyName = name,
                         .avatar = avatar,
                         .avatarId = chatId,
                         .avatarSize = 44,
                         .amountLabelKey = u"wa_red_packet_amount"_s,
                         .promptKey = u"wa_set_pay_password_before_red_packet"_s},
                        parent)
    , m_chatId(std::move(chatId))
    , m_name(std::move(name))
    , m_avatar(std::move(avatar))
    , m_isGroup(isGroup)
    , m_greeting(new QLineEdit)
{
    if (m_isGroup) {
        m_count = new QLineEdit(u"1"_s);
        m_count->setObjectName(u"redPacketCount"_s);
        m_count->setPlaceholderText(u"1"_s);
        m_count->setAlignment(Qt::AlignRight);
        m_count->setFixedWidth(kCountWidth);
        // Digits alone rule out a minus sign, but the pattern still lets through an empty field
        // and "0"; count() and ownRefusal() deal with those.
        m_count->setValidator(new QRegularExpressionValidator(QRegularExpression(u"\\d*"_s), m_count));
        auto *count = new QWidget;
        auto *countLine = new QHBoxLayout(count);
        countLine->setContentsMargins(0, 0, 0, 0);
        countLine->addWidget(m_count);
        countLine->addWidget(new QLabel(nimbrel::tr(u"wa_count_unit_suffix"_s), count));
        addRow(labelledRow(u"wa_red_packet_count"_s, count));

        auto *kinds = new QWidget;
        auto *kindLine = new QHBoxLayout(kinds);
        kindLine->setContentsMargins(0, 0, 0, 0);
        m_luckyChip = new QPushButton(nimbrel::tr(u"wa_lucky"_s), kinds);
        m_luckyChip->setObjectName(u"redPacketLucky"_s);
        m_normalChip = new QPushButton(nimbrel::tr(u"wa_normal"_s), kinds);
        m_normalChip->setObjectName(u"redPacketNormal"_s);
        for (QPushButton *chip : {m_luckyChip, m_normalChip}) {
            // Without focus, a click on a chip leaves the keyboard in the field being edited.
            chip->setFocusPolicy(Qt::NoFocus);
            chip->setCursor(Qt::PointingHandCursor);
            kindLine->addWidget(chip);
        }
        connect(m_luckyChip, &QPushButton::clicked, this, [this] {
            alertFeedback().haptic(HapticKind::Light);
            setLucky(true);
        });
        connect(m_normalChip, &QPushButton::clicked, this, [this] {
            alertFeedback().haptic(HapticKind::Light);
            setLucky(false);
        });
        addRow(labelledRow(u"wa_red_packet_type"_s, kinds));
        connect(m_count, &QLineEdit::textChanged, this, [this] { refresh(); });
    }
    m_greeting->setObjectName(u"redPacketGreeting"_s);
    m_greeting->setText(nimbrel::tr(u"wa_greeting_default"_s));
    // Same text as the default greeting, so a cleared field shows what pay() will send in its
    // place.
    m_greeting->setPlaceholderText(nimbrel::tr(u"wa_greeting_default"_s));
    m_greeting->setFrame(false);
    m_greeting->setMinimumHeight(44);
    limitVisibleCharacters(m_greeting, kGreetingLimit);
    addRow(m_greeting);
    finishSetup();
    // Comes after the chips exist, because it paints them; in a one-to-one page it just sets the
    // flag and refreshes.
    setLucky(true);
}

// Keeps the flag and the chips in step: the styles are given opposite arguments, so exactly one
// chip is red.
void SendRedPacketPage::setLucky(bool lucky)
{
    m_lucky = lucky;
    if (m_luckyChip) {
        const auto style = [](bool on) {
            return on ? u"QPushButton { background: %1; color: white; border: none; border-radius: 14px; "
                        u"padding: 5px 14px; }"_s.arg(QColor::fromRgba(wallet_colors::kPacketSendRed).name())
                      : u"QPushButton { background: rgba(128, 128, 128, 40); border: none; border-radius: "
                        u"14px; "
                        u"padding: 5px 14px; }"_s;
        };
        m_luckyChip->setStyleSheet(style(lucky));
        m_normalChip->setStyleSheet(style(!lucky));
    }
    refresh();
}

// Text that does not parse, such as an empty field, counts as one packet, matching the
// placeholder. A typed 0 does parse and is returned as 0, so ownRefusal() has to catch it.
qint64 SendRedPacketPage::count() const
{
    if (!m_count) {
        return 1;
    }
    bool ok = false;
    const qint64 typed = m_count->text().toLongLong(&ok);
    return ok ? typed : 1;
}

std::optional<QString> SendRedPacketPage::ownRefusal() const
{
    // A one-to-one packet has no count to check, so nothing is refused here.
    if (!m_isGroup) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 typed = m_count->text().toLongLong(&ok);
    if (ok && typed <= 0) {
        return nimbrel::tr(u"wa_enter_red_packet_count"_s);
    }
    const qint64 packets = count();
    // At least one cent in every packet.
    const qint64 cents = amount().toCents().value_or(0);
    // Ten packets with 0.05 give 5 < 10 and are refused, the message quoting 0.10 as the minimum;
    // 0.10 itself passes. An amount with no cents value was taken as 0 and fails here too, since
    // packets is at least 1 by now.
    if (cents < packets) {
        return nimbrel::tr(u"wa_red_packet_amount_too_small"_s,
                           {{u"count"_s, packets}, {u"amount"_s, Decimal::fromCents(packets).toFixed(2)}});
    }
    return std::nullopt;
}

QString SendRedPacketPage::sheetTitle() const
{
    return nimbrel::tr(u"wa_confirm_payment"_s);
}

QString SendRedPacketPage::sheetSubtitle() const
{
    return m_isGroup ? nimbrel::tr(u"wa_red_packet_count_n"_s, {{u"count"_s, count()}})
                     : nimbrel::tr(u"wa_send_to"_s, {{u"name"_s, m_name}});
}

QString SendRedPacketPage::buttonText() const
{
    const Decimal value = amount();
    // An amount of 5 reads as 5.00 on the button; zero gets the general invitation instead.
    return value > Decimal{}
               ? nimbrel::tr(u"wa_send_red_packet_with_amount"_s, {{u"amount"_s, value.toFixed(2)}})
               : nimbrel::tr(u"wa_put_money_in_red_packet"_s);
}

QCoro::Task<bool> SendRedPacketPage::pay(QString pin)
{
    WalletNotifier *holder = wallet();
    if (!holder) {
        co_return false;
    }
    // The page can be destroyed while the request is awaited, and this pointer then turns null.
    // The greeting, kind, count and amount are therefore all read before the wait.
    const QPointer<SendRedPacketPage> self(this);
    const QString typed = m_greeting->text();
    const QString message = typed.isEmpty() ? nimbrel::tr(u"wa_greeting_default"_s) : typed;
    // m_lucky is also true on a one-to-one page, because the constructor sets it, so the group
    // test is needed to send Normal there.
    const RedPacketType type = m_isGroup && m_lucky ? RedPacketType::Lucky : RedPacketType::Normal;
    auto sending =
        holder->sendRedPacket(m_chatId, message, std::move(pin), m_isGroup ? count() : 1, type, amount());
    const std::optional<RedPacketInfo> made = co_await sending;
    // self must be tested first, as isStillShown() and m_result belong to the page. An empty
    // result or a page no longer shown reports false and leaves m_result as it was.
    if (!self || !made || !isStillShown()) {
        co_return false;
    }
    m_result = made;
    co_return true;
}

// Returns the translation key, not translated text as sheetTitle() does; failureWithErrorKey()
// follows the same rule.
QString SendRedPacketPage::failureKey() const
{
    return u"wa_send_failed"_s;
}

QString SendRedPacketPage::failureWithErrorKey() const
{
    return u"wa_send_failed_with_error"_s;
}

} // namespace nimbrel
