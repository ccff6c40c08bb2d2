/*
 * Lets the user pick a background and a name colour from two grids of swatches, shows the pair on
 * a live preview and stores it on the server. A click changes one of two indices and runs
 * rebuild(), which pushes the indices and the signed-in user into the preview, the check marks and
 * the save button. The watch on the sign-in state runs the same rebuild(), so a new name or avatar
 * appears without touching the choice. save() joins both indices into one text, sends it, reloads
 * the user and closes the page, or stays open with an error message.
 */
#include "features/settings/pages/personalization_page.h"

#include "core/avatar/avatar_palette.h"
#include "core/i18n/app_localizations.h"
#include "core/services/api/api_client.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/check.h"
#include "core/utils/json.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/progress_spinner.h"
#include "core/widgets/snack_bar_host.h"
#include "features/settings/utils/profile_rules.h"
#include "features/settings/widgets/profile_kit.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/label_style.h"
#include "shared/widgets/page_gradient_background.h"
#include "shared/widgets/pattern_overlay.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kPersonalizationPageArea = u"Personalization";
const QString kPersonalizationPageMePath = u"/user/me"_s;
constexpr int kPersonalizationPageSwatchSide = 40;
constexpr int kSwatchesPerRow = 6;
constexpr int kPersonalizationPagePreviewHeight = 200;
constexpr int kPreviewAvatar = 72;
constexpr double kPreviewAvatarRadius = 18;
constexpr double kPersonalizationPagePatternOpacity = 0.15;
constexpr int kPersonalizationPageContentMaxWidth = 560;
constexpr int kPersonalizationPagePagePadding = 16;
constexpr int kPersonalizationPageButtonHeight = 48;
constexpr int kPersonalizationPageSpinnerDiameter = 20;

} // namespace

// A round swatch: a gradient pair or one colour; the chosen one has a ring and a white check.
class ColorSwatch : public QAbstractButton {
public:
    ColorSwatch(ColorPair colors, QWidget *parent)
        : QAbstractButton(parent)
        , m_colors(std::move(colors))
    {
        setFixedSize(kPersonalizationPageSwatchSide, kPersonalizationPageSwatchSide);
        setCursor(Qt::PointingHandCursor);
        setCheckable(true);
        // Swatches don't exclude each other on their own: rebuild() sets the check of every swatch
        // from the chosen index.
        setAutoExclusive(false);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The disc is inset by 3 to leave room for the ring. In a swatch of 40 it is 34 wide, and
        // the ring, a pen of 2 centred 1 from the edge, covers the outer 2 pixels, so a gap of 1
        // stays between them.
        const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -3);
        QLinearGradient gradient(box.topLeft(), box.bottomRight());
        gradient.setColorAt(0, m_colors.first);
        gradient.setColorAt(1, m_colors.second);
        p.setPen(Qt::NoPen);
        p.setBrush(gradient);
        p.drawEllipse(box);
        if (isChecked()) {
            p.setPen(QPen(AppTheme::current().textColor, 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
            paintProfileGlyph(p, ProfileGlyph::Check, box.adjusted(8, 8, -8, -8), Qt::white);
        }
    }

private:
    ColorPair m_colors;
};

// The avatar of the preview: the picture when it can be shown, else a letter tile in the chosen
// background's first colour.
class PersonalizationPreview::AvatarTile : public QWidget {
public:
    // The picture is 6 smaller than the tile and sits at (3, 3), so a white frame of 3 shows
    // around it. Its radius is also 3 smaller, 15 inside 18, which keeps the two curves parallel.
    explicit AvatarTile(QWidget *parent)
        : QWidget(parent)
        , m_picture(
              new AvatarWidget({.size = kPreviewAvatar - 6, .borderRadius = kPreviewAvatarRadius - 3}, this))
    {
        setFixedSize(kPreviewAvatar, kPreviewAvatar);
        m_picture->move(3, 3);
        m_picture->hide();
        // The content of the picture can change after set() has returned, so its visibility is
        // decided again on each change.
        QObject::connect(m_picture, &AvatarWidget::contentChanged, this, [this] { updatePicture(); });
    }
    void set(const QString &name, const QString &avatar, const QColor &tile)
    {
        m_letter = name.isEmpty() ? u"?"_s : QString(name.at(0)).toUpper();
        m_tile = tile;
        // Stored before setConfig(), because updatePicture() reads it and may run from a content
        // change during that call.
        m_avatar = avatar;
        // With no avatar the picture keeps its former configuration, but updatePicture() hides it,
        // so the old image does not show.
        if (!avatar.isEmpty()) {
            m_picture->setConfig({.name = name,
                                  .avatar = avatar,
                                  .size = kPreviewAvatar - 6,
                                  .borderRadius = kPreviewAvatarRadius - 3});
        }
        updatePicture();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(rect()), kPreviewAvatarRadius, kPreviewAvatarRadius);
        const QRectF inner = QRectF(rect()).adjusted(3, 3, -3, -3);
        // The letter tile is painted whether or not there is a picture; a visible picture is a
        // child widget and covers it.
        p.setBrush(m_tile);
        p.drawRoundedRect(inner, kPreviewAvatarRadius - 3, kPreviewAvatarRadius - 3);
        QFont font = this->font();
        // 72 * 0.42 is 30.24, cut to a letter of 30 pixels.
        font.setPixelSize(int(kPreviewAvatar * 0.42));
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(inner, Qt::AlignCenter, m_letter);
    }

private:
    // The picture shows only if the user has an avatar and the widget holds something other than
    // its placeholder; otherwise the letter painted beneath stays visible.
    void updatePicture()
    {
        m_picture->setVisible(!m_avatar.isEmpty() &&
                              m_picture->content() != AvatarWidget::Content::Placeholder);
    }

    AvatarWidget *m_picture;
    QString m_letter;
    QString m_avatar;
    QColor m_tile;
};

PersonalizationPreview::PersonalizationPreview(QWidget *parent)
    : QWidget(parent)
    , m_avatar(new AvatarTile(this))
    , m_pattern(new PatternOverlay(Qt::white, kPersonalizationPagePatternOpacity, this))
{
    setObjectName(u"personalizationPreview"_s);
    setMinimumHeight(kPersonalizationPagePreviewHeight);
    m_pattern->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Children paint after their parent, so the pattern lies over the gradient; lowering it keeps
    // it under the avatar, its sibling.
    m_pattern->lower();
}

// The background is kept as an index and looked up when painting, while the name colour is
// resolved here. The avatar tile takes the first colour of the background pair.
void PersonalizationPreview::setPreview(const QString &name, const QString &avatar, int background,
                                        int nameColor)
{
    m_name = name;
    m_background = background;
    m_nameColor = AvatarPalette::nameColorAt(nameColor);
    m_avatar->set(name, avatar, AvatarPalette::backgroundPair(background).first);
    update();
}

QSize PersonalizationPreview::sizeHint() const
{
    return {360, kPersonalizationPagePreviewHeight};
}

// The children are placed by hand, as the preview has no layout. The avatar is centred and then
// raised by 18 to leave room for the name: at 360 by 200 it lands at (144, 46).
void PersonalizationPreview::resizeEvent(QResizeEvent *)
{
    m_pattern->setGeometry(rect());
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 16, 16);
    // The overlay is a rectangular child, so without this mask its pattern would spill over the
    // rounded corners that paintEvent() gives the gradient.
    m_pattern->setMask(QRegion(shape.toFillPolygon().toPolygon()));
    m_avatar->move((width() - kPreviewAvatar) / 2, (height() - kPreviewAvatar) / 2 - 18);
}

void PersonalizationPreview::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorPair pair = AvatarPalette::backgroundPair(m_background);
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0, pair.first);
    gradient.setColorAt(1, pair.second);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 16, 16);
    p.fillPath(shape, gradient);
    // The name sits on a white pill so that every name colour reads on every background.
    QFont font = this->font();
    font.setPixelSize(18);
    font.setBold(true);
    p.setFont(font);
    const QFontMetrics metrics(font);
    // The pill is 28 wider than the text but leaves at least 40 of the width free. In a width of
    // 360, a name of 100 gets a pill of 128, and one of 400 is held at 320 and elided to 300.
    const int textWidth = std::min(width() - 40, metrics.horizontalAdvance(m_name) + 28);
    // Placed from the avatar's geometry, so it follows the position set in resizeEvent(): an
    // avatar at y 46 has its bottom at 117, and the pill starts at 129.
    const QRectF pill((width() - textWidth) / 2.0, m_avatar->geometry().bottom() + 12, textWidth,
                      metrics.height() + 10);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 235));
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    p.setPen(m_nameColor);
    p.drawText(pill, Qt::AlignCenter, metrics.elidedText(m_name, Qt::ElideRight, textWidth - 20));
}

PersonalizationPage::PersonalizationPage(QWidget *parent)
    : QWidget(parent)
    , m_bar(new ProfileTitleBar(u"personalization"_s, this))
    , m_preview(new PersonalizationPreview(nullptr))
{
    setObjectName(u"personalizationPage"_s);
    PageGradientBackground::layer(this, AppTheme::current().isDark());
    connect(m_bar->back(), &QAbstractButton::clicked, this, [this] { popNearest(this); });

    auto *content = new QWidget;
    QWidget *column =
        centredColumn(content, kPersonalizationPageContentMaxWidth,
                      QMargins(kPersonalizationPagePagePadding, 8, kPersonalizationPagePagePadding,
                               kPersonalizationPagePagePadding));
    auto *list = new QVBoxLayout(column);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(8);
    m_preview->setParent(column);
    list->addWidget(m_preview);
    list->addSpacing(8);

    // Adds one titled block: heading, card with a grid of swatches, and hint. The labels get no
    // text here; their object names are the translation keys that retranslateAndRestyle() looks
    // up. The new swatches are appended to the given list in index order, which rebuild() relies
    // on when it compares positions with the chosen index.
    const auto section = [this, column, list](const QString &titleKey, const QString &hintKey, int count,
                                              const std::function<ColorPair(int)> &colors,
                                              QList<ColorSwatch *> &swatches, bool background) {
        auto *title = new QLabel(column);
        title->setObjectName(titleKey);
        title->setContentsMargins(kPersonalizationPagePagePadding, 8, kPersonalizationPagePagePadding, 0);
        m_texts << title;
        list->addWidget(title);
        auto *card = new ProfileCard(column);
        auto *grid = new QGridLayout;
        grid->setContentsMargins(0, 10, 0, 10);
        grid->setSpacing(10);
        for (int i = 0; i < count; ++i) {
            auto *swatch = new ColorSwatch(colors(i), card);
            swatch->setObjectName(
                (background ? u"personalizationBackground%1"_s : u"personalizationName%1"_s).arg(i));
            // Fills rows of six from the left: swatch 7 goes to row 1, column 1.
            grid->addWidget(swatch, i / kSwatchesPerRow, i % kSwatchesPerRow, Qt::AlignLeft);
            swatches << swatch;
            connect(swatch, &QAbstractButton::clicked, this,
                    [this, i, background] { background ? selectBackground(i) : selectName(i); });
        }
        // The column after the last swatch takes all the spare width, so the swatches stay packed
        // at the left.
        grid->setColumnStretch(kSwatchesPerRow, 1);
        card->rows()->addLayout(grid);
        list->addWidget(card);
        auto *hint = new QLabel(column);
        hint->setObjectName(hintKey);
        hint->setWordWrap(true);
        hint->setContentsMargins(kPersonalizationPagePagePadding, 0, kPersonalizationPagePagePadding, 0);
        m_texts << hint;
        list->addWidget(hint);
    };
    section(
        u"profile_background"_s, u"profile_background_hint"_s, AvatarPalette::kBackgroundPairCount,
        [](int i) { return AvatarPalette::backgroundPair(i); }, m_backgrounds, true);
    section(
        u"nickname_color"_s, u"nickname_color_hint"_s, AvatarPalette::kNameColorCount,
        [](int i) {
            // A swatch paints a gradient between two colours, so a single colour is given twice to
            // come out flat.
            return ColorPair{AvatarPalette::nameColorAt(i), AvatarPalette::nameColorAt(i)};
        },
        m_names, false);
    list->addStretch(1);
    QScrollArea *scroll = clearScrollArea(content, this);

    auto *bottom = new QWidget(this);
    auto *bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(kPersonalizationPagePagePadding, 8, kPersonalizationPagePagePadding,
                                     kPersonalizationPagePagePadding);
    m_save = new QPushButton(bottom);
    m_save->setObjectName(u"personalizationSave"_s);
    m_save->setCursor(Qt::PointingHandCursor);
    m_save->setMinimumHeight(kPersonalizationPageButtonHeight);
    setButtonVariant(m_save, ButtonVariant::Raised);
    // The spinner is laid out inside the button and shares its centre with the label, which is why
    // rebuild() empties the label while a save runs.
    auto *saveLayout = new QHBoxLayout(m_save);
    m_spinner = new ProgressSpinner(kPersonalizationPageSpinnerDiameter, m_save);
    m_spinner->setColor(Qt::white);
    m_spinner->hide();
    saveLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    bottomLayout->addWidget(m_save);
    connect(m_save, &QPushButton::clicked, this, [this] { spawn(kPersonalizationPageArea, save()); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bar);
    layout->addWidget(scroll, 1);
    layout->addWidget(bottom);

    std::optional<QString> stored;
    // Set up once all widgets exist, since its callback rebuild() uses the preview, the swatches
    // and the save button.
    m_auth = providerContainer().watch(authServiceProvider, [this] { rebuild(); });
    if (const std::optional<User> &user = (*m_auth)->state().user) {
        stored = user->nicknameColor;
    }
    // Read once: later changes of the user move the name and the avatar, not the choice.
    const ProfileRules::ColorChoice choice = ProfileRules::parseNicknameColor(stored);
    m_background = choice.background;
    m_name = choice.name;
    // Comes after the choice is set, because retranslateAndRestyle() ends in rebuild(), which
    // reads both indices.
    followThemeAndLanguage(this, [this] { retranslateAndRestyle(); });
}

PersonalizationPage::~PersonalizationPage() = default;

QList<QAbstractButton *> PersonalizationPage::backgroundSwatches() const
{
    return {m_backgrounds.begin(), m_backgrounds.end()};
}

QList<QAbstractButton *> PersonalizationPage::nameSwatches() const
{
    return {m_names.begin(), m_names.end()};
}

void PersonalizationPage::selectBackground(int index)
{
    // An index outside the palette is pulled to the nearest end, so -1 selects the first pair and
    // the rest of the page can rely on a valid index.
    m_background = std::clamp(index, 0, AvatarPalette::kBackgroundPairCount - 1);
    rebuild();
}

void PersonalizationPage::selectName(int index)
{
    m_name = std::clamp(index, 0, AvatarPalette::kNameColorCount - 1);
    rebuild();
}

// Brings the whole page in line with the user, the two indices and m_saving. It can run at any
// time and as often as needed, as it changes none of them.
void PersonalizationPage::rebuild()
{
    // The translated word stands in while nobody is signed in. A signed-in user is shown by
    // nickname, or by username if the nickname is empty.
    QString name = nimbrel::tr(u"user"_s);
    QString avatar;
    if (m_auth) {
        if (const std::optional<User> &user = (*m_auth)->state().user) {
            name = !user->nickname.isEmpty() ? user->nickname : user->username;
            avatar = user->avatar.value_or(QString());
        }
    }
    m_preview->setPreview(name, avatar, m_background, m_name);
    for (int i = 0; i < m_backgrounds.size(); ++i) {
        // A click has already toggled the swatch, so clicking the chosen one again unchecks it and
        // this line checks it again. setChecked() does not emit clicked, so no new selection
        // starts from here.
        m_backgrounds[i]->setChecked(i == m_background);
    }
    for (int i = 0; i < m_names.size(); ++i) {
        m_names[i]->setChecked(i == m_name);
    }
    m_save->setEnabled(!m_saving);
    m_save->setText(m_saving ? QString() : nimbrel::tr(u"save"_s));
    m_spinner->setVisible(m_saving);
}

void PersonalizationPage::retranslateAndRestyle()
{
    const AppTheme &theme = AppTheme::current();
    m_bar->setTitle(nimbrel::tr(u"personalization_settings"_s));
    m_bar->restyle();
    for (QLabel *text : std::as_const(m_texts)) {
        // The key decides the style: "profile_background" is a heading in capitals,
        // "profile_background_hint" is body text as translated.
        const bool title = !text->objectName().endsWith(u"_hint"_s);
        text->setText(title ? nimbrel::tr(text->objectName()).toUpper() : nimbrel::tr(text->objectName()));
        styleLabel(text, theme.text(title ? TextRole::LabelMedium : TextRole::BodySmall),
                   theme.secondaryText);
    }
    rebuild();
}

QCoro::Task<> PersonalizationPage::save()
{
    // A second call during a running save ends here, so one page never has two requests under way.
    if (m_saving) {
        co_return;
    }
    // Checked before m_saving is set, so leaving here does not keep the button disabled.
    NIMBREL_CHECK(hasProviderContainer(), co_return );
    // The page may be closed and destroyed while the request runs. After the first co_await only
    // locals and the container are used until this pointer has been tested.
    const QPointer<PersonalizationPage> self(this);
    m_saving = true;
    rebuild();
    ProviderContainer &container = providerContainer();
    // Built before the wait, so a swatch clicked while the request runs is not part of what is
    // sent.
    const QString value = ProfileRules::nicknameColorText(m_background, m_name);
    QCoro::Task<ApiResponse<Json>> putting =
        container.read(apiClientProvider).put(kPersonalizationPageMePath, Json{{"nickname_color", value}});
    const ApiResponse<Json> reply = co_await putting;
    if (reply.isSuccess()) {
        // Every screen that shows the user follows the new colours through the sign-in state.
        QCoro::Task<> reloading = container.read(authServiceProvider).getCurrentUser();
        co_await reloading;
    }
    if (!self) {
        co_return;
    }
    m_saving = false;
    rebuild();
    if (reply.isSuccess()) {
        // Emitted before the pop, while the page is still in place; nothing touches the page after
        // popNearest().
        Q_EMIT saveFinished(true);
        popNearest(this);
        co_return;
    }
    const QString message = reply.message.value_or(QString());
    // A missing and an empty message are treated alike: both give "Exception", while "timeout"
    // gives "Exception: timeout". The page stays open with its choice, and the button is enabled
    // again for another try.
    const QString error = message.isEmpty() ? u"Exception"_s : u"Exception: "_s + message;
    SnackBarHost::show(this, SnackBarOptions(nimbrel::tr(u"st_save_failed_detail"_s, {{u"error"_s, error}}))
                                 .withBackground(AppTheme::current().colors.error));
    Q_EMIT saveFinished(false);
}

} // namespace nimbrel
