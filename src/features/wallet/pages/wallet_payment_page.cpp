/*
 * Runs a payment form whose look and wording come from a Setup value and whose actual payment is
 * left to a subclass. The constructor builds the widgets, then the subclass adds its rows and
 * calls finishSetup(), which hooks up theme and texts. From then on every change, whether a typed
 * amount, a wallet update or the loading flag, ends in refresh(), which redraws the page from its
 * fields. Sending is a coroutine that checks the amount, asks for the pay password and awaits the
 * subclass's pay(). Since the page can be popped or deleted during a wait, the code looks again
 * after waiting before it touches the page.
 */
#include "features/wallet/pages/wallet_payment_page.h"

#include "core/i18n/app_localizations.h"
#include "core/router/navigator.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/progress_spinner.h"
#include "features/wallet/providers/wallet_provider.h"
#include "features/wallet/utils/amount_keys.h"
#include "features/wallet/widgets/amount_keypad_sheet.h"
#include "features/wallet/widgets/pay_password_sheet.h"
#include "features/wallet/widgets/wallet_send_kit.h"
#include "features/wallet/widgets/wallet_style.h"
#include "shared/widgets/avatar_widget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kWalletPaymentPageArea = u"Wallet";
// Used both for the button's fixed height and for centring the spinner in it, so changing it here
// keeps the two in step.
constexpr int kWalletPaymentPageButtonHeight = 50;
constexpr int kWalletPaymentPageSpinner = 20;

} // namespace

// The initialisers read m_setup.accent rather than setup.accent because setup has already been
// moved from; this relies on m_setup being declared before m_amountRow. Nothing here may call
// refresh() or the text hooks directly: buttonText() is pure virtual and the subclass part does
// not exist yet.
WalletPaymentPage::WalletPaymentPage(Setup setup, QWidget *parent)
    : QWidget(parent)
    , m_setup(std::move(setup))
    , m_bar(nullptr)
    , m_barTitle(nullptr)
    , m_balanceChip(new QLabel)
    , m_rows(new QVBoxLayout)
    , m_amountRow(new WalletAmountRow(m_setup.accent))
    , m_sendButton(new QPushButton)
    , m_sendSpinner(new ProgressSpinner(kWalletPaymentPageSpinner, m_sendButton))
{
    setObjectName(m_setup.objectName);
    setAutoFillBackground(true);
    m_wallet = providerContainer().watch(walletProvider, [this] { refresh(); });
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_bar = makeWalletTitleBar(this, m_setup.objectName + u"Back"_s, &m_barTitle, Qt::white);
    // A plain child widget does not paint its palette's Window colour unless this is on, and
    // applyTheme() colours the bar through that palette entry.
    m_bar->setAutoFillBackground(true);
    column->addWidget(m_bar);

    auto *header = new QWidget(this);
    header->setObjectName(m_setup.objectName + u"Header"_s);
    header->setAutoFillBackground(true);
    QPalette headerPalette = header->palette();
    headerPalette.setColor(QPalette::Window, m_setup.accent);
    header->setPalette(headerPalette);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 8, 20, 36);
    auto *avatar = new AvatarWidget({.name = m_setup.partyName,
                                     .avatar = m_setup.avatar.value_or(QString()),
                                     .id = m_setup.avatarId,
                                     .size = double(m_setup.avatarSize)},
                                    header);
    headerRow->addWidget(avatar);
    auto *who = new QVBoxLayout;
    auto *label = new QLabel(nimbrel::tr(m_setup.partyLabelKey), header);
    label->setStyleSheet(u"color: rgba(255, 255, 255, 200); font-size: 12px;"_s);
    who->addWidget(label);
    auto *name = new QLabel(m_setup.partyName, header);
    name->setObjectName(m_setup.objectName + u"Name"_s);
    name->setStyleSheet(u"color: white; font-size: 17px; font-weight: 600;"_s);
    who->addWidget(name);
    headerRow->addLayout(who, 1);
    m_balanceChip->setObjectName(m_setup.objectName + u"Balance"_s);
    m_balanceChip->setStyleSheet(u"color: white; background: rgba(255, 255, 255, 50); border-radius: 12px; "
                                 u"padding: 4px 10px; font-size: 12px;"_s);
    headerRow->addWidget(m_balanceChip);
    column->addWidget(header);

    auto *card = new QFrame(this);
    card->setObjectName(m_setup.objectName + u"Card"_s);
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(20, 16, 20, 8);
    cardColumn->setSpacing(4);
    auto *amountLabel = new QLabel(nimbrel::tr(m_setup.amountLabelKey), card);
    amountLabel->setObjectName(m_setup.objectName + u"AmountLabel"_s);
    cardColumn->addWidget(amountLabel);
    m_amountRow->setObjectName(m_setup.objectName + u"Amount"_s);
    m_amountRow->setParent(card);
    connect(m_amountRow, &QAbstractButton::clicked, this, &WalletPaymentPage::editAmount);
    cardColumn->addWidget(m_amountRow);
    // Still empty at this point; addRow() fills it later, so a subclass's rows land inside the
    // card, under the amount.
    cardColumn->addLayout(m_rows);
    auto *cardHolder = new QVBoxLayout;
    cardHolder->setContentsMargins(16, 0, 16, 0);
    cardHolder->addWidget(card);
    column->addSpacing(12);
    column->addLayout(cardHolder);
    column->addSpacing(24);

    m_sendButton->setObjectName(m_setup.objectName + u"Send"_s);
    m_sendButton->setFixedHeight(kWalletPaymentPageButtonHeight);
    m_sendButton->setCursor(Qt::PointingHandCursor);
    m_sendButton->setFocusPolicy(Qt::NoFocus);
    connect(m_sendButton, &QPushButton::clicked, this, &WalletPaymentPage::send);
    auto *buttonHolder = new QVBoxLayout;
    buttonHolder->setContentsMargins(16, 0, 16, 0);
    buttonHolder->addWidget(m_sendButton);
    column->addLayout(buttonHolder);
    column->addStretch(1);
    m_sendSpinner->setColor(Qt::white);
}

// Kept apart from the constructor because refresh() calls buttonText(), which can only be
// dispatched once the subclass is being constructed. The subclass therefore calls this last, when
// the fields its texts read are set.
void WalletPaymentPage::finishSetup()
{
    followThemeAndLanguage(this, [this] {
        applyTheme();
        refresh();
    });
}

WalletPaymentPage::~WalletPaymentPage() = default;

// Borrowed pointer, null when there is no watch; callers must check it and must not delete it.
WalletNotifier *WalletPaymentPage::wallet() const
{
    return m_wallet ? &m_wallet.get() : nullptr;
}

bool WalletPaymentPage::isStillShown() const
{
    return walletPageIsShown(this);
}

Decimal WalletPaymentPage::amount() const
{
    return typedAmount(m_amountText);
}

// Decides only whether the button is enabled. send() can also be called directly, so the loading
// flag and the amount are tested again on that path.
bool WalletPaymentPage::canSend() const
{
    return amount() > Decimal{} && !m_loading;
}

void WalletPaymentPage::addRow(QWidget *row)
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(u"background: %1; border: none;"_s.arg(AppTheme::current().divider.name()));
    m_rows->addWidget(line);
    m_rows->addWidget(row);
}

void WalletPaymentPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Show events repeat, for instance when the page is uncovered, so the flag limits the reload
    // to the first one that finds a wallet holder.
    if (!m_started && m_wallet) {
        m_started = true;
        // After the first frame: a visible reload, so the balance and the pay-password flag are current.
        const QPointer<WalletPaymentPage> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self && self->m_wallet) {
                    spawn(kWalletPaymentPageArea, self->m_wallet->loadWallet());
                }
            },
            Qt::QueuedConnection);
    }
}

void WalletPaymentPage::editAmount()
{
    spawn(kWalletPaymentPageArea, runEditAmount());
}

QCoro::Task<> WalletPaymentPage::runEditAmount()
{
    const QPointer<WalletPaymentPage> self(this);
    auto typing = showAmountSheet(this, nimbrel::tr(m_setup.amountLabelKey), m_amountText, m_setup.accent);
    const std::optional<QString> typed = co_await typing;
    // An empty optional means the sheet gave no amount, and the earlier text then stays as it was.
    if (!self || !typed) {
        co_return;
    }
    setAmountText(*typed);
}

void WalletPaymentPage::setAmountText(const QString &text)
{
    m_amountText = text;
    refresh();
}

void WalletPaymentPage::send()
{
    if (m_loading) {
        return;
    }
    spawn(kWalletPaymentPageArea, runSend());
}

QCoro::Task<> WalletPaymentPage::runSend()
{
    // Read once, before any wait, so the balance check and the figure on the password sheet use
    // the same amount.
    const Decimal value = amount();
    if (!(value > Decimal{})) {
        showWalletMessage(this, nimbrel::tr(u"wa_enter_valid_amount"_s));
        co_return;
    }
    if (const std::optional<QString> refusal = ownRefusal()) {
        showWalletMessage(this, *refusal);
        co_return;
    }
    // A copy, so the balance and the pay-password flag below come from the same moment. With no
    // wallet loaded the balance counts as zero, and any positive amount is refused as
    // insufficient.
    const WalletState state = m_wallet ? m_wallet->state() : WalletState{};
    const Decimal balance = state.wallet ? state.wallet->balance : Decimal{};
    // Strictly less, so the whole balance can be spent: with 10.00 available, 10.00 passes and
    // 10.01 is refused.
    if (balance < value) {
        showWalletMessage(this, nimbrel::tr(u"wa_insufficient_balance"_s));
        co_return;
    }
    // The payment ends here even if a password gets set during the prompt; the user has to press
    // send again, which repeats the checks with fresh state.
    if (state.wallet && !state.wallet->hasPayPassword) {
        auto prompting = promptSetPayPassword(this, m_setup.promptKey);
        co_await prompting;
        co_return;
    }
    const QPointer<WalletPaymentPage> self(this);
    auto asking = showPayPasswordDialog(this, sheetTitle(), sheetSubtitle(), u"¥"_s + value.toFixed(2));
    std::optional<QString> pin = co_await asking;
    // A popped page can outlive its place in the stack while it waits for deletion, so a live
    // pointer alone is not enough to go on and pay.
    if (!self || !pin || !isStillShown()) {
        co_return;
    }
    m_loading = true;
    refresh();
    bool paid = false;
    try {
        auto paying = pay(std::move(*pin));
        // Emptied before the wait, so this coroutine does not hold its own copy of the password
        // while the payment runs.
        pin.reset();
        paid = co_await paying;
    } catch (const std::exception &e) {
        // Loading is cleared before the message so the form can be used again; if the page is
        // gone, the failure ends silently.
        if (self) {
            m_loading = false;
            refresh();
            showWalletMessage(
                this, nimbrel::tr(failureWithErrorKey(), {{u"error"_s, QString::fromUtf8(e.what())}}));
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    // Reset ahead of the shown check, so success, refusal and a popped page all leave the loading
    // state.
    m_loading = false;
    refresh();
    if (!isStillShown()) {
        co_return;
    }
    if (paid) {
        close();
        co_return;
    }
    // Read anew, because the snapshot taken above predates the payment and cannot hold its error.
    const std::optional<QString> error = m_wallet ? m_wallet->state().error : std::nullopt;
    showWalletMessage(this, walletFailureText(error, nimbrel::tr(failureKey())));
}

void WalletPaymentPage::close()
{
    popWalletPage(this);
}

void WalletPaymentPage::refresh()
{
    m_barTitle->setText(nimbrel::tr(m_setup.titleKey));
    // A pointer is enough here, unlike in runSend(), since nothing suspends while it is in use.
    const WalletState *state = m_wallet ? &m_wallet->state() : nullptr;
    const Decimal balance = state && state->wallet ? state->wallet->balance : Decimal{};
    m_balanceChip->setText(nimbrel::tr(u"wa_balance_amount"_s, {{u"amount"_s, balance.toFixed(2)}}));
    m_amountRow->setAmountText(m_amountText);
    m_sendButton->setText(m_loading ? QString() : buttonText());
    m_sendButton->setEnabled(canSend());
    m_sendSpinner->setVisible(m_loading);
    // Centres the spinner by hand, as it is in no layout: on a button 343 wide, x is (343 - 20) /
    // 2 = 161 and y is (50 - 20) / 2 = 15.
    m_sendSpinner->move((m_sendButton->width() - kWalletPaymentPageSpinner) / 2,
                        (kWalletPaymentPageButtonHeight - kWalletPaymentPageSpinner) / 2);
}

void WalletPaymentPage::applyTheme()
{
    const AppTheme &theme = AppTheme::current();
    QPalette pal = palette();
    pal.setColor(QPalette::Window, theme.scaffoldBackground);
    setPalette(pal);
    QPalette bar = m_bar->palette();
    bar.setColor(QPalette::Window, m_setup.accent);
    m_bar->setPalette(bar);
    m_barTitle->setStyleSheet(u"color: white; font-size: 17px; font-weight: 600;"_s);
    const QColor card = theme.isDark() ? theme.card.background : QColor(Qt::white);
    // Finds the card by the name the constructor gave it, and the result is used unchecked, so
    // both places must build the same name. The #name selector keeps the background and radius off
    // the dividers and labels inside, which are QFrames too.
    findChild<QFrame *>(m_setup.objectName + u"Card"_s)
        ->setStyleSheet(u"QFrame#%1 { background: %2; border-radius: 14px; } QLabel { color: %3; }"_s.arg(
            m_setup.objectName + u"Card"_s, card.name(), theme.secondaryText.name()));
    // The disabled look is the accent at alpha 110 of 255, roughly 43 %, and it also shows during
    // a payment because canSend() is false then.
    m_sendButton->setStyleSheet(
        u"QPushButton { background: %1; color: white; border: none; border-radius: 12px; font-size: 16px; "
        u"font-weight: 600; } QPushButton:disabled { background: rgba(%2, %3, %4, 110); }"_s
            .arg(m_setup.accent.name())
            .arg(m_setup.accent.red())
            .arg(m_setup.accent.green())
            .arg(m_setup.accent.blue()));
}

} // namespace nimbrel
