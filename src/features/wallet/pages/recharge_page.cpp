/*
 * Shows the form for topping up the wallet: a payment method with its payee details, an amount, a
 * proof picture and a remark. The constructor builds the widgets once, and load() then fetches the
 * notice and the methods. Handlers change the state members and call refresh(), which derives the
 * look from them; rebuildPayee() remakes the payee card when the method, theme or language
 * changes. Coroutines keep a QPointer to the page and test it after waiting, before they touch a
 * member again. Submitting creates an order for the selected method, or recharges through the
 * WalletNotifier when there is none.
 */
#include "features/wallet/pages/recharge_page.h"

#include "core/i18n/app_localizations.h"
#include "core/platform/image_picker.h"
#include "core/platform/plugin_registry.h"
#include "core/services/alert_feedback.h"
#include "core/services/api/api_client.h"
#include "core/services/api/api_config.h"
#include "core/services/upload_service.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/check.h"
#include "core/utils/log.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/progress_spinner.h"
#include "features/wallet/providers/wallet_provider.h"
#include "features/wallet/services/wallet_service.h"
#include "features/wallet/utils/amount_keys.h"
#include "features/wallet/utils/recharge_account.h"
#include "features/wallet/utils/withdraw_form.h"
#include "features/wallet/widgets/wallet_colors.h"
#include "features/wallet/widgets/wallet_form_kit.h"
#include "features/wallet/widgets/wallet_send_kit.h"
#include "features/wallet/widgets/wallet_sheet_kit.h"
#include "features/wallet/widgets/wallet_style.h"

#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <exception>
#include <functional>
#include <optional>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kRechargePageArea = u"Wallet";
constexpr int kQrSide = 180;
constexpr int kQrFrame = 12;
constexpr int kProofHeight = 160;
constexpr int kProofDecodeSide = 1200;
constexpr int kProofQuality = 80;
constexpr int kRechargePageButtonHeight = 50;
constexpr int kRechargePageSpinner = 20;
constexpr int kRechargePageChipHeight = 44;

// Types other than "qrcode" and "bank" get the card icon, so a new type from the server still has
// a picture in the selector and the picker.
WalletIcon methodIcon(const QString &type)
{
    if (type == u"qrcode") {
        return WalletIcon::QrCode;
    }
    if (type == u"bank") {
        return WalletIcon::Bank;
    }
    return WalletIcon::Card;
}

// A picture drawn to fill its button: fitted (the QR code) or cropped (the proof).
class PictureButton : public QPushButton {
public:
    enum class Fit { Contain, Cover };
    PictureButton(Fit fit, QWidget *parent)
        : QPushButton(parent)
        , m_fit(fit)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setFlat(true);
    }
    // A null image is allowed and brings back the empty face.
    void setPicture(const QImage &picture)
    {
        m_picture = picture;
        update();
    }

    // Without a picture, the button's own face (the empty tile with its texts) and an icon above them.
    void setEmptyIcon(std::optional<WalletIcon> icon)
    {
        m_emptyIcon = icon;
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        if (m_picture.isNull()) {
            QPushButton::paintEvent(event);
            if (m_emptyIcon) {
                QPainter p(this);
                const bool aboveText = !text().isEmpty();
                // With a text below it the icon starts 44 px above the middle, otherwise it is
                // centred. On the proof tile of 160 px that is 36 to 68 with text and 64 to 96
                // without.
                const QRectF icon(width() / 2.0 - 16, height() / 2.0 - (aboveText ? 44 : 16), 32, 32);
                paintWalletIcon(p, *m_emptyIcon, icon, AppTheme::current().secondaryText);
            }
            return;
        }
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF box(rect());
        if (m_fit == Fit::Contain) {
            // White in every theme, and 12 px of it stay free around the code, so that a scanner
            // finds a light margin on a dark page too.
            p.fillRect(box, Qt::white);
            // The margin comes off both sides: a button of 180 px leaves 156 px for the picture.
            const QSizeF fitted =
                QSizeF(m_picture.size())
                    .scaled(box.size() - QSizeF(2 * kQrFrame, 2 * kQrFrame), Qt::KeepAspectRatio);
            p.drawImage(QRectF(box.center() - QPointF(fitted.width(), fitted.height()) / 2, fitted),
                        m_picture);
            return;
        }
        QPainterPath clip;
        clip.addRoundedRect(box, 8, 8);
        // The clip rounds the corners and also cuts what the scaled picture has beyond the box.
        p.setClipPath(clip);
        // The picture grows until both sides are covered: 600x1200 on a box of 320x160 becomes
        // 320x640, and centring loses 240 px at the top and at the bottom.
        const QSizeF covered = QSizeF(m_picture.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(box.center() - QPointF(covered.width(), covered.height()) / 2, covered),
                    m_picture);
    }

private:
    Fit m_fit;
    QImage m_picture;
    std::optional<WalletIcon> m_emptyIcon;
};

// An icon of the wallet's set at the size of the widget.
class IconBox : public QWidget {
public:
    IconBox(WalletIcon icon, QWidget *parent)
        : QWidget(parent)
        , m_icon(icon)
    {
        setFixedSize(20, 20);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintWalletIcon(p, m_icon, QRectF(rect()), AppTheme::current().secondaryText);
    }

private:
    WalletIcon m_icon;
};

// The button takes no keyboard focus, so a click on it leaves the cursor in the field the user was
// typing in.
QPushButton *smallButton(const QString &name, const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

// Widgets made here without a parent get one when the layouts below take them in; the null ones
// are made in the body, where their parent exists. m_submitSpinner takes m_submitButton as its
// parent, so the class must declare the button first, since members are initialised in the order
// of declaration.
RechargePage::RechargePage(QWidget *parent)
    : QWidget(parent)
    , m_body(new QStackedWidget)
    , m_loadingSpinner(new ProgressSpinner(32))
    , m_noticeLabel(new QLabel)
    , m_methodSection(new QWidget)
    , m_methodLabel(nullptr)
    , m_methodSelector(new WalletChoiceRow(WalletChoiceRow::Trailing::Chevron))
    , m_payeeCard(new WalletFormCard(u"rechargePayeeCard"_s))
    , m_payeeRows(new QVBoxLayout)
    , m_amountLabel(nullptr)
    , m_amountField(new QLineEdit)
    , m_proofSection(new QWidget)
    , m_proofLabel(nullptr)
    , m_proofArea(nullptr)
    , m_proofRemove(nullptr)
    , m_proofSpinner(nullptr)
    , m_remarkField(new QLineEdit)
    , m_balanceLine(new QLabel)
    , m_submitButton(new QPushButton)
    , m_submitSpinner(new ProgressSpinner(kRechargePageSpinner, m_submitButton))
{
    setObjectName(u"rechargePage"_s);
    setAutoFillBackground(true);
    // A change of the wallet's state runs refresh(), which keeps the balance line current.
    m_wallet = providerContainer().watch(walletProvider, [this] { refresh(); });
    m_uploads = std::make_unique<UploadService>(providerContainer().read(apiClientProvider));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeWalletTitleBar(this, u"rechargeBack"_s, &m_barTitle));
    column->addWidget(m_body, 1);

    auto *loadingPane = new QWidget;
    auto *loadingColumn = new QVBoxLayout(loadingPane);
    m_loadingSpinner->setObjectName(u"rechargeLoading"_s);
    loadingColumn->addWidget(m_loadingSpinner, 0, Qt::AlignCenter);
    // The loading pane goes in first and the form second; refresh() picks them by index, 0 and 1.
    m_body->addWidget(loadingPane);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(u"rechargeScroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    content->setObjectName(u"rechargeContent"_s);
    auto *form = new QVBoxLayout(content);
    form->setContentsMargins(16, 12, 16, 24);
    form->setSpacing(0);
    scroll->setWidget(content);
    m_body->addWidget(scroll);

    // The notice.
    m_noticeLabel->setObjectName(u"rechargeNotice"_s);
    m_noticeLabel->setWordWrap(true);
    m_noticeLabel->setFont(pixelFont(13));
    form->addWidget(m_noticeLabel);

    // The method.
    auto *methodColumn = new QVBoxLayout(m_methodSection);
    methodColumn->setContentsMargins(0, 0, 0, 0);
    methodColumn->setSpacing(0);
    m_methodLabel = walletSectionLabel(u"rechargeMethodLabel"_s, m_methodSection);
    methodColumn->addWidget(m_methodLabel);
    auto *methodCard = new WalletFormCard(u"rechargeMethodCard"_s, m_methodSection);
    auto *methodCardColumn = new QVBoxLayout(methodCard);
    methodCardColumn->setContentsMargins(16, 4, 16, 4);
    m_methodSelector->setObjectName(u"rechargeMethodSelector"_s);
    connect(m_methodSelector, &QAbstractButton::clicked, this, &RechargePage::openMethodPicker);
    methodCardColumn->addWidget(m_methodSelector);
    methodColumn->addWidget(methodCard);
    methodColumn->addSpacing(12);
    m_payeeRows->setContentsMargins(16, 14, 16, 14);
    m_payeeRows->setSpacing(8);
    // The card owns this layout from here on. It is kept as a member because rebuildPayee()
    // empties and fills it again for each method.
    m_payeeCard->setLayout(m_payeeRows);
    methodColumn->addWidget(m_payeeCard);
    form->addWidget(m_methodSection);

    // The amount.
    m_amountLabel = walletSectionLabel(u"rechargeAmountLabel"_s, content);
    form->addWidget(m_amountLabel);
    auto *amountCard = new WalletFormCard(u"rechargeAmountCard"_s, content);
    auto *amountColumn = new QVBoxLayout(amountCard);
    amountColumn->setContentsMargins(16, 16, 16, 12);
    amountColumn->setSpacing(12);
    auto *chips = new QGridLayout;
    chips->setSpacing(10);
    for (int i = 0; i < int(std::size(kPresets)); ++i) {
        auto *chip = smallButton(u"rechargePreset"_s + QString::number(i),
                                 u"¥"_s + QString::number(kPresets[i]), amountCard);
        chip->setFixedHeight(kRechargePageChipHeight);
        connect(chip, &QPushButton::clicked, this, [this, i] { choosePreset(i); });
        // Three chips to a row: index 4 lands in row 1, column 1.
        chips->addWidget(chip, i / 3, i % 3);
        m_presetChips.append(chip);
    }
    amountColumn->addLayout(chips);
    auto *customRow = new QHBoxLayout;
    auto *yuan = new QLabel(u"¥"_s, amountCard);
    yuan->setFont(pixelFont(22, QFont::DemiBold));
    customRow->addWidget(yuan);
    m_amountField->setObjectName(u"rechargeAmountField"_s);
    m_amountField->setFont(pixelFont(18));
    m_amountField->setFrame(false);
    m_amountField->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_amountField->setValidator(new TextFilterValidator(&leadingAmountText, m_amountField));
    // Typing an amount drops the preset. An emptied field must not, because choosePreset() sets
    // the preset first and then clears the field, which comes back through this signal.
    connect(m_amountField, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (!text.isEmpty()) {
            m_preset = -1;
        }
        refresh();
    });
    customRow->addWidget(m_amountField, 1);
    amountColumn->addLayout(customRow);
    form->addWidget(amountCard);

    // The proof and the remark.
    auto *proofColumn = new QVBoxLayout(m_proofSection);
    proofColumn->setContentsMargins(0, 0, 0, 0);
    proofColumn->setSpacing(0);
    m_proofLabel = walletSectionLabel(u"rechargeProofLabel"_s, m_proofSection);
    proofColumn->addWidget(m_proofLabel);
    auto *proofCard = new WalletFormCard(u"rechargeProofCard"_s, m_proofSection);
    auto *proofCardColumn = new QVBoxLayout(proofCard);
    proofCardColumn->setContentsMargins(16, 16, 16, 12);
    proofCardColumn->setSpacing(12);
    auto *proofArea = new PictureButton(PictureButton::Fit::Cover, proofCard);
    m_proofArea = proofArea;
    m_proofArea->setObjectName(u"rechargeProofArea"_s);
    m_proofArea->setFixedHeight(kProofHeight);
    // A tap enlarges a loaded proof or picks one when there is none. While an attached proof is
    // still loading, or after its picture failed to load, a tap does nothing; it has to be removed
    // before another can be picked.
    connect(m_proofArea, &QPushButton::clicked, this, [this] {
        if (m_proofUrl && !m_proofPicture.isNull()) {
            previewWalletPicture(this, m_proofPicture);
        } else if (!m_proofUrl) {
            pickProof();
        }
    });
    // The layout sits on the button itself, which puts the remove button and the spinner on top of
    // the picture.
    auto *areaLayout = new QVBoxLayout(m_proofArea);
    areaLayout->setContentsMargins(8, 8, 8, 8);
    m_proofRemove = smallButton(u"rechargeProofRemove"_s, u"×"_s, m_proofArea);
    m_proofRemove->setFixedSize(26, 26);
    m_proofRemove->setStyleSheet(
        u"QPushButton { background: rgba(0, 0, 0, 140); color: white; border: none; border-radius: 13px; "
        u"font-size: 16px; }"_s);
    connect(m_proofRemove, &QPushButton::clicked, this, &RechargePage::removeProof);
    areaLayout->addWidget(m_proofRemove, 0, Qt::AlignTop | Qt::AlignRight);
    m_proofSpinner = new ProgressSpinner(24, m_proofArea);
    m_proofSpinner->setObjectName(u"rechargeProofSpinner"_s);
    areaLayout->addWidget(m_proofSpinner, 1, Qt::AlignCenter);
    proofCardColumn->addWidget(m_proofArea);
    auto *remarkRow = new QHBoxLayout;
    auto *noteIcon = new IconBox(WalletIcon::Note, proofCard);
    noteIcon->setObjectName(u"rechargeRemarkIcon"_s);
    remarkRow->addWidget(noteIcon);
    m_remarkField->setObjectName(u"rechargeRemarkField"_s);
    m_remarkField->setFrame(false);
    m_remarkField->setFont(pixelFont(14));
    remarkRow->addWidget(m_remarkField, 1);
    proofCardColumn->addLayout(remarkRow);
    proofColumn->addWidget(proofCard);
    form->addWidget(m_proofSection);

    // The balance and the button.
    form->addSpacing(16);
    m_balanceLine->setObjectName(u"rechargeBalance"_s);
    m_balanceLine->setAlignment(Qt::AlignCenter);
    m_balanceLine->setFont(pixelFont(13));
    form->addWidget(m_balanceLine);
    form->addSpacing(12);
    m_submitButton->setObjectName(u"rechargeSubmit"_s);
    m_submitButton->setFixedHeight(kRechargePageButtonHeight);
    m_submitButton->setCursor(Qt::PointingHandCursor);
    m_submitButton->setFocusPolicy(Qt::NoFocus);
    connect(m_submitButton, &QPushButton::clicked, this, &RechargePage::submit);
    form->addWidget(m_submitButton);
    form->addStretch(1);
    m_submitSpinner->setColor(Qt::white);

    // The payee rows carry colours and translated texts fixed when they were built, so refresh()
    // alone would leave them in the old theme or language.
    followThemeAndLanguage(this, [this] {
        applyTheme();
        rebuildPayee();
        refresh();
    });
    // Started last, as QCoro tasks run at once up to their first wait and load() ends in calls
    // that need the finished widgets.
    spawn(kRechargePageArea, load());
}

// Defined here, where UploadService is a complete type, as deleting it through m_uploads requires.
RechargePage::~RechargePage() = default;

bool RechargePage::isStillShown() const
{
    return walletPageIsShown(this);
}

// The chosen preset wins over the field; m_preset is -1 when none is chosen. The two don't
// compete, since typing resets the preset and choosing a preset clears the field.
Decimal RechargePage::amount() const
{
    if (m_preset >= 0 && m_preset < int(std::size(kPresets))) {
        return Decimal(kPresets[m_preset]);
    }
    return typedAmount(m_amountField->text());
}

// Serves both as the enabled state of the button and as the test in submit(), so the two can't
// disagree.
bool RechargePage::canSubmit() const
{
    // An order never leaves while the picture the user picked is still on its way.
    return !m_submitting && !m_uploading && amount() > Decimal{};
}

// Fetches notice and methods and then opens the form, whatever came back. With no methods the form
// still works: the method and proof sections stay hidden and the amount goes straight to the
// notifier.
QCoro::Task<> RechargePage::load()
{
    NIMBREL_CHECK(hasProviderContainer(), co_return );
    const QPointer<RechargePage> self(this);
    WalletService &service = providerContainer().read(walletServiceProvider);
    // Both calls are made before the first wait, so the methods needn't wait for the reply with
    // the settings.
    auto settingsLoad = service.getWalletSettings();
    auto methodsLoad = service.getRechargeMethods();
    try {
        const ApiResponse<WalletSettings> settings = co_await settingsLoad;
        const ApiResponse<QList<RechargeMethod>> methods = co_await methodsLoad;
        if (!self) {
            co_return;
        }
        // Each reply is judged by itself, so a refused settings request doesn't cost the user the
        // methods. An exception from either call skips both.
        if (settings.isSuccess() && settings.data) {
            m_notice = settings.data->rechargeNotice;
        }
        if (methods.isSuccess() && methods.data) {
            m_methods = *methods.data;
            if (!m_methods.isEmpty()) {
                m_selected = m_methods.first();
            }
        }
    } catch (const std::exception &e) {
        log(kRechargePageArea, u"recharge load failed: "_s + QString::fromUtf8(e.what()));
        if (!self) {
            co_return;
        }
    }
    // Reached after an exception too; otherwise the page would stay on its spinner.
    m_loading = false;
    rebuildPayee();
    refresh();
}

void RechargePage::choosePreset(int index)
{
    m_preset = index;
    m_amountField->clear(); // an emptied field leaves the preset chosen
    // Needed although the field reports its changes: clearing a field that is already empty emits
    // no signal, and the chips would keep the old choice.
    refresh();
}

void RechargePage::chooseMethod(int index)
{
    if (index < 0 || index >= m_methods.size()) {
        return;
    }
    // The selection changes before the rebuild, which reads it, and this is also how a QR picture
    // still loading for the former method notices that it is out of date.
    m_selected = m_methods[index];
    rebuildPayee();
    refresh();
}

void RechargePage::openMethodPicker()
{
    spawn(kRechargePageArea, runMethodPicker());
}

QCoro::Task<> RechargePage::runMethodPicker()
{
    QList<WalletPickerRow> rows;
    // One row for each method in the order of m_methods, so the picked row number can go to
    // chooseMethod() as it is.
    for (const RechargeMethod &method : m_methods) {
        rows.append({.icon = methodIcon(method.type),
                     .name = method.name,
                     .selected = m_selected && m_selected->id == method.id});
    }
    const QPointer<RechargePage> self(this);
    auto picking =
        showWalletPicker(this, u"rechargeMethodPicker"_s, nimbrel::tr(u"wa_select_recharge_method"_s), rows);
    const int picked = co_await picking;
    // A negative number means that nothing was picked, and the selection stays.
    if (self && picked >= 0) {
        chooseMethod(picked);
    }
}

void RechargePage::copy(const QString &text, const QString &label)
{
    QGuiApplication::clipboard()->setText(text);
    alertFeedback().haptic(HapticKind::Light);
    showWalletMessage(this, nimbrel::tr(u"wa_label_copied"_s, {{u"label"_s, label}}));
}

void RechargePage::rebuildPayee()
{
    // The previous method's rows go at once, so no copy button of theirs stays under the new ones.
    const std::function<void(QLayout *)> empty = [&empty](QLayout *layout) {
        // takeAt() hands the item over, so it must be deleted here. The account rows are layouts
        // within the layout; their widgets belong to the card and would stay on screen if just the
        // layout went, hence the recursion. For such an item widget() is null, and deleting null
        // does nothing.
        while (QLayoutItem *item = layout->takeAt(0)) {
            if (item->layout()) {
                empty(item->layout());
            }
            delete item->widget();
            delete item;
        }
    };
    empty(m_payeeRows);
    // Cleared with the rows, so a tap on the next method's QR code can't enlarge the previous one
    // while the new picture loads.
    m_qrPicture = QImage();
    m_payeeCard->setVisible(m_selected.has_value());
    if (!m_selected) {
        return;
    }
    const AppTheme &theme = AppTheme::current();
    const RechargeMethod method = *m_selected;
    auto *heading =
        new QLabel(nimbrel::tr(u"wa_method_payee_info"_s, {{u"name"_s, method.name}}), m_payeeCard);
    heading->setObjectName(u"rechargePayeeHeading"_s);
    heading->setFont(pixelFont(15, QFont::DemiBold));
    m_payeeRows->addWidget(heading);
    // The QR code needs both the type and an address, while account rows appear for any type that
    // has account details. The limits at the end are shown for every method.
    if (method.type == u"qrcode" && method.qrcodeUrl && !method.qrcodeUrl->isEmpty()) {
        auto *qr = new PictureButton(PictureButton::Fit::Contain, m_payeeCard);
        qr->setObjectName(u"rechargeQr"_s);
        qr->setFixedSize(kQrSide, kQrSide);
        connect(qr, &QPushButton::clicked, this, [this] {
            if (!m_qrPicture.isNull()) {
                previewWalletPicture(this, m_qrPicture);
            }
        });
        m_payeeRows->addWidget(qr, 0, Qt::AlignHCenter);
        auto *caption = new QLabel(nimbrel::tr(u"wa_tap_to_enlarge"_s), m_payeeCard);
        caption->setObjectName(u"rechargeQrCaption"_s);
        caption->setAlignment(Qt::AlignCenter);
        caption->setFont(pixelFont(12));
        caption->setStyleSheet(u"color: %1;"_s.arg(theme.secondaryText.name()));
        m_payeeRows->addWidget(caption);
        // Started once the button is in the card, because showQrPicture() looks it up by its
        // object name.
        spawn(kRechargePageArea, showQrPicture(ApiConfig::getMediaUrl(*method.qrcodeUrl)));
    }
    if (method.accountInfo && !method.accountInfo->isEmpty()) {
        const QList<RechargeAccountRow> rows = rechargeAccountRows(*method.accountInfo);
        for (int i = 0; i < rows.size(); ++i) {
            const RechargeAccountRow row = rows[i];
            auto *line = new QHBoxLayout;
            auto *label = new QLabel(row.label, m_payeeCard);
            label->setObjectName(u"rechargeAccountLabel"_s + QString::number(i));
            label->setFont(pixelFont(13));
            label->setMinimumWidth(80);
            label->setStyleSheet(u"color: %1;"_s.arg(theme.secondaryText.name()));
            line->addWidget(label);
            auto *value = new QLabel(row.value, m_payeeCard);
            value->setObjectName(u"rechargeAccountValue"_s + QString::number(i));
            value->setFont(pixelFont(14, QFont::Medium));
            value->setWordWrap(true);
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
            line->addWidget(value, 1);
            auto *copyButton = smallButton(u"rechargeAccountCopy"_s + QString::number(i),
                                           nimbrel::tr(u"copy"_s), m_payeeCard);
            copyButton->setStyleSheet(
                u"QPushButton { color: %1; background: %2; border: none; border-radius: 12px; "
                u"padding: 4px 12px; font-size: 12px; }"_s.arg(
                    theme.brand().name(), withAlpha(theme.brand(), 0.12).name(QColor::HexArgb)));
            // The row is captured by value, since the loop's variable is gone by the time of a
            // click.
            connect(copyButton, &QPushButton::clicked, this, [this, row] { copy(row.value, row.label); });
            line->addWidget(copyButton);
            m_payeeRows->addLayout(line);
        }
    }
    auto *limits =
        new QLabel(nimbrel::tr(u"wa_limit_range"_s, {{u"min"_s, wholeAmountText(method.minAmount)},
                                                     {u"max"_s, wholeAmountText(method.maxAmount)}}),
                   m_payeeCard);
    limits->setObjectName(u"rechargeLimits"_s);
    limits->setFont(pixelFont(12));
    limits->setStyleSheet(u"color: %1;"_s.arg(theme.secondaryText.name()));
    m_payeeRows->addWidget(limits);
}

// The address is taken by value so that it lives in the coroutine's frame across the wait. The
// result goes to whichever button bears the QR name at that moment, not to a pointer kept from
// before, because a rebuild may have deleted that one.
QCoro::Task<> RechargePage::showQrPicture(QString url)
{
    const QPointer<RechargePage> self(this);
    const std::optional<RechargeMethod> shownFor = m_selected;
    // 180 * 4 = 720, more than the tile needs, as the same image is used for the enlarged preview.
    auto loading = loadWalletPicture(url, kQrSide * 4);
    const QImage picture = co_await loading;
    // Another method chosen in the meantime makes this picture worthless. A rebuild for the same
    // method, after a change of theme for instance, passes the test, and the picture goes to the
    // new button.
    if (!self || m_selected != shownFor) {
        co_return;
    }
    auto *qr = m_payeeCard->findChild<PictureButton *>(u"rechargeQr"_s);
    if (!qr) {
        co_return;
    }
    if (picture.isNull()) {
        // The picture stands in for a text that says it could not be loaded.
        auto *failed = new QLabel(nimbrel::tr(u"loading_failed"_s), m_payeeCard);
        failed->setObjectName(u"rechargeQrFailed"_s);
        failed->setAlignment(Qt::AlignCenter);
        failed->setFixedSize(kQrSide, kQrSide);
        m_payeeRows->replaceWidget(qr, failed);
        // replaceWidget() takes the button out of the layout but leaves it a child of the card,
        // where it would still be shown and found by name.
        delete qr;
        co_return;
    }
    m_qrPicture = picture;
    qr->setPicture(picture);
}

void RechargePage::pickProof()
{
    // One proof at a time. The tap handler tests for an attached proof itself but relies on this
    // line while an upload is running.
    if (m_uploading || m_proofUrl) {
        return;
    }
    spawn(kRechargePageArea, runPickProof());
}

// Lets the user pick an image, uploads it and attaches the address that comes back. The picture on
// the tile is then loaded from that address by showProofPicture(), so what the user sees is the
// uploaded copy and not the local file.
QCoro::Task<> RechargePage::runPickProof()
{
    NIMBREL_CHECK(hasPlatform(), co_return );
    auto *picker = platform().find<ImagePickerService>();
    // Without an image picker on this platform the user gets the upload message instead of a tap
    // without effect.
    if (!picker || !m_uploads) {
        showWalletMessage(this, nimbrel::tr(u"wa_upload_failed"_s));
        co_return;
    }
    const QPointer<RechargePage> self(this);
    auto picking = picker->pickImage(this, ImagePickOptions{.quality = kProofQuality, .maxWidth = 0});
    const std::optional<QString> path = co_await picking;
    // No path means that nothing was picked, which ends quietly. m_uploading is tested again
    // because pickProof() looked at it before the picker opened, and another run may have begun an
    // upload since.
    if (!self || !path || m_uploading) {
        co_return;
    }
    // Set after the picking, so an open picker doesn't count as an upload. From here on
    // canSubmit() is false, and refresh() shows the spinner and disables the button.
    m_uploading = true;
    refresh();
    std::optional<QString> url;
    try {
        auto uploading = m_uploads->uploadImage(*path);
        url = co_await uploading;
    } catch (const std::exception &e) {
        log(kRechargePageArea, u"proof upload failed: "_s + QString::fromUtf8(e.what()));
        // An exception, a missing address and an empty one all end in the same message below.
        url.reset();
    }
    if (!self) {
        co_return;
    }
    // Reset on success and failure alike; left set, it would block both the order and any further
    // picking.
    m_uploading = false;
    if (!url || url->isEmpty()) {
        showWalletMessage(this, nimbrel::tr(u"wa_upload_failed"_s));
    } else {
        // Set before showProofPicture() starts, as that coroutine notes the current address at its
        // beginning to recognise a change. The order gets this address as the upload returned it;
        // the media address is for display.
        m_proofUrl = *url;
        m_proofPicture = QImage();
        m_proofPictureFailed = false;
        spawn(kRechargePageArea, showProofPicture(ApiConfig::getMediaUrl(*url)));
    }
    refresh();
}

QCoro::Task<> RechargePage::showProofPicture(QString url)
{
    const QPointer<RechargePage> self(this);
    const std::optional<QString> shownFor = m_proofUrl;
    auto loading = loadWalletPicture(url, kProofDecodeSide);
    const QImage picture = co_await loading;
    // The proof was removed, or replaced by another, while its picture loaded; without the test
    // the old picture would appear on an empty tile or on the wrong proof.
    if (!self || m_proofUrl != shownFor) {
        co_return;
    }
    m_proofPicture = picture;
    // A picture that can't be shown doesn't detach the proof: the tile gets the broken-picture
    // icon, and the order still carries the address.
    m_proofPictureFailed = picture.isNull();
    refresh();
}

// Drops the address and the picture on this page. The failure flag may stay as it is, since
// refresh() reads it for an attached proof and the next upload resets it.
void RechargePage::removeProof()
{
    m_proofUrl.reset();
    m_proofPicture = QImage();
    refresh();
}

void RechargePage::submit()
{
    if (!canSubmit()) {
        // The missing amount is the one case with a message; during an upload or a running order
        // the spinner already tells the reason.
        if (!m_submitting && !m_uploading && !(amount() > Decimal{})) {
            showWalletMessage(this, nimbrel::tr(u"wa_enter_recharge_amount"_s));
        }
        return;
    }
    spawn(kRechargePageArea, runSubmit());
}

// Two ways lead out of here: a direct recharge when no method exists, or an order that is
// confirmed later. On each of them m_submitting must be false again before the page can be used,
// so it is reset right after the wait, ahead of any message or early return.
QCoro::Task<> RechargePage::runSubmit()
{
    // Read once before any wait, so later typing can't change the amount being sent.
    const Decimal value = amount();
    // Stands before m_submitting is set, so leaving here has nothing to undo.
    if (!m_methods.isEmpty() && !m_selected) {
        showWalletMessage(this, nimbrel::tr(u"wa_please_select_recharge_method"_s));
        co_return;
    }
    const QPointer<RechargePage> self(this);
    m_submitting = true;
    refresh();
    // No methods were offered, or they failed to load. Without a notifier done stays false and the
    // user sees the failure message.
    if (!m_selected) {
        WalletNotifier *wallet = m_wallet ? &m_wallet.get() : nullptr;
        bool done = false;
        if (wallet) {
            auto recharging = wallet->recharge(value);
            done = co_await recharging;
        }
        // The notifier is reached through the page's own m_wallet, so this test has to come before
        // wallet is used again below.
        if (!self) {
            co_return;
        }
        m_submitting = false;
        refresh();
        // The page can be alive but no longer the one shown. A message or a pop would then come at
        // the wrong place, so it just gets its normal state back.
        if (!isStillShown()) {
            co_return;
        }
        if (done) {
            showWalletMessage(this, nimbrel::tr(u"wa_recharge_success"_s));
            popWalletPage(this);
            co_return;
        }
        const std::optional<QString> error = wallet ? wallet->state().error : std::nullopt;
        showWalletMessage(this, walletFailureText(error, nimbrel::tr(u"wa_recharge_failed"_s)));
        co_return;
    }
    const QString remark = m_remarkField->text().trimmed();
    try {
        WalletService &service = providerContainer().read(walletServiceProvider);
        // The proof is optional and may be absent from the order; the remark is trimmed and is an
        // empty text when nothing was typed.
        auto ordering = service.createRechargeOrder(m_selected->id, m_proofUrl, remark, value);
        const ApiResponse<Json> reply = co_await ordering;
        if (!self) {
            co_return;
        }
        m_submitting = false;
        refresh();
        if (!isStillShown()) {
            co_return;
        }
        // A refusal shows the server's own words and keeps the page with all its entries, so the
        // user can correct them and submit again.
        if (!reply.isSuccess()) {
            showWalletMessage(this, reply.message.value_or(QString()));
            co_return;
        }
    } catch (const std::exception &e) {
        log(kRechargePageArea, u"recharge order failed: "_s + QString::fromUtf8(e.what()));
        if (self) {
            m_submitting = false;
            refresh();
            showWalletMessage(this, nimbrel::tr(u"wa_submit_failed"_s));
        }
        co_return;
    }
    // The order is accepted but still pending. The page waits until the confirmation is closed and
    // then leaves; it is tested once more because it can be destroyed while the confirmation is
    // open.
    auto confirming = showWalletSuccess(this, u"rechargeSuccess"_s, nimbrel::tr(u"wa_recharge_submitted"_s),
                                        nimbrel::tr(u"wa_recharge_pending_desc"_s));
    co_await confirming;
    if (self) {
        popWalletPage(this);
    }
}

// Brings every widget in line with the state members. It changes none of them and doesn't write to
// the input fields, so it can be called after any change, as often as needed, without setting off
// the field's signal again.
void RechargePage::refresh()
{
    const AppTheme &theme = AppTheme::current();
    m_barTitle->setText(nimbrel::tr(u"wa_recharge"_s));
    m_body->setCurrentIndex(m_loading ? 0 : 1);
    m_noticeLabel->setVisible(!m_notice.isEmpty());
    m_noticeLabel->setText(u"ⓘ  "_s + m_notice);
    const bool hasMethods = !m_methods.isEmpty();
    // The remark field lies in the proof section and vanishes with it, which fits the direct
    // recharge: that call takes just the amount.
    m_methodSection->setVisible(hasMethods);
    m_proofSection->setVisible(hasMethods);
    m_methodLabel->setText(nimbrel::tr(u"wa_select_recharge_method"_s));
    if (m_selected) {
        m_methodSelector->setRow({.icon = methodIcon(m_selected->type),
                                  .name = m_selected->name,
                                  .detail = m_selected->remark.value_or(QString())});
    } else {
        m_methodSelector->setPlaceholder(WalletIcon::Card, nimbrel::tr(u"wa_please_select"_s));
    }
    m_amountLabel->setText(nimbrel::tr(u"wa_recharge_amount"_s));
    for (int i = 0; i < m_presetChips.size(); ++i) {
        // With m_preset at -1 no index matches and all chips get the plain style.
        const bool chosen = i == m_preset;
        m_presetChips[i]->setStyleSheet(
            chosen ? u"QPushButton { color: %1; background: %2; border: 1.5px solid %1; border-radius: 10px; "
                     u"font-size: 16px; font-weight: 600; }"_s.arg(
                         theme.brand().name(), withAlpha(theme.brand(), 0.1).name(QColor::HexArgb))
                   : u"QPushButton { color: %1; background: %2; border: 1px solid transparent; "
                     u"border-radius: 10px; "
                     u"font-size: 16px; font-weight: 500; }"_s.arg(theme.textColor.name(),
                                                                   theme.inputFill.name()));
    }
    m_amountField->setPlaceholderText(nimbrel::tr(u"wa_enter_other_amount"_s));
    m_proofLabel->setText(nimbrel::tr(u"wa_payment_proof"_s));
    const bool hasProof = m_proofUrl.has_value();
    // PictureButton is local to this file, so the member has a base type. The cast holds because
    // the constructor puts a PictureButton there.
    static_cast<PictureButton *>(m_proofArea)->setPicture(m_proofPicture);
    std::optional<WalletIcon> emptyIcon;
    // The tile has an add icon when empty and a broken one when the proof's picture failed. During
    // the upload and while the picture loads it has none, leaving the spinner or a blank tile.
    if (!hasProof && !m_uploading) {
        emptyIcon = WalletIcon::AddPhoto;
    } else if (hasProof && m_proofPictureFailed) {
        emptyIcon = WalletIcon::BrokenPicture;
    }
    static_cast<PictureButton *>(m_proofArea)->setEmptyIcon(emptyIcon);
    // The text also decides where the icon goes: with it the add icon moves up, without it the
    // broken one is centred.
    m_proofArea->setText(hasProof || m_uploading ? QString()
                                                 : nimbrel::tr(u"wa_upload_payment_screenshot"_s) + u"\n"_s +
                                                       nimbrel::tr(u"wa_supported_image_formats"_s));
    // The padding at the top pushes the two lines of text down, clear of the icon painted above
    // them.
    m_proofArea->setStyleSheet(
        hasProof ? u"QPushButton { border: none; }"_s
                 : u"QPushButton { color: %1; background: %2; border: 1px dashed %3; border-radius: 8px; "
                   u"font-size: 13px; padding-top: 40px; }"_s.arg(
                       theme.secondaryText.name(), theme.inputFill.name(), theme.divider.name()));
    m_proofArea->setCursor(m_uploading ? Qt::ArrowCursor : Qt::PointingHandCursor);
    m_proofRemove->setVisible(hasProof);
    m_proofSpinner->setVisible(m_uploading);
    m_remarkField->setPlaceholderText(nimbrel::tr(u"wa_transfer_remark_optional"_s));
    const WalletState *state = m_wallet ? &m_wallet->state() : nullptr;
    // Until the wallet has been loaded the line shows 0.00.
    const Decimal balance = state && state->wallet ? state->wallet->balance : Decimal{};
    m_balanceLine->setText(nimbrel::tr(u"wa_current_balance"_s, {{u"amount"_s, balance.toFixed(2)}}));
    const Decimal value = amount();
    // The text gives way to the spinner while submitting; otherwise the button names the amount if
    // there is one, such as 50.00 for 50.
    m_submitButton->setText(m_submitting ? QString()
                            : value > Decimal{}
                                ? nimbrel::tr(u"wa_recharge_with_amount"_s, {{u"amount"_s, value.toFixed(2)}})
                                : nimbrel::tr(u"wa_recharge"_s));
    m_submitButton->setEnabled(canSubmit());
    m_submitSpinner->setVisible(m_submitting);
    // The spinner is in no layout, so it is centred by hand: a button 320 px wide puts it at x
    // 150, y 15. The position follows the width as of this call.
    m_submitSpinner->move((m_submitButton->width() - kRechargePageSpinner) / 2,
                          (kRechargePageButtonHeight - kRechargePageSpinner) / 2);
}

// Sets the colours that depend on the theme alone; those that depend on the state as well, such as
// the chips and the proof tile, are set in refresh(). It needs the constructor's widgets, because
// it finds the content by name and uses the labels without a test.
void RechargePage::applyTheme()
{
    const AppTheme &theme = AppTheme::current();
    QPalette pal = palette();
    // The palette colour shows because the constructor turned on autoFillBackground.
    pal.setColor(QPalette::Window, theme.scaffoldBackground);
    setPalette(pal);
    // The selector names the content widget, so its background isn't inherited by the cards and
    // fields inside.
    findChild<QWidget *>(u"rechargeContent"_s)
        ->setStyleSheet(
            u"QWidget#rechargeContent { background: %1; }"_s.arg(theme.scaffoldBackground.name()));
    for (WalletFormCard *card : findChildren<WalletFormCard *>()) {
        card->restyle();
    }
    // The notice has its own pair of colours for dark and light, apart from the theme's, so that
    // it stands out from the cards in both.
    const QColor noticeBg = QColor::fromRgba(theme.isDark() ? wallet_colors::kNoticeBackgroundDark
                                                            : wallet_colors::kNoticeBackgroundLight);
    const QColor noticeFg =
        QColor::fromRgba(theme.isDark() ? wallet_colors::kNoticeTextDark : wallet_colors::kNoticeTextLight);
    m_noticeLabel->setStyleSheet(
        u"QLabel { background: %1; color: %2; border-radius: 10px; padding: 10px 12px; }"_s.arg(
            noticeBg.name(), noticeFg.name()));
    for (QLabel *label : {m_methodLabel, m_amountLabel, m_proofLabel, m_balanceLine}) {
        label->setStyleSheet(u"color: %1;"_s.arg(theme.secondaryText.name()));
    }
    m_amountField->setStyleSheet(
        u"QLineEdit { background: transparent; color: %1; }"_s.arg(theme.textColor.name()));
    m_remarkField->setStyleSheet(
        u"QLineEdit { background: transparent; color: %1; }"_s.arg(theme.textColor.name()));
    styleWalletSubmitButton(m_submitButton);
}

} // namespace nimbrel
