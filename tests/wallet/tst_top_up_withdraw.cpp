/*
 * Runs the top-up and withdraw pages inside a wallet window against a local server, and checks the
 * form rules beneath them. A test first plants methods, balance or faulty replies on the server's
 * WalletDesk, then opens a page, because the page loads its methods on opening. It acts through
 * clicks, typed keys or the page's own methods, and compares widgets, snack messages and the JSON
 * bodies the server received. Animations and timers run on the account's clock, which stands still
 * unless moved, so waiting goes through waitMoving(). cleanup() takes the window down before the
 * account it depends on.
 */
#include "support/conversation_screen.h"
#include "support/fake_image_picker.h"
#include "support/recording_alert_feedback.h"
#include "support/screenshots.h"
#include "support/server/server_reply.h"
#include "support/server/wallet_routes.h"
#include "support/signed_in_account.h"
#include "support/test_main.h"
#include "support/wallet_window.h"

#include <core/i18n/app_localizations.h>
#include <core/platform/plugin_registry.h>
#include <core/router/navigator.h>
#include <core/theme/theme_service.h>
#include <core/utils/json.h>
#include <features/wallet/models/withdraw_method.h>
#include <features/wallet/pages/recharge_page.h>
#include <features/wallet/pages/withdraw_page.h>
#include <features/wallet/providers/wallet_provider.h>
#include <features/wallet/utils/recharge_account.h>
#include <features/wallet/utils/withdraw_form.h>
#include <features/wallet/widgets/pay_password_sheet.h>
#include <features/wallet/widgets/wallet_form_kit.h>

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using namespace nimbrel::test;
using server::ServerReply;
using server::WalletDesk;

// The expected first field is a data column, and QTest carries those through the metatype system.
Q_DECLARE_METATYPE(nimbrel::FormFieldConfig)

namespace {

// init() gives this PIN to the account, so the pay sheet accepts it; 111111 serves as the wrong
// one.
const QString kTopUpWithdrawPin = u"246810"_s;

// Builds the smallest top-up method record. Members of extra are written last, so they add to the
// record or replace a default, as with {"account_info", ...} for the account rows.
Json method(qint64 id, const char *name, const char *type, Json extra = Json::object())
{
    Json m = {{"id", id}, {"name", name}, {"type", type}};
    for (const auto &[key, value] : extra.items()) {
        m[key] = value;
    }
    return m;
}

// Returns the keys in the order the object holds them. Callers compare against method_id before
// amount, which is not alphabetical, so the check covers the order of the members as well.
QStringList topUpWithdrawKeysOf(const Json &object)
{
    QStringList keys;
    for (const auto &[key, value] : object.items()) {
        keys << QString::fromStdString(key);
    }
    return keys;
}

} // namespace

// The top-up and withdraw pages against the local server, and the rules of their forms.
class TestTopUpWithdraw : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    // Top up.
    void withoutMethodsTheAmountGoesStraightToTheWallet_data();
    void withoutMethodsTheAmountGoesStraightToTheWallet();
    void theLastAmountChoiceCounts_data();
    void theLastAmountChoiceCounts();
    void amountFieldKeepsTheLeadingAmount_data();
    void amountFieldKeepsTheLeadingAmount();
    void accountRowsCopyTheirOwnValue_data();
    void accountRowsCopyTheirOwnValue();
    void anOrderWithoutProofOrRemarkSendsOnlyMethodAndAmount();
    void anOrderCarriesTheUploadedProofAndTheTrimmedRemark();
    void aFailedUploadLeavesTheAreaReadyForAnotherPick();
    void submitWaitsForTheUploadInFlight();
    void choosingAnotherMethodKeepsTheForm();
    void aRefusedOrderShowsTheServersMessage();
    void theEmptyProofAreaDrawsItsInvitation();

    // Withdraw.
    void formDefinitions_data();
    void formDefinitions();
    void fieldFilters_data();
    void fieldFilters();
    void withdrawAmountField_data();
    void withdrawAmountField();
    void feeAndIcon_data();
    void feeAndIcon();
    void firstEnabledMethodIsChosen();
    void submitCondition_data();
    void submitCondition();
    void withdrawAllAboveTheMaximum();
    void aboveTheBalanceNeverOpensTheSheet();
    void aWrongPinSendsNoWithdrawal();
    void formDataInFieldOrderWithEmptyOptionalFields();
    void pickingAMethodAgainEmptiesThePayeeFields();

    void screenshots_data();
    void screenshots();

private:
    WalletDesk &desk() { return WalletDesk::of(m_account->server().backend()); }
    // Moves the clock by 20 ms before each look at the condition, so page transitions and delayed
    // work go on while the replies arrive. Waiting without moving the clock would leave a running
    // transition stuck until the ten seconds are over.
    bool waitMoving(const std::function<bool()> &condition)
    {
        return TestServer::waitUntil(
            [&] {
                m_account->clock().advance(20ms);
                return condition();
            },
            10s);
    }
    // The wallet home's navigator with `page` pushed over it.
    template <typename Page> Page *show(Page *page)
    {
        // A new window replaces and destroys an earlier one, together with its pages. The two raw
        // pointers below borrow from it and are renewed here, so a page pointer from a previous
        // show() must not be used afterwards.
        m_wallet = std::make_unique<WalletWindow>(QSize(420, 860));
        m_window = m_wallet->window();
        m_navigator = m_wallet->navigator();
        // A push that doesn't succeed gives null, which the callers pass on for the test to
        // verify.
        return m_wallet->push(page, m_account->clock()) ? page : nullptr;
    }
    RechargePage *openRecharge()
    {
        auto *page = show(new RechargePage);
        // The null test comes first, so a page that couldn't be pushed is not asked whether it is
        // loading.
        if (!page || !waitMoving([&] { return !page->isLoading(); })) {
            return nullptr;
        }
        return page;
    }
    WithdrawPage *openWithdraw()
    {
        auto *page = show(new WithdrawPage);
        // The methods and the silent wallet load.
        if (!page || !waitMoving([&] {
                // The methods request is looked up in the server's log and the wallet in the
                // provider's state, since the page starts both loads on opening.
                return !m_account->server()->requestsTo("GET", u"/wallet/withdraw/methods"_s).isEmpty() &&
                       m_account->container().read(walletProvider).state().wallet.has_value();
            })) {
            return nullptr;
        }
        // A logged request doesn't mean the page has handled its reply yet. The extra idling gives
        // the method form time to appear before a test looks for its fields.
        idle(m_account->clock());
        return page;
    }
    // Waits for the transition to end as well as for the page to leave the list. The page pointer
    // is only compared and not dereferenced, since the page may already be deleted.
    bool popped(QWidget *page)
    {
        return waitMoving(
            [&] { return !m_navigator->isTransitioning() && !m_navigator->pages().contains(page); });
    }
    QString snack() { return snackText(m_navigator); }
    QList<server::ServerRequest> posts(const QString &path)
    {
        return m_account->server()->requestsTo("POST", path);
    }
    Json lastBody(const QString &path)
    {
        const auto sent = posts(path);
        // Gives a null Json when nothing was sent or the body wasn't JSON, so a comparison fails
        // with a readable text instead of a crash on an empty list.
        return sent.isEmpty() ? Json() : sent.last().json.value_or(Json());
    }
    // Searches the whole window, so dialogs and pickers shown above the page are found too. It
    // returns null when there is no such object of that type, and several tests use this to prove
    // that something is not shown.
    template <typename T = QWidget> T *child(const QString &name) const
    {
        return m_window->findChild<T *>(name);
    }
    QString picture()
    {
        // The same path is written again on a second call; the folder is removed together with the
        // test object.
        const QString path = m_files.filePath(u"proof.jpg"_s);
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        image.save(path, "JPEG");
        return path;
    }
    void typeInto(const QString &name, const QString &text)
    {
        auto *field = child<QLineEdit>(name);
        QVERIFY(field);
        field->setFocus();
        // Sends real key events, not setText(), so the field's filter judges one character at a
        // time. This matters for the result: "1,000" typed keeps 1000, while the same text pasted
        // keeps 1.
        QTest::keyClicks(field, text);
    }
    // Has to be called before openWithdraw(), which loads the list.
    void seedWithdrawMethods(Json methods) { desk().withdrawMethods() = std::move(methods); }
    // A method with five payee fields, found in the window as withdrawField0 to withdrawField4.
    // The limits are 10 to 500 and the fee is 0.5 percent. Bank, card and holder are required: a
    // field without a "required" member counts as required. A status of 1 means enabled, 0
    // disabled.
    static Json bankCardMethod(qint64 id = 1, qint64 status = 1)
    {
        const Json fields = Json::array(
            {{{"key", "bank"}, {"label", "Bank"}, {"type", "select"}, {"options", {"North", "South"}}},
             {{"key", "card"}, {"label", "Card"}, {"type", "bankCard"}, {"maxLength", 8}},
             {{"key", "holder"}, {"label", "Holder"}},
             {{"key", "branch"}, {"label", "Branch"}, {"required", false}},
             {{"key", "note"}, {"label", "Note"}, {"required", false}}});
        // The field list travels as JSON text inside the record and not as a nested array, hence
        // the dump.
        return {{"id", id},         {"name", "Bank card"}, {"icon", "bank"}, {"fields", dumpJsonText(fields)},
                {"min_amount", 10}, {"max_amount", 500},   {"fee", 0.5},     {"status", status}};
    }
    // Fills the bank card's required fields.
    void fillBankCard()
    {
        auto *bank = child<QComboBox>(u"withdrawField0"_s);
        QVERIFY(bank);
        bank->setCurrentIndex(1);
        // setCurrentIndex() doesn't emit activated(), which Qt reserves for a choice by the user,
        // so the signal is sent by hand. Index 1 is "South".
        Q_EMIT bank->activated(1);
        // Exactly the eight digits that the card's maxLength allows.
        typeInto(u"withdrawField1"_s, u"12345678"_s);
        typeInto(u"withdrawField2"_s, u"Alice Doe"_s);
    }
    // Null while the sheet is not open, which is how tests check that the PIN wasn't asked for.
    PayPasswordInput *paySheet() const { return m_window->findChild<PayPasswordInput *>(); }

    std::unique_ptr<SignedInAccount> m_account;
    std::unique_ptr<RecordingAlertFeedback> m_alerts;
    std::unique_ptr<WalletWindow> m_wallet;
    // The next two are borrowed from m_wallet and valid only as long as it exists.
    QWidget *m_window = nullptr;
    Navigator *m_navigator = nullptr;
    // Owned by the platform's registry, which receives the picker in init().
    FakeImagePicker *m_picker = nullptr;
    QTemporaryDir m_files;
};

void TestTopUpWithdraw::init()
{
    AppLocalizations::setCurrent(AppLanguage::en);
    m_account = std::make_unique<SignedInAccount>(u"alice"_s);
    QVERIFY(m_account->isReady());
    m_alerts = std::make_unique<RecordingAlertFeedback>();
    auto picker = std::make_unique<FakeImagePicker>();
    // The raw pointer is taken before the move, because the unique_ptr is empty afterwards.
    m_picker = picker.get();
    platform().replaceService(std::move(picker));
    // 1000.00, above the 500 maximum of bankCardMethod(), so that limit can be exceeded without
    // exceeding the balance.
    desk().account(m_account->uuid()).balanceCents = 100000;
    desk().setPayPassword(m_account->uuid(), kTopUpWithdrawPin);
    desk().settings() = {{"recharge_notice", "Orders are checked within minutes."}};
    // Both method lists start empty; a test that needs methods plants its own before opening the
    // page.
    desk().rechargeMethods() = Json::array();
    desk().withdrawMethods() = Json::array();
}

void TestTopUpWithdraw::cleanup()
{
    // Replies still held back are let go first, then the window goes before the account, whose
    // container, clock and server the pages work with.
    m_account->server()->releaseHanging();
    m_wallet.reset();
    m_window = nullptr;
    m_alerts.reset();
    m_account.reset();
}

// --- top up ----------------------------------------------------------------------------------------

void TestTopUpWithdraw::withoutMethodsTheAmountGoesStraightToTheWallet_data()
{
    QTest::addColumn<bool>("methodsFail");
    QTest::newRow("no methods") << false;
    QTest::newRow("methods fail to load") << true;
}

void TestTopUpWithdraw::withoutMethodsTheAmountGoesStraightToTheWallet()
{
    QFETCH(bool, methodsFail);
    // In the failing row the method stays on the desk, so the direct top-up there comes from the
    // failed request and not from an empty list.
    desk().rechargeMethods() = Json::array({method(1, "Bank", "bank")});
    if (methodsFail) {
        m_account->server()->override("GET", u"/wallet/recharge-methods"_s,
                                      ServerReply::failure(500, 500, u"down"_s));
    } else {
        desk().rechargeMethods() = Json::array();
    }
    RechargePage *page = openRecharge();
    QVERIFY(page);
    // isVisibleTo() asks whether the widget would show if the page did, so the result doesn't
    // depend on the window being on screen.
    QVERIFY(child(u"rechargeMethodCard"_s)->isHidden() || !child(u"rechargeMethodCard"_s)->isVisibleTo(page));
    QVERIFY(!child(u"rechargeProofArea"_s)->isVisibleTo(page));
    QCOMPARE(page->notice(), u"Orders are checked within minutes."_s);
    typeInto(u"rechargeAmountField"_s, u"100"_s);
    QCOMPARE(child<QPushButton>(u"rechargeSubmit"_s)->text(), u"Top Up ¥100.00"_s);
    QTest::mouseClick(child<QPushButton>(u"rechargeSubmit"_s), Qt::LeftButton);
    QVERIFY(popped(page));
    // A whole amount still goes out with a decimal, 100.0. The direct route gets the amount alone,
    // without a method.
    QCOMPARE(dumpJsonText(lastBody(u"/wallet/recharge"_s)), u"{\"amount\":100.0}"_s);
    QVERIFY(posts(u"/wallet/recharge-order"_s).isEmpty());
    QCOMPARE(snack(), u"Top-up successful"_s);
}

void TestTopUpWithdraw::theLastAmountChoiceCounts_data()
{
    QTest::addColumn<bool>("presetFirst");
    QTest::addColumn<QString>("sent");
    // Field and preset exclude each other, and whichever was used last decides the amount sent.
    QTest::newRow("¥50 then 30 typed") << true << u"30.0"_s;
    QTest::newRow("30 typed then ¥50") << false << u"50.0"_s;
}

void TestTopUpWithdraw::theLastAmountChoiceCounts()
{
    QFETCH(bool, presetFirst);
    QFETCH(QString, sent);
    // With a method present the amount goes out as an order; with none it would take the direct
    // route and the wait below would run out.
    desk().rechargeMethods() = Json::array({method(7, "Bank", "bank")});
    RechargePage *page = openRecharge();
    QVERIFY(page);
    if (presetFirst) {
        // Preset 1 is the ¥50 choice, counted from zero.
        QTest::mouseClick(child<QPushButton>(u"rechargePreset1"_s), Qt::LeftButton);
        typeInto(u"rechargeAmountField"_s, u"30"_s);
        QCOMPARE(page->selectedPreset(), -1);
    } else {
        typeInto(u"rechargeAmountField"_s, u"30"_s);
        QTest::mouseClick(child<QPushButton>(u"rechargePreset1"_s), Qt::LeftButton);
        // Choosing a preset empties the field, just as typing sets the selected preset back to -1
        // in the other branch.
        QCOMPARE(child<QLineEdit>(u"rechargeAmountField"_s)->text(), QString());
    }
    page->submit();
    QVERIFY(waitMoving([&] { return !posts(u"/wallet/recharge-order"_s).isEmpty(); }));
    QCOMPARE(dumpJsonText(lastBody(u"/wallet/recharge-order"_s)["amount"]), sent);
}

void TestTopUpWithdraw::amountFieldKeepsTheLeadingAmount_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<bool>("enabled");
    // The third decimal is refused, not rounded: 12.345 keeps 12.34.
    QTest::newRow("third decimal") << u"12.345"_s << u"12.34"_s << true;
    QTest::newRow("letters") << u"abc"_s << QString() << false;
    QTest::newRow("letter first") << u"a12"_s << u"12"_s << true;
    // The second point is dropped as it is typed, and the 3 after it becomes the second decimal:
    // 1.23.
    QTest::newRow("second point") << u"1.2.3"_s << u"1.23"_s << true;
    // Zero may stand in the field, since it can be the start of 0.50, but it doesn't enable the
    // button.
    QTest::newRow("zero") << u"0"_s << u"0"_s << false;
    QTest::newRow("zero with decimals") << u"0.00"_s << u"0.00"_s << false;
    QTest::newRow("point alone") << u"."_s << u"."_s << false;
}

void TestTopUpWithdraw::amountFieldKeepsTheLeadingAmount()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QFETCH(bool, enabled);
    RechargePage *page = openRecharge();
    QVERIFY(page);
    typeInto(u"rechargeAmountField"_s, typed);
    QCOMPARE(child<QLineEdit>(u"rechargeAmountField"_s)->text(), kept);
    QCOMPARE(child<QPushButton>(u"rechargeSubmit"_s)->isEnabled(), enabled);
}

void TestTopUpWithdraw::accountRowsCopyTheirOwnValue_data()
{
    QTest::addColumn<QString>("accountInfo");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QStringList>("values");
    // The rows keep the object's order, iban before bank. The key "bank" is shown as "Bank", while
    // "iban" and "rank" appear as they are, and the number 2 becomes text.
    QTest::newRow("bank and iban, in the object's order")
        << uR"({"iban":"DE44 5001","bank":"Harbour Savings","rank":2})"_s
        << QStringList{u"iban"_s, u"Bank"_s, u"rank"_s}
        << QStringList{u"DE44 5001"_s, u"Harbour Savings"_s, u"2"_s};
    QTest::newRow("plain text") << u"Pay at the front desk"_s << QStringList{u"Info"_s}
                                << QStringList{u"Pay at the front desk"_s};
    // Valid JSON that isn't an object is treated like plain text: one "Info" row with the raw
    // string.
    QTest::newRow("JSON that is not an object")
        << u"[1,2]"_s << QStringList{u"Info"_s} << QStringList{u"[1,2]"_s};
}

void TestTopUpWithdraw::accountRowsCopyTheirOwnValue()
{
    QFETCH(QString, accountInfo);
    QFETCH(QStringList, labels);
    QFETCH(QStringList, values);
    desk().rechargeMethods() = Json::array({method(1, "Desk", "bank", {{"account_info", accountInfo}})});
    openRecharge();
    QVERIFY(m_window);
    for (int i = 0; i < labels.size(); ++i) {
        const QString n = QString::number(i);
        QCOMPARE(child<QLabel>(u"rechargeAccountLabel"_s + n)->text(), labels[i]);
        QCOMPARE(child<QLabel>(u"rechargeAccountValue"_s + n)->text(), values[i]);
    }
    // No row follows the last expected one, so an extra row fails the test as well.
    QVERIFY(!child(u"rechargeAccountLabel"_s + QString::number(labels.size())));
    QVERIFY(!child(u"rechargeQr"_s)); // a bank method never shows a picture
    // The last row is the one copied. With three rows this shows that a button copies its own
    // value and not simply the first.
    const int last = int(labels.size()) - 1;
    QTest::mouseClick(child<QPushButton>(u"rechargeAccountCopy"_s + QString::number(last)), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), values[last]);
    QCOMPARE(snack(), labels[last] + u" copied"_s);
    QCOMPARE(m_alerts->haptics, QList<HapticKind>{HapticKind::Light});
    QCOMPARE(rechargeAccountRows(accountInfo).size(), labels.size());
}

void TestTopUpWithdraw::anOrderWithoutProofOrRemarkSendsOnlyMethodAndAmount()
{
    // The first method in the list is preselected, here the code method with id 4.
    desk().rechargeMethods() = Json::array({method(4, "Code", "qrcode"), method(5, "Bank", "bank")});
    RechargePage *page = openRecharge();
    QVERIFY(page);
    QCOMPARE(page->selectedMethod()->id, 4);
    QVERIFY(!child(u"rechargeQr"_s)); // a code method without a picture address shows none
    // The record carries no limits, so the page falls back to 0 and 50000.
    QCOMPARE(child<QLabel>(u"rechargeLimits"_s)->text(), u"Limit ¥0 - ¥50000"_s);
    typeInto(u"rechargeAmountField"_s, u"60000"_s); // above the maximum, still sent
    // A remark of nothing but spaces is empty after trimming, so the order leaves the member out.
    typeInto(u"rechargeRemarkField"_s, u"   "_s);
    page->submit();
    QVERIFY(waitMoving([&] { return child(u"rechargeSuccess"_s) != nullptr; }));
    const Json body = lastBody(u"/wallet/recharge-order"_s);
    // Absent members are the point here: proof_image and remark must not be sent as empty strings
    // or nulls.
    QCOMPARE(topUpWithdrawKeysOf(body), (QStringList{u"method_id"_s, u"amount"_s}));
    QCOMPARE(dumpJsonText(body), u"{\"method_id\":4,\"amount\":60000.0}"_s);
}

void TestTopUpWithdraw::anOrderCarriesTheUploadedProofAndTheTrimmedRemark()
{
    desk().rechargeMethods() = Json::array({method(2, "Bank", "bank")});
    RechargePage *page = openRecharge();
    QVERIFY(page);
    // The fake picker answers from this list, so the path is queued before the area is clicked.
    m_picker->answers.push_back(picture());
    QTest::mouseClick(child<QPushButton>(u"rechargeProofArea"_s), Qt::LeftButton);
    QVERIFY(waitMoving([&] { return page->proofImageUrl().has_value(); }));
    QCOMPARE(m_picker->lastOptions.quality, 80);
    const QString url = *page->proofImageUrl();
    // The page keeps the address exactly as the upload reply gave it, and the order below has to
    // carry the same text.
    QVERIFY2(url.startsWith(u"/uploads/"_s), qPrintable(url)); // as the server gave it
    // Preset 2 is ¥100, seen as 100.0 in the body below.
    QTest::mouseClick(child<QPushButton>(u"rechargePreset2"_s), Qt::LeftButton);
    typeInto(u"rechargeRemarkField"_s, u"  paid at noon "_s);
    page->submit();
    QVERIFY(waitMoving([&] { return child(u"rechargeSuccess"_s) != nullptr; }));
    QCOMPARE(
        dumpJsonText(lastBody(u"/wallet/recharge-order"_s)),
        u"{\"method_id\":2,\"amount\":100.0,\"proof_image\":\"%1\",\"remark\":\"paid at noon\"}"_s.arg(url));
    QCOMPARE(desk().rechargeOrders().last().status, u"pending"_s);
    // A click outside leaves the dialog open; "done" closes it and the page.
    QTest::mouseClick(m_window, Qt::LeftButton, {}, QPoint(5, 5));
    // Gives a dialog that wrongly reacts to the outside click 400 ms to close before the check
    // that it is still there.
    idle(m_account->clock(), 400ms);
    QVERIFY(child(u"rechargeSuccess"_s));
    QTest::mouseClick(child<QPushButton>(u"rechargeSuccessDone"_s), Qt::LeftButton);
    QVERIFY(popped(page));
}

void TestTopUpWithdraw::aFailedUploadLeavesTheAreaReadyForAnotherPick()
{
    desk().rechargeMethods() = Json::array({method(2, "Bank", "bank")});
    RechargePage *page = openRecharge();
    QVERIFY(page);
    // Fails one upload, so the second pick goes through. The page shows its own "Upload failed"
    // and not the server's "disk full".
    m_account->server()->override("POST", u"/upload/image"_s, ServerReply::failure(500, 500, u"disk full"_s),
                                  1);
    m_picker->answers.push_back(picture());
    page->pickProof();
    QVERIFY(waitMoving([&] { return snack() == u"Upload failed"_s; }));
    QVERIFY(!page->isUploading());
    QVERIFY(!page->proofImageUrl());
    m_picker->answers.push_back(picture());
    QTest::mouseClick(child<QPushButton>(u"rechargeProofArea"_s), Qt::LeftButton);
    QVERIFY(waitMoving([&] { return page->proofImageUrl().has_value(); }));
    QCOMPARE(m_picker->picks, 2);
    // The close button forgets the picture; the area picks again.
    QTest::mouseClick(child<QPushButton>(u"rechargeProofRemove"_s), Qt::LeftButton);
    QVERIFY(!page->proofImageUrl());
}

void TestTopUpWithdraw::submitWaitsForTheUploadInFlight()
{
    desk().rechargeMethods() = Json::array({method(2, "Bank", "bank")});
    RechargePage *page = openRecharge();
    QVERIFY(page);
    m_account->server()->override("POST", u"/upload/image"_s, ServerReply::hang(), 1);
    QTest::mouseClick(child<QPushButton>(u"rechargePreset0"_s), Qt::LeftButton);
    m_picker->answers.push_back(picture());
    page->pickProof();
    // Makes sure the upload has reached the server and is being held there; checking earlier might
    // find it not yet started.
    QVERIFY(m_account->server().waitForHanging());
    QVERIFY(page->isUploading());
    QVERIFY(!child<QPushButton>(u"rechargeSubmit"_s)->isEnabled());
    // Calls submit() past the disabled button, so it is the page's own guard that has to stop the
    // order.
    page->submit();
    // Allows time for an order to arrive if one had been sent, since an absence can't be waited
    // for.
    idle(m_account->clock());
    QVERIFY(posts(u"/wallet/recharge-order"_s).isEmpty());
    // The held upload now completes and yields an address, which makes the same submit() succeed.
    m_account->server()->releaseHanging();
    QVERIFY(waitMoving([&] { return page->proofImageUrl().has_value(); }));
    QVERIFY(child<QPushButton>(u"rechargeSubmit"_s)->isEnabled());
    page->submit();
    QVERIFY(waitMoving([&] { return !posts(u"/wallet/recharge-order"_s).isEmpty(); }));
    QCOMPARE(QString::fromStdString(lastBody(u"/wallet/recharge-order"_s)["proof_image"].get<std::string>()),
             *page->proofImageUrl());
}

void TestTopUpWithdraw::choosingAnotherMethodKeepsTheForm()
{
    desk().rechargeMethods() = Json::array({method(1, "Code", "qrcode"), method(2, "Bank", "bank")});
    RechargePage *page = openRecharge();
    QVERIFY(page);
    typeInto(u"rechargeAmountField"_s, u"12.5"_s);
    typeInto(u"rechargeRemarkField"_s, u"note"_s);
    m_picker->answers.push_back(picture());
    page->pickProof();
    QVERIFY(waitMoving([&] { return page->proofImageUrl().has_value(); }));
    page->openMethodPicker();
    // Picker rows count from zero, so row 1 is the method with id 2.
    QVERIFY(waitMoving([&] { return child(u"rechargeMethodPickerRow1"_s) != nullptr; }));
    QTest::mouseClick(child<QAbstractButton>(u"rechargeMethodPickerRow1"_s), Qt::LeftButton);
    QVERIFY(waitMoving([&] { return page->selectedMethod()->id == 2; }));
    // 12.5 is 1250 cents; comparing decimals avoids the rounding of floating-point numbers.
    QCOMPARE(page->amount(), Decimal::fromCents(1250));
    QCOMPARE(child<QLineEdit>(u"rechargeRemarkField"_s)->text(), u"note"_s);
    QVERIFY(page->proofImageUrl().has_value());
    QCOMPARE(m_alerts->haptics.last(), HapticKind::Light);
}

void TestTopUpWithdraw::aRefusedOrderShowsTheServersMessage()
{
    desk().rechargeMethods() = Json::array({method(2, "Bank", "bank")});
    RechargePage *page = openRecharge();
    QVERIFY(page);
    // Unlike a failed upload, a refused order shows the server's own text, because the reason may
    // be something the user can act on.
    m_account->server()->override("POST", u"/wallet/recharge-order"_s,
                                  ServerReply::envelope(400, u"Desk closed"_s));
    typeInto(u"rechargeAmountField"_s, u"20"_s);
    page->submit();
    QVERIFY(waitMoving([&] { return snack() == u"Desk closed"_s; }));
    QVERIFY(!page->isSubmitting());
    QCOMPARE(child<QLineEdit>(u"rechargeAmountField"_s)->text(), u"20"_s);
    // After a refusal the page stays open with its input, so the user can submit again.
    QVERIFY(m_navigator->pages().contains(page));
}

void TestTopUpWithdraw::theEmptyProofAreaDrawsItsInvitation()
{
    desk().rechargeMethods() = Json::array({method(2, "Bank", "bank")});
    RechargePage *page = openRecharge();
    QVERIFY(page);
    auto *area = child<QPushButton>(u"rechargeProofArea"_s);
    QCOMPARE(area->text(), u"Upload payment screenshot\nJPG and PNG supported"_s);
    // Its tile, icon and texts are drawn, not an empty box.
    const QImage drawn = area->grab().toImage();
    QSet<QRgb> colours;
    // Looks at every second pixel in both directions, which is enough to count colours. A plain
    // box with a border has few of them, while an icon and smoothed text bring many more than
    // eight.
    for (int y = 0; y < drawn.height(); y += 2) {
        for (int x = 0; x < drawn.width(); x += 2) {
            colours.insert(drawn.pixel(x, y));
        }
    }
    QVERIFY2(colours.size() > 8, qPrintable(QString::number(colours.size())));
}

// --- withdraw --------------------------------------------------------------------------------------

void TestTopUpWithdraw::formDefinitions_data()
{
    QTest::addColumn<QString>("definition");
    QTest::addColumn<int>("count");
    QTest::addColumn<FormFieldConfig>("first");
    QTest::newRow("not JSON") << u"[{"_s << 0 << FormFieldConfig{};
    QTest::newRow("an object") << uR"({"key":"a"})"_s << 0 << FormFieldConfig{};
    QTest::newRow("required as text") << uR"([{"key":"a","required":"true"}])"_s << 0 << FormFieldConfig{};
    // One bad element discards the whole list, not just itself: the valid field "a" before it is
    // lost too. The rows around it show the same for a member of the wrong type.
    QTest::newRow("an element not an object") << uR"([{"key":"a"},3])"_s << 0 << FormFieldConfig{};
    QTest::newRow("options not texts")
        << uR"([{"key":"a","type":"select","options":["x",2]}])"_s << 0 << FormFieldConfig{};
    QTest::newRow("maxLength as decimal") << uR"([{"key":"a","maxLength":4.5}])"_s << 0 << FormFieldConfig{};
    // Members that are left out take the defaults of FormFieldConfig, so the expected value names
    // only what the JSON gives.
    QTest::newRow("no type, no required")
        << uR"([{"key":"a","label":"A"}])"_s << 1 << FormFieldConfig{.key = u"a"_s, .label = u"A"_s};
    // Type names are matched by case, and an unknown one falls back to text without rejecting the
    // list.
    QTest::newRow("Phone is text") << uR"([{"key":"p","type":"Phone"}])"_s << 1
                                   << FormFieldConfig{.key = u"p"_s, .type = FormFieldType::text};
    // A missing key and a null hint are both tolerated.
    QTest::newRow("no key") << uR"([{"label":"L","type":"phone","hint":null}])"_s << 1
                            << FormFieldConfig{.label = u"L"_s, .type = FormFieldType::phone};
    QTest::newRow("every member")
        << uR"([{"key":"b","label":"Bank","hint":"Pick","type":"select","required":false,
                                        "options":["N","S"],"maxLength":3},{"key":"c"}])"_s
        << 2
        << FormFieldConfig{.key = u"b"_s,
                           .label = u"Bank"_s,
                           .hint = u"Pick"_s,
                           .type = FormFieldType::select,
                           .required = false,
                           .options = QStringList{u"N"_s, u"S"_s},
                           .maxLength = 3};
    QTest::newRow("empty array") << u"[]"_s << 0 << FormFieldConfig{};
}

void TestTopUpWithdraw::formDefinitions()
{
    QFETCH(QString, definition);
    QFETCH(int, count);
    QFETCH(FormFieldConfig, first);
    const QList<FormFieldConfig> fields = parseFormFields(definition);
    QCOMPARE(fields.size(), count);
    // With a count of 0 the "first" column is just a filler and first() must not be called on the
    // empty list.
    if (count > 0) {
        QVERIFY(fields.first() == first);
    }
}

void TestTopUpWithdraw::fieldFilters_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("maxLength"); // 0: none
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    // Digits are filtered first and cut afterwards: the input holds 14 digits, of which the first
    // eleven, 86138001380, stay.
    QTest::newRow("phone: digits, eleven") << u"phone"_s << 0 << u"+86 138-0013-80001"_s << u"86138001380"_s;
    // The shorter limit wins, so a maxLength of 5 cuts before the built-in eleven.
    QTest::newRow("phone: maxLength below eleven") << u"phone"_s << 5 << u"1234567"_s << u"12345"_s;
    QTest::newRow("number") << u"number"_s << 0 << u"12a3.4"_s << u"1234"_s;
    QTest::newRow("idCard keeps X and x") << u"idCard"_s << 0 << u"11010X-19x9y"_s << u"11010X19x9"_s;
    // The space is gone before the length is counted, so four digits fit.
    QTest::newRow("bankCard stops at maxLength") << u"bankCard"_s << 4 << u"6222 0210"_s << u"6222"_s;
    QTest::newRow("text keeps everything") << u"text"_s << 0 << u"Ana Maria 12!"_s << u"Ana Maria 12!"_s;
    QTest::newRow("text with maxLength") << u"text"_s << 3 << u"abcdef"_s << u"abc"_s;
}

void TestTopUpWithdraw::fieldFilters()
{
    QFETCH(QString, type);
    QFETCH(int, maxLength);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    Json field = {{"key", "f"}, {"label", "F"}, {"type", type}};
    // A zero stands for "no limit" in the data, and the member is then left out instead of being
    // sent as 0.
    if (maxLength > 0) {
        field["maxLength"] = maxLength;
    }
    seedWithdrawMethods(Json::array(
        {{{"id", 1}, {"name", "M"}, {"fields", dumpJsonText(Json::array({field}))}, {"status", 1}}}));
    WithdrawPage *page = openWithdraw();
    QVERIFY(page);
    typeInto(u"withdrawField0"_s, typed);
    QCOMPARE(child<QLineEdit>(u"withdrawField0"_s)->text(), kept);
    // The page stores the value by the field's key, and it must hold the filtered text and not
    // what was typed.
    QCOMPARE(page->fieldValue(u"f"_s), kept);
    // Pasted text goes through the same filter.
    auto *edit = child<QLineEdit>(u"withdrawField0"_s);
    // Cleared first, since a paste would otherwise join the typed text and run into the length
    // limit.
    edit->clear();
    QGuiApplication::clipboard()->setText(typed);
    edit->paste();
    QCOMPARE(edit->text(), kept);
}

void TestTopUpWithdraw::withdrawAmountField_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::newRow("third decimal") << u"12.345"_s << u"12.34"_s;
    QTest::newRow("letter first") << u"x5"_s << u"5"_s;
    // Typed, the comma is refused and the zeros after it are still accepted, so 1000 remains.
    QTest::newRow("grouping") << u"1,000"_s << u"1000"_s;
    QTest::newRow("long whole part") << u"123456789012"_s << u"123456789012"_s;
}

void TestTopUpWithdraw::withdrawAmountField()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    seedWithdrawMethods(Json::array({bankCardMethod()}));
    WithdrawPage *page = openWithdraw();
    QVERIFY(page);
    typeInto(u"withdrawAmountField"_s, typed);
    QCOMPARE(child<QLineEdit>(u"withdrawAmountField"_s)->text(), kept);
    // Pasted, the leading amount is all that stays: "1,000" is 1.
    auto *field = child<QLineEdit>(u"withdrawAmountField"_s);
    field->clear();
    QGuiApplication::clipboard()->setText(typed);
    field->paste();
    // The field must agree with the function for each row; the next check pins down the one result
    // that differs from typing.
    QCOMPARE(field->text(), leadingAmountText(typed));
    QCOMPARE(leadingAmountText(u"1,000"_s), u"1"_s);
}

void TestTopUpWithdraw::feeAndIcon_data()
{
    QTest::addColumn<QString>("fee");
    QTest::addColumn<QString>("feeText");
    // The fee is a percentage and is shown with at least one decimal, while zero gets a text of
    // its own.
    QTest::newRow("whole") << u"1"_s << u"Fee 1.0%"_s;
    QTest::newRow("half") << u"0.5"_s << u"Fee 0.5%"_s;
    QTest::newRow("none") << u"0"_s << u"No fee"_s;
}

void TestTopUpWithdraw::feeAndIcon()
{
    QFETCH(QString, fee);
    QFETCH(QString, feeText);
    WithdrawMethod record;
    record.id = 9;
    record.name = u"Bank"_s;
    record.fee = *Decimal::parse(fee);
    // Neither 0 nor 1: a status other than the enabled one turns the method off.
    record.status = 2;
    const WithdrawMethodConfig config = WithdrawMethodConfig::from(record);
    QCOMPARE(config.feeText(), feeText);
    QCOMPARE(config.icon, u"bank"_s); // the name in lower case without an icon word
    QVERIFY(!config.enabled);
    QCOMPARE(config.id, u"9"_s);
}

void TestTopUpWithdraw::firstEnabledMethodIsChosen()
{
    // Statuses 0, 1 and 1: the first record is skipped and id 2 is chosen, though all three stay
    // in methods().
    seedWithdrawMethods(Json::array({bankCardMethod(1, 0), bankCardMethod(2, 1), bankCardMethod(3, 1)}));
    WithdrawPage *page = openWithdraw();
    QVERIFY(page);
    QVERIFY(waitMoving([&] { return page->selectedMethod().has_value(); }));
    QCOMPARE(page->selectedMethod()->id, u"2"_s);
    QCOMPARE(page->methods().size(), 3);
    // The picker lists the enabled ones only.
    page->openMethodPicker();
    // Rows are numbered among the enabled methods, so row 1 is id 3 and there is no row 2.
    QVERIFY(waitMoving([&] { return child(u"withdrawMethodPickerRow1"_s) != nullptr; }));
    QVERIFY(!child(u"withdrawMethodPickerRow2"_s));
    QTest::mouseClick(child<QAbstractButton>(u"withdrawMethodPickerRow1"_s), Qt::LeftButton);
    QVERIFY(waitMoving([&] { return page->selectedMethod()->id == u"3"_s; }));
}

void TestTopUpWithdraw::submitCondition_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<bool>("fill");
    QTest::addColumn<bool>("enabled");
    // Both limits are inclusive: 10 and 500 pass, while 9.99 and 500.01, one cent outside, don't.
    QTest::newRow("the minimum") << u"10"_s << true << true;
    QTest::newRow("the maximum") << u"500"_s << true << true;
    QTest::newRow("below the minimum") << u"9.99"_s << true << false;
    QTest::newRow("above the maximum") << u"500.01"_s << true << false;
    QTest::newRow("zero") << u"0"_s << true << false;
    // The amount is valid here, so the empty payee fields alone keep the button disabled.
    QTest::newRow("a required field empty") << u"20"_s << false << false;
}

void TestTopUpWithdraw::submitCondition()
{
    QFETCH(QString, amount);
    QFETCH(bool, fill);
    QFETCH(bool, enabled);
    seedWithdrawMethods(Json::array({bankCardMethod()}));
    WithdrawPage *page = openWithdraw();
    QVERIFY(page);
    if (fill) {
        fillBankCard();
    }
    typeInto(u"withdrawAmountField"_s, amount);
    QCOMPARE(page->canSubmit(), enabled);
    QCOMPARE(child<QPushButton>(u"withdrawSubmit"_s)->isEnabled(), enabled);
}

void TestTopUpWithdraw::withdrawAllAboveTheMaximum()
{
    seedWithdrawMethods(Json::array({bankCardMethod()}));
    WithdrawPage *page = openWithdraw();
    QVERIFY(page);
    fillBankCard();
    QTest::mouseClick(child<QPushButton>(u"withdrawAll"_s), Qt::LeftButton);
    // "Withdraw all" enters the whole balance and doesn't trim it to the maximum of 500, so the
    // button stays disabled.
    QCOMPARE(child<QLineEdit>(u"withdrawAmountField"_s)->text(), u"1000.00"_s);
    QVERIFY(!child<QPushButton>(u"withdrawSubmit"_s)->isEnabled());
    desk().account(m_account->uuid()).balanceCents = 0;
    // The page works with the wallet in the provider, so the new balance on the server counts only
    // after this reload.
    auto loading = m_account->container().read(walletProvider).loadWallet();
    QVERIFY(waitMoving([&] { return loading.isReady(); }));
    QTest::mouseClick(child<QPushButton>(u"withdrawAll"_s), Qt::LeftButton);
    QCOMPARE(child<QLineEdit>(u"withdrawAmountField"_s)->text(), u"0.00"_s);
    QVERIFY(!child<QPushButton>(u"withdrawSubmit"_s)->isEnabled());
}

void TestTopUpWithdraw::aboveTheBalanceNeverOpensTheSheet()
{
    // 20.00, so 20.01 lies within the method's 10 to 500 but one cent above the balance.
    desk().account(m_account->uuid()).balanceCents = 2000;
    seedWithdrawMethods(Json::array({bankCardMethod()}));
    WithdrawPage *page = openWithdraw();
    QVERIFY(page);
    fillBankCard();
    typeInto(u"withdrawAmountField"_s, u"20.01"_s);
    // The balance isn't part of the button's condition; it is checked on submitting, before the
    // PIN is asked for.
    QVERIFY(child<QPushButton>(u"withdrawSubmit"_s)->isEnabled());
    QTest::mouseClick(child<QPushButton>(u"withdrawSubmit"_s), Qt::LeftButton);
    QVERIFY(waitMoving([&] { return snack() == u"Withdrawal amount exceeds available balance"_s; }));
    QVERIFY(!paySheet());
}

void TestTopUpWithdraw::aWrongPinSendsNoWithdrawal()
{
    seedWithdrawMethods(Json::array({bankCardMethod()}));
    WithdrawPage *page = openWithdraw();
    QVERIFY(page);
    fillBankCard();
    typeInto(u"withdrawAmountField"_s, u"20"_s);
    page->submit();
    QVERIFY(waitMoving([&] { return paySheet() != nullptr; }));
    // The sixth key sends the PIN for checking, without a separate confirm step.
    for (const QChar c : u"111111"_s) {
        paySheet()->pressKey(QString(c));
    }
    QVERIFY(waitMoving([&] { return snack() == u"Incorrect payment password"_s; }));
    // The PIN check comes first and alone. The withdrawal request must not leave before it has
    // succeeded.
    QCOMPARE(posts(u"/wallet/verify-password"_s).size(), 1);
    QVERIFY(posts(u"/wallet/withdraw"_s).isEmpty());
    QVERIFY(!page->isSubmitting());
    // The payee fields survive a wrong PIN, so the user only has to submit again.
    QCOMPARE(page->fieldValue(u"holder"_s), u"Alice Doe"_s);
}

void TestTopUpWithdraw::formDataInFieldOrderWithEmptyOptionalFields()
{
    seedWithdrawMethods(Json::array({bankCardMethod()}));
    WithdrawPage *page = openWithdraw();
    QVERIFY(page);
    fillBankCard();
    // Field 4 is the note; field 3, the branch, stays untouched and must appear in the data as an
    // empty string.
    typeInto(u"withdrawField4"_s, u" keep spaces "_s);
    typeInto(u"withdrawAmountField"_s, u"10"_s);
    page->submit();
    QVERIFY(waitMoving([&] { return paySheet() != nullptr; }));
    for (const QChar c : kTopUpWithdrawPin) {
        paySheet()->pressKey(QString(c));
    }
    QVERIFY(waitMoving([&] { return child(u"withdrawSuccess"_s) != nullptr; }));
    QCOMPARE(dumpJsonText(lastBody(u"/wallet/verify-password"_s)), u"{\"password\":\"246810\"}"_s);
    const Json body = lastBody(u"/wallet/withdraw"_s);
    // form_data is JSON text within the JSON body, so it is compared as a string. That also fixes
    // the field order and the spaces around the note.
    QCOMPARE(
        QString::fromStdString(body["form_data"].get<std::string>()),
        uR"({"bank":"South","card":"12345678","holder":"Alice Doe","branch":"","note":" keep spaces "})"_s);
    QCOMPARE(dumpJsonText(body["amount"]), u"10.0"_s);
    // A number on the wire, although the page's own method config holds the id as text.
    QCOMPARE(dumpJsonText(body["method_id"]), u"1"_s);
    QCOMPARE(QString::fromStdString(body["pay_password"].get<std::string>()), kTopUpWithdrawPin);
    // 100000 less 1000 cents for the 10.00 withdrawn. The fee of 0.5 percent isn't taken from the
    // balance on top.
    QCOMPARE(desk().account(m_account->uuid()).balanceCents, 99000);
    QCOMPARE(child<QLabel>(u"withdrawSuccessText"_s)->text(), u"Estimated: Fee 0.5%"_s);
    QTest::mouseClick(child<QPushButton>(u"withdrawSuccessDone"_s), Qt::LeftButton);
    QVERIFY(popped(page));
    // A shared key is sent once, at its first place.
    const QList<FormFieldConfig> shared = parseFormFields(uR"([{"key":"a"},{"key":"b"},{"key":"a"}])"_s);
    // "b" has no value and is written as an empty string, and the second "a" adds nothing.
    QCOMPARE(withdrawFormData(shared, {{u"a"_s, u"1"_s}}), uR"({"a":"1","b":""})"_s);
}

void TestTopUpWithdraw::pickingAMethodAgainEmptiesThePayeeFields()
{
    seedWithdrawMethods(Json::array({bankCardMethod()}));
    WithdrawPage *page = openWithdraw();
    QVERIFY(page);
    fillBankCard();
    typeInto(u"withdrawAmountField"_s, u"30"_s);
    page->openMethodPicker();
    QVERIFY(waitMoving([&] { return child(u"withdrawMethodPickerRow0"_s) != nullptr; }));
    // Row 0 is the method already in use: picking it again still counts as a choice and starts the
    // payee form over.
    QTest::mouseClick(child<QAbstractButton>(u"withdrawMethodPickerRow0"_s), Qt::LeftButton);
    QVERIFY(waitMoving([&] { return page->fieldValue(u"holder"_s).isEmpty(); }));
    // The stored values may be empty before the form has been drawn again, so the widgets are
    // looked at after a pause.
    idle(m_account->clock());
    QCOMPARE(child<QLineEdit>(u"withdrawField2"_s)->text(), QString());
    QCOMPARE(child<QComboBox>(u"withdrawField0"_s)->currentIndex(), -1);
    // The amount doesn't belong to the payee, so it stays.
    QCOMPARE(child<QLineEdit>(u"withdrawAmountField"_s)->text(), u"30"_s);
}

// --- screenshots -------------------------------------------------------------------------------------

void TestTopUpWithdraw::screenshots_data()
{
    QTest::addColumn<ThemeMode>("mode");
    QTest::newRow("light") << ThemeMode::Light;
    QTest::newRow("dark") << ThemeMode::Dark;
}

void TestTopUpWithdraw::screenshots()
{
    QFETCH(ThemeMode, mode);
    ThemeService::instance().attachToApplication();
    ThemeService::instance().setThemeMode(mode);
    const QString suffix = mode == ThemeMode::Dark ? u"_dark"_s : u"_light"_s;
    server::seedWalletAccounts(m_account->server().backend()); // the demo's methods
    // Set after the seeding, so the pictures show 1000.00 whatever balance the seeding left.
    desk().account(m_account->uuid()).balanceCents = 100000;
    // Moves the clock by 25 times 20 ms, half a second, in small steps so that animations run to
    // their end as they would on screen. The idling in between lets the window handle what each
    // step started.
    const auto settle = [&] {
        for (int i = 0; i < 25; ++i) {
            m_account->clock().advance(20ms);
            idle(m_account->clock(), 5ms);
        }
    };
    RechargePage *recharge = openRecharge();
    QVERIFY(recharge);
    // The code picture has to be loaded and visible, or the screenshot would show the page without
    // it.
    QVERIFY(waitMoving([&] { return child(u"rechargeQr"_s) && child(u"rechargeQr"_s)->isVisible(); }));
    settle();
    QVERIFY(saveScreenshot(*m_window, u"wallet_recharge_qrcode"_s + suffix));
    m_picker->answers.push_back(picture());
    recharge->pickProof();
    QVERIFY(waitMoving([&] { return recharge->proofImageUrl().has_value(); }));
    // The proof picked above stays when the method changes, so both pictures include it without a
    // second upload.
    for (const auto &[index, name] : {std::pair{1, u"bank"}, std::pair{2, u"manual"}}) {
        recharge->chooseMethod(index);
        QTest::mouseClick(child<QPushButton>(u"rechargePreset2"_s), Qt::LeftButton);
        settle();
        QVERIFY(saveScreenshot(*m_window, u"wallet_recharge_"_s + QString::fromUtf16(name) + suffix));
    }
    recharge->openMethodPicker();
    settle();
    QVERIFY(saveScreenshot(*m_window, u"wallet_recharge_picker"_s + suffix));
    // The window is closed before the method list is emptied; the next openRecharge() builds a new
    // one, which then loads no methods.
    m_wallet.reset();

    desk().rechargeMethods() = Json::array();
    recharge = openRecharge();
    QVERIFY(recharge);
    settle();
    QVERIFY(saveScreenshot(*m_window, u"wallet_recharge_direct"_s + suffix));
    m_wallet.reset();

    WithdrawPage *withdraw = openWithdraw();
    QVERIFY(withdraw);
    typeInto(u"withdrawAmountField"_s, u"120"_s);
    typeInto(u"withdrawField1"_s, u"6222021001234567"_s);
    settle();
    QVERIFY(saveScreenshot(*m_window, u"wallet_withdraw_bank_card"_s + suffix));
    // These are positions in the seeded list; index 0, the bank card, was pictured above as the
    // method chosen on opening.
    for (const auto &[index, name] : {std::pair{1, u"phone"}, std::pair{3, u"unreadable_form"}}) {
        withdraw->selectMethod(index);
        settle();
        QVERIFY(saveScreenshot(*m_window, u"wallet_withdraw_"_s + QString::fromUtf16(name) + suffix));
    }
    withdraw->openMethodPicker();
    settle();
    QVERIFY(saveScreenshot(*m_window, u"wallet_withdraw_picker"_s + suffix));
}

NIMBREL_TEST_MAIN(TestTopUpWithdraw)
#include "tst_top_up_withdraw.moc"
