/*
 * Shows the state of the user's identity verification and, where a submission is possible, the
 * form for it. The watched provider drives the page: each change runs rebuild(), which picks the
 * loading, error or data view and remakes the status cards. The form is built once and then hidden
 * or shown, so typed text outlives a rebuild. Photos are picked and uploaded by one coroutine per
 * tap, and submit() sends the resulting URLs with the fields. Both coroutines can outlive the
 * page, so they test a QPointer after each wait before touching a member. Picked files are
 * remembered and removed when the page is destroyed.
 */
#include "features/real_name/pages/real_name_page.h"

#include "core/i18n/app_localizations.h"
#include "core/platform/image_picker.h"
#include "core/platform/plugin_registry.h"
#include "core/router/navigator.h"
#include "core/services/global_haptics.h"
#include "core/services/temp_files.h"
#include "core/services/upload_service.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/check.h"
#include "core/utils/clock.h"
#include "core/utils/log.h"
#include "core/widgets/animation_controller.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/progress_spinner.h"
#include "core/widgets/snack_bar_host.h"
#include "features/real_name/utils/real_name_checks.h"
#include "features/real_name/widgets/real_name_badge.h"
#include "shared/widgets/glyph_icon.h"
#include "shared/widgets/label_style.h"
#include "shared/widgets/page_gradient_background.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace nimbrel {
namespace {

constexpr auto kRealNamePageArea = u"RealName";
// These two strings are the values sent as the submission's document type and compared with the
// one the server reports, so they must match the texts in RealNameInfo::idType.
const QString kIdCard = u"id_card"_s;
const QString kPassport = u"passport"_s;

constexpr Millis kMessageDuration = 2s;
constexpr Millis kTypeSwitchDuration = 180ms;
// Heights follow from widths by this ratio: a tile 240 pixels wide is int(240 / 1.58) = 151 pixels
// high.
constexpr double kRealNamePageTileAspect = 1.58; // width : height of an identity card
constexpr int kTileDecodeWidth = 800;
constexpr int kRealNamePageTopBarHeight = 56;
constexpr int kRealNamePageContentMaxWidth = 560;
constexpr int kRealNamePagePagePadding = 16;
constexpr int kRealNamePageCardPadding = 16;
constexpr int kRealNamePageSectionGap = 20;
constexpr int kStatusBadgeDiameter = 72;
constexpr int kTileBadgeDiameter = 40;
constexpr int kRealNamePageSpinnerDiameter = 28;
constexpr int kSmallSpinnerDiameter = 20;
constexpr int kRealNamePageButtonHeight = 48;
constexpr int kTypeOptionHeight = 44;
constexpr int kRealNamePageStripHeight = 28;
constexpr double kVeilOpacity = 0.45;
constexpr double kLightBlueOpacity = 0.1;
constexpr int kLockIconSize = 14;
constexpr int kPrivacyNoteMaxWidth = 480;
constexpr ImagePickOptions kPickOptions{.quality = 85, .maxWidth = 2000};

// A rounded card in the theme's card colour.
class RealNamePageCard : public QWidget {
public:
    explicit RealNamePageCard(QWidget *parent = nullptr)
        : QWidget(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The theme is read on each paint rather than stored, so a repaint is enough to pick up a
        // new card colour or radius.
        const AppTheme &theme = AppTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(theme.card.background);
        p.drawRoundedRect(QRectF(rect()), theme.card.radius, theme.card.radius);
    }
};

QColor realNamePageWithAlpha(QColor color, double alpha)
{
    // Works on the parameter's own copy, so a colour passed from the theme keeps its opacity.
    color.setAlphaF(float(alpha));
    return color;
}

// One of the two document types: bold blue on a light blue ground while selected.
class TypeOption : public QAbstractButton {
public:
    explicit TypeOption(QWidget *parent)
        : QAbstractButton(parent)
        , m_selection(new AnimationController(kTypeSwitchDuration, this))
    {
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(kTypeOptionHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The controller only moves a number between 0 and 1; this connection turns each step into
        // a repaint.
        QObject::connect(m_selection, &AnimationController::valueChanged, this, [this] { update(); });
    }

    // Without animation the value jumps straight to its end, which suits the first build; with it,
    // the colours blend from wherever the value stands now.
    void setSelected(bool selected, bool animate)
    {
        if (!animate) {
            m_selection->setValue(selected ? 1.0 : 0.0);
        } else if (selected) {
            m_selection->forward();
        } else {
            m_selection->reverse();
        }
        m_selected = selected;
        // The font weight follows m_selected at once, not the animated value, so a repaint is
        // asked for here without waiting for the controller's first step.
        update();
    }
    bool isSelected() const { return m_selected; }

    QSize sizeHint() const override { return {120, kTypeOptionHeight}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = AppTheme::current();
        const double t = m_selection->value();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The ground's opacity grows with the animation: at t = 0.5 it is 0.1 * 0.5 = 0.05, and at
        // t = 0 nothing is visible.
        p.setBrush(realNamePageWithAlpha(theme.brand(), kLightBlueOpacity * t));
        p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 8, 8);
        QFont font = theme.text(TextRole::BodyLarge).font(this->font());
        font.setWeight(m_selected ? QFont::Bold : QFont::Normal);
        p.setFont(font);
        const QColor from = theme.textColor;
        const QColor to = theme.brand();
        // Each channel moves linearly from the text colour to the brand colour, so the label and
        // its ground change in step.
        const QColor color = QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                                              float(from.greenF() + (to.greenF() - from.greenF()) * t),
                                              float(from.blueF() + (to.blueF() - from.blueF()) * t));
        p.setPen(color);
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    AnimationController *m_selection;
    bool m_selected = false;
};

// A photo place in the proportions of an identity card.
class PhotoTile : public QAbstractButton {
public:
    explicit PhotoTile(QWidget *parent)
        : QAbstractButton(parent)
        , m_spinner(new ProgressSpinner(kRealNamePageSpinnerDiameter, this))
    {
        setCursor(Qt::PointingHandCursor);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Lets the layout ask heightForWidth(), which keeps the card's proportions when the
        // window's width changes.
        policy.setHeightForWidth(true);
        // A hidden tile keeps its place in the row. With a passport the second tile is hidden, and
        // the first one stays half as wide as the row instead of stretching across it.
        policy.setRetainSizeWhenHidden(true);
        setSizePolicy(policy);
        m_spinner->setColor(Qt::white);
        m_spinner->hide();
    }

    void setSlotLabel(const QString &label)
    {
        m_label = label;
        update();
    }
    void setTapHint(const QString &hint)
    {
        m_hint = hint;
        update();
    }
    // Filled when the URL is not empty; the picture comes from the local file.
    void setPhoto(const QString &url, const QString &localPath)
    {
        // updatePhotos() calls this for each change of an upload's state, so the file is decoded
        // again only when the path differs from the last one. An empty path just clears the
        // picture.
        if (localPath != m_localPath) {
            m_localPath = localPath;
            m_picture = QImage();
            if (!localPath.isEmpty()) {
                QImageReader reader(localPath);
                reader.setAutoTransform(true);
                // A tile never needs the full picture: decode it small.
                if (const QSize full = reader.size(); full.width() > kTileDecodeWidth) {
                    // The height given is the full one, so the width is what limits the result:
                    // 1600 x 1000 is fitted into 800 x 1000 and is decoded as 800 x 500. Pictures
                    // of 800 pixels or less in width are read as they are.
                    reader.setScaledSize(full.scaled(kTileDecodeWidth, full.height(), Qt::KeepAspectRatio));
                }
                m_picture = reader.read();
            }
        }
        // The URL alone decides whether the tile counts as filled. If the local file cannot be
        // decoded, the tile still shows as filled, with the broken-image mark.
        m_filled = !url.isEmpty();
        update();
    }
    void setUploading(bool uploading)
    {
        m_uploading = uploading;
        m_spinner->setVisible(uploading);
        update();
    }
    bool isFilled() const { return m_filled; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return int(w / kRealNamePageTileAspect); }
    QSize sizeHint() const override { return {240, int(240 / kRealNamePageTileAspect)}; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // The spinner is a child widget outside any layout, so it has to be centred by hand after
        // each resize.
        m_spinner->move((width() - kRealNamePageSpinnerDiameter) / 2,
                        (height() - kRealNamePageSpinnerDiameter) / 2);
    }

    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = AppTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the one-pixel outline on pixel centres, which keeps its
        // straight edges sharp.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(box, 10, 10);
        // The clip rounds whatever is painted next: the ground, the picture, the label strip and
        // the veil are all drawn as plain rectangles.
        p.setClipPath(shape);
        if (m_filled) {
            paintFilled(p, theme);
        } else {
            paintEmpty(p, theme, box);
        }
        // The veil lies over either look of the tile and makes the white spinner stand out. The
        // spinner is a child widget, so it is painted after this and stays bright.
        if (m_uploading) {
            p.fillRect(rect(), realNamePageWithAlpha(Qt::black, kVeilOpacity));
        }
        // The clip is lifted before the outline is drawn: the pen is centred on the same path, and
        // the clip would cut off its outer half.
        p.setClipping(false);
        if (!m_filled) {
            p.setPen(QPen(realNamePageWithAlpha(theme.brand(), 0.5), 1));
            p.setBrush(Qt::NoBrush);
            p.drawPath(shape);
        }
    }

private:
    void paintEmpty(QPainter &p, const AppTheme &theme, const QRectF &box)
    {
        p.fillRect(rect(), realNamePageWithAlpha(theme.brand(), theme.isDark() ? 0.08 : 0.04));
        const QFontMetrics labelMetrics(theme.text(TextRole::BodyMedium).font(font()));
        const QFontMetrics hintMetrics(theme.text(TextRole::BodySmall).font(font()));
        // Height of badge, label and hint with their gaps, used to centre the three as one block.
        // With text heights of 20 and 16 it is 40 + 8 + 20 + 2 + 16 = 86, so in a tile 152 high
        // the badge starts at 76 - 43 = 33.
        const double block = kTileBadgeDiameter + 8 + labelMetrics.height() + 2 + hintMetrics.height();
        double y = box.center().y() - block / 2;
        const QRectF badge(box.center().x() - kTileBadgeDiameter / 2.0, y, kTileBadgeDiameter,
                           kTileBadgeDiameter);
        p.setPen(Qt::NoPen);
        p.setBrush(realNamePageWithAlpha(theme.brand(), 0.12));
        p.drawEllipse(badge);
        paintRealNameIcon(p, RealNameIcon::AddPhoto, badge.adjusted(10, 10, -10, -10), theme.brand());
        // From here y steps down by the same sizes and gaps that were added up in the block
        // height; a change to one needs the same change in the other, or the block is no longer
        // centred.
        y += kTileBadgeDiameter + 8;
        p.setFont(theme.text(TextRole::BodyMedium).font(font()));
        p.setPen(theme.textColor);
        p.drawText(QRectF(0, y, width(), labelMetrics.height()), Qt::AlignCenter, m_label);
        y += labelMetrics.height() + 2;
        p.setFont(theme.text(TextRole::BodySmall).font(font()));
        p.setPen(theme.secondaryText);
        p.drawText(QRectF(0, y, width(), hintMetrics.height()), Qt::AlignCenter, m_hint);
    }

    void paintFilled(QPainter &p, const AppTheme &theme)
    {
        if (m_picture.isNull()) {
            p.fillRect(rect(), theme.inputFill);
            const double side = std::min(width(), height()) / 3.0;
            // The mark is raised by half the strip's height, 14 pixels, so that it looks centred
            // in the part of the tile that the label strip leaves free.
            paintRealNameIcon(p, RealNameIcon::BrokenImage,
                              QRectF((width() - side) / 2,
                                     (height() - side) / 2 - kRealNamePageStripHeight / 2.0, side, side),
                              theme.brokenMark);
        } else {
            // Scaled to cover the tile.
            const QSize cover = m_picture.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
            // The overhang is split evenly and cut by the clip. A square picture in a tile of 240
            // x 151 is scaled to 240 x 240 and starts at y = (151 - 240) / 2 = -44.5.
            const QRectF target((width() - cover.width()) / 2.0, (height() - cover.height()) / 2.0,
                                cover.width(), cover.height());
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(target, m_picture);
        }
        const QRectF strip(0, height() - kRealNamePageStripHeight, width(), kRealNamePageStripHeight);
        // Dark enough to keep the white label readable on a bright photo, while the picture still
        // shows through.
        p.fillRect(strip, realNamePageWithAlpha(Qt::black, 0.55));
        p.setPen(Qt::white);
        p.setFont(theme.text(TextRole::BodySmall).font(font()));
        p.drawText(strip, Qt::AlignCenter, m_label);
    }

    ProgressSpinner *m_spinner;
    QString m_label;
    QString m_hint;
    QString m_localPath;
    QImage m_picture;
    bool m_filled = false;
    bool m_uploading = false;
};

// A back arrow in the top bar.
class BackButton : public QAbstractButton {
public:
    explicit BackButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        setFixedSize(40, 40);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintGlyph(p, Glyph::Back, QRectF(rect()).adjusted(10, 10, -10, -10),
                   AppTheme::current().topBar.iconColor);
    }
};

// The label starts without text or style. The page's lasting labels get both in
// retranslateAndRestyle(), while the status card fills in its own.
QLabel *newLabel(const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    return label;
}

// The key serves twice: it is translated for the caption and also completes the value label's
// object name, such as "realNameSummary_rn_id_number".
QWidget *summaryRow(const QString &key, const QString &value, QWidget *parent)
{
    const AppTheme &theme = AppTheme::current();
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 6, 0, 6);
    auto *label = new QLabel(nimbrel::tr(key), row);
    styleLabel(label, theme.text(TextRole::BodyMedium), theme.secondaryText);
    auto *text = new QLabel(value, row);
    text->setObjectName(u"realNameSummary_"_s + key);
    text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The value can be read but not selected or copied from the label.
    text->setTextInteractionFlags(Qt::NoTextInteraction);
    styleLabel(text, theme.text(TextRole::BodyLarge), theme.textColor);
    layout->addWidget(label);
    layout->addStretch(1);
    layout->addWidget(text);
    return row;
}

// The state of the verification: badge, title and (when there is one) a description.
QWidget *statusCard(const RealNameInfo &info, QWidget *parent)
{
    const AppTheme &theme = AppTheme::current();
    // The rejected look is the starting point, and the branches below replace it for approved and
    // pending. Any other number therefore shows as rejected, which is what
    // RealNameInfo::fromJson() counts on for statuses it does not know.
    RealNameIcon icon = RealNameIcon::ErrorOutline;
    QColor color = theme.colors.error;
    QString title = nimbrel::tr(u"rn_rejected_title"_s);
    QString description;
    QColor descriptionColor = theme.colors.error;
    if (info.status == RealNameInfo::kApproved) {
        icon = RealNameIcon::ShieldCheck;
        color = QColor(kRealNameApprovedColor);
        title = nimbrel::tr(u"rn_approved_title"_s);
        description = nimbrel::tr(u"rn_approved_desc"_s);
        descriptionColor = theme.secondaryText;
    } else if (info.status == RealNameInfo::kPending) {
        icon = RealNameIcon::Hourglass;
        color = QColor(kRealNamePendingColor);
        title = nimbrel::tr(u"rn_pending_title"_s);
        description = nimbrel::tr(u"rn_pending_desc"_s);
        descriptionColor = theme.secondaryText;
    } else if (!info.rejectReason.isEmpty()) {
        // Only a rejection that comes with a reason gets a description; without one the text stays
        // empty and the label below is not created at all.
        description = nimbrel::tr(u"rn_rejected_reason"_s, {{u"reason"_s, info.rejectReason}});
    }

    auto *card = new RealNamePageCard(parent);
    card->setObjectName(u"realNameStatusCard"_s);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(kRealNamePageCardPadding, kRealNamePageCardPadding + 8,
                               kRealNamePageCardPadding, kRealNamePageCardPadding + 8);
    layout->setSpacing(10);
    auto *badge = new RealNameBadge(icon, color, kStatusBadgeDiameter, card);
    badge->setObjectName(u"realNameStatusBadge"_s);
    layout->addWidget(badge, 0, Qt::AlignHCenter);
    auto *titleLabel = newLabel(u"realNameStatusTitle"_s, card);
    titleLabel->setText(title);
    titleLabel->setAlignment(Qt::AlignCenter);
    styleLabel(titleLabel, theme.text(TextRole::TitleMedium), theme.textColor);
    layout->addWidget(titleLabel);
    if (!description.isEmpty()) {
        auto *descriptionLabel = newLabel(u"realNameStatusDescription"_s, card);
        descriptionLabel->setText(description);
        descriptionLabel->setAlignment(Qt::AlignCenter);
        styleLabel(descriptionLabel, theme.text(TextRole::BodyMedium), descriptionColor);
        layout->addWidget(descriptionLabel);
    }
    return card;
}

QWidget *summaryCard(const RealNameInfo &info, QWidget *parent)
{
    auto *card = new RealNamePageCard(parent);
    card->setObjectName(u"realNameSummary"_s);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(kRealNamePageCardPadding, 8, kRealNamePageCardPadding, 8);
    layout->setSpacing(0);
    // Any type other than a passport is captioned as an identity card.
    layout->addWidget(summaryRow(
        u"rn_id_type"_s, nimbrel::tr(info.idType == kPassport ? u"rn_passport"_s : u"rn_id_card"_s), card));
    layout->addWidget(summaryRow(u"rn_real_name"_s, info.realName, card));
    layout->addWidget(summaryRow(u"rn_id_number"_s, info.idNumber, card));
    return card;
}

} // namespace

// The order matters here: the form and the three views must exist before the provider is watched
// and before the theme callback is set up, since both callbacks reach into those widgets.
RealNamePage::RealNamePage(QWidget *parent)
    : QWidget(parent)
    , m_idType(kIdCard)
{
    setObjectName(u"realNamePage"_s);
    setAttribute(Qt::WA_StyledBackground, false);
    PageGradientBackground::layer(this, AppTheme::current().isDark());

    m_topBar = new QWidget(this);
    m_topBar->setObjectName(u"realNameTopBar"_s);
    m_topBar->setFixedHeight(kRealNamePageTopBarHeight);
    auto *barLayout = new QHBoxLayout(m_topBar);
    barLayout->setContentsMargins(8, 0, 8, 0);
    m_back = new BackButton(m_topBar);
    m_back->setObjectName(u"realNameBack"_s);
    m_title = newLabel(u"realNameTitle"_s, m_topBar);
    m_title->setAlignment(Qt::AlignCenter);
    barLayout->addWidget(m_back);
    barLayout->addWidget(m_title, 1);
    // An empty space as wide as the back button balances the row, so the title is centred in the
    // whole bar and not just in what the button leaves over.
    barLayout->addSpacing(m_back->width());
    connect(m_back, &QAbstractButton::clicked, this, [this] { popPage(); });

    m_stack = new QStackedWidget(this);
    auto *loadingPage = new QWidget(m_stack);
    auto *loadingLayout = new QVBoxLayout(loadingPage);
    m_loading = new ProgressSpinner(kRealNamePageSpinnerDiameter, loadingPage);
    m_loading->setObjectName(u"realNameLoading"_s);
    loadingLayout->addWidget(m_loading, 0, Qt::AlignCenter);
    auto *errorPage = new QWidget(m_stack);
    auto *errorLayout = new QVBoxLayout(errorPage);
    m_retry = new QPushButton(errorPage);
    m_retry->setObjectName(u"realNameRetry"_s);
    m_retry->setCursor(Qt::PointingHandCursor);
    setButtonVariant(m_retry, ButtonVariant::Text);
    errorLayout->addWidget(m_retry, 0, Qt::AlignCenter);
    // m_realName is looked up when the button is pressed, not when it is connected, since it is
    // set only near the end of the constructor.
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_realName) {
            spawn(kRealNamePageArea, m_realName->refresh());
        }
    });

    m_scroll = new QScrollArea(m_stack);
    m_scroll->setObjectName(u"realNameScroll"_s);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    // Created without a parent because QScrollArea::setWidget() below takes ownership of it.
    m_content = new QWidget;
    m_content->setObjectName(u"realNameContent"_s);
    // Routes presses on the empty parts of the content through eventFilter(), which takes the
    // focus away from a text field.
    m_content->installEventFilter(this);
    auto *outer = new QHBoxLayout(m_content);
    outer->setContentsMargins(kRealNamePagePagePadding, kRealNamePagePagePadding, kRealNamePagePagePadding,
                              kRealNamePagePagePadding);
    auto *column = new QWidget(m_content);
    column->setMaximumWidth(kRealNamePageContentMaxWidth);
    outer->addStretch(1);
    // The column gets 100 of 102 parts of the width until it reaches its cap of 560 pixels; beyond
    // that the two outer stretches share the rest equally and keep it centred.
    outer->addWidget(column, 100);
    outer->addStretch(1);
    m_dataLayout = new QVBoxLayout(column);
    m_dataLayout->setContentsMargins(0, 0, 0, 0);
    m_dataLayout->setSpacing(kRealNamePageSectionGap);
    m_scroll->setWidget(m_content);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_content->setAutoFillBackground(false);
    buildForm();
    m_dataLayout->addWidget(m_form);
    // Takes up the spare height at the bottom so the form stays at the top. rebuildData() inserts
    // the status part at index 0, in front of both.
    m_dataLayout->addStretch(1);

    // The order of these three calls fixes the indexes that rebuild() uses: 0 for loading, 1 for
    // the error view, 2 for the data.
    m_stack->addWidget(loadingPage);
    m_stack->addWidget(errorPage);
    m_stack->addWidget(m_scroll);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_topBar);
    layout->addWidget(m_stack, 1);

    m_realName = providerContainer().watch(realNameProvider, [this] { rebuild(); });
    // After the first frame.
    Timer::singleShot(0ms, this, [this] {
        if (m_realName) {
            spawn(kRealNamePageArea, m_realName->refresh());
        }
    });
    followThemeAndLanguage(this, [this] { retranslateAndRestyle(); });
}

RealNamePage::~RealNamePage()
{
    // Runs in the destructor so that the copies go whichever way the page is closed, whether or
    // not anything was submitted.
    forgetPickedFiles();
}

// Builds the form's widgets and their connections. Most texts are left to retranslateAndRestyle(),
// and which parts are visible is up to rebuildData() and updatePhotos().
void RealNamePage::buildForm()
{
    m_form = new QWidget(this);
    m_form->setObjectName(u"realNameForm"_s);
    auto *layout = new QVBoxLayout(m_form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    m_intro = newLabel(u"realNameIntro"_s, m_form);
    layout->addWidget(m_intro);
    layout->addSpacing(8);

    m_typeLabel = newLabel(u"realNameTypeLabel"_s, m_form);
    layout->addWidget(m_typeLabel);
    auto *typeCard = new RealNamePageCard(m_form);
    auto *typeLayout = new QHBoxLayout(typeCard);
    typeLayout->setContentsMargins(6, 6, 6, 6);
    typeLayout->setSpacing(6);
    // The positions are used elsewhere too: retranslateAndRestyle() and switchType() take option 0
    // to be the identity card and option 1 the passport.
    const std::array<QString, 2> types = {kIdCard, kPassport};
    for (std::size_t i = 0; i < types.size(); ++i) {
        auto *option = new TypeOption(typeCard);
        option->setObjectName(i == 0 ? u"realNameTypeIdCard"_s : u"realNameTypePassport"_s);
        option->setSelected(types[i] == m_idType, false);
        // The type is captured by value, as the array is local to this method and gone by the time
        // of a click.
        connect(option, &QAbstractButton::clicked, this, [this, type = types[i]] { switchType(type); });
        typeLayout->addWidget(option, 1);
        m_typeOptions[i] = option;
    }
    layout->addWidget(typeCard);
    layout->addSpacing(12);

    auto *fieldsCard = new RealNamePageCard(m_form);
    auto *fields = new QVBoxLayout(fieldsCard);
    fields->setContentsMargins(kRealNamePageCardPadding, kRealNamePageCardPadding, kRealNamePageCardPadding,
                               kRealNamePageCardPadding);
    fields->setSpacing(6);
    m_nameLabel = newLabel(u"realNameNameLabel"_s, fieldsCard);
    m_nameField = new QLineEdit(fieldsCard);
    m_nameField->setObjectName(u"realNameNameField"_s);
    m_nameField->setMaxLength(kRealNameMaxLength);
    m_numberLabel = newLabel(u"realNameNumberLabel"_s, fieldsCard);
    // A layout of its own keeps the number field's place in the card, so replaceNumberField() can
    // swap the field without knowing its position among the others.
    m_numberHolder = new QVBoxLayout;
    m_numberHolder->setContentsMargins(0, 0, 0, 0);
    fields->addWidget(m_nameLabel);
    fields->addWidget(m_nameField);
    fields->addSpacing(8);
    fields->addWidget(m_numberLabel);
    fields->addLayout(m_numberHolder);
    layout->addWidget(fieldsCard);
    // Needs m_numberHolder and must come before the first retranslateAndRestyle(), which sets the
    // field's placeholder without testing the pointer.
    replaceNumberField();
    // Reads m_numberField when Return is pressed, so the focus goes to the current field even
    // after a change of document type has replaced it.
    connect(m_nameField, &QLineEdit::returnPressed, this, [this] { m_numberField->setFocus(); });
    layout->addSpacing(12);

    m_photosLabel = newLabel(u"realNamePhotosLabel"_s, m_form);
    layout->addWidget(m_photosLabel);
    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    for (int i = 0; i < kSlotCount; ++i) {
        auto *tile = new PhotoTile(m_form);
        tile->setObjectName(u"realNamePhotoTile%1"_s.arg(i));
        connect(tile, &QAbstractButton::clicked, this, [this, i] { spawn(kRealNamePageArea, pickPhoto(i)); });
        tiles->addWidget(tile, 1);
        m_tiles[std::size_t(i)] = tile;
    }
    layout->addLayout(tiles);
    m_photoHint = newLabel(u"realNamePhotoHint"_s, m_form);
    layout->addWidget(m_photoHint);
    layout->addSpacing(16);

    m_submit = new QPushButton(m_form);
    m_submit->setObjectName(u"realNameSubmit"_s);
    m_submit->setMinimumHeight(kRealNamePageButtonHeight);
    m_submit->setCursor(Qt::PointingHandCursor);
    setButtonVariant(m_submit, ButtonVariant::Raised);
    // The spinner is a child of the button and is placed by updateSubmit(), which also empties the
    // button's text while the spinner shows.
    m_submitSpinner = new ProgressSpinner(kSmallSpinnerDiameter, m_submit);
    m_submitSpinner->setColor(Qt::white);
    m_submitSpinner->hide();
    connect(m_submit, &QPushButton::clicked, this, [this] { spawn(kRealNamePageArea, submit()); });
    layout->addWidget(m_submit);

    auto *privacy = new QHBoxLayout;
    privacy->setSpacing(6);
    auto *lock =
        new RealNameIconView(RealNameIcon::Lock, AppTheme::current().secondaryText, kLockIconSize, m_form);
    // Kept as a plain pointer and cast back to RealNameIconView in retranslateAndRestyle(), so
    // nothing but a view of that class may be stored here.
    m_lockIcon = lock;
    m_privacyNote = newLabel(u"realNamePrivacyNote"_s, m_form);
    privacy->addStretch(1);
    privacy->addWidget(lock, 0, Qt::AlignTop);
    privacy->addWidget(m_privacyNote, 0);
    privacy->addStretch(1);
    layout->addSpacing(8);
    layout->addLayout(privacy);
    // Both calls use widgets created above, the tiles and the submit button with its spinner, so
    // they close the method.
    updatePhotos();
    updateSubmit();
}

void RealNamePage::replaceNumberField()
{
    // Keyed by the document type: each type gets a fresh field with its own rules.
    if (m_numberField) {
        // The old field is removed when control returns to the event loop. Hiding it right away
        // keeps two number fields from showing until then, and what was typed in it is dropped
        // with it.
        m_numberField->deleteLater();
        m_numberField->hide();
    }
    const bool passport = m_idType == kPassport;
    m_numberField = new QLineEdit(m_form);
    m_numberField->setObjectName(u"realNameNumberField"_s);
    m_numberField->setMaxLength(passport ? kPassportNumberMaxLength : kIdCardNumberLength);
    // The pattern filters typing by character and the maximum length limits the count; whether the
    // number is complete is checked only on submit. For an identity card "12x" is accepted and
    // becomes "12X", while "12a" is refused. The validator belongs to the field and is deleted
    // with it.
    m_numberField->setValidator(new QRegularExpressionValidator(
        QRegularExpression(passport ? u"[0-9a-zA-Z]*"_s : u"[0-9xX]*"_s), m_numberField));
    m_numberField->setPlaceholderText(nimbrel::tr(passport ? u"rn_passport_hint"_s : u"rn_id_card_hint"_s));
    // Letters turn to upper case as they are typed; the selection stays where it was.
    QLineEdit *field = m_numberField;
    connect(field, &QLineEdit::textEdited, field, [field](const QString &text) {
        const QString upper = text.toUpper();
        if (upper != text) {
            // setText() moves the cursor to the end and drops the selection, so both are read
            // first. The validator admits ASCII characters only, whose upper case has the same
            // length, so the old positions still fit.
            const int cursor = field->cursorPosition();
            const int selectionStart = field->selectionStart();
            const int selectionLength = field->selectionLength();
            // This does not call the handler again: textEdited is emitted for the user's edits,
            // not for setText().
            field->setText(upper);
            // selectionStart() is -1 when nothing is selected; then only the cursor is put back.
            if (selectionStart >= 0) {
                field->setSelection(selectionStart, selectionLength);
            } else {
                field->setCursorPosition(cursor);
            }
        }
    });
    connect(field, &QLineEdit::returnPressed, field, [field] { field->clearFocus(); });
    m_numberHolder->addWidget(m_numberField);
}

void RealNamePage::rebuild()
{
    // Also covers a call that comes while the constructor has not yet stored the result of
    // watch().
    if (!m_realName) {
        return;
    }
    const RealNameState &state = m_realName->state();
    switch (state.phase) {
    case RealNameState::Phase::Loading:
        m_stack->setCurrentIndex(0);
        break;
    case RealNameState::Phase::Error:
        m_stack->setCurrentIndex(1);
        break;
    case RealNameState::Phase::Data:
        // The Data phase must come with info, which is dereferenced without a test. The widgets
        // are updated before the view is switched, so the old content does not show first.
        rebuildData(*state.info);
        m_stack->setCurrentIndex(2);
        break;
    }
}

void RealNamePage::rebuildData(const RealNameInfo &info)
{
    // Remembered for updateSubmit(), which runs without a RealNameInfo at hand and needs the
    // status to choose between "submit" and "resubmit".
    m_status = info.status;
    if (m_statusPart) {
        m_dataLayout->removeWidget(m_statusPart);
        // Deleted at once rather than later, so the old cards are gone before the new part takes
        // their place at the top. The pointer is reset because a user who has not submitted gets
        // no status part at all.
        delete m_statusPart;
        m_statusPart = nullptr;
    }
    const bool notSubmitted = info.status == RealNameInfo::kNotSubmitted;
    const bool reviewedOrPending =
        info.status == RealNameInfo::kPending || info.status == RealNameInfo::kApproved;
    if (!notSubmitted) {
        m_statusPart = new QWidget(m_dataLayout->parentWidget());
        auto *part = new QVBoxLayout(m_statusPart);
        part->setContentsMargins(0, 0, 0, 0);
        part->setSpacing(kRealNamePageSectionGap);
        part->addWidget(statusCard(info, m_statusPart));
        // The summary repeats what was submitted and is left out after a rejection, where the form
        // to fill in again takes its place.
        if (reviewedOrPending) {
            part->addWidget(summaryCard(info, m_statusPart));
        }
        m_dataLayout->insertWidget(0, m_statusPart);
    }
    const bool showForm = notSubmitted || info.status == RealNameInfo::kRejected;
    // Hidden, not destroyed: a refresh or a change of status leaves the typed name, the number and
    // the uploaded photos as they were.
    m_form->setVisible(showForm);
    m_intro->setVisible(notSubmitted);
    // Chooses the text the same way as updateSubmit() does. While a submission runs it must stay
    // empty here too, or a rebuild would write the caption under the spinner.
    m_submit->setText(m_submitting ? QString()
                                   : nimbrel::tr(info.status == RealNameInfo::kRejected ? u"rn_resubmit"_s
                                                                                        : u"rn_submit"_s));
}

void RealNamePage::retranslateAndRestyle()
{
    const AppTheme &theme = AppTheme::current();
    // Found by its type among the direct children, since the constructor keeps no pointer to the
    // background layer.
    if (auto *background = findChild<PageGradientBackground *>(QString(), Qt::FindDirectChildrenOnly)) {
        background->setDark(theme.isDark());
    }
    m_title->setText(nimbrel::tr(u"rn_title"_s));
    styleLabel(m_title, theme.topBar.title, theme.topBar.foreground);
    m_retry->setText(nimbrel::tr(u"rn_load_failed"_s));
    m_intro->setText(nimbrel::tr(u"rn_intro"_s));
    styleLabel(m_intro, theme.text(TextRole::BodyMedium), theme.secondaryText);
    for (QLabel *section : {m_typeLabel, m_photosLabel}) {
        styleLabel(section, theme.text(TextRole::LabelLarge), theme.secondaryText);
    }
    m_typeLabel->setText(nimbrel::tr(u"rn_id_type"_s));
    m_photosLabel->setText(nimbrel::tr(u"rn_photos"_s));
    m_typeOptions[0]->setText(nimbrel::tr(u"rn_id_card"_s));
    m_typeOptions[1]->setText(nimbrel::tr(u"rn_passport"_s));
    m_nameLabel->setText(nimbrel::tr(u"rn_real_name"_s));
    m_numberLabel->setText(nimbrel::tr(u"rn_id_number"_s));
    for (QLabel *label : {m_nameLabel, m_numberLabel}) {
        styleLabel(label, theme.text(TextRole::BodyMedium), theme.textColor);
    }
    m_nameField->setPlaceholderText(nimbrel::tr(u"rn_real_name_hint"_s));
    // The number field's hint depends on the document type, so the choice made in
    // replaceNumberField() is repeated here for the new language.
    m_numberField->setPlaceholderText(
        nimbrel::tr(m_idType == kPassport ? u"rn_passport_hint"_s : u"rn_id_card_hint"_s));
    m_photoHint->setText(nimbrel::tr(u"rn_photo_hint"_s));
    styleLabel(m_photoHint, theme.text(TextRole::BodySmall), theme.secondaryText);
    m_privacyNote->setText(nimbrel::tr(u"rn_privacy_note"_s));
    styleLabel(m_privacyNote, theme.text(TextRole::BodySmall), theme.secondaryText);
    // One line where it fits, wrapped only in a narrow window.
    m_privacyNote->setMinimumWidth(std::min(
        m_privacyNote->fontMetrics().horizontalAdvance(m_privacyNote->text()) + 2, kPrivacyNoteMaxWidth));
    static_cast<RealNameIconView *>(m_lockIcon)->setColor(theme.secondaryText);
    updatePhotos();
    // The status and summary cards take their texts and label colours when they are made, so they
    // are built anew instead of being restyled.
    rebuild();
    updateSubmit();
}

void RealNamePage::switchType(const QString &type)
{
    // Tapping the type already chosen must change nothing, as the steps below throw away the
    // number and both photos.
    if (type == m_idType) {
        return;
    }
    GlobalHaptics::selection();
    m_idType = type;
    // Marks uploads still running as belonging to the former type. One started at generation 0
    // finds 1 when it ends and is dropped; switching back makes it 2, so the result is still not
    // taken.
    ++m_typeGeneration;
    static_cast<TypeOption *>(m_typeOptions[0])->setSelected(type == kIdCard, true);
    static_cast<TypeOption *>(m_typeOptions[1])->setSelected(type == kPassport, true);
    replaceNumberField();
    // Only the results are cleared. The uploading flags stay set until their own coroutines reset
    // them, and the submit button remains disabled until then.
    for (int i = 0; i < kSlotCount; ++i) {
        m_urls[std::size_t(i)].clear();
        m_localPaths[std::size_t(i)].clear();
    }
    updatePhotos();
}

// Brings both tiles in line with the page's type, URLs, paths and upload flags. Call it after
// changing any of these, since the tiles hold copies and do not look at the page.
void RealNamePage::updatePhotos()
{
    const bool passport = m_idType == kPassport;
    const std::array<QString, kSlotCount> labels = {
        nimbrel::tr(passport ? u"rn_passport_page"_s : u"rn_front"_s), nimbrel::tr(u"rn_back"_s)};
    for (int i = 0; i < kSlotCount; ++i) {
        auto *tile = static_cast<PhotoTile *>(m_tiles[std::size_t(i)]);
        tile->setSlotLabel(labels[std::size_t(i)]);
        tile->setTapHint(nimbrel::tr(u"rn_tap_upload"_s));
        tile->setPhoto(m_urls[std::size_t(i)], m_localPaths[std::size_t(i)]);
        tile->setUploading(m_uploading[std::size_t(i)]);
        // Decides by slot number: with a count of 1, slot 0 is shown and slot 1 is hidden.
        tile->setVisible(i < photoCountOf(m_idType));
    }
}

void RealNamePage::updateSubmit()
{
    // Both slots count, also for a passport: an upload still running may finish into either.
    const bool busy = m_submitting || m_uploading[0] || m_uploading[1];
    m_submit->setEnabled(!busy);
    m_submitSpinner->setVisible(m_submitting);
    // The button may not have been laid out yet, so at least its minimum height is assumed. At 48
    // pixels the spinner sits at y = (48 - 20) / 2 = 14.
    m_submitSpinner->move((m_submit->width() - kSmallSpinnerDiameter) / 2,
                          (std::max(m_submit->height(), kRealNamePageButtonHeight) - kSmallSpinnerDiameter) /
                              2);
    m_submit->setText(
        m_submitting ? QString()
                     : nimbrel::tr(m_status == RealNameInfo::kRejected ? u"rn_resubmit"_s : u"rn_submit"_s));
}

void RealNamePage::showMessage(const QString &text)
{
    // Without a host above this page the message is dropped silently. The current message is
    // hidden first, so quick repeats replace one another.
    if (SnackBarHost *bars = SnackBarHost::of(this)) {
        bars->hideCurrent();
        bars->show(SnackBarOptions(text).withDuration(kMessageDuration));
    }
}

void RealNamePage::popPage()
{
    // Climbs to the nearest Navigator among the ancestors and leaves it to maybePop() whether the
    // page closes. With no Navigator above, the button has no effect.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *navigator = qobject_cast<Navigator *>(w)) {
            navigator->maybePop();
            return;
        }
    }
}

// Runs in three stages, choosing, uploading and storing the result, with a wait after each of the
// first two. The type can change or the page can vanish during a wait, so what was true before it
// has to be tested again.
QCoro::Task<> RealNamePage::pickPhoto(int slot)
{
    const auto index = std::size_t(slot);
    if (m_uploading[index]) {
        co_return;
    }
    // Takes the focus only from a widget inside this page; one elsewhere in the application keeps
    // it.
    if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) {
        focused->clearFocus();
    }
    NIMBREL_CHECK(hasPlatform(), co_return );
    auto *picker = platform().find<ImagePickerService>();
    if (!picker) {
        log(kRealNamePageArea, notAvailableError(Component::OpenSavePanels));
        showMessage(nimbrel::tr(u"rn_upload_failed"_s));
        co_return;
    }
    // The coroutine's frame can outlive the page. This pointer is a local in that frame and turns
    // null when the page is destroyed, so it can be tested when the members no longer can.
    const QPointer<RealNamePage> self(this);
    QCoro::Task<std::optional<QString>> picking = picker->pickImage(this, kPickOptions);
    const std::optional<QString> path = co_await picking;
    if (!self) {
        if (path) {
            // The file is not in m_pickedFiles yet, so the destructor could not have removed it;
            // it has to be done here.
            QFile::remove(*path);
        }
        co_return;
    }
    if (!path || m_uploading[index]) {
        co_return;
    }
    // Recorded before the upload starts, so the file is removed with the page even if the upload
    // fails or its result is dropped.
    m_pickedFiles.append(*path);
    // The number is kept in the coroutine's frame and compared after the upload, to tell whether
    // switchType() ran in between.
    const int generation = m_typeGeneration;
    m_uploading[index] = true;
    updatePhotos();
    updateSubmit();

    UploadService &uploads = providerContainer().read(uploadServiceProvider);
    QCoro::Task<std::optional<QString>> uploading = uploads.uploadImage(*path);
    const std::optional<QString> url = co_await uploading;
    if (!self) {
        co_return;
    }
    // Reset before the outcome is looked at, so a failed or dropped upload also frees the tile and
    // the submit button.
    m_uploading[index] = false;
    if (generation != m_typeGeneration) {
        // Picked for the other document type: an identity-card photo never becomes the passport page.
        log(kRealNamePageArea, u"an upload for the previous document type was dropped"_s);
    } else if (url && !url->isEmpty()) {
        // URL and path are stored together: the URL is what gets submitted, the path is what the
        // tile draws. A failed upload leaves both as they were, so an earlier photo in the slot
        // survives.
        m_urls[index] = *url;
        m_localPaths[index] = *path;
    } else {
        showMessage(nimbrel::tr(u"rn_upload_failed"_s));
    }
    updatePhotos();
    updateSubmit();
}

// Checks the form, sends it and reports the outcome. It does not change the view itself; that
// happens in rebuild() when the provider's state changes.
QCoro::Task<> RealNamePage::submit()
{
    if (m_submitting || !m_realName) {
        co_return;
    }
    const RealNameForm form{m_idType, m_nameField->text(), m_numberField->text(), photoUrls()};
    // The checks see the text as typed, and the result is a translation key for the first problem
    // found, not a finished message. Nothing is sent and the focus stays put while a problem
    // remains.
    if (const std::optional<QString> problem = firstFormProblem(form)) {
        showMessage(nimbrel::tr(*problem));
        co_return;
    }
    if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) {
        focused->clearFocus();
    }
    // Set before the wait, so a second click finds the flag and returns, and the button is
    // disabled with its spinner showing.
    m_submitting = true;
    updateSubmit();
    const bool passport = m_idType == kPassport;
    // Everything is copied out of the widgets before the wait, so edits made while the request
    // runs do not reach it. A passport has one page, so its back URL is sent empty.
    RealNameSubmission submission{.idType = m_idType,
                                  .realName = normalizedName(form.name),
                                  .idNumber = normalizedNumber(form.number),
                                  .frontUrl = m_urls[0],
                                  .backUrl = passport ? QString() : m_urls[1]};
    const QPointer<RealNamePage> self(this);
    QCoro::Task<ApiResponse<Json>> submitting = m_realName->submit(std::move(submission));
    const ApiResponse<Json> reply = co_await submitting;
    if (!self) {
        co_return;
    }
    // Cleared on success and on failure alike; after an error the fields and photos are still
    // there for another try.
    m_submitting = false;
    updateSubmit();
    if (!reply.isSuccess()) {
        showMessage(reply.message.value_or(QString()));
        co_return;
    }
    GlobalHaptics::medium();
    showMessage(nimbrel::tr(u"rn_submit_success"_s));
}

void RealNamePage::forgetPickedFiles()
{
    // The picked copies are the user's identity documents: they go with the page.
    const QString temporary = QDir::cleanPath(privateTemporaryDirectory());
    for (const QString &path : std::as_const(m_pickedFiles)) {
        const QFileInfo file(path);
        // Only plain files lying directly in the private temporary directory are removed. With
        // "/tmp/app" as that directory, "/tmp/app/a.jpg" goes, while "/tmp/app/sub/a.jpg", a
        // symbolic link or a picture in the user's own folders stays. An empty directory name
        // matches nothing.
        if (!temporary.isEmpty() && file.isFile() && !file.isSymLink() &&
            QDir::cleanPath(file.absolutePath()) == temporary) {
            QFile::remove(path);
        }
    }
    m_pickedFiles.clear();
}

bool RealNamePage::eventFilter(QObject *watched, QEvent *event)
{
    // A press anywhere outside a text field drops the keyboard focus.
    if (watched == m_content && event->type() == QEvent::MouseButtonPress) {
        if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) {
            focused->clearFocus();
        }
    }
    // The press is passed on rather than swallowed, so scrolling and other handling of it still
    // work.
    return QWidget::eventFilter(watched, event);
}

} // namespace nimbrel
