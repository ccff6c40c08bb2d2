/*
 * Lets a user write a moment, attach pictures or one video, choose topics and an audience, and
 * send it. Handlers change a few fields (images, video and poster, topics, publish flags) and call
 * refresh(), which redraws the widgets from them. Pickers and publishing are coroutines; the page
 * can be closed while they wait, so a QPointer is checked before its members are used again.
 * Pictures and a video exclude each other, which is tested both before a picker opens and after it
 * returns. publish() uploads the media first, passes the URLs to the moment provider, and closes
 * the page on success.
 */
#include "features/moments/pages/moment_publish_page.h"

#include "core/i18n/app_localizations.h"
#include "core/platform/photo_library.h"
#include "core/platform/platform_service.h"
#include "core/platform/still_capture.h"
#include "core/services/alert_feedback.h"
#include "core/services/api/api_client.h"
#include "core/services/api/auth_service.h"
#include "core/services/temp_files.h"
#include "core/services/upload_service.h"
#include "core/services/video_thumbnailer.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "core/utils/async.h"
#include "core/utils/check.h"
#include "core/utils/clock.h"
#include "core/utils/log.h"
#include "core/widgets/animation_controller.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/progress_spinner.h"
#include "core/widgets/snack_bar_host.h"
#include "features/conversation/widgets/composer/emoji_picker.h"
#include "features/moments/models/moment_json.h"
#include "features/moments/providers/moment_provider.h"
#include "features/moments/utils/moment_detail_rules.h"
#include "features/moments/widgets/media_picker_page.h"
#include "features/moments/widgets/moment_glyphs.h"
#include "features/moments/widgets/moment_screen_close.h"
#include "features/moments/widgets/publish_sheets.h"
#include "features/moments/widgets/publish_success_overlay.h"
#include "features/moments/widgets/publish_widgets.h"
#include "shared/widgets/avatar_widget.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTextBlock>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace nimbrel {

namespace {

constexpr auto kMomentPublishPageArea = u"Publish";
constexpr int kMomentPublishPageSide = 16;
constexpr int kHeaderRow = 52;
constexpr int kMomentPublishPageAvatar = 40;
constexpr int kEditorFontPx = 16;
// Sets the least height of the editor, not a limit: refreshEditorHeight() lets it grow past this
// with the text.
constexpr int kEditorMinLines = 5;
constexpr auto kMomentPublishPageEmojiSlide = 250ms;
// A command rather than text: insertAtCaret() compares its argument with this and deletes instead
// of inserting.
const QString kBackspace = u"BACKSPACE"_s;

// The color goes into the style sheet as #AARRGGBB, so a translucent color keeps its alpha. The
// label has no parent until a layout takes it.
QLabel *momentPublishPageLabel(const QString &text, int px, const QColor &color,
                               QFont::Weight weight = QFont::Normal)
{
    auto *l = new QLabel(text);
    l->setFont(pixelFont(px, weight));
    l->setStyleSheet(u"color: %1; background: transparent;"_s.arg(color.name(QColor::HexArgb)));
    return l;
}

// The header's pill: "publish", or a spinner while a publish runs; blue while publishing is possible.
class PublishPill : public QAbstractButton {
public:
    // The height is fixed at 32, which makes the corner radius in paintEvent() 16 and the ends
    // full half circles.
    explicit PublishPill(bool dark)
        : m_dark(dark)
    {
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(32);
    }
    // The two flags are independent: during a publish the pill is both ready and busy, so it stays
    // in the brand color while its text gives way to the spinner.
    void setState(bool ready, bool busy)
    {
        m_ready = ready;
        m_busy = busy;
        update();
    }
    // The width follows the text, with 16 px on either side and a floor of 72. A text 30 px wide
    // gives 62 and so 72; one of 60 px gives 92. A new text therefore needs updateGeometry(),
    // which retranslate() calls.
    QSize sizeHint() const override
    {
        return {std::max(72, QFontMetrics(pixelFont(15, QFont::DemiBold)).horizontalAdvance(text()) + 32),
                32};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const PublishPalette palette = PublishPalette::of(m_dark);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath pill;
        pill.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        QColor faint = palette.faint;
        faint.setAlpha(90);
        p.fillPath(pill, m_ready ? AppTheme::current().brand() : faint);
        // While busy, the text is left out because the spinner, a child widget of the pill, sits
        // in the same place.
        if (!m_busy) {
            p.setPen(m_ready ? QColor(Qt::white) : palette.secondary);
            p.setFont(pixelFont(15, QFont::DemiBold));
            p.drawText(rect(), Qt::AlignCenter, text());
        }
    }

private:
    bool m_dark;
    bool m_ready = false;
    bool m_busy = false;
};

// The audience chip under the name: the audience's icon, its label and a chevron.
class AudienceChip : public QAbstractButton {
public:
    explicit AudienceChip(bool dark)
        : m_dark(dark)
    {
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(24);
    }
    // Also serves a language change: called with the unchanged value, it fetches the label again.
    // The size hint depends on the label's width, hence updateGeometry().
    void setVisibility(MomentVisibility visibility)
    {
        m_visibility = visibility;
        setText(momentVisibilityLabel(visibility));
        updateGeometry();
        update();
    }
    // The extra 52 px hold the icon on the left and the chevron on the right, and must agree with
    // the offsets in paintEvent(). For a label of 40 px the chip is 92 wide: the text area runs
    // from 26 to 72, and the chevron from 72 to 84, leaving 8 px at the end.
    QSize sizeHint() const override
    {
        return {QFontMetrics(pixelFont(13, QFont::Medium)).horizontalAdvance(text()) + 52, 24};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QColor accent = AppTheme::current().brand();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath pill;
        pill.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        QColor tint = accent;
        tint.setAlpha(m_dark ? 50 : 24);
        p.fillPath(pill, tint);
        paintMomentGlyph(p, visibilityGlyph(m_visibility), QRectF(8, 5, 14, 14), accent);
        p.setPen(accent);
        p.setFont(pixelFont(13, QFont::Medium));
        p.drawText(QRectF(26, 0, width() - 46, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        paintPublishGlyph(p, PublishGlyph::ChevronDown, QRectF(width() - 20, 6, 12, 12), accent);
    }

private:
    bool m_dark;
    MomentVisibility m_visibility = MomentVisibility::Public;
};

// A small rounded badge with an icon and a number.
QLabel *badge(const QString &name, const PublishPalette &palette)
{
    auto *l = new QLabel;
    l->setObjectName(name);
    l->setFont(pixelFont(12, QFont::Medium));
    l->setFixedHeight(20);
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(u"QLabel { color: %1; background: %2; border-radius: 10px; padding: 0px 8px; }"_s.arg(
        palette.secondary.name(), palette.surface.name()));
    l->hide();
    return l;
}

} // namespace

// The builders must run before refresh(), which writes to widgets from the header, the body and
// the toolbar without null checks. The same holds for the callbacks registered here, since
// retranslate() and refreshHeader() use those widgets too.
MomentPublishPage::MomentPublishPage(bool dark, Presentation presentation, QWidget *parent)
    : QWidget(parent)
    , m_dark(dark)
    , m_presentation(presentation)
{
    setObjectName(u"momentPublishPage"_s);
    const PublishPalette palette = PublishPalette::of(dark);
    setAutoFillBackground(true);
    QPalette pal = this->palette();
    pal.setColor(QPalette::Window, palette.background);
    setPalette(pal);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addWidget(buildBody(), 1);
    column->addWidget(buildToolbar());
    // The emoji panel is the last row of the column, so when it grows it takes its height from the
    // stretching body and pushes the toolbar up.
    column->addWidget(buildEmojiPanel());

    // A change of the signed-in user while the page is open updates the name and avatar; the draft
    // is not touched.
    m_authWatch =
        providerContainer().listen(authServiceProvider, [this](const AuthState &) { refreshHeader(); });
    followThemeAndLanguage(this, [this] { retranslate(); });
    refresh();
}

MomentPublishPage::~MomentPublishPage() = default;

QWidget *MomentPublishPage::buildHeader()
{
    const PublishPalette palette = PublishPalette::of(m_dark);
    auto *header = new QWidget;
    header->setObjectName(u"momentPublishHeader"_s);
    auto *column = new QVBoxLayout(header);
    // The left margin is smaller than the right one for the sake of the back button. The author
    // row adds the difference back: 4 + 12 = 16, the page's side margin.
    column->setContentsMargins(4, 0, kMomentPublishPageSide, 8);
    column->setSpacing(4);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    auto *back = new MomentGlyphButton(MomentGlyph::Previous, 22);
    back->setObjectName(u"momentPublishBack"_s);
    back->setColor(palette.text);
    connect(back, &QAbstractButton::clicked, this, &MomentPublishPage::closePage);
    m_back = back;
    m_title = momentPublishPageLabel(QString(), 17, palette.text, QFont::DemiBold);
    m_title->setObjectName(u"momentPublishTitle"_s);
    auto *pill = new PublishPill(m_dark);
    pill->setObjectName(u"momentPublishButton"_s);
    connect(pill, &QAbstractButton::clicked, this, [this] { spawn(kMomentPublishPageArea, publish()); });
    // Kept as a QAbstractButton because PublishPill is local to this source file.
    // refreshPublishButton() casts it back, so nothing but a PublishPill may be stored here.
    m_publish = pill;
    // The spinner is a child of the pill but in no layout; refreshPublishButton() centers it by
    // hand. It lets mouse events through so that it does not cover the button.
    m_publishSpinner = new ProgressSpinner(16, pill);
    m_publishSpinner->setColor(Qt::white);
    m_publishSpinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_publishSpinner->hide();
    auto *topBox = new QWidget;
    topBox->setFixedHeight(kHeaderRow);
    topBox->setLayout(top);
    top->addWidget(back);
    top->addWidget(m_title);
    top->addStretch();
    top->addWidget(pill);
    column->addWidget(topBox);

    auto *author = new QHBoxLayout;
    author->setContentsMargins(kMomentPublishPageSide - 4, 0, 0, 0);
    author->setSpacing(12);
    m_avatar = new AvatarWidget({.size = kMomentPublishPageAvatar});
    m_avatar->setObjectName(u"momentPublishAvatar"_s);
    auto *nameColumn = new QVBoxLayout;
    nameColumn->setSpacing(4);
    m_name = momentPublishPageLabel(QString(), 16, palette.text, QFont::DemiBold);
    m_name->setObjectName(u"momentPublishName"_s);
    auto *chip = new AudienceChip(m_dark);
    chip->setObjectName(u"momentPublishAudience"_s);
    chip->setVisibility(m_visibility);
    connect(chip, &QAbstractButton::clicked, this,
            [this] { spawn(kMomentPublishPageArea, showVisibilityPicker()); });
    // Stored under its base type like the publish button; retranslate() and showVisibilityPicker()
    // cast it back to AudienceChip.
    m_audience = chip;
    nameColumn->addWidget(m_name);
    nameColumn->addWidget(chip, 0, Qt::AlignLeft);
    author->addWidget(m_avatar, 0, Qt::AlignTop);
    author->addLayout(nameColumn, 1);
    column->addLayout(author);
    return header;
}

QWidget *MomentPublishPage::buildBody()
{
    const PublishPalette palette = PublishPalette::of(m_dark);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(u"momentPublishScroll"_s);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_bodyContent = new QWidget;
    m_bodyContent->setObjectName(u"momentPublishBody"_s);
    auto *body = new QVBoxLayout(m_bodyContent);
    body->setContentsMargins(kMomentPublishPageSide, 4, kMomentPublishPageSide, 20);
    body->setSpacing(12);

    m_editor = new QPlainTextEdit;
    m_editor->setObjectName(u"momentPublishEditor"_s);
    m_editor->setFont(pixelFont(kEditorFontPx));
    m_editor->setFrameShape(QFrame::NoFrame);
    // The editor does not scroll by itself: it is made as tall as its text, and the surrounding
    // scroll area moves text and media together.
    m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editor->setStyleSheet(
        u"QPlainTextEdit { background: transparent; color: %1; }"_s.arg(palette.text.name()));
    QPalette editorPalette = m_editor->palette();
    editorPalette.setColor(QPalette::PlaceholderText, palette.secondary);
    m_editor->setPalette(editorPalette);
    m_editor->document()->setDocumentMargin(0);
    // Both objects are watched because a QPlainTextEdit receives its mouse presses on the
    // viewport, not on the editor widget.
    m_editor->installEventFilter(this);
    m_editor->viewport()->installEventFilter(this);
    // The height comes first, then the state that depends on the text, such as the length badge
    // and the publish button. refresh() uses the toolbar, which is built after the body, so the
    // editor must not be given text while the page is still being constructed.
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        refreshEditorHeight();
        refresh();
    });
    body->addWidget(m_editor);

    m_imagesGrid = new PublishImagesGrid;
    connect(m_imagesGrid, &PublishImagesGrid::removeRequested, this, &MomentPublishPage::removeImage);
    body->addWidget(m_imagesGrid);
    m_videoCard = new PublishVideoCard;
    connect(m_videoCard, &PublishVideoCard::removeRequested, this, &MomentPublishPage::removeVideo);
    body->addWidget(m_videoCard);

    m_statusRow = new QWidget;
    m_statusRow->setObjectName(u"momentPublishUploadStatus"_s);
    // The selector names the row, so the background and the rounded corners do not spread to the
    // spinner and the label inside it.
    m_statusRow->setStyleSheet(
        u"#momentPublishUploadStatus { background: %1; border-radius: 10px; }"_s.arg(palette.surface.name()));
    m_statusRow->setAttribute(Qt::WA_StyledBackground);
    auto *statusLine = new QHBoxLayout(m_statusRow);
    statusLine->setContentsMargins(12, 10, 12, 10);
    statusLine->setSpacing(10);
    auto *spinner = new ProgressSpinner(16);
    spinner->setColor(AppTheme::current().brand());
    m_statusText = momentPublishPageLabel(QString(), 14, palette.secondary);
    m_statusText->setObjectName(u"momentPublishUploadText"_s);
    statusLine->addWidget(spinner);
    statusLine->addWidget(m_statusText, 1);
    body->addWidget(m_statusRow);

    m_topicChips = new PublishTopicChips(m_dark);
    connect(m_topicChips, &PublishTopicChips::removeRequested, this, &MomentPublishPage::removeTopic);
    body->addWidget(m_topicChips);
    body->addStretch();

    m_scroll->setWidget(m_bodyContent);
    // This has to follow setWidget(), which turns on the background fill of the widget it is
    // given. Filled, the two would cover the page's own background color.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_bodyContent->setAutoFillBackground(false);
    // Presses on the free area around the editor and the media arrive here and are handled in
    // eventFilter().
    m_bodyContent->installEventFilter(this);
    return m_scroll;
}

QWidget *MomentPublishPage::buildToolbar()
{
    const PublishPalette palette = PublishPalette::of(m_dark);
    auto *bar = new QWidget;
    bar->setObjectName(u"momentPublishToolbar"_s);
    auto *column = new QVBoxLayout(bar);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);
    auto *hairline = new QWidget;
    hairline->setFixedHeight(1);
    hairline->setStyleSheet(u"background: %1;"_s.arg(palette.divider.name()));
    column->addWidget(hairline);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(8, 6, kMomentPublishPageSide, 0);
    row->setSpacing(4);
    // The order must match the Tool enum: the buttons are appended in this order and looked up as
    // m_tools[int(Tool::...)]. A swapped entry would connect a button to another tool's action.
    const std::pair<PublishToolButton::Icon, QString> tools[] = {
        {MomentGlyph::Emoji, u"momentPublishEmoji"_s},    {PublishGlyph::Album, u"momentPublishAlbum"_s},
        {PublishGlyph::Camera, u"momentPublishCamera"_s}, {PublishGlyph::Video, u"momentPublishVideo"_s},
        {PublishGlyph::Hash, u"momentPublishTopic"_s},    {PublishGlyph::At, u"momentPublishMention"_s},
    };
    for (const auto &[icon, name] : tools) {
        auto *button = new PublishToolButton(icon, m_dark);
        button->setObjectName(name);
        row->addWidget(button);
        m_tools.append(button);
    }
    connect(m_tools[int(Tool::Emoji)], &QAbstractButton::clicked, this, &MomentPublishPage::toggleEmojiPanel);
    connect(m_tools[int(Tool::Album)], &QAbstractButton::clicked, this,
            [this] { spawn(kMomentPublishPageArea, pickImages()); });
    connect(m_tools[int(Tool::Camera)], &QAbstractButton::clicked, this,
            [this] { spawn(kMomentPublishPageArea, takePhoto()); });
    connect(m_tools[int(Tool::Video)], &QAbstractButton::clicked, this,
            [this] { spawn(kMomentPublishPageArea, pickVideo()); });
    connect(m_tools[int(Tool::Topic)], &QAbstractButton::clicked, this,
            [this] { spawn(kMomentPublishPageArea, showTopicPicker()); });
    // The mention tool goes through the same insertion as an emoji, so it replaces a selection or
    // lands at the caret by the same rule.
    connect(m_tools[int(Tool::Mention)], &QAbstractButton::clicked, this, [this] { insertAtCaret(u"@"_s); });
    row->addStretch();
    m_mediaBadge = badge(u"momentPublishMediaBadge"_s, palette);
    m_lengthBadge = badge(u"momentPublishLengthBadge"_s, palette);
    row->addWidget(m_mediaBadge, 0, Qt::AlignVCenter);
    row->addWidget(m_lengthBadge, 0, Qt::AlignVCenter);
    column->addLayout(row);
    return bar;
}

QWidget *MomentPublishPage::buildEmojiPanel()
{
    // The panel stays in the layout and is closed by a maximum height of 0, so opening it is a
    // matter of raising that limit.
    m_emojiBox = new QWidget;
    m_emojiBox->setObjectName(u"momentPublishEmojiBox"_s);
    m_emojiBox->setMaximumHeight(0);
    auto *layout = new QVBoxLayout(m_emojiBox);
    layout->setContentsMargins(0, 0, 0, 0);
    m_emojiPicker =
        new EmojiPicker([this](const QString &emoji) { insertAtCaret(emoji); }, {}, kEmojiPanelHeight);
    layout->addWidget(m_emojiPicker);
    m_emojiSlide = new AnimationController(kMomentPublishPageEmojiSlide, this);
    m_emojiSlide->setCurve(QEasingCurve::OutCubic);
    // The picker is built at its full height and the box reveals it: a curved value of 0.5 allows
    // half of kEmojiPanelHeight. The layout follows at each step, which moves the toolbar along.
    connect(m_emojiSlide, &AnimationController::valueChanged, this,
            [this] { m_emojiBox->setMaximumHeight(int(kEmojiPanelHeight * m_emojiSlide->curvedValue())); });
    return m_emojiBox;
}

// Sets the texts that depend on the language alone. The album and video labels also depend on what
// is selected, so refresh() sets them; the header is refreshed because its fallback name is
// translated.
void MomentPublishPage::retranslate()
{
    m_title->setText(nimbrel::tr(u"new_post"_s));
    m_publish->setText(nimbrel::tr(u"publish"_s));
    m_publish->updateGeometry();
    m_editor->setPlaceholderText(nimbrel::tr(u"share_your_thoughts"_s));
    static_cast<AudienceChip *>(m_audience)->setVisibility(m_visibility);
    m_tools[int(Tool::Emoji)]->setText(nimbrel::tr(u"emoji"_s));
    m_tools[int(Tool::Camera)]->setText(nimbrel::tr(u"take_photo"_s));
    m_tools[int(Tool::Topic)]->setText(nimbrel::tr(u"topic"_s));
    m_tools[int(Tool::Mention)]->setText(u"@"_s);
    refreshHeader();
    refresh();
}

// Falls back to the translated "me" without a provider container or a signed-in user. A user with
// an empty nickname gets an empty name, not the fallback.
QString MomentPublishPage::headerName() const
{
    NIMBREL_CHECK(hasProviderContainer(), return nimbrel::tr(u"me"_s));
    const AuthState &auth = providerContainer().read(authServiceProvider).state();
    if (auth.user) {
        return auth.user->nickname;
    }
    return nimbrel::tr(u"me"_s);
}

void MomentPublishPage::refreshHeader()
{
    const QString name = headerName();
    m_name->setText(name);
    // The configuration is built anew on each call, so after a sign-out nothing of the previous
    // user's picture, id or color remains. Without a container the name is still set and the
    // avatar is left as it was.
    AvatarWidget::Config config{.name = name, .size = kMomentPublishPageAvatar};
    NIMBREL_CHECK(hasProviderContainer(), return );
    const AuthState &auth = providerContainer().read(authServiceProvider).state();
    if (auth.user) {
        config.avatar = auth.user->avatar.value_or(QString());
        config.id = auth.user->id;
        config.nicknameColor = auth.user->nicknameColor.value_or(QString());
    }
    m_avatar->setConfig(config);
}

QAbstractButton *MomentPublishPage::publishButton() const
{
    return m_publish;
}

QAbstractButton *MomentPublishPage::backButton() const
{
    return m_back;
}

QAbstractButton *MomentPublishPage::audienceChip() const
{
    return m_audience;
}

QAbstractButton *MomentPublishPage::toolButton(Tool tool) const
{
    // value() yields a null pointer for an index outside the list, where operator[] would assert
    // or read past the end.
    return m_tools.value(int(tool));
}

QString MomentPublishPage::text() const
{
    return m_editor->toPlainText();
}

// Gathers the current state for the toolbar rules; refresh() then applies the result without
// deciding anything about limits itself.
PublishToolbar MomentPublishPage::toolbarState() const
{
    return publishToolbar({.images = int(m_images.size()),
                           .hasVideo = m_video.has_value(),
                           .emojiShown = m_emojiShown,
                           .text = text()});
}

// Adds the running publish to the content rule. publish() asks this at its start, so a second call
// during a publish returns without effect.
bool MomentPublishPage::canPublishNow() const
{
    return canPublish({.images = int(m_images.size()), .hasVideo = m_video.has_value(), .text = text()}) &&
           !m_publishing;
}

// Safe to call after any change, since it derives what it shows from the fields and keeps no state
// of its own. It must not alter the editor's text: textChanged calls it, and the two would call
// each other again.
void MomentPublishPage::refresh()
{
    const PublishToolbar bar = toolbarState();
    m_tools[int(Tool::Emoji)]->setIcon(m_emojiShown ? MomentGlyph::Keyboard : MomentGlyph::Emoji);
    m_tools[int(Tool::Emoji)]->setActive(bar.emojiActive);
    // The album label is either a key to translate or a finished text; a non-empty key wins.
    m_tools[int(Tool::Album)]->setText(bar.albumLabelKey.isEmpty() ? bar.albumLabel
                                                                   : nimbrel::tr(bar.albumLabelKey));
    m_tools[int(Tool::Album)]->setEnabled(bar.albumEnabled);
    m_tools[int(Tool::Camera)]->setEnabled(bar.cameraEnabled);
    m_tools[int(Tool::Video)]->setEnabled(bar.videoEnabled);
    m_tools[int(Tool::Video)]->setText(nimbrel::tr(bar.videoLabelKey));
    // The labels may have changed in width, so the row has to ask the buttons for their sizes
    // again.
    for (PublishToolButton *b : m_tools) {
        b->updateGeometry();
    }
    m_mediaBadge->setVisible(bar.mediaBadge.has_value());
    if (bar.mediaBadge) {
        m_mediaBadge->setText((bar.mediaBadgeIsVideo ? u"▶ "_s : u"▣ "_s) + QString::number(*bar.mediaBadge));
    }
    m_lengthBadge->setVisible(bar.lengthBadge.has_value());
    if (bar.lengthBadge) {
        m_lengthBadge->setText(QString::number(*bar.lengthBadge));
    }
    refreshPublishButton();
    refreshMedia();
    m_statusRow->setVisible(m_uploading);
    // The general uploading text stands in while no step has been named, as between the start of
    // publish() and its first setStatus().
    m_statusText->setText(m_uploadStatus.value_or(nimbrel::tr(u"mo_uploading"_s)));
    m_topicChips->setTopics(m_topics);
    m_topicChips->setVisible(!m_topics.isEmpty());
}

void MomentPublishPage::refreshPublishButton()
{
    auto *pill = static_cast<PublishPill *>(m_publish);
    // Leaves out m_publishing on purpose, unlike canPublishNow(): the pill keeps its ready color
    // during a publish, and setEnabled() below blocks the click.
    const bool ready =
        canPublish({.images = int(m_images.size()), .hasVideo = m_video.has_value(), .text = text()});
    pill->setState(ready, m_publishing);
    m_publish->setEnabled(ready && !m_publishing);
    m_publishSpinner->setVisible(m_publishing);
    // Centers the 16 px spinner by the pill's present size: at 72 by 32 it lands at (28, 8). The
    // width can change with the layout, which is why resizeEvent() comes back here.
    m_publishSpinner->move((m_publish->width() - 16) / 2, (m_publish->height() - 16) / 2);
}

void MomentPublishPage::refreshMedia()
{
    // The grid is told the width of the window, not of the page, and before the images so that it
    // can lay them out with the new width.
    m_imagesGrid->setWindowWidth(window() ? window()->width() : width());
    m_imagesGrid->setImages(m_images);
    m_imagesGrid->setVisible(!m_images.isEmpty() && !m_video);
    m_videoCard->setVisible(m_video.has_value());
    m_videoCard->setPoster(m_videoThumbnail);
}

void MomentPublishPage::refreshEditorHeight()
{
    const QFontMetrics metrics(m_editor->font());
    const int minimum = metrics.lineSpacing() * kEditorMinLines + 8;
    m_editor->document()->setTextWidth(m_editor->viewport()->width());
    // A plain text document reports its height in lines, not pixels, hence the factor. With a line
    // spacing of 20, three lines need 68 px and get the minimum of 5 * 20 + 8 = 108, while eight
    // lines get 168.
    const int content = int(m_editor->document()->size().height() * metrics.lineSpacing()) + 8;
    m_editor->setFixedHeight(std::max(minimum, content));
}

// A new width changes how the text wraps, how wide the image grid may be and where the spinner
// belongs, so these three are recomputed; the rest of refresh() does not depend on size.
void MomentPublishPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    refreshEditorHeight();
    refreshMedia();
    refreshPublishButton();
}

void MomentPublishPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refreshEditorHeight();
    refreshMedia();
    // Asked for once, so a page that is hidden and shown again does not take the focus back. The
    // timer postpones it until the show event has been handled.
    if (!m_focusAsked) {
        m_focusAsked = true;
        Timer::singleShot(0ms, this, [this] { m_editor->setFocus(Qt::OtherFocusReason); });
    }
}

// The presses are observed and not consumed, so the editor still places its caret. On the free
// area one press does one thing: with the panel open, the first closes it, the second focuses the
// editor and the third takes the focus away.
bool MomentPublishPage::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_editor || watched == m_editor->viewport()) &&
        event->type() == QEvent::MouseButtonPress) {
        hideEmojiPanel();
    } else if (watched == m_bodyContent && event->type() == QEvent::MouseButtonPress) {
        if (m_emojiShown) {
            hideEmojiPanel();
        } else if (m_editor->hasFocus()) {
            m_editor->clearFocus();
        } else {
            m_editor->setFocus(Qt::MouseFocusReason);
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Opening takes the focus from the editor, so the panel and an on-screen keyboard do not compete
// for the space. Closing does not give it back; that is left to the press that follows. refresh()
// comes after the flip because the button's icon depends on it.
void MomentPublishPage::toggleEmojiPanel()
{
    if (!m_emojiShown) {
        m_editor->clearFocus();
    }
    m_emojiShown = !m_emojiShown;
    if (m_emojiShown) {
        m_emojiSlide->forward();
    } else {
        m_emojiSlide->reverse();
    }
    refresh();
}

void MomentPublishPage::hideEmojiPanel()
{
    // The test is needed because the toggle would open a panel that is already closed.
    if (m_emojiShown) {
        toggleEmojiPanel();
    }
}

// Receives emojis, the "@" of the mention tool and the backspace command. Each change of the text
// fires textChanged, so the height, the badges and the publish button follow without a call here.
void MomentPublishPage::insertAtCaret(const QString &sign)
{
    QTextCursor cursor = m_editor->textCursor();
    const QString current = text();
    if (sign == kBackspace) {
        // A selection is deleted as it is. Otherwise the cursor first selects the character before
        // it, moving by whole characters so that an emoji made of two code units is not cut in
        // half. At the start of the text nothing is selected and nothing happens.
        if (!cursor.hasSelection() && cursor.position() > 0) {
            cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
        }
        cursor.removeSelectedText();
        m_editor->setTextCursor(cursor);
        return;
    }
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    const EmojiInsertion done = insertEmoji(current, start, end, sign);
    // Replacing the whole text sends the caret to the start, so it is set again from the result.
    // It is limited to the length of the text because a cursor refuses a position beyond the end.
    m_editor->setPlainText(done.text);
    QTextCursor caret = m_editor->textCursor();
    caret.setPosition(std::min(done.caret, int(done.text.size())));
    m_editor->setTextCursor(caret);
}

void MomentPublishPage::removeImage(int index)
{
    // Ignored during a publish, which works on its own copy of the list: the page would otherwise
    // show fewer pictures than are being sent. An index out of range is ignored as well.
    if (index >= 0 && index < m_images.size() && !m_publishing) {
        m_images.removeAt(index);
        refresh();
    }
}

void MomentPublishPage::removeVideo()
{
    if (m_publishing) {
        return;
    }
    m_video.reset();
    m_videoThumbnail.reset();
    // Outdates a thumbnail still being made; without this its poster would arrive after the video
    // was gone.
    ++m_videoGeneration;
    refresh();
}

void MomentPublishPage::removeTopic(const QString &topic)
{
    m_topics.removeAll(topic);
    refresh();
}

void MomentPublishPage::closePage()
{
    closeMomentScreen(this, m_presentation);
}

// The text names what is already selected and so blocks the other kind: with a video set it
// refuses images, otherwise it refuses a video. Callers use it only when one of the two is
// present.
void MomentPublishPage::showMediaTypeTip()
{
    SnackBarHost::show(this, SnackBarOptions(nimbrel::tr(m_video ? u"mo_video_selected_no_image"_s
                                                                 : u"mo_image_selected_no_video"_s)));
}

void MomentPublishPage::showUploadFailed()
{
    SnackBarHost::show(this,
                       SnackBarOptions(nimbrel::tr(u"mo_upload_failed"_s)).withKind(SnackBarKind::Error));
}

// False means either refused or page gone, and only the first shows a message. The key is taken by
// value because the coroutine still needs it after the wait.
QCoro::Task<bool> MomentPublishPage::libraryAccessGranted(QString refusedKey)
{
    auto *library = platformService<PhotoLibraryService>();
    // Starts as denied, so a platform without a photo library ends in the same message as a
    // refusal.
    PhotoAccess access = PhotoAccess::Denied;
    const QPointer<MomentPublishPage> self(this);
    if (library) {
        QCoro::Task<PhotoAccess> asking = library->requestAccess();
        access = co_await asking;
    }
    if (!self) {
        co_return false;
    }
    if (access != PhotoAccess::Granted) {
        SnackBarHost::show(this, SnackBarOptions(nimbrel::tr(refusedKey)).fixed());
        co_return false;
    }
    co_return true;
}

QCoro::Task<> MomentPublishPage::pickImages()
{
    if (m_video) {
        showMediaTypeTip();
        co_return;
    }
    const QPointer<MomentPublishPage> self(this);
    QCoro::Task<bool> asking = libraryAccessGranted(u"mo_need_permission_image"_s);
    if (!co_await asking || !self) {
        co_return;
    }
    // The picker may return no more than the places left: with a limit of 9 and 7 images chosen,
    // that is 2. The lower bound of 0 keeps the count from going negative.
    QCoro::Task<std::optional<QList<SelectedMedia>>> picking = MediaPickerPage::open(
        this, {.dark = m_dark, .maxCount = std::max(0, kMaxPublishImages - int(m_images.size()))});
    const std::optional<QList<SelectedMedia>> picked = co_await picking;
    // The state is tested again because it may have changed while the picker was open. A cancelled
    // or empty choice leaves the page as it was, without haptic feedback.
    if (!self || !picked || picked->isEmpty() || m_video) {
        co_return;
    }
    for (const SelectedMedia &media : *picked) {
        // Counted against the current list, not the count given to the picker, so images added in
        // the meantime cannot push it over the limit; the surplus is dropped.
        if (m_images.size() < kMaxPublishImages) {
            m_images.append(media.path);
        }
    }
    refresh();
    alertFeedback().haptic(HapticKind::Medium);
}

QCoro::Task<> MomentPublishPage::takePhoto()
{
    if (m_video) {
        showMediaTypeTip();
        co_return;
    }
    if (m_images.size() >= kMaxPublishImages) {
        SnackBarHost::show(this, SnackBarOptions(nimbrel::tr(u"mo_max_9_images"_s)).fixed());
        co_return;
    }
    auto *picker = platformService<ImagePickerService>();
    StillCapture *camera = StillCapture::of(picker);
    // Without a camera the tap is only logged; the user sees no message.
    if (!camera || !camera->hasCamera()) {
        log(kMomentPublishPageArea, u"Take photo error: not available"_s);
        co_return;
    }
    const QPointer<MomentPublishPage> self(this);
    QCoro::Task<std::optional<QString>> capturing = camera->captureStill(
        this, {.quality = kPhotoQuality, .maxWidth = kPhotoMaxSide, .maxHeight = kPhotoMaxSide});
    const std::optional<QString> photo = co_await capturing;
    // A photo is dropped if a video was chosen or the last place was filled while the camera was
    // open.
    if (!self || !photo || m_video || m_images.size() >= kMaxPublishImages) {
        co_return;
    }
    m_images.append(*photo);
    refresh();
    alertFeedback().haptic(HapticKind::Medium);
}

QCoro::Task<> MomentPublishPage::pickVideo()
{
    // Only images block this. A video already chosen does not, so picking again replaces it.
    if (!m_images.isEmpty()) {
        showMediaTypeTip();
        co_return;
    }
    const QPointer<MomentPublishPage> self(this);
    QCoro::Task<bool> asking = libraryAccessGranted(u"mo_need_permission_video"_s);
    if (!co_await asking || !self) {
        co_return;
    }
    QCoro::Task<std::optional<QList<SelectedMedia>>> picking = MediaPickerPage::open(
        this, {.dark = m_dark, .maxCount = 1, .includeVideos = true, .videoOnly = true});
    const std::optional<QList<SelectedMedia>> picked = co_await picking;
    if (!self || !picked || picked->isEmpty() || !m_images.isEmpty()) {
        co_return;
    }
    m_video = picked->first().path;
    m_videoThumbnail.reset();
    // The number ties a thumbnail to its video. If the first video gets 1 and is replaced by one
    // with 2, the thumbnail started for 1 no longer matches when it finishes and is discarded.
    const quint64 generation = ++m_videoGeneration;
    refresh();
    alertFeedback().haptic(HapticKind::Medium);
    // Runs on its own so that the video card appears at once, without a poster. A publish started
    // before it finishes sends the video without one.
    spawn(kMomentPublishPageArea, generateVideoThumbnail(*m_video, generation));
}

// Failures are logged and leave the video without a poster. The path is a copy because m_video may
// be changed or cleared during the wait.
QCoro::Task<> MomentPublishPage::generateVideoThumbnail(QString path, quint64 videoGeneration)
{
    const QString folder = privateTemporaryDirectory();
    if (folder.isEmpty()) {
        log(kMomentPublishPageArea, u"Generate thumbnail error: no temporary folder"_s);
        co_return;
    }
    const QPointer<MomentPublishPage> self(this);
    QCoro::Task<VideoThumbnailResult> making = videoThumbnailer().thumbnail({.videoPath = path,
                                                                             .folder = folder,
                                                                             .maxWidth = kPosterWidth,
                                                                             .quality = kPosterQuality,
                                                                             .time = Millis(0)});
    const VideoThumbnailResult made = co_await making;
    if (made.path.isEmpty()) {
        log(kMomentPublishPageArea, u"Generate thumbnail error: "_s + made.error);
        co_return;
    }
    QFile file(made.path);
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    file.close();
    // The file is removed before the page is checked, so a closed page or a replaced video leaves
    // no temporary file behind. The poster lives on as bytes in memory.
    QFile::remove(made.path);
    // A video removed or replaced meanwhile keeps no poster of another.
    if (!self || bytes.isEmpty() || videoGeneration != m_videoGeneration) {
        co_return;
    }
    m_videoThumbnail = bytes;
    refresh();
}

// Returns true for a topic already in the list too; only the list and the redraw are skipped.
bool MomentPublishPage::addHotTopic(const QString &name)
{
    if (!m_topics.contains(name)) {
        m_topics.append(name);
        refresh();
    }
    return true;
}

bool MomentPublishPage::addCustomTopic(const QString &typed)
{
    // Three outcomes: no value refuses the input with false, an empty name is accepted but adds
    // nothing, and a new name is appended. A duplicate is accepted silently.
    const std::optional<QString> name = customTopicName(typed);
    if (!name) {
        return false;
    }
    if (!name->isEmpty() && !m_topics.contains(*name)) {
        m_topics.append(*name);
        refresh();
    }
    return true;
}

QCoro::Task<> MomentPublishPage::showTopicPicker()
{
    NIMBREL_CHECK(hasProviderContainer(), co_return );
    const QList<Topic> hot = providerContainer().read(momentProvider).state().hotTopics;
    const QPointer<MomentPublishPage> self(this);
    // The sheet reports topics through these callbacks while it is open. They hold a QPointer
    // because the page may go first, and then answer true without doing anything. Nothing of the
    // page is used after the wait, so no check follows it.
    auto *sheet = new PublishTopicSheet(
        hot, m_topics, m_dark, window() ? window()->height() : height(),
        [self](const QString &name) { return self ? self->addHotTopic(name) : true; },
        [self](const QString &typed) { return self ? self->addCustomTopic(typed) : true; });
    BottomSheetOptions options;
    options.background = PublishPalette::of(m_dark).background;
    options.scrollControlled = true;
    QCoro::Task<QVariant> showing = showModalBottomSheet(this, sheet, options);
    co_await showing;
}

QCoro::Task<> MomentPublishPage::showVisibilityPicker()
{
    auto *sheet = new PublishAudienceSheet(m_visibility, m_dark);
    BottomSheetOptions options;
    options.background = PublishPalette::of(m_dark).background;
    const QPointer<MomentPublishPage> self(this);
    QCoro::Task<QVariant> showing = showModalBottomSheet(this, sheet, options);
    const QVariant chosen = co_await showing;
    // An invalid value means the sheet was closed without a choice, and the audience stays as it
    // was.
    if (!self || !chosen.isValid()) {
        co_return;
    }
    m_visibility = momentVisibilityFromCode(chosen.toInt());
    static_cast<AudienceChip *>(m_audience)->setVisibility(m_visibility);
    refresh();
}

// Without a value the row returns to the general uploading text. It is visible only while
// m_uploading is set.
void MomentPublishPage::setStatus(std::optional<QString> status)
{
    m_uploadStatus = std::move(status);
    refresh();
}

// Runs in three stages: upload the media, send the moment, close the page. A page closed during
// the uploads ends the coroutine at the next check, before anything is published. After a failure
// the text and media are still in place, so the user can try again.
QCoro::Task<> MomentPublishPage::publish()
{
    if (!canPublishNow()) {
        co_return;
    }
    const bool hasMedia = !m_images.isEmpty() || m_video.has_value();
    // Set before the first wait, so a second click finds the publish running. m_uploading is
    // separate: a moment of text alone shows the spinner in the pill but no status row.
    m_publishing = true;
    m_uploading = hasMedia;
    refresh();
    alertFeedback().haptic(HapticKind::Medium);
    log(kMomentPublishPageArea,
        u"Start: %1 images, video: %2"_s.arg(m_images.size()).arg(m_video ? u"yes"_s : u"no"_s));

    const QPointer<MomentPublishPage> self(this);
    // Uploads of this publish, on the shared client; they end with the publish.
    UploadService uploads(providerContainer().read(apiClientProvider));
    QStringList mediaUrls;
    std::optional<QString> thumbnailUrl;
    MomentContentType type = MomentContentType::Text;
    bool failed = false;
    // A copy for the whole loop, which keeps indices and total fixed across the waits; the
    // progress text refers to it too.
    const QStringList images = m_images;
    if (!images.isEmpty()) {
        type = MomentContentType::Image;
        log(kMomentPublishPageArea, u"Uploading %1 images"_s.arg(images.size()));
        const auto progress = [&images](qsizetype done) {
            return nimbrel::tr(u"mo_uploading_images"_s, {{u"done", QString::number(done)},
                                                          {u"total", QString::number(images.size())}});
        };
        setStatus(progress(0));
        for (qsizetype i = 0; i < images.size(); ++i) {
            if (!self) {
                co_return;
            }
            // The number is that of the image being sent, not of those finished: for three images
            // the row reads 1, 2 and 3 of 3 as each upload starts.
            setStatus(progress(i + 1));
            // One after another, so the URLs end up in the order in which the user arranged the
            // images. The first failure ends the loop, since an incomplete set is not published.
            QCoro::Task<std::optional<QString>> uploading = uploads.uploadImage(images[i]);
            const std::optional<QString> url = co_await uploading;
            if (!self) {
                co_return;
            }
            if (!url) {
                log(kMomentPublishPageArea, u"Warning: Image %1 upload returned null"_s.arg(i + 1));
                failed = true;
                break;
            }
            mediaUrls << *url;
        }
        log(kMomentPublishPageArea, u"%1 of %2 images uploaded"_s.arg(mediaUrls.size()).arg(images.size()));
    } else if (m_video) {
        type = MomentContentType::Video;
        const QString video = *m_video;
        // The poster goes first and is optional, whereas a failed video upload below stops the
        // publish.
        if (m_videoThumbnail) {
            setStatus(nimbrel::tr(u"mo_uploading_thumbnail"_s));
            QCoro::Task<std::optional<QString>> uploading = uploads.uploadImageData(*m_videoThumbnail);
            thumbnailUrl = co_await uploading;
            if (!self) {
                co_return;
            }
            if (!thumbnailUrl) {
                // The video is whole without its poster: the moment goes out without one.
                log(kMomentPublishPageArea, u"Warning: thumbnail upload returned null"_s);
            }
        }
        setStatus(nimbrel::tr(u"mo_uploading_video"_s));
        QCoro::Task<std::optional<QString>> uploading = uploads.uploadVideo(video);
        const std::optional<QString> url = co_await uploading;
        if (!self) {
            co_return;
        }
        if (url) {
            mediaUrls << *url;
        } else {
            log(kMomentPublishPageArea, u"Warning: video upload returned null"_s);
            failed = true;
        }
    }
    // Ends the upload stage for success and failure alike and hides the status row. m_publishing
    // stays set, so on success the pill keeps spinning until the moment has been sent.
    m_uploading = false;
    m_uploadStatus.reset();
    if (failed) {
        // A moment without the pictures or the video the user chose is not what they meant to publish.
        m_publishing = false;
        refresh();
        showUploadFailed();
        co_return;
    }
    refresh();

    // The text, the topics and the audience are read here, after the uploads, so changes made
    // while media were uploading are part of the moment. The media are those from the start.
    const QString content = text();
    const QStringList topics = publishTopics(m_topics, content);
    log(kMomentPublishPageArea, u"Publishing: type %1, %2 media, %3 topics, thumbnail: %4, visibility %5"_s
                                    .arg(momentContentTypeCode(type))
                                    .arg(mediaUrls.size())
                                    .arg(topics.size())
                                    .arg(thumbnailUrl ? u"yes"_s : u"no"_s)
                                    .arg(momentVisibilityCode(m_visibility)));
    QCoro::Task<bool> sending =
        providerContainer()
            .read(momentProvider)
            .publishMoment(content, type, mediaUrls, topics, thumbnailUrl, m_visibility);
    const bool published = co_await sending;
    if (!self) {
        co_return;
    }
    // Cleared before the result is examined, so after a failed send the button works again and the
    // draft can be sent once more.
    m_publishing = false;
    refresh();
    if (!published) {
        SnackBarHost::show(
            this, SnackBarOptions(nimbrel::tr(u"mo_publish_failed"_s)).withKind(SnackBarKind::Error));
        co_return;
    }
    // The celebration lives on the window's overlay, above the home, after the screen has gone.
    QWidget *host = window();
    // The window was looked up beforehand because closing may take the page out of it or delete
    // it. From here on only the local pointer is used, no member of the page.
    closePage();
    PublishSuccessOverlay::show(host);
}

} // namespace nimbrel
