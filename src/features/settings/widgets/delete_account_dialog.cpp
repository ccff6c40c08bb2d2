/*
 * Asks the user to confirm the deletion of their account, sends the request and reports whether it
 * went through. Opening the dialog starts a countdown and a request that tells whether a phone
 * code is needed; the confirm button opens up once both are done and any needed code is long
 * enough. Clicks, timer ticks and replies change a few shared flags and counters, and rebuild()
 * derives the texts, enabled states and spinners from them, so it has to follow every such change.
 * The network steps are coroutines that may resume after the dialog is gone, hence their check of
 * a QPointer after waiting.
 */
#include "features/settings/widgets/delete_account_dialog.h"

#include "core/i18n/app_localizations.h"
#include "core/platform/plugin_registry.h"
#include "core/platform/preference_store.h"
#include "core/services/api/api_client.h"
#include "core/services/global_haptics.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/check.h"
#include "core/utils/clock.h"
#include "core/utils/json.h"
#include "core/utils/log.h"
#include "core/widgets/animation_controller.h"
#include "core/widgets/dialog_frame.h"
#include "core/widgets/progress_spinner.h"
#include "core/widgets/snack_bar_host.h"
#include "features/settings/utils/settings_colors.h"
#include "features/settings/widgets/profile_kit.h"
#include "shared/widgets/label_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace nimbrel {
namespace {

const QString kInfoPath = u"/user/account/delete-info"_s;
const QString kCodePath = u"/user/account/delete-code"_s;
const QString kDeletePath = u"/user/account/delete"_s;
constexpr auto kDeleteAccountDialogTick = 1s;
constexpr auto kAreaResize = 200ms;
constexpr int kDeleteAccountDialogWidth = 320;
constexpr int kDeleteAccountDialogSideMargin = 20;
// The pages inside the verification area are placed by hand, so they need the inner width as a
// number: 320 - 2 * 20 = 280.
constexpr int kAreaWidth = kDeleteAccountDialogWidth - 2 * kDeleteAccountDialogSideMargin;
constexpr int kBadgeSide = 64;
constexpr int kItemIconSide = 16;
constexpr int kDeleteAccountDialogSmallSpinner = 16;
constexpr int kDeleteAccountDialogButtonHeight = 44;
constexpr double kDisabledAlpha = 0.45;

// The red round badge with a person and a minus sign.
class RemovalBadge : public QWidget {
public:
    explicit RemovalBadge(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(kBadgeSide, kBadgeSide);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor ground(settings_colors::kDangerRed);
        ground.setAlphaF(0.14f);
        p.setPen(Qt::NoPen);
        p.setBrush(ground);
        p.drawEllipse(QRectF(rect()));
        const QPointF c = QRectF(rect()).center();
        p.setBrush(QColor(settings_colors::kDangerRed));
        p.drawEllipse(QPointF(c.x() - 5, c.y() - 8), 7, 7);
        // Angles count in sixteenths of a degree, so this is the upper half of the ellipse and
        // forms the shoulders. With the centre at (32, 32) they span x 15 to 39 and y 33 to 45,
        // below a head centred at (27, 24); the minus sign sits to the right at y 30.
        p.drawPie(QRectF(c.x() - 17, c.y() + 1, 24, 24), 0, 180 * 16);
        p.setPen(QPen(QColor(settings_colors::kDangerRed), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(c.x() + 9, c.y() - 2), QPointF(c.x() + 19, c.y() - 2));
    }
};

class ItemIcon : public QWidget {
public:
    explicit ItemIcon(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(kItemIconSide, kItemIconSide);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintProfileGlyph(p, ProfileGlyph::Cross, QRectF(rect()), QColor(settings_colors::kDangerRed));
    }
};

QLabel *centredText(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

// Centres the spinner on a button that has no layout of its own. The position holds for the
// button's present size only, so rebuild() calls this again after changing the button's text.
void placeSpinner(ProgressSpinner *spinner, QWidget *over)
{
    spinner->move((over->width() - spinner->width()) / 2, (over->height() - spinner->height()) / 2);
    spinner->raise();
}

} // namespace

DeleteAccountDialog::DeleteAccountDialog(QWidget *parent)
    : QWidget(parent)
    , m_waitTimer(new Timer(this))
    , m_cooldownTimer(new Timer(this))
    , m_resize(new AnimationController(kAreaResize, this))
    , m_area(new QWidget(this))
    , m_areaPages(new QStackedWidget(m_area))
    , m_infoSpinner(new ProgressSpinner(kDeleteAccountDialogSmallSpinner + 4))
    , m_codeArea(new QWidget)
    , m_nothing(new QWidget)
    , m_phoneHint(new QLabel(m_codeArea))
    , m_code(new QLineEdit(m_codeArea))
    , m_codeButton(new QPushButton(m_codeArea))
    , m_codeSpinner(new ProgressSpinner(kDeleteAccountDialogSmallSpinner, m_codeButton))
    , m_cancel(new QPushButton(this))
    , m_confirm(new QPushButton(this))
    , m_confirmSpinner(new ProgressSpinner(kDeleteAccountDialogSmallSpinner, m_confirm))
{
    setObjectName(u"deleteAccountDialog"_s);
    setFixedWidth(kDeleteAccountDialogWidth);
    const AppTheme &theme = AppTheme::current();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kDeleteAccountDialogSideMargin, 24, kDeleteAccountDialogSideMargin, 18);
    layout->setSpacing(10);
    layout->addWidget(new RemovalBadge(this), 0, Qt::AlignHCenter);
    auto *title = centredText(this);
    title->setText(nimbrel::tr(u"st_del_title"_s));
    styleLabel(title, theme.text(TextRole::TitleMedium), theme.textColor);
    auto *subtitle = centredText(this);
    subtitle->setText(nimbrel::tr(u"st_del_subtitle"_s));
    styleLabel(subtitle, theme.text(TextRole::BodySmall), theme.secondaryText);
    layout->addWidget(title);
    layout->addWidget(subtitle);
    for (const QString &key : {u"st_del_item_name"_s, u"st_del_item_data"_s, u"st_del_item_login"_s}) {
        auto *line = new QHBoxLayout;
        line->setSpacing(8);
        line->addWidget(new ItemIcon(this), 0, Qt::AlignTop);
        auto *text = new QLabel(nimbrel::tr(key), this);
        text->setWordWrap(true);
        styleLabel(text, theme.text(TextRole::BodyMedium), theme.textColor);
        line->addWidget(text, 1);
        layout->addLayout(line);
    }

    // The verification area: a spinner, the code area or nothing; its height follows over 200 ms.
    auto *spinnerPage = new QWidget;
    auto *spinnerLayout = new QVBoxLayout(spinnerPage);
    spinnerLayout->setContentsMargins(0, 8, 0, 8);
    spinnerLayout->addWidget(m_infoSpinner, 0, Qt::AlignCenter);
    m_codeArea->setObjectName(u"deleteCodeArea"_s);
    auto *codeLayout = new QVBoxLayout(m_codeArea);
    codeLayout->setContentsMargins(0, 6, 0, 6);
    codeLayout->setSpacing(8);
    m_phoneHint->setWordWrap(true);
    m_phoneHint->setObjectName(u"deletePhoneHint"_s);
    codeLayout->addWidget(m_phoneHint);
    auto *codeRow = new QHBoxLayout;
    m_code->setObjectName(u"deleteCodeField"_s);
    m_code->setMaxLength(kMaxCodeLength);
    m_code->setInputMethodHints(Qt::ImhDigitsOnly);
    m_code->setPlaceholderText(nimbrel::tr(u"st_del_code_hint"_s));
    m_code->setMinimumHeight(40);
    m_codeButton->setObjectName(u"deleteGetCode"_s);
    m_codeButton->setCursor(Qt::PointingHandCursor);
    setButtonVariant(m_codeButton, ButtonVariant::Text);
    codeRow->addWidget(m_code, 1);
    codeRow->addWidget(m_codeButton);
    codeLayout->addLayout(codeRow);
    // The stack takes ownership of these pages, which were created without a parent. The spinner
    // page must stay first, because showVerificationArea() and the code below reach it as index 0.
    m_areaPages->addWidget(spinnerPage);
    m_areaPages->addWidget(m_codeArea);
    m_areaPages->addWidget(m_nothing);
    m_resize->setCurve(QEasingCurve::OutCubic);
    m_confirmSpinner->setColor(Qt::white);
    layout->addWidget(m_area);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_cancel->setObjectName(u"deleteCancel"_s);
    m_confirm->setObjectName(u"deleteConfirm"_s);
    for (QPushButton *button : {m_cancel, m_confirm}) {
        button->setMinimumHeight(kDeleteAccountDialogButtonHeight);
        button->setCursor(Qt::PointingHandCursor);
        buttons->addWidget(button, 1);
    }
    m_cancel->setText(nimbrel::tr(u"cancel"_s));
    m_cancel->setStyleSheet(
        u"QPushButton { background: %1; color: %2; border: none; border-radius: 10px; }"_s.arg(
            theme.inputFill.name(QColor::HexArgb), theme.textColor.name()));
    // The disabled look is the same red with less alpha; it needs a style rule of its own because
    // the sheet replaces the button's normal drawing.
    QColor faded(settings_colors::kDangerRed);
    faded.setAlphaF(float(kDisabledAlpha));
    m_confirm->setStyleSheet(
        u"QPushButton { background: %1; color: white; border: none; border-radius: 10px; font-weight: 600; }"
        "QPushButton:disabled { background: %2; }"_s.arg(QColor(settings_colors::kDangerRed).name(),
                                                         faded.name(QColor::HexArgb)));
    layout->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, [this] {
        // Closing with false tells the waiting showDeleteAccountDialog() that nothing was deleted.
        // Outside a route there is nothing to close and the click has no effect.
        if (ModalRoute *route = ModalRoute::of(this)) {
            route->close(false);
        }
    });
    connect(m_confirm, &QPushButton::clicked, this, [this] { spawn(u"DeleteAccount", submit()); });
    connect(m_codeButton, &QPushButton::clicked, this, [this] { spawn(u"DeleteAccount", sendCode()); });
    // The length of the code decides whether confirm is enabled, so each edit runs rebuild(). That
    // function restyles the field but does not set its text, so it cannot trigger itself through
    // this signal.
    connect(m_code, &QLineEdit::textChanged, this, [this] { rebuild(); });
    connect(m_resize, &AnimationController::valueChanged, this, [this] {
        // Only the outer area changes height step by step; the pages get their final height at
        // once and are clipped by it, so their content is not squeezed on the way. From 40 to 100
        // the area is 70 high at t = 0.5.
        const double t = m_resize->curvedValue();
        m_area->setFixedHeight(int(std::lround(m_areaFrom + (m_areaTo - m_areaFrom) * t)));
        m_areaPages->setGeometry(0, 0, kAreaWidth, m_areaTo);
    });

    // Both timers repeat once a second and are stopped by their tick functions when the count runs
    // out. The wait starts with the dialog, the cooldown only after a code was sent.
    m_waitTimer->setSingleShot(false);
    m_cooldownTimer->setSingleShot(false);
    connect(m_waitTimer, &Timer::timeout, this, [this] { tickWait(); });
    connect(m_cooldownTimer, &Timer::timeout, this, [this] { tickCooldown(); });
    m_waitTimer->start(kDeleteAccountDialogTick);

    // The first page is sized directly, without the animation, and m_areaTo is set so that later
    // steps have a valid height to work with.
    m_areaPages->setCurrentIndex(0);
    m_areaTo = m_areaPages->currentWidget()->sizeHint().height();
    m_area->setFixedHeight(m_areaTo);
    m_areaPages->setGeometry(0, 0, kAreaWidth, m_areaTo);
    rebuild();
    // Started last, so that the reply finds the pages, the area's height and the first rebuild()
    // already in place.
    spawn(u"DeleteAccount", loadInfo());
}

DeleteAccountDialog::~DeleteAccountDialog() = default;

// The single rule for submitting, used both to enable the button and as the guard in submit(). The
// code counts only when there is a phone, and it is measured without surrounding spaces, in the
// form in which submit() sends it.
bool DeleteAccountDialog::canSubmit() const
{
    return !m_loadingInfo && !m_submitting && m_waitSeconds <= 0 &&
           (!m_hasPhone || m_code->text().trimmed().size() >= kMinCodeLength);
}

QCoro::Task<> DeleteAccountDialog::loadInfo()
{
    const QPointer<DeleteAccountDialog> self(this);
    NIMBREL_CHECK(hasProviderContainer(), co_return );
    QCoro::Task<ApiResponse<Json>> request = providerContainer().read(apiClientProvider).get(kInfoPath);
    const ApiResponse<Json> reply = co_await request;
    // The dialog may have been destroyed during the wait; no member may be touched before this
    // test. The other coroutines here follow the same order.
    if (!self) {
        co_return;
    }
    if (reply.isSuccess() && reply.data && reply.data->is_object()) {
        const Json &data = *reply.data;
        const auto hasPhone = data.find("has_phone");
        // Only a JSON true counts. A missing field, the number 1 or the text "true" all give
        // false, and then no code is asked for.
        m_hasPhone = hasPhone != data.end() && hasPhone->is_boolean() && hasPhone->get<bool>();
        const auto phone = data.find("phone");
        // A missing or null phone clears the text and a string is taken over as it is. A number
        // such as 12345 is written out as "12345", while an object or array leaves m_phone
        // unchanged.
        if (phone == data.end() || phone->is_null()) {
            m_phone.clear();
        } else if (phone->is_string()) {
            m_phone = phone->get<QString>();
        } else if (phone->is_primitive()) {
            m_phone = QString::fromStdString(phone->dump());
        }
    }
    // Reached after a failed reply too, so the spinner does not stay for good; m_hasPhone and
    // m_phone then keep their earlier values. The flag must fall before the next call, which picks
    // the page by it.
    m_loadingInfo = false;
    showVerificationArea();
    rebuild();
}

void DeleteAccountDialog::tickWait()
{
    // The tick from 1 to 0 stops the timer, and the rebuild() after it lets confirm open up if the
    // other conditions hold.
    --m_waitSeconds;
    if (m_waitSeconds <= 0) {
        m_waitTimer->stop();
    }
    rebuild();
}

QCoro::Task<> DeleteAccountDialog::sendCode()
{
    // Ignores a click while a request is running or the cooldown still counts, whatever the
    // button's state.
    if (m_sendingCode || m_cooldown > 0) {
        co_return;
    }
    NIMBREL_CHECK(hasProviderContainer(), co_return );
    // Set after the container check, so leaving there cannot keep the flag raised, and before the
    // wait, so a second click finds it.
    m_sendingCode = true;
    rebuild();
    const QPointer<DeleteAccountDialog> self(this);
    QCoro::Task<ApiResponse<Json>> request = providerContainer().read(apiClientProvider).post(kCodePath);
    const ApiResponse<Json> reply = co_await request;
    if (!self) {
        co_return;
    }
    if (reply.isSuccess()) {
        int seconds = kDefaultCooldown;
        // Without a cooldown field, or with null, the default applies. A number is cut to whole
        // seconds, 59.9 to 59. Any other type makes the reply unreadable: a failure message is
        // shown and no cooldown starts.
        bool readable = true;
        if (reply.data && reply.data->is_object()) {
            const auto cooldown = reply.data->find("cooldown");
            if (cooldown != reply.data->end() && !cooldown->is_null()) {
                readable = cooldown->is_number();
                if (readable) {
                    seconds = int(std::trunc(cooldown->get<double>()));
                }
            }
        }
        if (readable) {
            startResendCooldown(seconds);
        } else {
            showSnack(nimbrel::tr(u"st_operation_failed_retry"_s));
        }
    } else if (reply.code != -1) {
        showSnack(reply.message.value_or(QString()));
    } else {
        showSnack(nimbrel::tr(u"st_operation_failed_retry"_s));
    }
    // Cleared after startResendCooldown(), whose rebuild() still shows the spinner; the one below
    // then switches the button to the countdown, or to the plain label if there is none.
    m_sendingCode = false;
    rebuild();
}

void DeleteAccountDialog::startResendCooldown(int seconds)
{
    // Stopping first drops the rest of an earlier run, so the new count begins with a full second.
    // A value of zero or less starts no timer and leaves the button free.
    m_cooldownTimer->stop();
    m_cooldown = seconds;
    if (m_cooldown > 0) {
        m_cooldownTimer->start(kDeleteAccountDialogTick);
    }
    rebuild();
}

void DeleteAccountDialog::tickCooldown()
{
    --m_cooldown;
    if (m_cooldown <= 0) {
        m_cooldownTimer->stop();
    }
    rebuild();
}

QCoro::Task<> DeleteAccountDialog::submit()
{
    if (!canSubmit()) {
        co_return;
    }
    NIMBREL_CHECK(hasProviderContainer(), co_return );
    GlobalHaptics::medium();
    // From here canSubmit() is false, which blocks a second submission, and rebuild() also
    // disables cancel, so neither button can act while the server decides.
    m_submitting = true;
    rebuild();
    Json body = Json::object();
    // Without a phone the body stays an empty object instead of carrying an empty code.
    if (m_hasPhone) {
        body["code"] = m_code->text().trimmed();
    }
    const QPointer<DeleteAccountDialog> self(this);
    QCoro::Task<ApiResponse<Json>> request =
        providerContainer().read(apiClientProvider).post(kDeletePath, body);
    const ApiResponse<Json> reply = co_await request;
    if (!self) {
        co_return;
    }
    if (reply.isSuccess()) {
        // Every key of the preference store goes, the language and theme too, at once: the server
        // no longer takes this sign-in, so any request may sign the user out while this closes.
        if (auto *prefs = platform().find<PreferenceStore>()) {
            QCoro::Task<bool> clearing = prefs->clear();
            // A failure is only logged: the account is already deleted on the server, so the
            // dialog still closes with true.
            if (!co_await clearing) {
                log(u"Settings", u"the preferences could not be cleared after the account was deleted"_s);
            }
        }
        // Clearing was a second wait, during which the dialog may have gone as well, so the
        // earlier test no longer holds.
        if (!self) {
            co_return;
        }
        if (ModalRoute *route = ModalRoute::of(this)) {
            route->close(true);
        }
        // Leaves m_submitting set on purpose of the closing state: both buttons stay disabled
        // until the dialog is gone.
        co_return;
    }
    showSnack(reply.code != -1 ? reply.message.value_or(QString())
                               : nimbrel::tr(u"st_delete_failed_retry"_s));
    // Only the failure path gets here; lowering the flag enables both buttons again, so the user
    // can retry with the code still in the field.
    m_submitting = false;
    rebuild();
}

void DeleteAccountDialog::showVerificationArea()
{
    // While loading the spinner page wins; after that the phone decides between the code area and
    // the empty page.
    QWidget *page = m_loadingInfo ? m_areaPages->widget(0) : m_hasPhone ? m_codeArea : m_nothing;
    // Starts from the height the area has now, so a change during an earlier resize continues from
    // there without a jump. The empty page has a target of 0, which closes the area completely.
    m_areaFrom = m_area->height();
    m_areaPages->setCurrentWidget(page);
    m_areaTo = page == m_nothing ? 0 : page->sizeHint().height();
    m_areaPages->setGeometry(0, 0, kAreaWidth, m_areaTo);
    // The controller has to go back to 0 first, since after an earlier run it would rest at its
    // end and forward() would have no way left to go.
    m_resize->setValue(0);
    m_resize->forward();
}

void DeleteAccountDialog::rebuild()
{
    const AppTheme &theme = AppTheme::current();
    m_phoneHint->setText(nimbrel::tr(u"st_del_phone_hint"_s, {{u"phone"_s, m_phone}}));
    styleLabel(m_phoneHint, theme.text(TextRole::BodySmall), theme.secondaryText);

    // Sending comes before the cooldown and the cooldown before the plain label. While sending,
    // the text is empty to make room for the spinner; with m_cooldown at 42 the button shows the
    // resend text with 42.
    const bool codeEnabled = !m_sendingCode && m_cooldown <= 0;
    m_codeButton->setEnabled(codeEnabled);
    m_codeButton->setText(m_sendingCode ? QString()
                          : m_cooldown > 0
                              ? nimbrel::tr(u"st_del_resend"_s, {{u"s"_s, QString::number(m_cooldown)}})
                              : nimbrel::tr(u"st_del_get_code"_s));
    m_codeButton->setStyleSheet(
        u"QPushButton { color: %1; background: transparent; border: none; padding: 6px 8px; }"_s.arg(
            codeEnabled ? theme.brand().name() : theme.secondaryText.name()));
    m_code->setStyleSheet(
        u"QLineEdit { background: %1; color: %2; border: none; border-radius: 8px; padding: 0 10px; }"_s.arg(
            theme.inputFill.name(QColor::HexArgb), theme.textColor.name()));
    m_codeSpinner->setVisible(m_sendingCode);
    placeSpinner(m_codeSpinner, m_codeButton);

    m_cancel->setEnabled(!m_submitting);
    // The label follows the same order, submitting before waiting, but the button can be disabled
    // under its normal label too, for example while the code is still too short.
    m_confirm->setEnabled(canSubmit());
    m_confirm->setText(m_submitting ? QString()
                       : m_waitSeconds > 0
                           ? nimbrel::tr(u"st_del_wait"_s, {{u"s"_s, QString::number(m_waitSeconds)}})
                           : nimbrel::tr(u"st_del_confirm"_s));
    m_confirmSpinner->setVisible(m_submitting);
    placeSpinner(m_confirmSpinner, m_confirm);
}

void DeleteAccountDialog::showSnack(const QString &text)
{
    SnackBarHost::show(this, SnackBarOptions(text));
}

QCoro::Task<bool> showDeleteAccountDialog(QWidget *context)
{
    // The dialog can be dismissed only by its own content, so the answer comes from the close()
    // calls above. An empty QVariant converts to false and counts as not deleted.
    QCoro::Task<QVariant> showing =
        showDialog(context, new DeleteAccountDialog, DialogDismiss::OnlyByContent);
    const QVariant answer = co_await showing;
    co_return answer.toBool();
}

} // namespace nimbrel
