/*
 * Fills in the payment page for a transfer to one person: the constructor hands over the fixed
 * texts and party details and adds the remark row, while the overrides supply the texts that
 * depend on the name, the amount or a failure. pay() sends the transfer through the wallet state
 * holder and keeps the server's answer in m_result before reporting success.
 */
#include "features/wallet/pages/transfer_page.h"

#include "core/i18n/app_localizations.h"
#include "features/wallet/providers/wallet_provider.h"
#include "features/wallet/widgets/wallet_colors.h"
#include "features/wallet/widgets/wallet_send_kit.h"

#include <QLineEdit>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace nimbrel {

// The base is initialised before the members, so it gets copies of receiverId, name and avatar and
// the members take the originals by move afterwards.
TransferPage::TransferPage(QString receiverId, QString name, std::optional<QString> avatar, QWidget *parent)
    : WalletPaymentPage({.objectName = u"transferPage"_s,
                         .accent = QColor::fromRgba(wallet_colors::kTransferOrange),
                         .titleKey = u"wa_transfer"_s,
                         .partyLabelKey = u"wa_transfer_to_label"_s,
                         .partyName = name,
                         .avatar = avatar,
                         .avatarId = receiverId,
                         .avatarSize = 48,
                         .amountLabelKey = u"wa_transfer_amount"_s,
                         .promptKey = u"wa_set_pay_password_before_transfer"_s},
                        parent)
    , m_receiverId(std::move(receiverId))
    , m_name(std::move(name))
    , m_avatar(std::move(avatar))
    , m_remark(new QLineEdit)
{
    m_remark->setObjectName(u"transferRemark"_s);
    m_remark->setPlaceholderText(nimbrel::tr(u"wa_add_transfer_note"_s));
    m_remark->setFrame(false);
    m_remark->setMinimumHeight(44);
    limitVisibleCharacters(m_remark, kRemarkLimit);
    addRow(m_remark);
    finishSetup();
}

QString TransferPage::sheetTitle() const
{
    return nimbrel::tr(u"wa_confirm_transfer"_s);
}

QString TransferPage::sheetSubtitle() const
{
    return nimbrel::tr(u"wa_transfer_to"_s, {{u"name"_s, m_name}});
}

QString TransferPage::buttonText() const
{
    // A zero amount gives the plain label; 12.5 is shown as 12.50 inside the longer one.
    const Decimal value = amount();
    return value > Decimal{} ? nimbrel::tr(u"wa_transfer_with_amount"_s, {{u"amount"_s, value.toFixed(2)}})
                             : nimbrel::tr(u"wa_transfer"_s);
}

QCoro::Task<bool> TransferPage::pay(QString pin)
{
    WalletNotifier *holder = wallet();
    if (!holder) {
        co_return false;
    }
    // The page can be destroyed while the request is under way, so self is tested first after the
    // wait, before isStillShown() or m_result touches the object.
    const QPointer<TransferPage> self(this);
    // An empty remark is sent as no remark, not as an empty string.
    const QString remark = m_remark->text();
    auto sending =
        holder->transfer(std::move(pin), m_receiverId,
                         remark.isEmpty() ? std::nullopt : std::optional<QString>(remark), amount());
    const std::optional<TransferInfo> made = co_await sending;
    if (!self || !made || !isStillShown()) {
        co_return false;
    }
    m_result = made;
    co_return true;
}

QString TransferPage::failureKey() const
{
    return u"wa_transfer_failed"_s;
}

QString TransferPage::failureWithErrorKey() const
{
    return u"wa_transfer_failed_with_error"_s;
}

} // namespace nimbrel
