/*
 * Shows one red packet as a bottom sheet and lets a recipient claim it. The record passed in is
 * drawn first, then a fetch started by the constructor brings newer state, and a claim runs as a
 * second coroutine. Both store their result in the members and call refresh(), which asks middle()
 * for the one state to show and sets every label and visibility from it. After each await the
 * coroutines check that the sheet is still open before they touch a member, because it can be
 * closed while a request is under way.
 */
#include "features/wallet/widgets/red_packet_detail_sheet.h"

#include "core/utils/json_decimal.h"

#include "core/i18n/app_localizations.h"
#include "core/services/api/api_client.h"
#include "core/services/api/api_config.h"
#include "core/services/global_haptics.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "core/utils/async.h"
#include "core/utils/json.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/modal_route.h"
#include "core/widgets/progress_spinner.h"
#include "core/widgets/shapes.h"
#include "features/wallet/providers/wallet_status_cache.h"
#include "features/wallet/services/wallet_service.h"
#include "features/wallet/widgets/wallet_card_face.h"
#include "features/wallet/widgets/wallet_colors.h"
#include "features/wallet/widgets/wallet_sheet_kit.h"
#include "shared/widgets/avatar_widget.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include <array>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kRedPacketDetailSheetArea = u"RedPacket";
// The server's refusals that mean the user's claim or the packet's end is already recorded.
constexpr std::array kSettledRefusals = {u"已领取", u"已被领完"};

constexpr double kRedPacketDetailSheetTopRadius = 20;
constexpr QSizeF kRedPacketDetailSheetHandle{40, 4};
constexpr double kRedPacketDetailSheetHandleTop = 12;
constexpr int kRedPacketDetailSheetAvatarSide = 64;
constexpr int kRedPacketDetailSheetRing = 2;
constexpr double kRedPacketDetailSheetTitleSize = 18;
constexpr double kGreetingSize = 16;
constexpr double kRedPacketDetailSheetAmountSize = 48;
constexpr double kCaptionSize = 14;
constexpr double kStateSize = 18;
constexpr double kRedPacketDetailSheetErrorSize = 14;
constexpr double kOpenSide = 100;
constexpr double kOpenTextSize = 42;
constexpr double kOpenTextMargin = 12;
constexpr int kOpenSpinner = 32;
// The button reserves this much on its left and right for the shadow, and half of it above the
// circle, so a change here moves the circle and resizes the widget.
constexpr double kRedPacketDetailSheetShadowBlur = 20;
constexpr double kShadowDrop = 8;
constexpr double kPanelTitleSize = 16;
constexpr double kRedPacketDetailSheetRowSize = 14;
constexpr int kPanelMargin = 20;

// Reads the claimed amount from the server's reply, which may carry it as a number or as text: "
// 8.88 " is trimmed and parsed as 8.88. A reply that is no object, a missing or null amount,
// another JSON type and text that does not parse all give zero rather than an error, so a
// successful claim is still shown as claimed.
Decimal amountOf(const std::optional<Json> &data)
{
    if (!data || !data->is_object()) {
        return 0;
    }
    const auto it = data->find("amount");
    if (it == data->end() || it->is_null()) {
        return 0;
    }
    if (it->is_number()) {
        return exactDecimalOf(*it).value_or(Decimal());
    }
    if (it->is_string()) {
        return Decimal::parse(QString::fromStdString(it->get<std::string>()).trimmed()).value_or(Decimal());
    }
    return 0;
}

// The avatar's frame: a thin translucent ring around it.
class AvatarRing : public QWidget {
public:
    // The side is 64 + 2 * 2 = 68. A full disc is painted, and the avatar, a child placed at (2,
    // 2), covers all but a rim 2 pixels wide.
    AvatarRing()
    {
        setFixedSize(kRedPacketDetailSheetAvatarSide + 2 * kRedPacketDetailSheetRing,
                     kRedPacketDetailSheetAvatarSide + 2 * kRedPacketDetailSheetRing);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(Qt::white, 0.3));
        p.drawEllipse(QRectF(rect()));
    }
};

} // namespace

// The gold button that claims the packet, with its soft shadow; a spinner while claiming.
class RedPacketDetailSheet::OpenButton : public QAbstractButton {
public:
    explicit OpenButton(QWidget *parent)
        : QAbstractButton(parent)
        , m_spinner(new ProgressSpinner(kOpenSpinner, this))
    {
        setObjectName(u"redPacketOpenButton"_s);
        setCursor(Qt::PointingHandCursor);
        // Leaves room for the shadow around the circle: 100 + 2 * 20 = 140 wide and 100 + 20 + 8 =
        // 128 high. The circle starts at (20, 10). Its shadow lies 8 lower and grows by up to 10,
        // so it ends at 10 + 100 + 8 + 10 = 128, exactly the bottom edge. A larger drop or blur
        // must enlarge the widget too or the shadow is cut off.
        setFixedSize(int(kOpenSide + 2 * kRedPacketDetailSheetShadowBlur),
                     int(kOpenSide + kRedPacketDetailSheetShadowBlur + kShadowDrop));
        m_spinner->setColor(QColor::fromRgb(wallet_colors::kPacketDarkGold));
        m_spinner->setLineWidth(3);
        // Centres the spinner on the circle, not on the widget: the circle's centre is (70, 60),
        // so the 32-pixel spinner goes to (54, 44).
        m_spinner->move(int(circle().center().x() - kOpenSpinner / 2.0),
                        int(circle().center().y() - kOpenSpinner / 2.0));
        m_spinner->hide();
    }

    void setBusy(bool busy)
    {
        // Changes the drawing and nothing else. The button stays enabled, and claim() is what
        // turns away clicks while a request runs.
        m_busy = busy;
        m_spinner->setVisible(busy);
        update();
    }

    QRectF circle() const
    {
        return QRectF(kRedPacketDetailSheetShadowBlur, kRedPacketDetailSheetShadowBlur / 2, kOpenSide,
                      kOpenSide);
    }

protected:
    bool hitButton(const QPoint &pos) const override
    {
        // Limits clicks to the gold disc by comparing squared distances, which spares a square
        // root. The circle's top left corner is 50 away from the centre on both axes, and 5000 is
        // more than 2500, so neither that corner nor the shadow outside the disc reacts.
        const QPointF d = QPointF(pos) - circle().center();
        return d.x() * d.x() + d.y() * d.y() <= (kOpenSide / 2) * (kOpenSide / 2);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A blurred shadow, drawn as rings that fade outwards.
        const QRectF shadow = circle().translated(0, kShadowDrop);
        constexpr int kSteps = 10;
        p.setPen(Qt::NoPen);
        // Ten discs of black at alpha 5 (0.2 * 255 / 10, cut to an integer) lie on top of each
        // other, grown by 10 pixels down to 1. The middle is covered by all ten and the outer edge
        // by one, which gives the fade without a blur effect.
        for (int i = kSteps; i >= 1; --i) {
            const double grow = kRedPacketDetailSheetShadowBlur / 2 * double(i) / kSteps;
            p.setBrush(QColor(0, 0, 0, int(0.2 * 255 / kSteps)));
            p.drawEllipse(shadow.adjusted(-grow, -grow, grow, grow));
        }
        p.setBrush(QColor::fromRgb(wallet_colors::kPacketGold));
        p.drawEllipse(circle());
        if (m_busy) {
            return;
        }
        QFont font = TextStyle{.size = kOpenTextSize, .weight = 700}.font();
        // A translated caption may be wider than the disc allows, so the font shrinks in
        // proportion. The room is 100 - 2 * 12 = 76; a text 100 wide at size 42 drops to 42 * 76 /
        // 100, cut to 31. The lower bound of 1 is there because setPixelSize() needs a positive
        // size.
        const double room = kOpenSide - 2 * kOpenTextMargin;
        const double wide = QFontMetricsF(font).horizontalAdvance(text());
        if (wide > room) {
            font.setPixelSize(std::max(1, int(kOpenTextSize * room / wide)));
        }
        p.setFont(font);
        p.setPen(QColor::fromRgb(wallet_colors::kPacketDarkGold));
        p.drawText(circle(), Qt::AlignCenter, text());
    }

private:
    ProgressSpinner *m_spinner;
    bool m_busy = false;
};

// The white (or dark) panel at the bottom: the packet's total amount and count.
class RedPacketDetailSheet::DetailsPanel : public QWidget {
public:
    explicit DetailsPanel(QWidget *parent)
        : QWidget(parent)
        , m_title(styledLabel(kPanelTitleSize, 600, Qt::black, this))
        , m_amountLabel(styledLabel(kRedPacketDetailSheetRowSize, 400, Qt::gray, this))
        , m_amountValue(styledLabel(kRedPacketDetailSheetRowSize, 400, Qt::black, this))
        , m_countLabel(styledLabel(kRedPacketDetailSheetRowSize, 400, Qt::gray, this))
        , m_countValue(styledLabel(kRedPacketDetailSheetRowSize, 400, Qt::black, this))
    {
        setObjectName(u"redPacketDetailsPanel"_s);
        m_amountValue->setObjectName(u"redPacketTotalAmount"_s);
        m_countValue->setObjectName(u"redPacketTotalCount"_s);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(kPanelMargin, kPanelMargin, kPanelMargin, kPanelMargin);
        column->setSpacing(12);
        column->addWidget(m_title);
        for (const auto &[label, value] :
             {std::pair{m_amountLabel, m_amountValue}, {m_countLabel, m_countValue}}) {
            auto *row = new QHBoxLayout;
            row->addWidget(label);
            row->addStretch();
            row->addWidget(value);
            column->addLayout(row);
        }
    }

    // Sets the colours as well as the texts, so that calling it again after a theme or language
    // change is enough. The colours given to the labels in the constructor are just initial
    // values.
    void present(const RedPacketInfo &info)
    {
        const bool dark = AppTheme::current().isDark();
        m_background = dark ? QColor::fromRgb(wallet_colors::kSheetDark) : QColor(Qt::white);
        const QColor label = dark ? withAlpha(Qt::white, 0.6) : QColor::fromRgb(wallet_colors::kSheetGrey);
        const QColor value = dark ? QColor(Qt::white) : withAlpha(Qt::black, 0.87);
        restyleLabel(m_title, kPanelTitleSize, 600, AppTheme::current().textColor);
        restyleLabel(m_amountLabel, kRedPacketDetailSheetRowSize, 400, label);
        restyleLabel(m_countLabel, kRedPacketDetailSheetRowSize, 400, label);
        restyleLabel(m_amountValue, kRedPacketDetailSheetRowSize, 400, value);
        restyleLabel(m_countValue, kRedPacketDetailSheetRowSize, 400, value);
        m_title->setText(nimbrel::tr(u"cd_red_packet_details"_s));
        m_amountLabel->setText(nimbrel::tr(u"cd_red_packet_amount"_s));
        m_amountValue->setText(formatYuan(info.totalAmount));
        m_countLabel->setText(nimbrel::tr(u"cd_red_packet_count"_s));
        m_countValue->setText(nimbrel::tr(u"cd_red_packet_count_value"_s, {{u"count", info.totalCount}}));
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(topRoundedRect(QRectF(rect()), kRedPacketDetailSheetTopRadius), m_background);
    }

private:
    QLabel *m_title;
    QLabel *m_amountLabel;
    QLabel *m_amountValue;
    QLabel *m_countLabel;
    QLabel *m_countValue;
    QColor m_background = Qt::white;
};

// Most labels are created without a parent and get one when the layout below takes them in. The
// avatar cannot be made in the initialiser list, as it needs its ring and the address worked out
// from m_info, so it starts as null.
RedPacketDetailSheet::RedPacketDetailSheet(RedPacketInfo info, bool isMe, std::optional<QString> senderAvatar,
                                           QWidget *parent)
    : QWidget(parent)
    , m_info(std::move(info))
    , m_isMe(isMe)
    , m_senderAvatar(std::move(senderAvatar))
    , m_close(new SheetCloseButton(24, Qt::white, this))
    , m_avatar(nullptr)
    , m_title(styledLabel(kRedPacketDetailSheetTitleSize, 600, Qt::white))
    , m_greeting(styledLabel(kGreetingSize, 400, withAlpha(Qt::white, 0.9)))
    , m_amount(styledLabel(kRedPacketDetailSheetAmountSize, 700, Qt::white))
    , m_caption(styledLabel(kCaptionSize, 400, withAlpha(Qt::white, 0.8)))
    , m_state(styledLabel(kStateSize, 400, withAlpha(Qt::white, 0.8)))
    , m_open(new OpenButton(this))
    , m_errorLabel(styledLabel(kRedPacketDetailSheetErrorSize, 400, withAlpha(Qt::white, 0.9)))
    , m_details(new DetailsPanel(this))
{
    setObjectName(u"redPacketDetailSheet"_s);
    m_close->setObjectName(u"redPacketSheetClose"_s);
    m_title->setObjectName(u"redPacketSheetTitle"_s);
    m_amount->setObjectName(u"redPacketSheetAmount"_s);
    m_caption->setObjectName(u"redPacketSheetCaption"_s);
    m_state->setObjectName(u"redPacketSheetState"_s);
    m_errorLabel->setObjectName(u"redPacketSheetError"_s);
    for (QLabel *label : {m_title, m_greeting, m_amount, m_caption, m_state, m_errorLabel}) {
        label->setAlignment(Qt::AlignHCenter);
    }
    m_greeting->setWordWrap(true);
    m_errorLabel->setWordWrap(true);
    // The gap above the caption belongs to the label and not to the layout, so it disappears
    // together with the label when refresh() hides it. The error label gets its gap in the same
    // way.
    m_caption->setContentsMargins(0, 8, 0, 0);
    m_errorLabel->setContentsMargins(kPanelMargin, 12, kPanelMargin, 0);

    // A non-empty address from the caller wins and is used as it is. Otherwise the record's own
    // avatar is turned into a media address, and when that is missing or empty too, the avatar
    // widget gets an empty string.
    const QString avatarAddress = m_senderAvatar.value_or(QString()).isEmpty()
                                      ? (m_info.senderAvatar.value_or(QString()).isEmpty()
                                             ? QString()
                                             : ApiConfig::getMediaUrl(*m_info.senderAvatar))
                                      : *m_senderAvatar;
    auto *ring = new AvatarRing;
    m_avatar =
        new AvatarWidget({.name = m_info.senderName.isEmpty() ? nimbrel::tr(u"me"_s) : m_info.senderName,
                          .avatar = avatarAddress,
                          .id = m_info.senderId,
                          .nicknameColor = {},
                          .size = kRedPacketDetailSheetAvatarSide,
                          .borderRadius = kRedPacketDetailSheetAvatarSide / 2.0},
                         ring);
    m_avatar->setObjectName(u"redPacketSenderAvatar"_s);
    m_avatar->move(kRedPacketDetailSheetRing, kRedPacketDetailSheetRing);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Clears the grab handle, which paintEvent() draws by hand and the layout knows nothing about:
    // 12 + 4 + 20 = 36 pixels.
    column->addSpacing(int(kRedPacketDetailSheetHandleTop + kRedPacketDetailSheetHandle.height() + 20));
    column->addWidget(ring, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    column->addWidget(m_title);
    column->addSpacing(12);
    column->addWidget(m_greeting);
    column->addSpacing(40);
    column->addWidget(m_amount);
    column->addWidget(m_caption);
    column->addWidget(m_state);
    column->addWidget(m_open, 0, Qt::AlignHCenter);
    column->addWidget(m_errorLabel);
    column->addStretch();
    column->addWidget(m_details);

    closeSheetOnClick(m_close, this);
    connect(m_open, &QAbstractButton::clicked, this, &RedPacketDetailSheet::claim);
    followThemeAndLanguage(this, [this] { refresh(); });
    // Comes last because the reply ends in refresh(), which uses every label, the button and the
    // panel.
    spawn(kRedPacketDetailSheetArea, fetchDetail());
}

QSize RedPacketDetailSheet::sizeHint() const
{
    return walletSheetSize(this, kHeightShare);
}

// The order of the tests is the rule. A claim by this user wins over everything, so a sender who
// took a share sees that share, and a recipient still sees the amount after the packet is finished
// or expired. A sender without a claim sees the total and is never offered the button. The
// packet's status matters just for a recipient who has not claimed.
RedPacketDetailSheet::Middle RedPacketDetailSheet::middle() const
{
    if (m_claimed) {
        return Middle::Claimed;
    }
    if (m_isMe) {
        return Middle::SentOut;
    }
    switch (current().status) {
    case RedPacketStatus::Finished:
        return Middle::AllClaimed;
    case RedPacketStatus::Expired:
        return Middle::Expired;
    case RedPacketStatus::Active:
        break;
    }
    return Middle::OpenButton;
}

QString RedPacketDetailSheet::amountText() const
{
    switch (middle()) {
    case Middle::Claimed:
        return formatYuan(m_claimedAmount);
    case Middle::SentOut:
        return formatYuan(current().totalAmount);
    default:
        return {};
    }
}

// Safe to call at any time, as it derives everything from the members and changes none of them.
// The visibility of the amount, the state line and the button all follows from one middle() value,
// so exactly one of the three is shown. Hidden labels get a text as well, which nobody sees.
void RedPacketDetailSheet::refresh()
{
    const QString name = m_info.senderName.isEmpty() ? nimbrel::tr(u"cd_friend"_s) : m_info.senderName;
    m_title->setText(m_isMe ? nimbrel::tr(u"cd_my_red_packet"_s)
                            : nimbrel::tr(u"cd_someones_red_packet"_s, {{u"name", name}}));
    m_greeting->setText(m_info.message);
    m_open->setText(nimbrel::tr(u"cd_red_packet_open"_s));

    const Middle shown = middle();
    const bool withAmount = shown == Middle::Claimed || shown == Middle::SentOut;
    m_amount->setVisible(withAmount);
    m_caption->setVisible(withAmount);
    m_amount->setText(amountText());
    m_caption->setText(
        nimbrel::tr(shown == Middle::Claimed ? u"cd_deposited_to_balance"_s : u"cd_sent_out"_s));
    m_state->setVisible(shown == Middle::AllClaimed || shown == Middle::Expired);
    m_state->setText(nimbrel::tr(shown == Middle::AllClaimed ? u"cd_red_packet_all_claimed"_s
                                                             : u"cd_red_packet_expired"_s));
    m_open->setVisible(shown == Middle::OpenButton);
    m_open->setBusy(m_claiming);
    // The error is tied to the button. When a refused claim leads to a fetch that finds the packet
    // claimed or finished, the message goes away with the button, though m_error is still set.
    m_errorLabel->setVisible(shown == Middle::OpenButton && m_error);
    m_errorLabel->setText(m_error.value_or(QString()));
    m_details->present(m_info);
}

void RedPacketDetailSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, height());
    fill.setColorAt(0, QColor::fromRgb(wallet_colors::kPacketHeaderTop));
    fill.setColorAt(1, QColor::fromRgb(wallet_colors::kPacketHeaderBottom));
    p.fillPath(topRoundedRect(QRectF(rect()), kRedPacketDetailSheetTopRadius), fill);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(Qt::white, 0.5));
    // Centres the handle: on a sheet 400 wide it starts at (400 - 40) / 2 = 180. A corner radius
    // of half its height makes the ends round.
    p.drawRoundedRect(QRectF((width() - kRedPacketDetailSheetHandle.width()) / 2,
                             kRedPacketDetailSheetHandleTop, kRedPacketDetailSheetHandle.width(),
                             kRedPacketDetailSheetHandle.height()),
                      kRedPacketDetailSheetHandle.height() / 2, kRedPacketDetailSheetHandle.height() / 2);
}

void RedPacketDetailSheet::resizeEvent(QResizeEvent *)
{
    // The close button is in no layout, so it has to be placed again at each new width, 8 pixels
    // from the top and right edges. Raising it keeps the widgets of the column from covering it.
    m_close->move(width() - m_close->width() - 8, 8);
    m_close->raise();
}

void RedPacketDetailSheet::claim()
{
    // claimTask() sets m_claiming before its first await, so a quick second click is stopped here
    // and no second request goes out.
    if (m_claiming || m_claimed) {
        return;
    }
    spawn(kRedPacketDetailSheetArea, claimTask());
}

// Replaces what is known of the packet with the server's record. The weak pointer is taken before
// the await, since the sheet may be deleted meanwhile and no member may be read until the check
// has passed. A failed fetch is just logged, and the sheet keeps showing what it had.
QCoro::Task<> RedPacketDetailSheet::fetchDetail()
{
    const QPointer<QWidget> self(this);
    auto fetching = fetchRedPacket(m_info.id);
    const WalletRecordFetch<RedPacketInfo> fetched = co_await fetching;
    if (!sheetIsOpen(self)) {
        co_return;
    }
    if (!fetched.record) {
        log(kRedPacketDetailSheetArea, u"Fetch detail error: "_s + fetched.error);
        co_return;
    }
    m_fetched = fetched.record;
    // The claim state and amount are copied out of the record because middle() and amountText()
    // read these members, which claimTask() also sets. A record without a claimed amount gives
    // zero.
    m_claimed = m_fetched->isClaimed;
    m_claimedAmount = m_fetched->claimedAmount.value_or(Decimal());
    refresh();
}

// Sends the claim and ends in one of three ways: no answer, a refusal or success. The busy flag is
// set and the old error dropped before the refresh, so the spinner appears at once. The id is a
// local copy, kept in the coroutine for as long as it runs.
QCoro::Task<> RedPacketDetailSheet::claimTask()
{
    const QPointer<QWidget> self(this);
    const QString id = m_info.id;
    m_claiming = true;
    m_error.reset();
    refresh();
    WalletService *wallet = sharedWalletService();
    auto claiming = wallet ? wallet->claimRedPacket(id) : noWalletService();
    const ApiResponse<Json> reply = co_await claiming;
    if (!sheetIsOpen(self)) {
        co_return;
    }
    // Cleared before the outcomes are told apart, so the button can be used again after each kind
    // of failure.
    m_claiming = false;
    if (reply.code == -1) {
        // Nothing reached the server or nothing came back: the server's answer is unknown.
        log(kRedPacketDetailSheetArea, u"Claim error: "_s + reply.message.value_or(QString()));
        m_error = nimbrel::tr(u"cd_claim_failed_retry"_s);
        refresh();
        co_return;
    }
    // A success without data counts as a refusal here, as there would be no amount to read. The
    // server's own message is shown.
    if (!reply.isSuccess() || !reply.data) {
        m_error = reply.message.value_or(QString());
        refresh();
        // Looks for the known phrases anywhere in the message, so extra words around them do not
        // matter. On a match the sheet's picture of the packet is out of date, and a new fetch
        // replaces the button with the real state. Other refusals leave the button for another
        // try.
        const bool settled =
            std::any_of(kSettledRefusals.begin(), kSettledRefusals.end(),
                        [this](const char16_t *text) { return m_error->contains(QStringView(text)); });
        if (settled) {
            auto fetching = fetchDetail();
            co_await fetching;
        }
        co_return;
    }
    // The amount is stored along with the flag before refresh(), which would otherwise show the
    // claimed state with the old amount.
    m_claimedAmount = amountOf(reply.data);
    m_claimed = true;
    refresh();
    GlobalHaptics::medium();
    // The cached entry is dropped before the cards are told, so that a card asking again on the
    // signal does not meet the old one. There may be no cache, and the cards are told even then.
    if (WalletStatusCache *cache = currentWalletStatusCache()) {
        cache->invalidateRedPacket(id);
    }
    notifyWalletCards();
}

} // namespace nimbrel
