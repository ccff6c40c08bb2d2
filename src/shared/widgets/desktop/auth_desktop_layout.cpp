/*
 * Builds a two-part page, a painted branding column beside a scrollable form, and plays a
 * staggered entrance on the branding parts. The constructor builds both sections, then one
 * AnimationController drives everything: each value change runs applyEntrance(), which turns the
 * controller's value into milliseconds and hands every part its own opacity, scale or offset. The
 * branding labels are created empty and listed with their keys in m_texts, from which
 * retranslate() fills them. The branding parts must exist before applyEntrance() runs, as it casts
 * them back to their concrete types.
 */
#include "shared/widgets/desktop/auth_desktop_layout.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_theme.h"
#include "core/widgets/animation_controller.h"
#include "core/widgets/follow_theme_and_language.h"
#include "shared/widgets/glyph_icon.h"
#include "shared/widgets/label_style.h"

#include <QAbstractButton>
#include <QEasingCurve>
#include <QGraphicsEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace nimbrel {
namespace {

using namespace std::chrono_literals;

// Stretch factors, not pixels: a 900 px wide layout gives the branding 500 and the form 400.
constexpr int kBrandingStretch = 5;
constexpr int kFormStretch = 4;
constexpr double kGradientOpacities[] = {0.9, 1.0, 0.8};
constexpr int kLogoTile = 96;
constexpr double kLogoTileRadius = 24;
constexpr int kAuthDesktopLayoutLogoSide = 64;
constexpr int kAuthDesktopLayoutLogoToName = 24;
constexpr int kNameToTagline = 10;
constexpr double kTaglineOpacity = 0.8;
constexpr int kTaglineToCard = 36;
constexpr double kCardFillOpacity = 0.15;
constexpr double kAuthDesktopLayoutCardRadius = 16;
constexpr int kAuthDesktopLayoutCardPadding = 16;
constexpr double kCardLineOpacity = 0.2;
constexpr int kFeatureTile = 40;
constexpr double kFeatureTileRadius = 10;
constexpr double kFeatureTileOpacity = 0.2;
constexpr int kFeatureIcon = 22;
constexpr int kFeatureGap = 14;
constexpr int kFeatureRowSpacing = 14;
constexpr int kFeatureTitleSize = 15;
constexpr double kFeatureDescOpacity = 0.75;
constexpr int kAuthDesktopLayoutBarHeight = 56;
constexpr int kAuthDesktopLayoutBarButton = 44;
constexpr int kAuthDesktopLayoutBarSideMargin = 8;
constexpr int kBackChevron = 22;
constexpr int kFormSidePadding = 24;

// The entrance: when each part starts and how long it takes (ms).
constexpr double kLogoDuration = 500;
constexpr double kNameStart = 200;
constexpr double kNameDuration = 400;
constexpr double kTaglineStart = 300;
constexpr double kTaglineDuration = 400;
constexpr double kCardStart = 400;
constexpr double kCardDuration = 400;
// Has to match the end of the last part, the card at 400 + 400 ms. elapsedMs() never gets past
// this value, so a shorter one would leave the card partly faded and below its place.
constexpr auto kEntranceDuration = 800ms;
constexpr double kLogoScaleFrom = 0.8;
constexpr double kCardSlideFrom = 0.1;

enum class FeatureIcon { Shield, Devices, Gauge };

// Holds translation keys rather than texts, so the table can be constexpr and the labels can be
// looked up again when the language changes.
struct Feature {
    FeatureIcon icon;
    const char16_t *titleKey;
    const char16_t *descriptionKey;
};

constexpr Feature kFeatures[] = {
    {FeatureIcon::Shield, u"ui_feature_e2e_title", u"ui_feature_e2e_desc"},
    {FeatureIcon::Devices, u"ui_feature_sync_title", u"ui_feature_sync_desc"},
    {FeatureIcon::Gauge, u"ui_feature_fast_title", u"ui_feature_fast_desc"},
};

// Text and marks on the brand-coloured branding side.
QColor onBrand()
{
    return AppTheme::current().colors.onPrimary;
}

// Replaces the colour's alpha instead of multiplying it, so a colour that is already translucent
// loses its former alpha.
QColor authDesktopLayoutWithOpacity(QColor color, double opacity)
{
    color.setAlphaF(float(opacity));
    return color;
}

// Maps the shared clock to one part's own 0 to 1, clamped on both sides so that a part waits at 0
// and then rests at 1. For the name (start 200, duration 400) 300 ms gives 0.25. The duration must
// not be zero.
double progressOf(double elapsed, double start, double duration)
{
    return std::clamp((elapsed - start) / duration, 0.0, 1.0);
}

// Draws its source moved down by a share of its height, at an opacity: the feature card's entrance.
class SlideFadeEffect : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

    void set(double opacity, double offset)
    {
        m_opacity = opacity;
        m_offset = offset;
        // The bounding rectangle depends on the offset, so Qt has to be told of the change before
        // the repaint; otherwise it would go on using the old area.
        updateBoundingRect();
        update();
    }

    QRectF boundingRectFor(const QRectF &rect) const override
    {
        // Grows the area at the bottom only, to make room for the shifted picture: a 200 px high
        // source at offset 0.1 needs 20 px more. The widget's layout is not affected.
        return rect.adjusted(0, 0, 0, rect.height() * m_offset);
    }

protected:
    void draw(QPainter *painter) override
    {
        // At zero opacity nothing would be visible, so the source is not even rendered to a
        // pixmap.
        if (m_opacity <= 0) {
            return;
        }
        QPoint origin;
        // Renders the card with all its children into one picture, so they fade as a whole instead
        // of showing through each other. Qt writes the place where the pixmap belongs into origin.
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &origin);
        painter->save();
        painter->setOpacity(m_opacity);
        painter->drawPixmap(origin + QPointF(0, sourceBoundingRect().height() * m_offset), pixmap);
        painter->restore();
    }

private:
    double m_opacity = 1;
    double m_offset = 0;
};

// The diagonal brand gradient with a few faint circles.
class BrandingBackground : public QWidget {
public:
    explicit BrandingBackground(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("authBranding"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor brand = AppTheme::current().brand();
        // Built anew from the current rectangle on each paint, so the diagonal follows the
        // section's size.
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        // The ends of the gradient are translucent, so the page background that
        // AuthDesktopLayout::paintEvent() fills shows through there.
        gradient.setColorAt(0, authDesktopLayoutWithOpacity(brand, kGradientOpacities[0]));
        gradient.setColorAt(0.5, authDesktopLayoutWithOpacity(brand, kGradientOpacities[1]));
        gradient.setColorAt(1, authDesktopLayoutWithOpacity(brand, kGradientOpacities[2]));
        painter.fillRect(rect(), gradient);

        painter.setPen(Qt::NoPen);
        const double w = width();
        const double h = height();
        struct Circle {
            double x, y, r, opacity;
        };
        // Shares rather than pixels: x of the width, y of the height, r of the longer side. At
        // 1000 x 800 the first circle is centred at (50, 64) with radius 280, so it runs past the
        // section's edges and is clipped.
        const Circle circles[] = {{0.05, 0.08, 0.28, 0.08},
                                  {0.95, 0.9, 0.36, 0.07},
                                  {0.85, 0.12, 0.12, 0.06},
                                  {0.12, 0.82, 0.1, 0.06}};
        for (const Circle &c : circles) {
            painter.setBrush(authDesktopLayoutWithOpacity(onBrand(), c.opacity));
            const double r = c.r * std::max(w, h);
            painter.drawEllipse(QPointF(c.x * w, c.y * h), r, r);
        }
    }
};

// The logo on a white tile; it grows and fades in with the entrance.
class LogoTile : public QWidget {
public:
    explicit LogoTile(QWidget *parent = nullptr)
        : QWidget(parent)
        , m_logo(QStringLiteral(":/assets/logo.png"))
    {
        setObjectName(QStringLiteral("authLogo"));
        setFixedSize(kLogoTile, kLogoTile);
    }

    // Only stores the state and schedules a repaint; the tile's size in the layout stays the same
    // while it appears to grow.
    void set(double opacity, double scale)
    {
        m_opacity = opacity;
        m_scale = scale;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        painter.setOpacity(m_opacity);
        // Moves the origin to the middle so that scaling grows the tile evenly around its centre.
        // The shapes below are therefore placed from minus half to plus half their side; at scale
        // 0.8 the 96 px tile is drawn 76.8 px wide.
        painter.translate(width() / 2.0, height() / 2.0);
        painter.scale(m_scale, m_scale);
        const QRectF tile(-kLogoTile / 2.0, -kLogoTile / 2.0, kLogoTile, kLogoTile);
        QPainterPath path;
        path.addRoundedRect(tile, kLogoTileRadius, kLogoTileRadius);
        painter.fillPath(path, onBrand());
        // If the image could not be loaded, the plain tile is still drawn.
        if (!m_logo.isNull()) {
            painter.drawPixmap(QRectF(-kAuthDesktopLayoutLogoSide / 2.0, -kAuthDesktopLayoutLogoSide / 2.0,
                                      kAuthDesktopLayoutLogoSide, kAuthDesktopLayoutLogoSide),
                               m_logo, QRectF(m_logo.rect()));
        }
    }

private:
    QPixmap m_logo;
    double m_opacity = 1;
    double m_scale = 1;
};

// A small white line icon on a translucent tile.
class FeatureIconTile : public QWidget {
public:
    FeatureIconTile(FeatureIcon icon, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_icon(icon)
    {
        setFixedSize(kFeatureTile, kFeatureTile);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), kFeatureTileRadius, kFeatureTileRadius);
        p.fillPath(tile, authDesktopLayoutWithOpacity(onBrand(), kFeatureTileOpacity));
        // Centres the icon box first, then shrinks the 24-unit grid to 22 px. The pen is scaled
        // along with the shapes, so its width of 2 comes out at about 1.8 px.
        p.translate((width() - kFeatureIcon) / 2.0, (height() - kFeatureIcon) / 2.0);
        p.scale(kFeatureIcon / 24.0, kFeatureIcon / 24.0);
        p.setPen(QPen(onBrand(), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        // Drawn on a 24 x 24 grid.
        switch (m_icon) {
        case FeatureIcon::Shield: {
            QPainterPath shield;
            shield.moveTo(12, 2.5);
            shield.lineTo(20, 5.5);
            shield.cubicTo(20, 13, 17, 18.5, 12, 21.5);
            shield.cubicTo(7, 18.5, 4, 13, 4, 5.5);
            shield.closeSubpath();
            p.drawPath(shield);
            p.drawPolyline(QPolygonF({QPointF(8.5, 12), QPointF(11, 14.5), QPointF(15.5, 9.5)}));
            break;
        }
        case FeatureIcon::Devices:
            p.drawRoundedRect(QRectF(2, 4, 15, 10.5), 1.5, 1.5);
            p.drawLine(QPointF(6, 18), QPointF(12, 18));
            p.drawLine(QPointF(9, 14.5), QPointF(9, 18));
            p.drawRoundedRect(QRectF(16, 8.5, 6, 11.5), 1.5, 1.5);
            break;
        case FeatureIcon::Gauge:
            // Qt counts arc angles in sixteenths of a degree, so this is the upper half of a
            // circle around (12, 14). It ends at (3, 14) and (21, 14), where the two short marks
            // below begin.
            p.drawArc(QRectF(3, 5, 18, 18), 0, 180 * 16);
            p.drawLine(QPointF(3, 14), QPointF(5, 14));
            p.drawLine(QPointF(19, 14), QPointF(21, 14));
            p.drawLine(QPointF(12, 14), QPointF(16.5, 8.5));
            // The brush is set only now, so that the hub is filled while the shapes before it stay
            // outlines.
            p.setBrush(onBrand());
            p.drawEllipse(QPointF(12, 14), 1.5, 1.5);
            break;
        }
    }

private:
    FeatureIcon m_icon;
};

// The translucent card behind the three features.
class FeatureCard : public QWidget {
public:
    explicit FeatureCard(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("authFeatureCard"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath card;
        card.addRoundedRect(QRectF(rect()), kAuthDesktopLayoutCardRadius, kAuthDesktopLayoutCardRadius);
        p.fillPath(card, authDesktopLayoutWithOpacity(onBrand(), kCardFillOpacity));
    }
};

QWidget *separatorLine(QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setFixedHeight(1);
    // A plain QWidget paints nothing by itself; with this flag Qt fills it with the palette's
    // Window colour, which is set to the line colour below.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, authDesktopLayoutWithOpacity(onBrand(), kCardLineOpacity));
    line->setPalette(palette);
    return line;
}

// The back chevron of the form's top bar.
class AuthBackButton : public QAbstractButton {
public:
    explicit AuthBackButton(QWidget *parent = nullptr)
        : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("authBackButton"));
        setFixedSize(kAuthDesktopLayoutBarButton, kAuthDesktopLayoutBarButton);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box((width() - kBackChevron) / 2.0, (height() - kBackChevron) / 2.0, kBackChevron,
                         kBackChevron);
        paintGlyph(p, Glyph::Back, box, AppTheme::current().textColor);
    }
};

} // namespace

AuthDesktopLayout::AuthDesktopLayout(Options options, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("authDesktopLayout"));
    // The controller is a child of the layout and stays idle until showEvent() starts it.
    m_entrance = new AnimationController(kEntranceDuration, this);
    connect(m_entrance, &AnimationController::valueChanged, this, &AuthDesktopLayout::applyEntrance);

    buildBranding();
    buildForm(options);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_branding, kBrandingStretch);
    row->addWidget(m_form, kFormStretch);

    followThemeAndLanguage(this, [this] { retranslate(); });
    // Puts every part in the state for the controller's present value before the first paint;
    // otherwise the branding would flash at full opacity and then start its entrance.
    applyEntrance();
}

AuthDesktopLayout::~AuthDesktopLayout() = default;

// Builds the column from top to bottom: logo, name, tagline, card. Each text label is entered in
// m_texts with its key, and each animated part gets the effect type that applyEntrance() expects,
// so a part and its cast there have to be changed together.
void AuthDesktopLayout::buildBranding()
{
    m_branding = new BrandingBackground(this);
    // Both sections share the width 5 : 4 whatever their contents ask for.
    m_branding->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto *column = new QWidget(m_branding);
    column->setObjectName(QStringLiteral("authBrandingColumn"));
    column->setMaximumWidth(kBrandingMaxWidth);
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);

    m_logo = new LogoTile(column);
    columnLayout->addWidget(m_logo, 0, Qt::AlignHCenter);
    columnLayout->addSpacing(kAuthDesktopLayoutLogoToName);

    m_name = new QLabel(column);
    m_name->setObjectName(QStringLiteral("authAppName"));
    m_name->setAlignment(Qt::AlignCenter);
    styleLabel(m_name, AppTheme::current().text(TextRole::DisplayLarge), onBrand());
    // The label takes ownership of the effect. A widget holds one graphics effect at a time, and
    // setting another would delete this one while applyEntrance() still casts to its type.
    m_name->setGraphicsEffect(new QGraphicsOpacityEffect(m_name));
    m_texts.append({m_name, QStringLiteral("app_name")});
    columnLayout->addWidget(m_name);
    columnLayout->addSpacing(kNameToTagline);

    m_tagline = new QLabel(column);
    m_tagline->setObjectName(QStringLiteral("authTagline"));
    m_tagline->setAlignment(Qt::AlignCenter);
    m_tagline->setWordWrap(true);
    styleLabel(m_tagline, AppTheme::current().text(TextRole::BodyMedium),
               authDesktopLayoutWithOpacity(onBrand(), kTaglineOpacity));
    m_tagline->setGraphicsEffect(new QGraphicsOpacityEffect(m_tagline));
    m_texts.append({m_tagline, QStringLiteral("ui_auth_desktop_tagline")});
    columnLayout->addWidget(m_tagline);
    columnLayout->addSpacing(kTaglineToCard);

    m_card = new FeatureCard(column);
    auto *cardLayout = new QVBoxLayout(m_card);
    cardLayout->setContentsMargins(kAuthDesktopLayoutCardPadding, kAuthDesktopLayoutCardPadding,
                                   kAuthDesktopLayoutCardPadding, kAuthDesktopLayoutCardPadding);
    cardLayout->setSpacing(kFeatureRowSpacing);
    bool first = true;
    for (const Feature &feature : kFeatures) {
        // Lines go between rows only, so three features get two of them.
        if (!first) {
            cardLayout->addWidget(separatorLine(m_card));
        }
        first = false;
        auto *row = new QHBoxLayout;
        row->setSpacing(kFeatureGap);
        // Aligned to the top so that the icon stays beside the title when the description wraps to
        // several lines.
        row->addWidget(new FeatureIconTile(feature.icon, m_card), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *title = new QLabel(m_card);
        styleLabel(title, kFeatureTitleSize, QFont::DemiBold, onBrand());
        auto *description = new QLabel(m_card);
        description->setWordWrap(true);
        styleLabel(description, AppTheme::current().text(TextRole::LabelSmall),
                   authDesktopLayoutWithOpacity(onBrand(), kFeatureDescOpacity));
        // The key is copied into a QString; fromUtf16() without a length reads up to the
        // terminating zero, which the literals in the table have.
        m_texts.append({title, QString::fromUtf16(feature.titleKey)});
        m_texts.append({description, QString::fromUtf16(feature.descriptionKey)});
        texts->addWidget(title);
        texts->addWidget(description);
        row->addLayout(texts, 1);
        cardLayout->addLayout(row);
    }
    // Set on the card itself, so its rows and separators slide and fade along with it.
    m_card->setGraphicsEffect(new SlideFadeEffect(m_card));
    columnLayout->addWidget(m_card);

    // Centred and as wide as the section allows up to its maximum, so that the texts wrap at that
    // width rather than at their natural one.
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *centred = new QHBoxLayout;
    centred->addStretch(1);
    // The large stretch factor against 1 on either side gives the column nearly all the width
    // until it reaches its maximum. With 600 px available it stops at 360 and the stretches take
    // 120 each; with 300 px it gets about 298.
    centred->addWidget(column, kBrandingMaxWidth);
    centred->addStretch(1);
    auto *outer = new QVBoxLayout(m_branding);
    outer->setContentsMargins(kFormSidePadding, kFormSidePadding, kFormSidePadding, kFormSidePadding);
    outer->addStretch(1);
    outer->addLayout(centred);
    outer->addStretch(1);
}

// Stacks an optional top bar over the scroll area. The options are only borrowed during
// construction, so whatever is needed later has to be copied out of them.
void AuthDesktopLayout::buildForm(const Options &options)
{
    m_form = new QWidget(this);
    m_form->setObjectName(QStringLiteral("authFormSection"));
    // As for the branding, the width hint is ignored; a wide form would otherwise shift the 5 : 4
    // split.
    m_form->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *layout = new QVBoxLayout(m_form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Either option is enough for the bar. With a back button alone the title label is still
    // added, empty, and its stretch keeps the button at the left edge.
    if (options.showBackButton || options.title) {
        m_topBar = new QWidget(m_form);
        m_topBar->setObjectName(QStringLiteral("authTopBar"));
        m_topBar->setFixedHeight(kAuthDesktopLayoutBarHeight);
        auto *bar = new QHBoxLayout(m_topBar);
        bar->setContentsMargins(kAuthDesktopLayoutBarSideMargin, 0, kAuthDesktopLayoutBarSideMargin, 0);
        bar->setSpacing(0);
        if (options.showBackButton) {
            m_back = new AuthBackButton(m_topBar);
            // The callback is copied into the lambda because the options are gone once the
            // constructor returns. Calling an empty std::function throws, hence the test: a back
            // button without a callback does nothing.
            connect(m_back, &QAbstractButton::clicked, this, [onBack = options.onBack] {
                if (onBack) {
                    onBack();
                }
            });
            bar->addWidget(m_back);
        } else {
            // Takes the button's place, so that with the equal spacing after the title the text is
            // centred in the bar with or without a button.
            bar->addSpacing(kAuthDesktopLayoutBarButton);
        }
        auto *title = new QLabel(options.title.value_or(QString()), m_topBar);
        title->setObjectName(QStringLiteral("authTitle"));
        title->setAlignment(Qt::AlignCenter);
        styleLabel(title, AppTheme::current().text(TextRole::TitleLarge), AppTheme::current().textColor);
        bar->addWidget(title, 1);
        bar->addSpacing(kAuthDesktopLayoutBarButton);
        layout->addWidget(m_topBar);
    } else {
        layout->addSpacing(kBlankStrip);
    }

    m_scroll = new QScrollArea(m_form);
    m_scroll->setObjectName(QStringLiteral("authFormScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, which lets the stretches below centre the form; it
    // scrolls once it needs more height than the viewport has.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("authFormContent"));
    auto *contentLayout = new QHBoxLayout(content);
    contentLayout->setContentsMargins(kFormSidePadding, 0, kFormSidePadding, 0);
    // Without a child the scroll area stays empty. Otherwise the child becomes a child widget of
    // the content through the layouts and is deleted along with it.
    if (options.child) {
        options.child->setMaximumWidth(kFormMaxWidth);
        auto *column = new QVBoxLayout;
        // The stretches above and below centre a short form vertically and shrink to nothing when
        // the form is taller than the viewport.
        column->addStretch(1);
        column->addWidget(options.child);
        column->addStretch(1);
        contentLayout->addStretch(1);
        contentLayout->addLayout(column, kFormMaxWidth);
        contentLayout->addStretch(1);
    }
    // The content was created without a parent; the scroll area owns it from here on.
    m_scroll->setWidget(content);
    // The form sits on the page background: neither the viewport nor the content paint their own.
    m_scroll->viewport()->setAutoFillBackground(false);
    // Has to come after setWidget(), which switches this flag on for the widget it is given.
    content->setAutoFillBackground(false);
    layout->addWidget(m_scroll, 1);
}

// Covers the branding labels only. The form's title arrives already localised and is not in the
// list, so it keeps its text.
void AuthDesktopLayout::retranslate()
{
    for (const auto &[label, key] : std::as_const(m_texts)) {
        label->setText(nimbrel::tr(key));
    }
}

// Lies under both sections: it is the form's background and also what the translucent parts of the
// gradient blend with.
void AuthDesktopLayout::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), AppTheme::current().colors.background);
}

void AuthDesktopLayout::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Widgets get a show event each time they reappear; the flag keeps the entrance to the first
    // one, and later shows find the branding as it was.
    if (!m_entranceStarted) {
        m_entranceStarted = true;
        m_entrance->forward();
    }
}

// Turns the controller's value from 0 to 1 into time on the common scale, so 0.5 means 400 ms. The
// getters below derive their state from this and store nothing.
double AuthDesktopLayout::elapsedMs() const
{
    return m_entrance->value() * double(kEntranceDuration.count());
}

double AuthDesktopLayout::logoOpacity() const
{
    return progressOf(elapsedMs(), 0, kLogoDuration);
}

double AuthDesktopLayout::logoScale() const
{
    // Uses the same time span as logoOpacity(), but eased so that the growth slows towards the
    // end. At 250 ms the progress 0.5 becomes 0.875, which gives a scale of 0.8 + 0.2 * 0.875 =
    // 0.975.
    const double t =
        QEasingCurve(QEasingCurve::OutCubic).valueForProgress(progressOf(elapsedMs(), 0, kLogoDuration));
    return kLogoScaleFrom + (1.0 - kLogoScaleFrom) * t;
}

double AuthDesktopLayout::nameOpacity() const
{
    return progressOf(elapsedMs(), kNameStart, kNameDuration);
}

double AuthDesktopLayout::taglineOpacity() const
{
    return progressOf(elapsedMs(), kTaglineStart, kTaglineDuration);
}

// Eased, unlike the name and the tagline: at 600 ms the card is halfway through its time but
// already at 0.875.
double AuthDesktopLayout::cardOpacity() const
{
    return QEasingCurve(QEasingCurve::OutCubic)
        .valueForProgress(progressOf(elapsedMs(), kCardStart, kCardDuration));
}

double AuthDesktopLayout::cardOffset() const
{
    // Tied to the opacity, so the card reaches its place exactly when it is fully opaque. At
    // opacity 0.875 the offset is 0.0125, or 2.5 px for a card 200 px high.
    return kCardSlideFrom * (1.0 - cardOpacity());
}

// Runs on every change of the controller's value and once from the constructor. The casts are
// unchecked and rely on buildBranding() having created exactly these types.
void AuthDesktopLayout::applyEntrance()
{
    static_cast<LogoTile *>(m_logo)->set(logoOpacity(), logoScale());
    static_cast<QGraphicsOpacityEffect *>(m_name->graphicsEffect())->setOpacity(nameOpacity());
    static_cast<QGraphicsOpacityEffect *>(m_tagline->graphicsEffect())->setOpacity(taglineOpacity());
    static_cast<SlideFadeEffect *>(m_card->graphicsEffect())->set(cardOpacity(), cardOffset());
}

} // namespace nimbrel
