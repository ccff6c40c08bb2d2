/*
 * Lets the user edit their name, username, bio and picture, with links to the phone, colour and QR
 * code pages. The fields are filled from the signed-in user once; later changes of that user renew
 * just the avatar and the phone, so unsaved text survives. Edits to the username go through a
 * delayed server check whose generation number discards outdated answers, and saveProfile()
 * accepts a changed username only after a positive one. Picture changes take their own path, from
 * sheet to crop to upload to profile update, apart from the "done" button. Coroutines test a
 * QPointer after waiting, before they touch the page.
 */
#include "features/settings/pages/profile_page.h"

#include "core/i18n/app_localizations.h"
#include "core/platform/image_picker.h"
#include "core/platform/plugin_registry.h"
#include "core/platform/still_capture.h"
#include "core/router/navigator.h"
#include "core/router/navigator_key.h"
#include "core/services/api/api_client.h"
#include "core/services/api/api_config.h"
#include "core/services/avatar_cache_manager.h"
#include "core/services/temp_files.h"
#include "core/services/upload_service.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/check.h"
#include "core/utils/clock.h"
#include "core/utils/json.h"
#include "core/widgets/dialog_frame.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/snack_bar_host.h"
#include "features/settings/pages/bind_phone_page.h"
#include "features/settings/pages/my_qr_code_body.h"
#include "features/settings/pages/personalization_page.h"
#include "features/settings/utils/profile_rules.h"
#include "features/settings/utils/settings_colors.h"
#include "features/settings/widgets/profile_kit.h"
#include "shared/widgets/attachment_sheet.h"
#include "shared/widgets/avatar_crop_dialog.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/label_style.h"
#include "shared/widgets/page_gradient_background.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QValidator>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace nimbrel {
namespace {

constexpr auto kProfilePageArea = u"Profile";
const QString kCheckUsernamePath = u"/user/check-username"_s;

constexpr int kProfilePageAvatarSide = 96;
constexpr int kProfilePageContentMaxWidth = 560;
constexpr int kProfilePagePagePadding = 16;
constexpr int kEmbeddedTop = 24;
constexpr int kRoutedTopGap = 12;
constexpr int kBioLines = 3;
constexpr int kCopySide = 32;
constexpr Millis kProfilePageCopiedDuration = 1s;
constexpr Millis kDeletedDuration = 1s;
// Limits for a photo taken with the camera; pickAvatarFromCamera() passes them on before the
// picture is cropped.
constexpr ImagePickOptions kCameraOptions{.quality = 85, .maxWidth = 1200, .maxHeight = 1200};
constexpr int kProfilePageDialogWidth = 320;

// Keeps only what the username may hold, also in pasted text.
class UsernameValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Cleans the text in place and accepts the result, so forbidden characters vanish instead of
    // blocking the whole edit. QLineEdit takes over the changed text and cursor position.
    State validate(QString &input, int &pos) const override
    {
        const QString before = input.left(pos);
        input = ProfileRules::filterUsername(input);
        // The cursor goes after the characters that survive to its left. If it stood at 5 and the
        // filter drops one of those five characters, it lands at 4; the bound keeps it inside the
        // filtered text.
        pos = std::min<int>(int(ProfileRules::filterUsername(before).size()), int(input.size()));
        return Acceptable;
    }
};

// The object name is also the translation key: retranslateAndRestyle() reads it back to set the
// text, so renaming a hint changes what it says.
QLabel *hintLabel(const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    label->setContentsMargins(kProfilePagePagePadding, 0, kProfilePagePagePadding, 0);
    return label;
}

// Frameless and transparent so that the card behind shows through; the focus ring of macOS is
// switched off for the same reason.
QLineEdit *plainField(const QString &objectName, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setFrame(false);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    field->setStyleSheet(u"QLineEdit { background: transparent; border: none; padding: 12px 0; }"_s);
    return field;
}

// The question before the sign-in name changes with the username.
class UsernameConfirmBody : public QWidget {
public:
    // Both buttons answer through the modal route, which hands the bool to the waiting
    // confirmUsernameChange().
    explicit UsernameConfirmBody(const QString &username, QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(u"usernameConfirm"_s);
        setFixedWidth(kProfilePageDialogWidth);
        const AppTheme &theme = AppTheme::current();
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(20, 24, 20, 20);
        layout->setSpacing(12);
        auto *badge = new QWidget(this);
        badge->setFixedSize(56, 56);
        // The badge is a plain widget; eventFilter() draws it, which saves a class of its own.
        badge->installEventFilter(this);
        layout->addWidget(badge, 0, Qt::AlignHCenter);
        auto *title = new QLabel(nimbrel::tr(u"confirm_change_username"_s), this);
        title->setAlignment(Qt::AlignCenter);
        styleLabel(title, theme.text(TextRole::TitleMedium), theme.textColor);
        layout->addWidget(title);
        auto *message =
            new QLabel(nimbrel::tr(u"st_change_username_warning"_s, {{u"username"_s, username}}), this);
        message->setObjectName(u"usernameConfirmMessage"_s);
        message->setWordWrap(true);
        message->setAlignment(Qt::AlignCenter);
        styleLabel(message, theme.text(TextRole::BodyMedium), theme.secondaryText);
        layout->addWidget(message);
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(12);
        auto *cancel = new QPushButton(nimbrel::tr(u"cancel"_s), this);
        cancel->setObjectName(u"usernameConfirmCancel"_s);
        setButtonVariant(cancel, ButtonVariant::Text);
        auto *confirm = new QPushButton(nimbrel::tr(u"confirm_change"_s), this);
        confirm->setObjectName(u"usernameConfirmAccept"_s);
        setButtonVariant(confirm, ButtonVariant::Raised);
        buttons->addWidget(cancel, 1);
        buttons->addWidget(confirm, 1);
        layout->addLayout(buttons);
        connect(cancel, &QPushButton::clicked, this, [this] { answer(false); });
        connect(confirm, &QPushButton::clicked, this, [this] { answer(true); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            auto *badge = static_cast<QWidget *>(watched);
            QPainter p(badge);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            QColor ring(settings_colors::kWarningAmber);
            ring.setAlphaF(0.18f);
            p.setBrush(ring);
            p.drawEllipse(QRectF(badge->rect()));
            // The inset of 12 on each side leaves a 32 by 32 glyph inside the 56 by 56 circle.
            paintProfileGlyph(p, ProfileGlyph::Warning, QRectF(badge->rect()).adjusted(12, 12, -12, -12),
                              QColor(settings_colors::kWarningAmber));
            // The paint event ends here, so the badge's own painting does not follow. Other events
            // go on to it as usual.
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    // Without a surrounding route there is nobody to answer, and the click does nothing.
    void answer(bool confirmed)
    {
        if (ModalRoute *route = ModalRoute::of(this)) {
            route->close(confirmed);
        }
    }
};

} // namespace

// Standalone, the page brings its own background and title bar with "done"; embedded, it leaves
// both to the panel and buildBody() adds the button at the bottom. The fields are filled before
// the username signals are connected, so the first fill does not start a check.
ProfilePage::ProfilePage(Presentation presentation, QWidget *parent)
    : QWidget(parent)
    , m_presentation(presentation)
    , m_debounce(new Timer(this))
{
    setObjectName(u"profilePage"_s);
    m_debounce->setSingleShot(true);
    const bool embedded = presentation == Presentation::Embedded;
    if (!embedded) {
        PageGradientBackground::layer(this, AppTheme::current().isDark());
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (!embedded) {
        m_bar = new ProfileTitleBar(u"profile"_s, this);
        auto *done = new QPushButton(m_bar);
        done->setObjectName(u"profileDone"_s);
        done->setCursor(Qt::PointingHandCursor);
        setButtonVariant(done, ButtonVariant::Text);
        m_bar->setAction(done);
        m_done = done;
        connect(m_bar->back(), &QAbstractButton::clicked, this, [this] { popNearest(this); });
        layout->addWidget(m_bar);
    }

    auto *content = new QWidget;
    // Clicks on the empty area around the fields arrive at this widget; eventFilter() uses them to
    // drop the keyboard focus.
    content->installEventFilter(this);
    QWidget *column = centredColumn(content, kProfilePageContentMaxWidth,
                                    QMargins(kProfilePagePagePadding, embedded ? kEmbeddedTop : kRoutedTopGap,
                                             kProfilePagePagePadding, kProfilePagePagePadding));
    buildBody(column);
    QScrollArea *scroll = clearScrollArea(content, this);
    scroll->setObjectName(u"profileScroll"_s);
    layout->addWidget(scroll, 1);

    // m_done was set by the title bar branch above or by buildBody(), depending on the
    // presentation, so this connection has to come after both.
    connect(m_done, &QAbstractButton::clicked, this, [this] { spawn(kProfilePageArea, saveProfile()); });

    // The callback renews the avatar and phone but leaves the text fields alone; calling
    // fillFromUser() here would overwrite what the user is typing.
    m_auth = providerContainer().watch(authServiceProvider, [this] { rebuildFromUser(); });
    fillFromUser();
    rebuildFromUser();
    // The text and the generation are read when the timer fires. A later edit would have restarted
    // the timer, so at this moment the two belong together.
    connect(m_debounce, &Timer::timeout, this, [this] {
        spawn(kProfilePageArea, checkUsernameAvailability(m_username->text().trimmed(), m_checkGeneration));
    });
    // A move of the cursor or the selection counts as a change, as typing does.
    connect(m_username, &QLineEdit::textChanged, this, [this] { onUsernameChanged(); });
    connect(m_username, &QLineEdit::cursorPositionChanged, this, [this] { onUsernameChanged(); });
    connect(m_username, &QLineEdit::selectionChanged, this, [this] { onUsernameChanged(); });
    followThemeAndLanguage(this, [this] { retranslateAndRestyle(); });
}

ProfilePage::~ProfilePage() = default;

// Creates the widgets but leaves most texts empty: retranslateAndRestyle() sets those that depend
// on the language, and fillFromUser() those that come from the user.
void ProfilePage::buildBody(QWidget *body)
{
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    m_avatar = new AvatarWidget(
        {.size = kProfilePageAvatarSide, .borderRadius = kProfilePageAvatarSide / 2.0}, body);
    m_avatar->setObjectName(u"profileAvatar"_s);
    m_avatar->setCursor(Qt::PointingHandCursor);
    // The avatar is made clickable through the page's event filter, which treats it apart from the
    // content area.
    m_avatar->installEventFilter(this);
    layout->addWidget(m_avatar, 0, Qt::AlignHCenter);
    auto *setPhoto = new QPushButton(body);
    setPhoto->setObjectName(u"profileSetPhoto"_s);
    setPhoto->setCursor(Qt::PointingHandCursor);
    setButtonVariant(setPhoto, ButtonVariant::Text);
    m_setPhoto = setPhoto;
    layout->addWidget(setPhoto, 0, Qt::AlignHCenter);
    connect(setPhoto, &QPushButton::clicked, this, [this] { spawn(kProfilePageArea, changeAvatar()); });
    layout->addSpacing(8);

    auto *nameCard = new ProfileCard(body);
    auto *nameRow = new QHBoxLayout;
    m_name = plainField(u"profileName"_s, nameCard);
    m_name->setMaxLength(ProfileRules::kMaxNameLength);
    m_nameCounter = new QLabel(nameCard);
    m_nameCounter->setObjectName(u"profileNameCounter"_s);
    nameRow->addWidget(m_name, 1);
    nameRow->addWidget(m_nameCounter);
    nameCard->rows()->addLayout(nameRow);
    layout->addWidget(nameCard);
    m_hints << hintLabel(u"enter_your_name"_s, body);
    layout->addWidget(m_hints.last());
    // The counter counts QString units, the same measure setMaxLength() uses, so the two agree on
    // when the field is full.
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_nameCounter->setText(u"%1/%2"_s.arg(text.size()).arg(ProfileRules::kMaxNameLength));
    });

    auto *usernameCard = new ProfileCard(body);
    auto *usernameRow = new QHBoxLayout;
    usernameRow->setSpacing(4);
    m_at = new QLabel(u"@"_s, usernameCard);
    m_username = plainField(u"profileUsername"_s, usernameCard);
    // The validator is a child of the field and goes away with it.
    m_username->setValidator(new UsernameValidator(m_username));
    m_username->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText | Qt::ImhPreferLatin);
    m_status = new UsernameStatusIcon(usernameCard);
    m_status->setObjectName(u"profileUsernameStatus"_s);
    auto *copy = new ProfileIconButton(ProfileGlyph::Copy, kCopySide, usernameCard);
    copy->setObjectName(u"profileUsernameCopy"_s);
    m_copy = copy;
    usernameRow->addWidget(m_at);
    usernameRow->addWidget(m_username, 1);
    usernameRow->addWidget(m_status);
    usernameRow->addWidget(copy);
    usernameCard->rows()->addLayout(usernameRow);
    layout->addWidget(usernameCard);
    m_hints << hintLabel(u"username_hint"_s, body);
    layout->addWidget(m_hints.last());
    connect(copy, &QAbstractButton::clicked, this, [this] { copyUsername(); });

    auto *bioCard = new ProfileCard(body);
    m_bio = new QPlainTextEdit(bioCard);
    m_bio->setObjectName(u"profileBio"_s);
    m_bio->setFrameShape(QFrame::NoFrame);
    m_bio->setStyleSheet(u"QPlainTextEdit { background: transparent; border: none; padding: 10px 0; }"_s);
    m_bio->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Lines up with the one-line fields above and below.
    m_bio->document()->setDocumentMargin(0);
    // Three lines plus the 10 px of padding above and below set in the style sheet, plus 4: with a
    // line spacing of 20 the box is 3 * 20 + 20 + 4 = 84 high. A change to the padding in the
    // style sheet must be repeated in this sum.
    const int lineHeight = m_bio->fontMetrics().lineSpacing();
    m_bio->setFixedHeight(lineHeight * kBioLines + 2 * 10 + 4);
    bioCard->rows()->addWidget(m_bio);
    layout->addWidget(bioCard);
    m_hints << hintLabel(u"bio_hint"_s, body);
    layout->addWidget(m_hints.last());

    auto *phoneCard = new ProfileCard(body);
    auto *phoneRow = new QHBoxLayout;
    m_phone = new QLabel(phoneCard);
    m_phone->setObjectName(u"profilePhone"_s);
    m_phone->setMinimumHeight(44);
    auto *phoneLink = new QPushButton(phoneCard);
    phoneLink->setObjectName(u"profilePhoneLink"_s);
    phoneLink->setCursor(Qt::PointingHandCursor);
    setButtonVariant(phoneLink, ButtonVariant::Text);
    m_phoneLink = phoneLink;
    phoneRow->addWidget(m_phone, 1);
    phoneRow->addWidget(phoneLink);
    phoneCard->rows()->addLayout(phoneRow);
    layout->addWidget(phoneCard);
    connect(phoneLink, &QPushButton::clicked, this, [this] { changePhone(); });

    auto *colorCard = new ProfileCard(body);
    m_colorRow = new ProfileActionRow(ProfileGlyph::Palette, QColor(settings_colors::kTileOrange), colorCard);
    m_colorRow->setObjectName(u"profileYourColor"_s);
    colorCard->rows()->addWidget(m_colorRow);
    layout->addSpacing(8);
    layout->addWidget(colorCard);
    connect(m_colorRow, &QAbstractButton::clicked, this, [this] { openPersonalization(); });

    auto *qrCard = new ProfileCard(body);
    m_qrRow = new ProfileActionRow(ProfileGlyph::QrCode, AppTheme::current().brand(), qrCard);
    m_qrRow->setObjectName(u"profileQrCode"_s);
    qrCard->rows()->addWidget(m_qrRow);
    layout->addWidget(qrCard);
    connect(m_qrRow, &QAbstractButton::clicked, this, [this] { showQrCode(); });

    if (m_presentation == Presentation::Embedded) {
        // The panel has no title bar of this page's own: the body carries its "done".
        auto *done = new QPushButton(body);
        done->setObjectName(u"profileDone"_s);
        done->setCursor(Qt::PointingHandCursor);
        done->setMinimumHeight(44);
        setButtonVariant(done, ButtonVariant::Raised);
        m_done = done;
        layout->addSpacing(16);
        layout->addWidget(done);
    }
    layout->addStretch(1);
}

// Called once, from the constructor. It also records the stored username, against which later
// edits are compared to tell whether there is a change at all.
void ProfilePage::fillFromUser()
{
    std::optional<User> user;
    if (m_auth) {
        user = (*m_auth)->state().user;
    }
    m_name->setText(user ? user->nickname : QString());
    m_username->setText(user ? user->username : QString());
    m_bio->setPlainText(user ? user->bio.value_or(QString()) : QString());
    m_storedUsername = user ? user->username : QString();
    // Set by hand because textChanged is not emitted when the text stays the same: without a
    // nickname the field goes from empty to empty and the counter would remain blank.
    m_nameCounter->setText(u"%1/%2"_s.arg(m_name->text().size()).arg(ProfileRules::kMaxNameLength));
}

// Renews what the user cannot edit in place on this page. It runs on a change of the signed-in
// user and on a change of language, since the phone text and its button are translated.
void ProfilePage::rebuildFromUser()
{
    std::optional<User> user;
    if (m_auth) {
        user = (*m_auth)->state().user;
    }
    QString initial = nimbrel::tr(u"offline"_s);
    if (user) {
        // The nickname names the avatar, the username replaces it when empty, and without a user
        // the translated "offline" does.
        initial = !user->nickname.isEmpty() ? user->nickname : user->username;
    }
    m_avatar->setConfig({.name = initial,
                         .avatar = user ? user->avatar.value_or(QString()) : QString(),
                         .id = user ? user->id : QString(),
                         .nicknameColor = user ? user->nicknameColor.value_or(QString()) : QString(),
                         .size = kProfilePageAvatarSide,
                         .borderRadius = kProfilePageAvatarSide / 2.0});
    const std::optional<QString> phone = user ? user->phone : std::nullopt;
    m_phone->setText(ProfileRules::formatPhone(phone, nimbrel::tr(u"no_phone_bound"_s)));
    // A missing number and an empty one both count as no phone, so the button offers to bind one
    // instead of changing it.
    const bool hasPhone = phone && !phone->isEmpty();
    qobject_cast<QPushButton *>(m_phoneLink)->setText(nimbrel::tr(hasPhone ? u"change"_s : u"bind"_s));
}

// Also works before a user is known. The title bar exists in the standalone form only, hence the
// test for it.
void ProfilePage::retranslateAndRestyle()
{
    const AppTheme &theme = AppTheme::current();
    if (m_bar) {
        m_bar->setTitle(nimbrel::tr(u"edit_profile"_s));
        m_bar->restyle();
    }
    qobject_cast<QPushButton *>(m_done)->setText(nimbrel::tr(u"done"_s));
    qobject_cast<QPushButton *>(m_setPhoto)->setText(nimbrel::tr(u"set_new_photo"_s));
    m_name->setPlaceholderText(nimbrel::tr(u"name"_s));
    m_username->setPlaceholderText(nimbrel::tr(u"username"_s));
    m_bio->setPlaceholderText(nimbrel::tr(u"bio"_s));
    m_colorRow->setText(nimbrel::tr(u"your_color"_s));
    m_qrRow->setText(nimbrel::tr(u"qr_code"_s));
    for (QLabel *hint : std::as_const(m_hints)) {
        hint->setText(nimbrel::tr(hint->objectName()));
        styleLabel(hint, theme.text(TextRole::BodySmall), theme.secondaryText);
    }
    styleLabel(m_nameCounter, theme.text(TextRole::BodySmall), theme.secondaryText);
    styleLabel(m_at, theme.text(TextRole::BodyLarge), theme.secondaryText);
    styleLabel(m_phone, theme.text(TextRole::BodyLarge), theme.textColor);
    // Last, because its phone text, button label and fallback name are translated as well.
    rebuildFromUser();
}

// Watches two widgets: the avatar, where a release opens the photo sheet and is consumed, and the
// content area, where it clears the focus and then passes on.
bool ProfilePage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == m_avatar) {
            spawn(kProfilePageArea, changeAvatar());
            return true;
        }
        // A click beside the fields takes the keyboard focus away.
        if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) {
            // The ancestor test limits this to fields of this page, so a field elsewhere in the
            // window keeps its focus.
            focused->clearFocus();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The one place that writes the check's state, so that the icon and the value saveProfile() tests
// cannot drift apart.
void ProfilePage::setAvailability(bool checking, Availability availability)
{
    m_checking = checking;
    m_availability = availability;
    using Shown = UsernameStatusIcon::Shown;
    Shown shown = Shown::Nothing;
    // A name equal to the stored one shows no icon, whatever the state says. A changed name that
    // is neither being checked nor answered shows none either.
    if (m_username->text().trimmed() != m_storedUsername) {
        if (checking) {
            shown = Shown::Checking;
        } else if (availability == Availability::Available) {
            shown = Shown::Available;
        } else if (availability == Availability::Taken) {
            shown = Shown::Taken;
        }
    }
    m_status->setShown(shown);
}

// Starts the check afresh for each change: the pending timer stops, running requests become
// outdated, and a new delay begins. One keystroke can call this several times, as text and cursor
// both change, but only the last start of the timer leads to a request.
void ProfilePage::onUsernameChanged()
{
    const QString name = m_username->text().trimmed();
    m_debounce->stop();
    // Raised even when no new check follows. If the check for "ann" runs as generation 4 and the
    // user types "anna", the counter moves past 4 and the answer for "ann" is dropped; going back
    // to the stored name drops it just the same.
    ++m_checkGeneration;
    if (name == m_storedUsername) {
        m_checkMessage.reset();
        setAvailability(false, Availability::Unchecked);
        return;
    }
    // Shown as checking from the first keystroke, through the delay as well as the request. An
    // earlier "available" is withdrawn at once, so it cannot be used to save a different name.
    setAvailability(true, Availability::Unchecked);
    m_debounce->start(kCheckDelay);
}

// Takes both arguments by value because they must outlast the wait. The generation is compared
// afterwards with the current one to see whether the answer still concerns the text in the field.
QCoro::Task<> ProfilePage::checkUsernameAvailability(QString name, quint64 generation)
{
    // An empty name is not sent; the state returns to unchecked and the icon disappears.
    if (name.isEmpty()) {
        setAvailability(false, Availability::Unchecked);
        co_return;
    }
    NIMBREL_CHECK(hasProviderContainer(), co_return );
    const QPointer<ProfilePage> self(this);
    QCoro::Task<ApiResponse<Json>> checking =
        providerContainer().read(apiClientProvider).post(kCheckUsernamePath, Json{{"username", name}});
    const ApiResponse<Json> reply = co_await checking;
    // A newer edit started its own check: this answer is about an older text.
    if (!self || generation != m_checkGeneration) {
        co_return;
    }
    // A check that failed is treated like a taken name, so saving stays blocked. The reply's
    // message is kept for saveProfile() to show.
    if (!reply.isSuccess() || !reply.data) {
        m_checkMessage = reply.message;
        setAvailability(false, Availability::Taken);
        co_return;
    }
    const Json &data = *reply.data;
    bool available = false;
    // From here the message can come from the answer itself; an old one must not remain beside a
    // new result.
    m_checkMessage.reset();
    if (data.is_object()) {
        // Exactly the value true: a text "true" is no answer to trust.
        const auto free = data.find("available");
        available = free != data.end() && free->is_boolean() && free->get<bool>();
        const auto message = data.find("message");
        if (message != data.end() && message->is_string()) {
            m_checkMessage = QString::fromStdString(message->get<std::string>());
        }
    }
    setAvailability(false, available ? Availability::Available : Availability::Taken);
}

// Waits for the dialog and turns its answer into a plain yes or no.
QCoro::Task<bool> ProfilePage::confirmUsernameChange(QString username)
{
    QCoro::Task<QVariant> asking = showDialog(this, new UsernameConfirmBody(username));
    const QVariant answer = co_await asking;
    // A dialog that closed without a button leaves no bool behind, and that counts as no.
    co_return answer.typeId() == QMetaType::Bool &&answer.toBool();
}

void ProfilePage::showError(const QString &text)
{
    SnackBarHost::show(this, SnackBarOptions(text).withKind(SnackBarKind::Error));
}

// Checks the username, asks for confirmation if it changed, sends the three text fields and
// reloads the user. A refused, declined, failed or completed save emits saveFinished(); a call
// while the page is busy or after the page is gone does not.
QCoro::Task<> ProfilePage::saveProfile()
{
    // The avatar upload and deletion set the same flag, so a save asked for during either of them
    // is dropped.
    if (m_busy) {
        co_return;
    }
    NIMBREL_CHECK(hasProviderContainer(), co_return );
    const QPointer<ProfilePage> self(this);
    const QString username = m_username->text().trimmed();
    // An emptied username is no change: the sign-in name is never cleared from here.
    const bool changed = username != m_storedUsername && !username.isEmpty();
    // Unchecked is refused as well as taken: pressing "done" during the delay or the request gives
    // an error instead of sending an unconfirmed name. The check's message is preferred, with a
    // general one in its place when there is none.
    if (changed && m_availability != Availability::Available) {
        showError(m_checkMessage.value_or(nimbrel::tr(u"verify_username_first"_s)));
        Q_EMIT saveFinished();
        co_return;
    }
    if (changed) {
        // Asked before m_busy is set, so declining leaves no flag to clear.
        QCoro::Task<bool> asking = confirmUsernameChange(username);
        const bool confirmed = co_await asking;
        if (!self) {
            co_return;
        }
        if (!confirmed) {
            Q_EMIT saveFinished();
            co_return;
        }
    }
    m_busy = true;
    AuthService &auth = providerContainer().read(authServiceProvider);
    // An emptied field sends the stored name. With "anna" stored and the field blank, "anna" goes
    // out again and no confirmation was asked.
    const QString sentUsername = changed ? username : m_storedUsername;
    QCoro::Task<ApiResponse<Json>> updating = auth.updateProfile({.nickname = m_name->text().trimmed(),
                                                                  .username = sentUsername,
                                                                  .bio = m_bio->toPlainText().trimmed()});
    const ApiResponse<Json> reply = co_await updating;
    if (!self) {
        co_return;
    }
    if (!reply.isSuccess()) {
        showError(reply.message.value_or(QString()));
    } else {
        // The user is read again after the update, so the watchers of the auth state see what the
        // server stored.
        QCoro::Task<> reloading = auth.getCurrentUser();
        co_await reloading;
        if (!self) {
            co_return;
        }
        // Must precede setAvailability(), which compares the field with this value: once they
        // match, the icon goes away and the next edit is measured against the new name.
        m_storedUsername = sentUsername;
        m_checkMessage.reset();
        setAvailability(false, Availability::Unchecked);
        if (m_presentation == Presentation::Standalone) {
            // Flag and signal come before the pop, because the page may be destroyed with its
            // route; nothing after popNearest() touches it.
            m_busy = false;
            Q_EMIT saveFinished();
            popNearest(this);
            co_return;
        }
        // Embedded, the page stays open, so the message is the sign that the save went through.
        SnackBarHost::show(
            this, SnackBarOptions(nimbrel::tr(u"gc_saved"_s)).withDuration(kProfilePageCopiedDuration));
    }
    // Reached after a failed update too. The page stays open with the user's text, ready for
    // another try.
    m_busy = false;
    Q_EMIT saveFinished();
}

// Copies the text in the field, saved or not, with the sign in front: "anna" is copied as "@anna".
void ProfilePage::copyUsername()
{
    QApplication::clipboard()->setText(u"@"_s + m_username->text());
    SnackBarHost::show(
        this, SnackBarOptions(nimbrel::tr(u"username_copied"_s)).withDuration(kProfilePageCopiedDuration));
}

// Opens the sheet and leaves the work to its callbacks, which spawn coroutines of their own. They
// hold a QPointer instead of this, since the page may close while the sheet is open.
QCoro::Task<> ProfilePage::changeAvatar()
{
    const QPointer<ProfilePage> self(this);
    std::optional<User> user;
    if (m_auth) {
        user = (*m_auth)->state().user;
    }
    // An absent avatar and an empty one are both "none"; the sheet then receives an empty function
    // for deleting.
    const bool hasAvatar = user && user->avatar && !user->avatar->isEmpty();
    QCoro::Task<> picking = AttachmentSheet::pickImage(
        this, {.title = nimbrel::tr(u"set_new_photo"_s),
               .onPick =
                   [self](const PhotoAsset &photo) {
                       // A photo without a path, or whose file is not there, is passed over
                       // without a message.
                       if (self && !photo.path.isEmpty() && QFileInfo(photo.path).isFile()) {
                           spawn(kProfilePageArea, self->cropAndUploadAvatar(photo.path));
                       }
                   },
               .onCamera =
                   [self] {
                       if (self) {
                           spawn(kProfilePageArea, self->pickAvatarFromCamera());
                       }
                   },
               .onDelete = hasAvatar ? std::function<void()>([self] {
                   if (self) {
                       spawn(kProfilePageArea, self->deleteAvatar());
                   }
               })
                                     : nullptr});
    co_await picking;
}

// Takes one still and joins the same crop and upload path as a photo from the sheet.
QCoro::Task<> ProfilePage::pickAvatarFromCamera()
{
    // Null when the platform offers no such camera; the tap then has no effect.
    StillCapture *camera = StillCapture::of(platform().find<ImagePickerService>());
    if (!camera) {
        co_return;
    }
    const QPointer<ProfilePage> self(this);
    QCoro::Task<std::optional<QString>> capturing = camera->captureStill(this, kCameraOptions);
    const std::optional<QString> photo = co_await capturing;
    if (!self || !photo) {
        // No photo means that the capture ended without a picture, so there is nothing to crop.
        co_return;
    }
    QCoro::Task<> cropping = cropAndUploadAvatar(*photo);
    co_await cropping;
}

// The path is a copy held in the coroutine's frame, as the callback's photo does not outlast the
// dialog.
QCoro::Task<> ProfilePage::cropAndUploadAvatar(QString path)
{
    const QPointer<ProfilePage> self(this);
    QCoro::Task<std::optional<QString>> cropping =
        showAvatarCropDialog(this, path, nimbrel::tr(u"crop_avatar"_s));
    const std::optional<QString> cropped = co_await cropping;
    if (!self || !cropped) {
        co_return;
    }
    // Lives in this coroutine's frame until uploadAvatar() has finished. Leave it a named local
    // ahead of the wait: as a temporary it would end before the upload begins.
    const FileInUse awaitingUpload(*cropped);
    QCoro::Task<> uploading = uploadAvatar(*cropped);
    co_await uploading;
}

// Uploads the file first and then stores the returned address in the profile. Past the checks it
// works through the container and not the page, so closing the page midway does not stop the new
// picture from being set; messages, flag and signal are skipped in that case.
QCoro::Task<> ProfilePage::uploadAvatar(QString path)
{
    NIMBREL_CHECK(hasProviderContainer(), co_return );
    const QPointer<ProfilePage> self(this);
    m_busy = true;
    ProviderContainer &container = providerContainer();
    // Copied before the first wait, so the previous address is the one from before the change.
    const std::optional<User> user = container.read(authServiceProvider).state().user;
    const QString previous = user ? user->avatar.value_or(QString()) : QString();
    QCoro::Task<std::optional<QString>> uploading = container.read(uploadServiceProvider).uploadAvatar(path);
    const std::optional<QString> address = co_await uploading;
    // Without an address the profile is not touched and the old picture stays in place.
    if (!address) {
        if (self) {
            showError(nimbrel::tr(u"upload_avatar_failed"_s));
        }
    } else {
        if (!previous.isEmpty()) {
            QCoro::Task<bool> removing = AvatarCacheManager::removeFile(previous);
            co_await removing;
        }
        // Names the avatar alone; the text fields, which may hold unsaved edits, are not part of
        // this update.
        QCoro::Task<ApiResponse<Json>> updating =
            container.read(authServiceProvider).updateProfile({.avatar = *address});
        const ApiResponse<Json> reply = co_await updating;
        if (!reply.isSuccess()) {
            if (self) {
                showError(reply.message.value_or(QString()));
            }
        } else {
            // Not awaited: fetching the new picture ahead of its use need not hold back
            // avatarFinished().
            spawn(kProfilePageArea, AvatarCacheManager::prefetch(ApiConfig::getMediaUrl(*address)));
        }
    }
    // Every outcome of the upload meets here, so the flag is released after failures as well as
    // after success.
    if (self) {
        m_busy = false;
        Q_EMIT avatarFinished();
    }
}

// Removes the picture without a further question; the sheet offers this when there is one to
// remove.
QCoro::Task<> ProfilePage::deleteAvatar()
{
    NIMBREL_CHECK(hasProviderContainer(), co_return );
    const QPointer<ProfilePage> self(this);
    m_busy = true;
    // An empty avatar is what asks for the removal. saveProfile() leaves the field out instead, so
    // saving texts does not clear the picture.
    QCoro::Task<ApiResponse<Json>> updating =
        providerContainer().read(authServiceProvider).updateProfile({.avatar = QString()});
    const ApiResponse<Json> reply = co_await updating;
    if (!self) {
        co_return;
    }
    if (reply.isSuccess()) {
        SnackBarHost::show(this,
                           SnackBarOptions(nimbrel::tr(u"avatar_deleted"_s)).withDuration(kDeletedDuration));
    }
    // Cleared whether or not the server accepted, so that saving works again.
    m_busy = false;
    Q_EMIT avatarFinished();
}

// Goes to the root navigator, unlike openPersonalization(), so the page opens above the panel when
// this one is embedded. Without a root navigator nothing happens.
void ProfilePage::changePhone()
{
    if (Navigator *root = rootNavigatorKey.currentNavigator()) {
        root->pushPage(createPageRoute(new BindPhonePage, u"bindPhone"_s));
    }
}

void ProfilePage::showQrCode()
{
    showMyQrCode(this);
}

// Uses the navigator nearest to this page, so the colours open in the same place as the profile
// itself, and does nothing if there is none.
void ProfilePage::openPersonalization()
{
    if (Navigator *navigator = nearestNavigator(this)) {
        navigator->pushPage(createPageRoute(new PersonalizationPage, u"personalization"_s));
    }
}

} // namespace nimbrel
