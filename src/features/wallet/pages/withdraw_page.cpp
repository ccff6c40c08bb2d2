/*
 * Builds the withdrawal form and takes one request from the typed amount to the server's answer.
 * Loaded methods go into m_methods; picking one copies it to m_selected and rebuilds the payee
 * inputs, whose contents gather in m_values under the field keys. Edits, wallet changes and the
 * steps of a submission lead to refresh(), which redraws labels and button from that state.
 * Submitting goes through canSubmit, validateForm, the balance, the pay password and then the
 * request, in this order. Each coroutine keeps a QPointer to the page and looks at it after
 * waiting, because the page may be gone by then.
 */
#include "features/wallet/pages/withdraw_page.h"

#include "core/i18n/app_localizations.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/check.h"
#include "core/utils/log.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/progress_spinner.h"
#include "features/wallet/models/withdraw_method.h"
#include "features/wallet/providers/wallet_provider.h"
#include "features/wallet/services/wallet_service.h"
#include "features/wallet/utils/amount_keys.h"
#include "features/wallet/widgets/pay_password_sheet.h"
#include "features/wallet/widgets/wallet_colors.h"
#include "features/wallet/widgets/wallet_form_kit.h"
#include "features/wallet/widgets/wallet_send_kit.h"
#include "features/wallet/widgets/wallet_sheet_kit.h"
#include "features/wallet/widgets/wallet_style.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kWithdrawPageArea = u"Withdraw";
// Together with the spinner's size this gives the spinner's place in refresh(), so the button's
// fixed height and that sum must use the same constant.
constexpr int kWithdrawPageButtonHeight = 50;
constexpr int kWithdrawPageSpinner = 20;
constexpr int kInputHeight = 44;

// The colour stays a plain QRgb here and becomes a QColor only when a row is built.
struct MethodLook {
    WalletIcon icon;
    QRgb color;
};

// The tile of a method's exact icon word ("Alipay" is not "alipay").
MethodLook withdrawPageLookOf(const QString &icon)
{
    if (icon == u"alipay") {
        return {WalletIcon::Wallet, wallet_colors::kMethodBlue};
    }
    if (icon == u"wechat") {
        return {WalletIcon::ChatBubble, wallet_colors::kMethodGreen};
    }
    if (icon == u"bank") {
        return {WalletIcon::Bank, wallet_colors::kMethodOrange};
    }
    // Any other word, an empty one included, still gets a tile: the card in the brand colour.
    return {WalletIcon::Card, kBrandColor};
}

// Serves both the picker's rows and the page's own selector, so a method looks the same in both;
// the fee text is the second line.
WalletPickerRow withdrawPageRowOf(const WithdrawMethodConfig &method, bool selected)
{
    const MethodLook look = withdrawPageLookOf(method.icon);
    return {.icon = look.icon,
            .tile = QColor::fromRgba(look.color),
            .name = method.name,
            .detail = method.feeText(),
            .selected = selected};
}

} // namespace

// Most widgets start without a parent and get one when their layout is placed. The spinner is made
// inside m_submitButton, which therefore has to stay declared before it. refresh() dereferences
// m_barTitle, m_amountLabel and m_methodLabel unchecked, and these exist only once the body below
// has made them, so nothing earlier may call it.
WithdrawPage::WithdrawPage(QWidget *parent)
    : QWidget(parent)
    , m_balanceLabel(new QLabel)
    , m_balanceValue(new QLabel)
    , m_allButton(new QPushButton)
    , m_amountLabel(nullptr)
    , m_amountField(new QLineEdit)
    , m_limitLine(new QLabel)
    , m_methodLabel(nullptr)
    , m_methodSelector(new WalletChoiceRow(WalletChoiceRow::Trailing::ChevronDown))
    , m_payee(new QWidget)
    , m_payeeLabel(new QLabel)
    , m_fields(new QVBoxLayout)
    , m_submitButton(new QPushButton)
    , m_submitSpinner(new ProgressSpinner(kWithdrawPageSpinner, m_submitButton))
    , m_feeLine(new QLabel)
{
    setObjectName(u"withdrawPage"_s);
    setAutoFillBackground(true);
    // A change of the wallet's state redraws the page, which is how a new balance gets into the
    // card without any call from here.
    m_wallet = providerContainer().watch(walletProvider, [this] { refresh(); });
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeWalletTitleBar(this, u"withdrawBack"_s, &m_barTitle));

    auto *scroll = new QScrollArea;
    scroll->setObjectName(u"withdrawScroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    // applyTheme() finds this widget by its name and uses the name again in the style sheet's
    // selector. Change all three together, since the result of the lookup is used without a null
    // check.
    content->setObjectName(u"withdrawContent"_s);
    auto *form = new QVBoxLayout(content);
    form->setContentsMargins(16, 12, 16, 24);
    form->setSpacing(12);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    // The balance.
    auto *balanceCard = new WalletFormCard(u"withdrawBalanceCard"_s, content);
    auto *balanceRow = new QHBoxLayout(balanceCard);
    balanceRow->setContentsMargins(16, 14, 16, 14);
    auto *balanceText = new QVBoxLayout;
    m_balanceLabel->setFont(pixelFont(13));
    balanceText->addWidget(m_balanceLabel);
    m_balanceValue->setObjectName(u"withdrawBalance"_s);
    m_balanceValue->setFont(pixelFont(24, QFont::DemiBold));
    balanceText->addWidget(m_balanceValue);
    balanceRow->addLayout(balanceText, 1);
    m_allButton->setObjectName(u"withdrawAll"_s);
    m_allButton->setCursor(Qt::PointingHandCursor);
    // Without focus, a click here leaves the cursor in the amount field or payee input the user
    // was typing in.
    m_allButton->setFocusPolicy(Qt::NoFocus);
    connect(m_allButton, &QPushButton::clicked, this, &WithdrawPage::withdrawAll);
    balanceRow->addWidget(m_allButton);
    form->addWidget(balanceCard);

    // The amount.
    auto *amountCard = new WalletFormCard(u"withdrawAmountCard"_s, content);
    auto *amountColumn = new QVBoxLayout(amountCard);
    amountColumn->setContentsMargins(16, 14, 16, 14);
    amountColumn->setSpacing(6);
    m_amountLabel = new QLabel(amountCard);
    m_amountLabel->setFont(pixelFont(13));
    amountColumn->addWidget(m_amountLabel);
    auto *amountRow = new QHBoxLayout;
    auto *yuan = new QLabel(u"¥"_s, amountCard);
    yuan->setFont(pixelFont(26, QFont::DemiBold));
    amountRow->addWidget(yuan);
    m_amountField->setObjectName(u"withdrawAmountField"_s);
    m_amountField->setPlaceholderText(u"0.00"_s);
    m_amountField->setFont(pixelFont(26, QFont::DemiBold));
    m_amountField->setFrame(false);
    m_amountField->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // The filter works on what is typed; the field is the validator's parent and deletes it.
    m_amountField->setValidator(new TextFilterValidator(&leadingAmountText, m_amountField));
    // textChanged also fires for setText(), so the amount put in by withdrawAll() updates the
    // button just as typing does.
    connect(m_amountField, &QLineEdit::textChanged, this, [this] { refresh(); });
    amountRow->addWidget(m_amountField, 1);
    amountColumn->addLayout(amountRow);
    m_limitLine->setObjectName(u"withdrawLimits"_s);
    m_limitLine->setFont(pixelFont(12));
    amountColumn->addWidget(m_limitLine);
    form->addWidget(amountCard);

    // The method and its form.
    auto *methodCard = new WalletFormCard(u"withdrawMethodCard"_s, content);
    auto *methodColumn = new QVBoxLayout(methodCard);
    methodColumn->setContentsMargins(16, 14, 16, 14);
    methodColumn->setSpacing(8);
    m_methodLabel = new QLabel(methodCard);
    m_methodLabel->setFont(pixelFont(13));
    methodColumn->addWidget(m_methodLabel);
    m_methodSelector->setObjectName(u"withdrawMethodSelector"_s);
    connect(m_methodSelector, &QAbstractButton::clicked, this, &WithdrawPage::openMethodPicker);
    methodColumn->addWidget(m_methodSelector);
    // m_payee wraps the divider, the heading and the inputs, so refresh() can hide the whole block
    // with one call while no method is selected.
    auto *payeeColumn = new QVBoxLayout(m_payee);
    payeeColumn->setContentsMargins(0, 4, 0, 0);
    payeeColumn->setSpacing(8);
    auto *divider = new SheetDivider(m_payee);
    // There is no member for the divider; applyTheme() looks it up by this name to recolour it.
    divider->setObjectName(u"withdrawDivider"_s);
    payeeColumn->addWidget(divider);
    m_payeeLabel->setObjectName(u"withdrawPayeeLabel"_s);
    m_payeeLabel->setFont(pixelFont(13));
    payeeColumn->addWidget(m_payeeLabel);
    m_fields->setSpacing(10);
    payeeColumn->addLayout(m_fields);
    m_payee->setParent(methodCard);
    methodColumn->addWidget(m_payee);
    form->addWidget(methodCard);

    // The button and the fee.
    m_submitButton->setObjectName(u"withdrawSubmit"_s);
    m_submitButton->setFixedHeight(kWithdrawPageButtonHeight);
    m_submitButton->setCursor(Qt::PointingHandCursor);
    m_submitButton->setFocusPolicy(Qt::NoFocus);
    connect(m_submitButton, &QPushButton::clicked, this, &WithdrawPage::submit);
    form->addSpacing(8);
    form->addWidget(m_submitButton);
    m_feeLine->setObjectName(u"withdrawFee"_s);
    m_feeLine->setAlignment(Qt::AlignCenter);
    m_feeLine->setFont(pixelFont(12));
    form->addWidget(m_feeLine);
    form->addStretch(1);
    m_submitSpinner->setColor(Qt::white);

    // Colours come from applyTheme() and wording from refresh(), so a change of theme or language
    // needs both.
    followThemeAndLanguage(this, [this] {
        applyTheme();
        refresh();
    });
    // Comes last because loading ends in selectMethod() or refresh(), and these touch the widgets
    // made above.
    spawn(kWithdrawPageArea, loadMethods());
}

// Defined here because the header only forward-declares WalletNotifier, while this file sees the
// whole type that m_wallet works with.
WithdrawPage::~WithdrawPage() = default;

// A widget can be shown many times, for instance after being hidden; m_started keeps the balance
// reload to the first show that has a wallet.
void WithdrawPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started || !m_wallet) {
        return;
    }
    m_started = true;
    // After the first frame: the balance refreshes without a visible loading state.
    const QPointer<WithdrawPage> self(this);
    // The queued call waits until control is back in the event loop. With the page as its context,
    // Qt drops the call if the page is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self && self->m_wallet) {
                // A silent load leaves isLoading unset when it starts, so the old balance stays in
                // view until the new one arrives.
                spawn(kWithdrawPageArea, self->m_wallet->loadWallet(WalletNotifier::Visibility::Silent));
            }
        },
        Qt::QueuedConnection);
}

bool WithdrawPage::isStillShown() const
{
    return walletPageIsShown(this);
}

Decimal WithdrawPage::amount() const
{
    return typedAmount(m_amountField->text());
}

// The balance plays no part here: an amount above it leaves the button enabled, and runSubmit()
// answers with a message.
bool WithdrawPage::canSubmit() const
{
    if (!m_selected) {
        return false;
    }
    const Decimal value = amount();
    // Both limits are inclusive: with 10 to 100, the amounts 10 and 100 pass while 9.99 and 100.01
    // do not. The separate test against zero refuses an empty field even for a method whose
    // minimum is 0.
    if (!(value > Decimal{}) || value < m_selected->minAmount || value > m_selected->maxAmount) {
        return false;
    }
    for (const FormFieldConfig &field : m_selected->fields) {
        // A key that was never filled in reads as an empty string, so untouched and emptied fields
        // count alike.
        if (field.required && m_values.value(field.key).isEmpty()) {
            return false;
        }
    }
    return true;
}

// Fills m_methods and preselects one. When the reply is unsuccessful or an exception comes, the
// list stays empty and the selector keeps its placeholder.
QCoro::Task<> WithdrawPage::loadMethods()
{
    NIMBREL_CHECK(hasProviderContainer(), co_return );
    const QPointer<WithdrawPage> self(this);
    try {
        auto loading = providerContainer().read(walletServiceProvider).getWithdrawMethods();
        const ApiResponse<QList<WithdrawMethod>> reply = co_await loading;
        if (!self) {
            co_return;
        }
        if (reply.isSuccess() && reply.data) {
            for (const WithdrawMethod &method : *reply.data) {
                m_methods.append(WithdrawMethodConfig::from(method));
            }
            // Disabled methods stay in the list and are only passed over: with the flags off, on,
            // on, index 1 is selected. If none is enabled, nothing is selected and the button
            // stays disabled.
            for (int i = 0; i < m_methods.size(); ++i) {
                if (m_methods[i].enabled) {
                    selectMethod(i);
                    break;
                }
            }
        }
    } catch (const std::exception &e) {
        log(kWithdrawPageArea, u"Load methods error: "_s + QString::fromUtf8(e.what()));
        // The wait may have ended in an exception after the page was closed, and refresh() below
        // must not run on a deleted page.
        if (!self) {
            co_return;
        }
    }
    refresh();
}

// Selecting starts the form afresh, also when the same method is picked again. An index outside
// the list changes nothing.
void WithdrawPage::selectMethod(int index)
{
    if (index < 0 || index >= m_methods.size()) {
        return;
    }
    // A copy, so the selection does not depend on the list it came from.
    m_selected = m_methods[index];
    // Must come before the rebuild: methods may use the same field key, and a value left from the
    // old form would satisfy canSubmit() while the new input looks empty.
    m_values.clear();
    buildForm();
    refresh();
}

void WithdrawPage::openMethodPicker()
{
    spawn(kWithdrawPageArea, runMethodPicker());
}

QCoro::Task<> WithdrawPage::runMethodPicker()
{
    QList<WalletPickerRow> rows;
    // Maps a picker row back to its place in m_methods, as disabled methods get no row. With the
    // flags off, on, on it holds 1 and 2, so picking row 1 selects method 2.
    QList<int> indexes;
    for (int i = 0; i < m_methods.size(); ++i) {
        if (m_methods[i].enabled) {
            rows.append(withdrawPageRowOf(m_methods[i], m_selected && m_selected->id == m_methods[i].id));
            indexes.append(i);
        }
    }
    const QPointer<WithdrawPage> self(this);
    auto picking =
        showWalletPicker(this, u"withdrawMethodPicker"_s, nimbrel::tr(u"wa_select_withdraw_method"_s), rows);
    const int picked = co_await picking;
    // An answer outside the rows, such as a negative one, leaves the current method and the typed
    // values as they are.
    if (self && picked >= 0 && picked < indexes.size()) {
        selectMethod(indexes[picked]);
    }
}

// Makes a label, an input and a hidden error line for each field of the selected method. The typed
// values are not touched here; selectMethod() has emptied them already.
void WithdrawPage::buildForm()
{
    // Every input of the previous form goes at once: nothing of it may still be found or typed into.
    m_inputs.clear();
    while (QLayoutItem *item = m_fields->takeAt(0)) {
        // takeAt() hands over the layout item, which does not own its widget, so both have to be
        // deleted.
        delete item->widget();
        delete item;
    }
    if (!m_selected) {
        return;
    }
    const AppTheme &theme = AppTheme::current();
    for (int i = 0; i < m_selected->fields.size(); ++i) {
        // A copy of the field, because the validator below keeps it for as long as the input
        // lives.
        const FormFieldConfig field = m_selected->fields[i];
        // The position makes the names unique even when fields share a key: the first field gives
        // withdrawField0, withdrawField0Label and withdrawField0Error.
        const QString name = u"withdrawField"_s + QString::number(i);
        auto *label = new QLabel(field.label, m_payee);
        label->setObjectName(name + u"Label"_s);
        label->setFont(pixelFont(13, QFont::Medium));
        label->setStyleSheet(u"color: %1;"_s.arg(theme.textColor.name()));
        m_fields->addWidget(label);
        // Exactly one of edit and choice gets set below; the code that picks between them relies
        // on that.
        FieldInput input{.field = field};
        if (field.type == FormFieldType::select) {
            auto *choice = new QComboBox(m_payee);
            choice->setObjectName(name);
            choice->setMinimumHeight(kInputHeight);
            choice->setFocusPolicy(Qt::StrongFocus);
            choice->addItems(field.options.value_or(QStringList()));
            choice->setPlaceholderText(field.hint.value_or(QString()));
            // Adding items to an empty box selects the first one. Going back to -1 afterwards
            // shows the placeholder, and the user has to make the choice, as no value is stored
            // for an option merely displayed.
            choice->setCurrentIndex(-1);
            choice->setEnabled(field.options && !field.options->isEmpty());
            // activated fires for the user's choice only, so an index set by code does not come
            // back through here.
            connect(choice, &QComboBox::activated, this, [this, choice, key = field.key](int index) {
                setValue(key, choice->itemText(index), choice);
            });
            input.choice = choice;
            m_fields->addWidget(choice);
        } else {
            auto *edit = new QLineEdit(m_payee);
            edit->setObjectName(name);
            edit->setMinimumHeight(kInputHeight);
            edit->setPlaceholderText(field.hint.value_or(QString()));
            edit->setValidator(new TextFilterValidator(
                [field](const QString &text) { return filterFieldText(field, text); }, edit));
            if (field.maxLength && *field.maxLength > 0) {
                // 32767 is QLineEdit's own default limit and caps larger values before the
                // conversion to int: 20 stays 20, 100000 becomes 32767.
                edit->setMaxLength(int(std::min<qint64>(*field.maxLength, 32767)));
            }
            if (field.type != FormFieldType::text && field.type != FormFieldType::idCard) {
                // Only a hint to on-screen keyboards; what the field accepts is decided by the
                // validator above.
                edit->setInputMethodHints(Qt::ImhDigitsOnly);
            }
            connect(edit, &QLineEdit::textChanged, this,
                    [this, edit, key = field.key](const QString &text) { setValue(key, text, edit); });
            input.edit = edit;
            m_fields->addWidget(edit);
        }
        auto *error = new QLabel(m_payee);
        error->setObjectName(name + u"Error"_s);
        error->setFont(pixelFont(12));
        error->setStyleSheet(u"color: %1;"_s.arg(QColor::fromRgba(wallet_colors::kErrorRed).name()));
        // The error line's visibility doubles as the input's failed state: setValue() and
        // applyTheme() read it back.
        error->hide();
        input.error = error;
        m_fields->addWidget(error);
        styleInput(input.edit ? static_cast<QWidget *>(input.edit) : input.choice, false);
        m_inputs.append(input);
    }
}

// The one way from an input into m_values. The input named by `from` is not written to again,
// which would disturb the cursor while the user types.
void WithdrawPage::setValue(const QString &key, const QString &value, const QWidget *from)
{
    m_values.insert(key, value);
    // Fields that share a key share one value.
    for (FieldInput &input : m_inputs) {
        if (input.field.key != key) {
            continue;
        }
        if (input.edit && input.edit != from && input.edit->text() != value) {
            // Blocks textChanged for this write; otherwise the copied text would call setValue()
            // again from the other input.
            const QSignalBlocker blocker(input.edit);
            input.edit->setText(value);
        }
        if (input.choice && input.choice != from) {
            const QSignalBlocker blocker(input.choice);
            // When no option has this text, findText() gives -1 and the box shows no choice.
            input.choice->setCurrentIndex(input.choice->findText(value));
        }
        // A message goes away as soon as its field has a value. Emptying a field brings none up;
        // only validateForm() does that.
        if (!value.isEmpty() && input.error->isVisible()) {
            input.error->hide();
            styleInput(input.edit ? static_cast<QWidget *>(input.edit) : input.choice, false);
        }
    }
    refresh();
}

// Goes through all inputs rather than stopping at the first failure, so the user sees everything
// that is missing at once.
bool WithdrawPage::validateForm()
{
    bool valid = true;
    for (FieldInput &input : m_inputs) {
        const bool failed = input.field.required && m_values.value(input.field.key).isEmpty();
        if (failed) {
            input.error->setText(
                nimbrel::tr(input.choice ? u"wa_please_select_field"_s : u"wa_please_enter_field"_s,
                            {{u"field"_s, input.field.label}}));
        }
        // Also hides the message of a field that has been filled since the last check.
        input.error->setVisible(failed);
        styleInput(input.edit ? static_cast<QWidget *>(input.edit) : input.choice, failed);
        valid = valid && !failed;
    }
    return valid;
}

// Writes the balance as text with two decimals, so 12.5 becomes 12.50; without a loaded wallet it
// writes 0.00. The method's limits are not applied here, and canSubmit() judges the result like a
// typed amount.
void WithdrawPage::withdrawAll()
{
    const WalletState *state = m_wallet ? &m_wallet->state() : nullptr;
    const Decimal balance = state && state->wallet ? state->wallet->balance : Decimal{};
    m_amountField->setText(balance.toFixed(2));
}

void WithdrawPage::submit()
{
    // The button is disabled in these cases, but submit() is public and can be called without it.
    if (!canSubmit() || m_submitting) {
        return;
    }
    spawn(kWithdrawPageArea, runSubmit());
}

// Takes the request through its checks and two server calls. From the moment m_submitting is set,
// each way out on a living page has to clear it, or the button stays disabled behind its spinner.
QCoro::Task<> WithdrawPage::runSubmit()
{
    if (!validateForm()) {
        co_return;
    }
    // Read once, so the amount shown in the password dialog is the amount sent, whatever the field
    // holds later.
    const Decimal value = amount();
    WalletNotifier *wallet = m_wallet ? &m_wallet.get() : nullptr;
    const Decimal balance = wallet && wallet->state().wallet ? wallet->state().wallet->balance : Decimal{};
    // Compares with the balance last loaded. An equal amount goes on, 50 out of 50 for instance;
    // with no wallet loaded the balance counts as 0 and the request stops here.
    if (balance < value) {
        showWalletMessage(this, nimbrel::tr(u"wa_withdraw_exceeds_balance"_s));
        co_return;
    }
    // A copy, because m_selected can change during the waits below while the dialog, the request
    // and the success text must all speak of one method.
    const WithdrawMethodConfig method = *m_selected;
    const QPointer<WithdrawPage> self(this);
    auto asking = showPayPasswordDialog(this, nimbrel::tr(u"wa_confirm_withdraw"_s),
                                        nimbrel::tr(u"wa_withdraw_to"_s, {{u"name"_s, method.name}}),
                                        u"¥"_s + value.toFixed(2));
    std::optional<QString> pin = co_await asking;
    // No password means the dialog was left without one; nothing has been sent and no flag is set
    // yet, so leaving needs no tidying up.
    if (!self || !pin || !wallet || !isStillShown()) {
        co_return;
    }
    m_submitting = true;
    refresh();
    try {
        auto verifying = wallet->verifyPayPassword(*pin);
        const bool verified = co_await verifying;
        if (!self) {
            co_return;
        }
        // verifyPayPassword() also gives false when the check itself failed, so a broken
        // connection ends in this message too.
        if (!verified) {
            m_submitting = false;
            refresh();
            showWalletMessage(this, nimbrel::tr(u"wa_pay_password_wrong"_s));
            co_return;
        }
        const QString formData = withdrawFormData(method.fields, m_values);
        auto requesting = wallet->createWithdrawRequest(formData, method.numericId(), *pin, value);
        // The request already has its own copy, so this one is not kept during the wait.
        pin.reset();
        const bool accepted = co_await requesting;
        if (!self) {
            co_return;
        }
        // Cleared before the test of whether the page is shown, so a page that is merely covered
        // does not stay stuck in its submitting state.
        m_submitting = false;
        refresh();
        if (!isStillShown()) {
            co_return;
        }
        if (!accepted) {
            // The notifier returns only false and leaves the reason in its state; the general text
            // is the fallback handed along with it.
            showWalletMessage(
                this, walletFailureText(wallet->state().error, nimbrel::tr(u"wa_withdraw_request_failed"_s)));
            co_return;
        }
    } catch (const std::exception &e) {
        if (self) {
            m_submitting = false;
            refresh();
            showWalletMessage(this, nimbrel::tr(u"wa_withdraw_request_failed_with_error"_s,
                                                {{u"error"_s, QString::fromUtf8(e.what())}}));
        }
        co_return;
    }
    auto confirming = showWalletSuccess(this, u"withdrawSuccess"_s, nimbrel::tr(u"wa_withdraw_submitted"_s),
                                        nimbrel::tr(u"wa_estimated"_s, {{u"text"_s, method.feeText()}}));
    // The page closes only after the success view is done, and only if it still exists by then.
    co_await confirming;
    if (self) {
        popWalletPage(this);
    }
}

// Sets everything from the current state and keeps no record of what changed, so it can be called
// after any change. It also sets the translated texts, which is what makes a language change take
// effect.
void WithdrawPage::refresh()
{
    m_barTitle->setText(nimbrel::tr(u"wa_withdraw"_s));
    const WalletState *state = m_wallet ? &m_wallet->state() : nullptr;
    const Decimal balance = state && state->wallet ? state->wallet->balance : Decimal{};
    m_balanceLabel->setText(nimbrel::tr(u"wa_withdrawable_balance"_s));
    m_balanceValue->setText(u"¥"_s + balance.toFixed(2));
    m_allButton->setText(nimbrel::tr(u"wa_withdraw_all"_s));
    m_amountLabel->setText(nimbrel::tr(u"wa_withdraw_amount"_s));
    m_limitLine->setVisible(m_selected.has_value());
    m_methodLabel->setText(nimbrel::tr(u"wa_withdraw_method"_s));
    m_payee->setVisible(m_selected.has_value());
    m_payeeLabel->setText(nimbrel::tr(u"wa_payee_info"_s));
    m_feeLine->setVisible(m_selected.has_value());
    if (m_selected) {
        m_limitLine->setText(
            nimbrel::tr(u"wa_single_limit"_s, {{u"min"_s, wholeAmountText(m_selected->minAmount)},
                                               {u"max"_s, wholeAmountText(m_selected->maxAmount)}}));
        m_methodSelector->setRow(withdrawPageRowOf(*m_selected, true));
        m_feeLine->setText(u"ⓘ "_s + m_selected->feeText());
    } else {
        m_methodSelector->setPlaceholder(WalletIcon::Wallet,
                                         nimbrel::tr(u"wa_please_select_withdraw_method"_s));
    }
    const Decimal value = amount();
    // The text is empty during a submission because the spinner is drawn in its place. Otherwise
    // the amount appears in the caption once it is above zero, even if it is outside the limits.
    m_submitButton->setText(m_submitting ? QString()
                            : value > Decimal{}
                                ? nimbrel::tr(u"wa_withdraw_with_amount"_s, {{u"amount"_s, value.toFixed(2)}})
                                : nimbrel::tr(u"wa_withdraw"_s));
    m_submitButton->setEnabled(!m_submitting && canSubmit());
    m_submitSpinner->setVisible(m_submitting);
    // Centres the spinner by hand, as no layout manages it: in a button 300 wide it goes to x =
    // (300 - 20) / 2 = 140 and y = (50 - 20) / 2 = 15.
    m_submitSpinner->move((m_submitButton->width() - kWithdrawPageSpinner) / 2,
                          (kWithdrawPageButtonHeight - kWithdrawPageSpinner) / 2);
}

void WithdrawPage::styleInput(QWidget *input, bool failed)
{
    const AppTheme &theme = AppTheme::current();
    // A transparent border rather than none keeps its one pixel, so the contents do not shift when
    // it turns red.
    const QString border = failed ? QColor::fromRgba(wallet_colors::kErrorRed).name() : u"transparent"_s;
    // The style sheet selects by class name, so the rule has to name the kind of widget it is set
    // on.
    const QString kind = qobject_cast<QComboBox *>(input) ? u"QComboBox"_s : u"QLineEdit"_s;
    input->setStyleSheet(u"%1 { background: %2; color: %3; border: 1px solid %4; border-radius: 10px; "
                         u"padding: 0 12px; font-size: 14px; } %1:focus { border: 1px solid %5; } "
                         u"QComboBox::drop-down { border: none; width: 28px; }"_s.arg(
                             kind, theme.inputFill.name(), theme.textColor.name(), border,
                             failed ? border : theme.brand().name()));
}

void WithdrawPage::applyTheme()
{
    const AppTheme &theme = AppTheme::current();
    // The page paints its own background from this palette role, because autoFillBackground is on.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, theme.scaffoldBackground);
    setPalette(pal);
    findChild<QWidget *>(u"withdrawContent"_s)
        ->setStyleSheet(
            u"QWidget#withdrawContent { background: %1; }"_s.arg(theme.scaffoldBackground.name()));
    // The cards are local to the constructor, so they are found by type; a card added there is
    // restyled without a change here.
    for (WalletFormCard *card : findChildren<WalletFormCard *>()) {
        card->restyle();
    }
    for (QLabel *label :
         {m_balanceLabel, m_amountLabel, m_limitLine, m_methodLabel, m_payeeLabel, m_feeLine}) {
        label->setStyleSheet(u"color: %1;"_s.arg(theme.secondaryText.name()));
    }
    m_amountField->setStyleSheet(
        u"QLineEdit { background: transparent; color: %1; }"_s.arg(theme.textColor.name()));
    m_allButton->setStyleSheet(
        u"QPushButton { color: %1; background: %2; border: none; border-radius: 14px; "
        u"padding: 6px 14px; font-size: 13px; font-weight: 600; }"_s.arg(
            theme.brand().name(), withAlpha(theme.brand(), 0.12).name(QColor::HexArgb)));
    findChild<SheetDivider *>(u"withdrawDivider"_s)->setColor(theme.divider);
    for (const FieldInput &input : std::as_const(m_inputs)) {
        // Passing the error line's visibility keeps failed inputs red through a change of theme.
        styleInput(input.edit ? static_cast<QWidget *>(input.edit) : input.choice, input.error->isVisible());
    }
    styleWalletSubmitButton(m_submitButton);
}

} // namespace nimbrel
