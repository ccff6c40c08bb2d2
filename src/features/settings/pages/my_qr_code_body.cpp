/*
 * Draws the signed-in user's QR card and can save it as a picture. The body's constructor builds
 * the widgets once; rebuild() fills them from the auth state, and retranslateAndRestyle() sets
 * fonts and fixed texts and then calls rebuild(). The standalone layout alone creates m_region and
 * m_save, so both stay null when embedded and the code using them tests for that. Saving is a
 * chain of coroutines: save() keeps out a second run and reports the result, while renderAndSave()
 * asks for access, renders the region, encodes it on a worker thread and hands the file to the
 * gallery.
 */
#include "features/settings/pages/my_qr_code_body.h"

#include "core/avatar/avatar_palette.h"
#include "core/i18n/app_localizations.h"
#include "core/platform/gallery_saver.h"
#include "core/platform/plugin_registry.h"
#include "core/services/temp_files.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/log.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/modal_route.h"
#include "features/settings/utils/profile_rules.h"
#include "features/settings/utils/settings_colors.h"
#include "features/settings/widgets/profile_kit.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/label_style.h"
#include "shared/widgets/pattern_overlay.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <QCoroFuture>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kMyQrCodeBodyArea = u"QrCode";
constexpr int kEmbeddedMaxWidth = 360;
constexpr int kRegionMaxWidth = 340;
constexpr int kMyQrCodeBodyCardPadding = 20;
constexpr double kMyQrCodeBodyCardRadius = 20;
constexpr int kMyQrCodeBodyAvatarSide = 56;
constexpr int kMyQrCodeBodyRingWidth = 3;
constexpr int kCodePanelPadding = 14;
constexpr double kCodePanelRadius = 14;
constexpr int kQuietMargin = 8;
constexpr double kMyQrCodeBodyPatternOpacity = 0.12;
constexpr int kPageWidth = 420;
constexpr int kPageHeight = 680;
constexpr int kMyQrCodeBodyButtonHeight = 48;
const QString kFilePrefix = u"Nimbrel_QR_"_s;

} // namespace

// The card's background: the profile gradient from the top-left to the bottom-right corner.
class QrCardView : public QWidget {
public:
    // The pattern is the card's first child, so the avatar, labels and code panel created later
    // with the card as parent are stacked above it.
    explicit QrCardView(QWidget *parent)
        : QWidget(parent)
        , m_pattern(new PatternOverlay(Qt::white, kMyQrCodeBodyPatternOpacity, this))
    {
        m_pattern->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setColors(const ColorPair &colors)
    {
        m_colors = colors;
        update();
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // The pattern is in no layout, so it follows the card's size only through this call.
        m_pattern->setGeometry(rect());
        // The pattern child paints over the whole rectangle: keep its corners inside the card.
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), kMyQrCodeBodyCardRadius, kMyQrCodeBodyCardRadius);
        // A mask is made of whole pixels and cannot be smoothed. The soft edge of the card comes
        // from the antialiased fill in paintEvent(), which uses the same radius.
        m_pattern->setMask(QRegion(shape.toFillPolygon().toPolygon()));
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0, m_colors.first);
        gradient.setColorAt(1, m_colors.second);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), kMyQrCodeBodyCardRadius, kMyQrCodeBodyCardRadius);
        p.fillPath(shape, gradient);
    }

private:
    PatternOverlay *m_pattern;
    ColorPair m_colors;
};

QrCodeView::QrCodeView(QWidget *parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Together with heightForWidth() returning the width, this has layouts keep the code square.
    // In an embedded card at its maximum of 360, the card padding (2 x 20) and panel padding (2 x
    // 14) leave 292, so the code asks for a height of 292.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void QrCodeView::setText(const QString &text)
{
    // rebuild() calls this on each auth, theme or language change, so an unchanged text must not
    // be encoded again. While m_qr is null, the same text is tried once more.
    if (text == m_text && !m_qr.isNull()) {
        return;
    }
    m_text = text;
    m_qr = QrCode::encode(text);
    update();
}

QImage QrCodeView::image(int side) const
{
    return m_qr.render(side, QColor(settings_colors::kQrModule), kQuietMargin);
}

QSize QrCodeView::sizeHint() const
{
    return {240, 240};
}

void QrCodeView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const int side = std::min(width(), height());
    // The largest square that fits, centred: a 300 x 260 widget gives a side of 260 at x = 20, y =
    // 0. The rest stays white.
    const QRect box((width() - side) / 2, (height() - side) / 2, side, side);
    p.fillRect(rect(), Qt::white);
    const qreal ratio = devicePixelRatioF();
    // Rendered in device pixels so the modules stay sharp: a side of 200 at ratio 1.5 gives a 300
    // pixel image, which the ratio set below brings back to 200 when drawn.
    QImage code = image(int(side * ratio));
    // A text that cannot be encoded gives a null image and leaves just the white ground.
    if (!code.isNull()) {
        code.setDevicePixelRatio(ratio);
        p.drawImage(box.topLeft(), code);
    }
}

// Builds the tree once and registers the auth watch and the theme callback last, because both
// callbacks use the labels, the avatar and the code view made before them.
MyQrCodeBody::MyQrCodeBody(Presentation presentation, QWidget *parent)
    : QWidget(parent)
    , m_presentation(presentation)
{
    setObjectName(u"myQrCodeBody"_s);
    // Created without a parent because its place depends on the presentation; each branch below
    // gives it one.
    m_card = new QrCardView(nullptr);
    m_card->setObjectName(u"myQrCodeCard"_s);
    auto *cardLayout = new QVBoxLayout(m_card);
    cardLayout->setContentsMargins(kMyQrCodeBodyCardPadding, kMyQrCodeBodyCardPadding,
                                   kMyQrCodeBodyCardPadding, kMyQrCodeBodyCardPadding);
    cardLayout->setSpacing(16);
    auto *who = new QHBoxLayout;
    who->setSpacing(12);
    auto *ring = new QWidget(m_card);
    // 56 for the avatar plus 3 on each side makes 62. The radius of 31 turns that into a circle,
    // and moving the avatar by 3 centres it in the ring.
    ring->setFixedSize(kMyQrCodeBodyAvatarSide + 2 * kMyQrCodeBodyRingWidth,
                       kMyQrCodeBodyAvatarSide + 2 * kMyQrCodeBodyRingWidth);
    ring->setStyleSheet(u"background: white; border-radius: %1px;"_s.arg(
        (kMyQrCodeBodyAvatarSide + 2 * kMyQrCodeBodyRingWidth) / 2));
    m_avatar = new AvatarWidget(
        {.size = kMyQrCodeBodyAvatarSide, .borderRadius = kMyQrCodeBodyAvatarSide / 2.0}, ring);
    m_avatar->move(kMyQrCodeBodyRingWidth, kMyQrCodeBodyRingWidth);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    m_name = new QLabel(m_card);
    m_name->setObjectName(u"myQrCodeName"_s);
    m_handle = new QLabel(m_card);
    m_handle->setObjectName(u"myQrCodeHandle"_s);
    for (QLabel *label : {m_name, m_handle}) {
        // Ignored keeps the text's own width out of the layout, so a long name cannot widen the
        // card; rebuild() shortens the name to the room it gets.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    names->addStretch(1);
    names->addWidget(m_name);
    names->addWidget(m_handle);
    names->addStretch(1);
    who->addWidget(ring);
    who->addLayout(names, 1);
    cardLayout->addLayout(who);
    auto *panel = new QWidget(m_card);
    panel->setObjectName(u"myQrCodePanel"_s);
    panel->setAttribute(Qt::WA_StyledBackground);
    // The id selector limits the white rounded background to the panel itself; a bare rule would
    // pass down to its children.
    panel->setStyleSheet(
        u"#myQrCodePanel { background: white; border-radius: %1px; }"_s.arg(kCodePanelRadius));
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(kCodePanelPadding, kCodePanelPadding, kCodePanelPadding,
                                    kCodePanelPadding);
    m_code = new QrCodeView(panel);
    m_code->setObjectName(u"myQrCodeCode"_s);
    panelLayout->addWidget(m_code);
    cardLayout->addWidget(panel);
    m_hint = new QLabel(m_card);
    m_hint->setObjectName(u"myQrCodeHint"_s);
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setWordWrap(true);
    cardLayout->addWidget(m_hint);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (presentation == Presentation::Embedded) {
        auto *content = new QWidget;
        auto *centre = new QHBoxLayout(content);
        centre->setContentsMargins(16, 24, 16, 24);
        m_card->setParent(content);
        m_card->setMaximumWidth(kEmbeddedMaxWidth);
        centre->addWidget(m_card, 0, Qt::AlignHCenter | Qt::AlignTop);
        layout->addWidget(clearScrollArea(content, this));
    } else {
        layout->setContentsMargins(16, 0, 16, 16);
        // This frame is what renderAndSave() draws. The save button is a sibling below it, so it
        // does not appear in the picture.
        m_region = new QWidget(this);
        m_region->setObjectName(u"myQrCodeRegion"_s);
        m_region->setAttribute(Qt::WA_StyledBackground);
        m_region->setMaximumWidth(kRegionMaxWidth);
        auto *frame = new QVBoxLayout(m_region);
        frame->setContentsMargins(12, 12, 12, 12);
        m_card->setParent(m_region);
        frame->addWidget(m_card);
        layout->addStretch(1);
        layout->addWidget(m_region, 0, Qt::AlignHCenter);
        layout->addStretch(1);
        auto *save = new QPushButton(this);
        save->setObjectName(u"myQrCodeSave"_s);
        save->setCursor(Qt::PointingHandCursor);
        save->setMinimumHeight(kMyQrCodeBodyButtonHeight);
        m_save = save;
        layout->addWidget(save);
        // The local button named save hides the method, hence this->save().
        connect(save, &QPushButton::clicked, this, [this] { spawn(kMyQrCodeBodyArea, this->save()); });
    }

    m_auth = providerContainer().watch(authServiceProvider, [this] { rebuild(); });
    followThemeAndLanguage(this, [this] { retranslateAndRestyle(); });
}

MyQrCodeBody::~MyQrCodeBody() = default;

QString MyQrCodeBody::qrText() const
{
    return m_code->text();
}

// Fills everything that depends on the user. m_auth is empty until watch() has returned, and a run
// without it shows the same as being signed out: the "not logged in" text as name, a bare "@" as
// handle and the colours for no nickname colour.
void MyQrCodeBody::rebuild()
{
    std::optional<User> user;
    if (m_auth) {
        user = (*m_auth)->state().user;
    }
    QString display = nimbrel::tr(u"st_not_logged_in"_s);
    if (user) {
        display = !user->nickname.isEmpty() ? user->nickname : user->username;
    }
    const std::optional<QString> color = user ? user->nicknameColor : std::nullopt;
    m_card->setColors(AvatarPalette::profileBackground(color));
    m_avatar->setConfig({.name = display,
                         .avatar = user ? user->avatar.value_or(QString()) : QString(),
                         .id = user ? user->id : QString(),
                         .nicknameColor = color.value_or(QString()),
                         .size = kMyQrCodeBodyAvatarSide,
                         .borderRadius = kMyQrCodeBodyAvatarSide / 2.0});
    const QString handle = u"@"_s + (user ? user->username : QString());
    // Shortened to the label's current width with its current font, so the font must be set first.
    // The floor of 40 keeps a very narrow label from losing the whole name, and the tooltip holds
    // it in full.
    m_name->setText(m_name->fontMetrics().elidedText(display, Qt::ElideRight, std::max(40, m_name->width())));
    m_name->setToolTip(display);
    m_handle->setText(handle);
    m_code->setText(ProfileRules::qrText(user));
}

void MyQrCodeBody::retranslateAndRestyle()
{
    const AppTheme &theme = AppTheme::current();
    styleLabel(m_name, theme.text(TextRole::TitleMedium), Qt::white);
    QColor soft(Qt::white);
    soft.setAlphaF(0.85f);
    styleLabel(m_handle, theme.text(TextRole::BodyMedium), soft);
    styleLabel(m_hint, theme.text(TextRole::BodySmall), soft);
    m_hint->setText(nimbrel::tr(u"st_scan_qr_add_me"_s));
    if (m_region) {
        m_region->setStyleSheet(u"#myQrCodeRegion { background: %1; border-radius: 24px; }"_s.arg(
            theme.scaffoldBackground.name(QColor::HexArgb)));
    }
    // m_save is null when embedded; the cast then gives null and the block is skipped.
    if (auto *save = qobject_cast<QPushButton *>(m_save)) {
        save->setText(nimbrel::tr(u"save_image"_s));
        QColor tint = theme.brand();
        tint.setAlphaF(0.12f);
        // HexArgb carries the tint's 12 percent alpha into the style sheet. The plain name() drops
        // alpha, and the brand-coloured text would then lie on a solid brand background.
        save->setStyleSheet(u"QPushButton { background: %1; color: %2; border: none; border-radius: 12px; "
                            "font-weight: 600; }"_s.arg(tint.name(QColor::HexArgb), theme.brand().name()));
    }
    // Must come last: rebuild() measures the name with the font set above, and it also sets the
    // translated "not logged in" text.
    rebuild();
}

QCoro::Task<> MyQrCodeBody::save()
{
    // Nothing suspends between this test and setting m_saving, so a second click always finds the
    // flag set. Such a call, like one on an embedded body, returns without emitting saveFinished.
    if (m_saving || !m_region) {
        co_return;
    }
    const QPointer<MyQrCodeBody> self(this);
    m_saving = true;
    QCoro::Task<bool> saving = renderAndSave();
    const bool saved = co_await saving;
    // The page may have been closed during the wait; from here on members are used, so a destroyed
    // body must stop.
    if (!self) {
        co_return;
    }
    AppToast::show(this, nimbrel::tr(saved ? u"cd_saved_to_gallery"_s : u"cd_save_failed_retry"_s));
    // Cleared before the signal, so a slot on saveFinished can start another save at once.
    m_saving = false;
    Q_EMIT saveFinished(saved);
}

// Gives false when there is no gallery service, access is denied, the body is destroyed while
// asking, no temporary file can be made, or encoding or handing over fails.
QCoro::Task<bool> MyQrCodeBody::renderAndSave()
{
    auto *gallery = platform().find<GallerySaverService>();
    if (!gallery) {
        co_return false;
    }
    const QPointer<MyQrCodeBody> self(this);
    if (!gallery->hasAccess()) {
        QCoro::Task<bool> asking = gallery->requestAccess();
        const bool granted = co_await asking;
        // m_region is read right after this, so the body must still exist as well as access being
        // granted.
        if (!granted || !self) {
            co_return false;
        }
    }
    // Three pixels for each logical one: a 340 x 460 region gives 1020 x 1380. With the ratio set
    // on the image, the painter still works in logical coordinates.
    QImage picture(m_region->size() * kSavePixelRatio, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(kSavePixelRatio);
    // A new QImage holds undefined pixels; clearing it also leaves the area outside the rounded
    // corners transparent.
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        // DrawWindowBackground is left out so that no window fill is painted behind the rounded
        // corners.
        m_region->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    const QString path = createUniqueFile(privateTemporaryDirectory(), kFilePrefix, u"png"_s);
    if (path.isEmpty()) {
        co_return false;
    }
    // Encoding a picture three times the card's size takes a while: off the GUI thread.
    QFuture<bool> encoding = QtConcurrent::run([picture, path] { return picture.save(path, "PNG"); });
    // The worker holds its own copies of the picture and the path, and nothing below touches a
    // member, so the rest can finish even if the body is destroyed meanwhile.
    const bool written = co_await encoding;
    bool saved = false;
    if (written) {
        QCoro::Task<bool> handing = gallery->saveImage(path);
        saved = co_await handing;
    }
    // Removed whether or not the encoding worked, but only after saveImage() has finished with the
    // file.
    QFile::remove(path);
    if (!written) {
        log(kMyQrCodeBodyArea, u"could not write the QR card"_s);
    }
    co_return saved;
}

QrCodePage::QrCodePage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"qrCodePage"_s);
    // A QWidget subclass paints a style sheet background only with this attribute.
    setAttribute(Qt::WA_StyledBackground);
    auto *bar = new QWidget(this);
    bar->setFixedHeight(ProfileTitleBar::kHeight);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 0, 8, 0);
    m_title = new QLabel(bar);
    m_title->setObjectName(u"qrCodeTitle"_s);
    m_title->setAlignment(Qt::AlignCenter);
    auto *close = new ProfileIconButton(ProfileGlyph::Close, 40, bar);
    close->setObjectName(u"qrCodeClose"_s);
    m_close = close;
    // Balances the 40 wide close button on the right, so the title is centred in the whole bar.
    barLayout->addSpacing(40);
    barLayout->addWidget(m_title, 1);
    barLayout->addWidget(close);
    m_body = new MyQrCodeBody(Presentation::Standalone, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    layout->addWidget(m_body, 1);
    connect(close, &QAbstractButton::clicked, this, [this] {
        // Outside a modal route there is nothing to close and the click does nothing.
        if (ModalRoute *route = ModalRoute::of(this)) {
            route->close();
        }
    });
    followThemeAndLanguage(this, [this] { retranslateAndRestyle(); });
}

QSize QrCodePage::sizeHint() const
{
    return {kPageWidth, kPageHeight};
}

void QrCodePage::retranslateAndRestyle()
{
    const AppTheme &theme = AppTheme::current();
    m_title->setText(nimbrel::tr(u"my_qr_code"_s));
    styleLabel(m_title, theme.text(TextRole::TitleMedium), theme.textColor);
    setStyleSheet(
        u"#qrCodePage { background: %1; border-radius: 16px; }"_s.arg(theme.scaffoldBackground.name()));
}

ModalRoute *showMyQrCode(QWidget *context)
{
    ModalOptions options;
    options.transition = ModalTransition::Fade;
    options.placement = ModalPlacement::Center;
    options.barrierDismissible = true;
    options.insetPadding = 16;
    return ModalRoute::push(context, new QrCodePage, options);
}

} // namespace nimbrel
