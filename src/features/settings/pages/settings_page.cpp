/*
 * Lays out the settings root as a scrolling column of profile card, tile groups and footer, and
 * opens the language, theme and about sheets. The constructor builds the tiles from one table,
 * then subscribes to providers whose notifications end in rebuild(), which writes subtitles,
 * footer and highlight. Embedded, tapping a tile that has a panel sets desktopProfileProvider, and
 * the highlight follows from its watch; standalone, it pushes a page or opens a sheet. Sheet
 * choices go to the notifiers, and tiles learn the result through the watches. A provider
 * container must exist before the page is constructed.
 */
#include "features/settings/pages/settings_page.h"

#include "core/i18n/app_language.h"
#include "core/i18n/app_localizations.h"
#include "core/i18n/language_notifier.h"
#include "core/router/navigator.h"
#include "core/router/navigator_key.h"
#include "core/router/router.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_mode.h"
#include "core/theme/theme_mode_notifier.h"
#include "core/utils/async.h"
#include "core/utils/check.h"
#include "core/widgets/animation_controller.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/follow_theme_and_language.h"
#include "features/auth/pages/agreement_page.h"
#include "features/settings/pages/chat_settings_page.h"
#include "features/settings/pages/data_storage_page.h"
#include "features/settings/pages/devices_page.h"
#include "features/settings/pages/faq_page.h"
#include "features/settings/pages/notification_settings_page.h"
#include "features/settings/pages/privacy_settings_page.h"
#include "features/settings/pages/stickers_page.h"
#include "features/settings/providers/app_version_provider.h"
#include "features/settings/providers/device_count_provider.h"
#include "features/settings/utils/settings_colors.h"
#include "features/settings/utils/settings_root_rules.h"
#include "features/settings/widgets/push_on_root.h"
#include "features/settings/widgets/settings_profile_card.h"
#include "shared/navigation/app_navigation.h"
#include "shared/navigation/desktop_state.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/label_style.h"
#include "shared/widgets/page_gradient_background.h"

#include <QAbstractButton>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <utility>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace nimbrel {
namespace {

constexpr auto kSettingsPageArea = u"Settings";
constexpr auto kChatAsset = u"assets/icons/profile/message.svg";
constexpr auto kLogoAsset = u"assets/logo.png";
constexpr auto kHighlightFade = 120ms;
constexpr int kTileHeightRouted = 54;
constexpr int kTileHeightEmbedded = 44;
// Used by both the tile and TileGroup, which computes where its dividers start from this and
// kIconSquareRouted; change either and the two still line up.
constexpr int kTilePadX = 14;
constexpr int kIconSquareRouted = 30;
constexpr int kIconSquareEmbedded = 26;
constexpr double kIconSquareRadius = 7;
constexpr int kSettingsPageTitleSize = 15;
constexpr int kSettingsPageSubtitleSize = 13;
constexpr int kSettingsPageChevron = 14;
constexpr int kGroupGapRouted = 16;
constexpr int kGroupGapEmbedded = 10;
constexpr int kGroupMarginX = 16;
constexpr int kEmbeddedMarginX = 8;
constexpr double kGroupRadius = 12;
constexpr int kSettingsPageFooterSize = 12;
constexpr int kSettingsPageSheetRowHeight = 52;
constexpr int kSettingsPageLogoSide = 72;

// Linear blend of each channel, alpha included: t = 0 gives a, t = 1 gives b. Nothing clamps t, so
// callers keep it within 0..1.
QColor mixed(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(
        float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
        float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

// The white line icon inside a tile's coloured square.
void paintTileIcon(QPainter &p, SettingsTileIcon icon, const QRectF &box, const QColor &color)
{
    // The translate and scale below would otherwise leak into the caller, which goes on painting
    // the chevron and the text in widget coordinates.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The shapes are drawn on a 24 by 24 grid and scaled to the box, pen included. A standalone
    // icon box is 18 px wide, so u = 0.75 and the 2-unit pen comes out 1.5 px thick; embedded it
    // is 15.6 px, so u = 0.65 and the pen is 1.3 px.
    const double u = box.width() / 24.0;
    p.translate(box.topLeft());
    p.scale(u, u);
    p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (icon) {
    case SettingsTileIcon::Wallet:
        p.drawRoundedRect(QRectF(3, 6, 18, 13), 2.5, 2.5);
        p.drawLine(QPointF(5, 6), QPointF(16, 3));
        p.drawRoundedRect(QRectF(14, 10.5, 7, 4.5), 1.5, 1.5);
        break;
    case SettingsTileIcon::Bell: {
        QPainterPath bell;
        bell.moveTo(6, 17);
        bell.lineTo(6, 11);
        bell.cubicTo(6, 7, 8.5, 4.5, 12, 4.5);
        bell.cubicTo(15.5, 4.5, 18, 7, 18, 11);
        bell.lineTo(18, 17);
        bell.closeSubpath();
        p.drawPath(bell);
        p.drawLine(QPointF(4, 17), QPointF(20, 17));
        // drawArc counts in sixteenths of a degree, counter-clockwise from three o'clock. Starting
        // at 180 and sweeping 180 more gives the lower half, the clapper under the rim.
        p.drawArc(QRectF(10, 17, 4, 4), 180 * 16, 180 * 16);
        break;
    }
    case SettingsTileIcon::Padlock:
        p.drawRoundedRect(QRectF(5, 11, 14, 10), 2, 2);
        // The upper half of an ellipse whose middle lies at y = 10; the two short lines below
        // carry its ends down to the body, which starts at y = 11.
        p.drawArc(QRectF(8, 4, 8, 12), 0, 180 * 16);
        p.drawLine(QPointF(8, 10), QPointF(8, 11));
        p.drawLine(QPointF(16, 10), QPointF(16, 11));
        break;
    case SettingsTileIcon::Cloud: {
        QPainterPath cloud;
        cloud.moveTo(7, 18);
        // Unlike drawArc, arcTo takes whole degrees, and a negative sweep runs clockwise. It also
        // draws a line from the current point to the start of each arc, which joins the three
        // bumps into one outline.
        cloud.arcTo(QRectF(2.5, 10, 8, 8), 270, -180);
        cloud.arcTo(QRectF(6.5, 5, 10, 10), 160, -150);
        cloud.arcTo(QRectF(14, 10, 8, 8), 90, -180);
        cloud.closeSubpath();
        p.drawPath(cloud);
        break;
    }
    case SettingsTileIcon::Devices:
        p.drawRoundedRect(QRectF(2.5, 5, 14, 10), 1.5, 1.5);
        p.drawLine(QPointF(6, 19), QPointF(13, 19));
        p.drawLine(QPointF(9.5, 15), QPointF(9.5, 19));
        p.drawRoundedRect(QRectF(16, 9, 6, 11), 1.5, 1.5);
        break;
    case SettingsTileIcon::Globe:
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.drawEllipse(QRectF(8, 3, 8, 18));
        p.drawLine(QPointF(3, 12), QPointF(21, 12));
        break;
    case SettingsTileIcon::Brightness: {
        p.drawEllipse(QRectF(7, 7, 10, 10));
        p.setBrush(color);
        // From twelve o'clock counter-clockwise through 180 degrees, so the left half of the disc
        // is filled. The brush is set for this one shape and cleared again afterwards.
        p.drawPie(QRectF(7, 7, 10, 10), 90 * 16, 180 * 16);
        p.setBrush(Qt::NoBrush);
        for (int i = 0; i < 8; ++i) {
            // Saving and restoring on each turn keeps the rotations from adding up: ray i stands
            // at exactly 45 * i degrees, reaching from 8 to 10 units off the centre, clear of the
            // disc of radius 5.
            p.save();
            p.translate(12, 12);
            p.rotate(45.0 * i);
            p.drawLine(QPointF(0, -8), QPointF(0, -10));
            p.restore();
        }
        break;
    }
    case SettingsTileIcon::Smile:
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.drawArc(QRectF(7.5, 8, 9, 8), -20 * 16, -140 * 16);
        // With a round-capped pen a point comes out as a dot as wide as the pen, which is how the
        // eyes here and the dots of the question and info icons are made.
        p.drawPoint(QPointF(9, 9.5));
        p.drawPoint(QPointF(15, 9.5));
        break;
    case SettingsTileIcon::Question:
        p.drawEllipse(QRectF(3, 3, 18, 18));
        // Starts at the left, runs clockwise over the top and stops at 180 - 250 = -70 degrees,
        // just right of the bottom, where the short stem takes over.
        p.drawArc(QRectF(9, 7, 6, 5.5), 180 * 16, -250 * 16);
        p.drawLine(QPointF(12, 12.5), QPointF(12, 14));
        p.drawPoint(QPointF(12, 17));
        break;
    case SettingsTileIcon::Info:
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.drawLine(QPointF(12, 11), QPointF(12, 17));
        p.drawPoint(QPointF(12, 7.5));
        break;
    case SettingsTileIcon::Chat:
        // Nothing to draw: SettingsTile::paintEvent renders this icon from an SVG asset and does
        // not call this function for it.
        break;
    }
    p.restore();
}

// A rounded card around its tiles; standalone a thin line parts two tiles.
class TileGroup : public QWidget {
public:
    TileGroup(Presentation presentation, QWidget *parent)
        : QWidget(parent)
        , m_presentation(presentation)
    {
        m_rows = new QVBoxLayout(this);
        m_rows->setContentsMargins(0, 4, 0, 4);
        // Tiles must touch, since the divider is painted at the top edge of a row and not in a gap
        // between rows.
        m_rows->setSpacing(0);
    }
    void add(SettingsTile *tile) { m_rows->addWidget(tile); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = AppTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath card;
        card.addRoundedRect(QRectF(rect()), kGroupRadius, kGroupRadius);
        // Painted by the parent and therefore beneath the tiles, which leave their own background
        // unfilled when standalone.
        p.fillPath(card, theme.isDark() ? theme.inputFill : theme.canvas);
        if (m_presentation == Presentation::Embedded) {
            return;
        }
        p.setPen(QPen(theme.divider, 0.5));
        // Starting at 1 skips the top edge of the first tile, so n tiles get n - 1 lines. The
        // layout holds nothing but widgets added through add(), so widget() is not null here.
        for (int i = 1; i < m_rows->count(); ++i) {
            const QWidget *row = m_rows->itemAt(i)->widget();
            // Half of the 0.5 px pen width, so that the line lies inside the row and covers its
            // top half pixel.
            const double y = row->geometry().top() + 0.25;
            // Starts where the titles do: 14 + 30 + 12 = 56 px, the same sum
            // SettingsTile::paintEvent arrives at for a standalone tile.
            p.drawLine(QPointF(kTilePadX + kIconSquareRouted + 12, y), QPointF(width(), y));
        }
    }

private:
    Presentation m_presentation;
    QVBoxLayout *m_rows;
};

// A choice sheet: its title, then one row per option with an optional subtitle and a check mark.
class SelectionSheet : public QWidget {
public:
    struct Option {
        QString label;
        QString subtitle;
        bool selected = false;
        // May be left empty; the row then does nothing of its own when clicked.
        std::function<void()> onTap;
    };

    // Builds its rows once from the options as they are at that moment. The selected mark is a
    // snapshot, and a row does not move it when tapped; whoever opens the sheet also decides when
    // it closes.
    SelectionSheet(const QString &title, QList<Option> options)
        : m_options(std::move(options))
    {
        setObjectName(u"selectionSheet"_s);
        const AppTheme &theme = AppTheme::current();
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 16, 0, 16);
        column->setSpacing(0);
        auto *heading = new QLabel(title, this);
        heading->setObjectName(u"selectionSheetTitle"_s);
        heading->setAlignment(Qt::AlignCenter);
        QFont font = heading->font();
        font.setPixelSize(17);
        font.setWeight(QFont::DemiBold);
        heading->setFont(font);
        column->addWidget(heading);
        column->addSpacing(8);
        for (int i = 0; i < m_options.size(); ++i) {
            column->addWidget(new Row(m_options[i], i, theme, this));
        }
    }

private:
    class Row : public QAbstractButton {
    public:
        Row(const Option &option, int index, const AppTheme &theme, QWidget *parent)
            : QAbstractButton(parent)
            , m_option(option)
            , m_theme(theme)
        {
            // The index makes the name unique within the sheet: the first row is
            // selectionOption_0.
            setObjectName(u"selectionOption_"_s + QString::number(index));
            setProperty("checkedOption", option.selected);
            setCursor(Qt::PointingHandCursor);
            // A row with a subtitle is 52 + 12 = 64 px high, a plain one 52 px.
            setFixedHeight(option.subtitle.isEmpty() ? kSettingsPageSheetRowHeight
                                                     : kSettingsPageSheetRowHeight + 12);
            setText(option.label);
            // Connected in the constructor, so the option's action runs before any clicked handler
            // the opener adds later, such as the one that closes the sheet.
            connect(this, &QAbstractButton::clicked, this, [this] {
                if (m_option.onTap) {
                    m_option.onTap();
                }
            });
        }

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            if (isDown() || underMouse()) {
                p.fillRect(rect(), m_theme.inputFill);
            }
            QFont label = font();
            label.setPixelSize(16);
            const QFontMetrics lm(label);
            // Keeps the text clear of the check mark, which is centred 32 px from the right edge
            // and reaches 6 px to either side, so 18 px stay free between them.
            const int textRight = width() - 56;
            int top = (height() - lm.height()) / 2;
            if (!m_option.subtitle.isEmpty()) {
                // 18 is the 2 px gap plus the 16 px subtitle line, so label and subtitle are
                // centred as one block. With a label 20 px high in a 64 px row, top is (64 - 20 -
                // 18) / 2 = 13.
                top = (height() - lm.height() - 18) / 2;
            }
            p.setFont(label);
            p.setPen(m_theme.textColor);
            p.drawText(QRect(24, top, textRight - 24, lm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       m_option.label);
            if (!m_option.subtitle.isEmpty()) {
                QFont small = font();
                small.setPixelSize(12);
                p.setFont(small);
                p.setPen(m_theme.secondaryText);
                p.drawText(QRect(24, top + lm.height() + 2, textRight - 24, 16),
                           Qt::AlignLeft | Qt::AlignVCenter, m_option.subtitle);
            }
            if (m_option.selected) {
                p.setPen(QPen(m_theme.brand(), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                const QPointF c(width() - 32, height() / 2.0);
                p.drawPolyline(QList<QPointF>{c + QPointF(-6, 0), c + QPointF(-2, 4), c + QPointF(6, -5)});
            }
        }

    private:
        Option m_option;
        // A reference and not a copy, so the theme object has to outlive the row.
        const AppTheme &m_theme;
    };

    QList<Option> m_options;
};

// The about sheet's two round actions: an icon above its label (no behaviour of their own).
class AboutAction : public QAbstractButton {
public:
    AboutAction(bool star, const QString &label, QWidget *parent)
        : QAbstractButton(parent)
        , m_star(star)
    {
        setText(label);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(96, 60);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = AppTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(theme.brand(), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The centre of the glyph. The star reaches 10 px up and down at most, so it ends above
        // the label, which begins at y = 30.
        const QPointF c(width() / 2.0, 14);
        if (m_star) {
            QPolygonF star;
            // Ten corners 36 degrees apart, alternating between radius 10 and 4.5. Starting at -90
            // degrees puts the first tip straight up, because y grows downwards: corner 0 is at
            // (0, -10) from the centre, corner 1 at about (2.6, -3.6).
            for (int i = 0; i < 10; ++i) {
                const double r = i % 2 ? 4.5 : 10;
                const double a = -M_PI / 2 + i * M_PI / 5;
                star << c + QPointF(r * std::cos(a), r * std::sin(a));
            }
            p.drawPolygon(star);
        } else {
            // Three small nodes, then two lines that run from the left one towards the two on the
            // right.
            p.drawEllipse(c + QPointF(7, -7), 2.5, 2.5);
            p.drawEllipse(c + QPointF(-7, 0), 2.5, 2.5);
            p.drawEllipse(c + QPointF(7, 7), 2.5, 2.5);
            p.drawLine(c + QPointF(-5, -1), c + QPointF(5, -6));
            p.drawLine(c + QPointF(-5, 1), c + QPointF(5, 6));
        }
        p.setPen(theme.textColor);
        p.drawText(QRect(0, 30, width(), 24), Qt::AlignCenter, text());
    }

private:
    bool m_star;
};

QLabel *centredLabel(const QString &text, int size, const QColor &color, bool bold, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    styleLabel(label, size, bold ? QFont::Bold : QFont::Normal, color);
    return label;
}

// The language setter answers whether the choice was stored; the sheet does not wait for it.
QCoro::Task<> setLanguageQuietly(QPointer<LanguageNotifier> notifier, AppLanguage language)
{
    // The pointer is a by-value parameter and so lives in the coroutine frame; the check covers a
    // notifier destroyed before the body runs.
    if (notifier) {
        // The local keeps the task in the frame for the whole wait. Its bool is dropped, which
        // gives spawn() the plain Task<> it is handed.
        QCoro::Task<bool> setting = notifier->setLanguage(language);
        co_await setting;
    }
}

} // namespace

SettingsTile::SettingsTile(QString titleKey, SettingsTileIcon icon, QColor tint, Presentation presentation,
                           std::optional<DesktopPanelType> panel, std::function<void()> onTap,
                           QWidget *parent)
    : QWidget(parent)
    , m_titleKey(std::move(titleKey))
    , m_icon(icon)
    , m_tint(std::move(tint))
    , m_presentation(presentation)
    , m_panel(panel)
    , m_onTap(std::move(onTap))
{
    // Built from the translation key and not the translated title, so it stays the same in every
    // language, for example settingsTile_devices.
    setObjectName(u"settingsTile_"_s + m_titleKey);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFixedHeight(presentation == Presentation::Embedded ? kTileHeightEmbedded : kTileHeightRouted);
    // Owned by the tile and found again by object name in setSelected() and paintEvent(), so the
    // name has to match in all three places. It starts at 1, fully shown, and runs only when the
    // selection changes.
    auto *fade = new AnimationController(kHighlightFade, this);
    fade->setObjectName(u"tileHighlight"_s);
    fade->setValue(1);
    // update() is overloaded, and the empty qOverload picks the form that repaints the whole tile,
    // once per step of the fade.
    connect(fade, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
}

QSize SettingsTile::sizeHint() const
{
    // The height was fixed in the constructor, so height() is already final; the width is only a
    // wish that the layout may stretch.
    return {240, height()};
}

void SettingsTile::setSubtitle(const QString &subtitle)
{
    // rebuild() calls this on every provider change, so equal text is filtered out here before it
    // costs a repaint.
    if (m_subtitle != subtitle) {
        m_subtitle = subtitle;
        update();
    }
}

void SettingsTile::setSelected(bool selected)
{
    // rebuild() sets the selection of each tile on every notification. Without this return, an
    // unrelated change such as a new device count would restart the fade of the tile that is
    // already lit.
    if (m_selected == selected) {
        return;
    }
    m_selected = selected;
    if (auto *fade = findChild<AnimationController *>(u"tileHighlight"_s)) {
        // Rewinds before running, so a change in the middle of a fade starts over from nothing. On
        // deselection the fade runs too, but paintEvent() applies it only to a lit tile, and the
        // highlight goes at once.
        fade->setValue(0);
        fade->forward();
    }
    update();
}

void SettingsTile::tap()
{
    if (m_onTap) {
        m_onTap();
    }
}

void SettingsTile::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_hovered = true;
    update();
}

void SettingsTile::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hovered = false;
    update();
}

void SettingsTile::mouseReleaseEvent(QMouseEvent *event)
{
    // The widget that took the press also gets the release, even when the pointer has left it.
    // Testing the position lets the user cancel a tap by dragging off the tile.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        tap();
    }
}

void SettingsTile::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = AppTheme::current();
    const bool embedded = m_presentation == Presentation::Embedded;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The selection shows only when embedded; a standalone tile keeps its plain look whatever
    // m_selected says.
    const bool lit = embedded && m_selected;
    if (embedded) {
        QColor accent = theme.brand();
        accent.setAlphaF(theme.isDark() ? 0.28f : 0.14f);
        // Selection wins over hover, so moving the pointer across the lit tile does not change its
        // colour.
        QColor target = lit ? accent : (m_hovered ? theme.inputFill : QColor(Qt::transparent));
        const auto *fade = findChild<AnimationController *>(u"tileHighlight"_s);
        // Falls back to the finished state if the controller is not found.
        const double t = fade ? fade->curvedValue() : 1.0;
        // Only the lit colour fades in; hover appears and goes at once because its t is fixed at
        // 1. In the light theme the lit alpha is 0.14, so at t = 0.5 it stands at 0.07.
        const QColor shown = mixed(QColor(Qt::transparent), target, lit ? t : 1.0);
        QPainterPath back;
        back.addRoundedRect(QRectF(rect()).adjusted(4, 1, -4, -1), 8, 8);
        p.fillPath(back, shown);
    }
    const int square = embedded ? kIconSquareEmbedded : kIconSquareRouted;
    // Centred vertically: (54 - 30) / 2 = 12 px from the top when standalone, (44 - 26) / 2 = 9 px
    // when embedded.
    const QRectF squareBox(kTilePadX, (height() - square) / 2.0, square, square);
    QPainterPath squarePath;
    squarePath.addRoundedRect(squareBox, kIconSquareRadius, kIconSquareRadius);
    p.fillPath(squarePath, m_tint);
    const QRectF iconBox = squareBox.adjusted(square * 0.2, square * 0.2, -square * 0.2, -square * 0.2);
    if (m_icon == SettingsTileIcon::Chat) {
        // Rendered for the device pixel ratio of this screen, so the icon stays sharp on a
        // high-density display.
        const AppIcon icon(QString::fromUtf16(kChatAsset), iconBox.width(), Qt::white);
        p.drawPixmap(iconBox.topLeft(), icon.render(devicePixelRatioF()));
    } else {
        paintTileIcon(p, m_icon, iconBox, Qt::white);
    }

    // From here the row is filled from the right: chevron, then subtitle, and the title gets what
    // is left. A standalone tile 358 px wide goes 344, 330, 324; a 60 px subtitle takes 264 to
    // 324, and with its 8 px gap the title keeps 56 to 256, which is 200 px.
    double right = width() - kTilePadX;
    if (!embedded) {
        right -= kSettingsPageChevron;
        const QPointF c(right + kSettingsPageChevron / 2.0, height() / 2.0);
        p.setPen(QPen(theme.secondaryText, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QList<QPointF>{c + QPointF(-2.5, -5), c + QPointF(2.5, 0), c + QPointF(-2.5, 5)});
        right -= 6;
    }
    QFont subtitle = font();
    subtitle.setPixelSize(kSettingsPageSubtitleSize);
    double subtitleWidth = 0;
    if (!m_subtitle.isEmpty()) {
        // The subtitle is measured in full and never shortened; when space runs out it is the
        // title that gets elided.
        subtitleWidth = QFontMetricsF(subtitle).horizontalAdvance(m_subtitle);
        p.setFont(subtitle);
        p.setPen(theme.secondaryText);
        p.drawText(QRectF(right - subtitleWidth, 0, subtitleWidth, height()),
                   Qt::AlignRight | Qt::AlignVCenter, m_subtitle);
        subtitleWidth += 8;
    }
    QFont title = font();
    title.setPixelSize(kSettingsPageTitleSize);
    // The weight has to be set before the text is measured below, because the bolder font is wider
    // and elides earlier.
    if (lit) {
        title.setWeight(QFont::DemiBold);
    }
    p.setFont(title);
    p.setPen(lit ? theme.brand() : theme.textColor);
    const double left = squareBox.right() + 12;
    // Translated on each paint, so a language change needs no more than a repaint. The namespace
    // is spelled out because plain tr would find QObject::tr inside this class.
    const QString text = QFontMetricsF(title).elidedText(nimbrel::tr(m_titleKey), Qt::ElideRight,
                                                         right - subtitleWidth - left);
    p.drawText(QRectF(left, 0, right - subtitleWidth - left, height()), Qt::AlignLeft | Qt::AlignVCenter,
               text);
}

SettingsPage::SettingsPage(Presentation presentation, QWidget *parent)
    : QWidget(parent)
    , m_presentation(presentation)
{
    setObjectName(u"settingsPage"_s);
    const bool embedded = presentation == Presentation::Embedded;
    m_background = PageGradientBackground::layer(this, AppTheme::current().isDark());

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(u"settingsScroll"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    auto *body = new QWidget;
    body->setAutoFillBackground(false);
    scroll->setWidget(body);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    auto *column = new QVBoxLayout(body);
    const int marginX = embedded ? kEmbeddedMarginX : kGroupMarginX;
    column->setContentsMargins(marginX, 0, marginX, 16);
    column->setSpacing(embedded ? kGroupGapEmbedded : kGroupGapRouted);
    m_card = new SettingsProfileCard(presentation, body);
    column->addWidget(m_card);

    // Turns a page factory into a tap handler. The factory runs on the tap, and only when
    // standalone, since openPage() does not call it when embedded; no page is built ahead of time.
    const auto page = [this](std::function<QWidget *()> make, DesktopPanelType type) {
        return [this, make = std::move(make), type] { openPage(make, type); };
    };
    struct TileSpec {
        // Serves as translation key, as part of the tile's object name and as the key for tile().
        // rebuild() looks up devices, language and appearance by these strings, so renaming one
        // here would silently stop its subtitle.
        const char16_t *key;
        SettingsTileIcon icon;
        QRgb tint;
        // Left empty for tiles that open a sheet in both presentations; such a tile is never
        // highlighted.
        std::optional<DesktopPanelType> panel;
        std::function<void()> onTap;
    };
    // Each inner list becomes one card, and the order here is the order on screen.
    const QList<QList<TileSpec>> groups = {
        {
            {u"st_wallet", SettingsTileIcon::Wallet, settings_colors::kTileGreen,
             DesktopPanelType::settingsWallet,
             [this] {
                 // Does not go through openPage(), because standalone the wallet is reached by a
                 // router path and not by a page made here. If no router is found the tap does
                 // nothing.
                 if (m_presentation == Presentation::Embedded) {
                     NIMBREL_CHECK(hasProviderContainer(), return );
                     providerContainer()
                         .read(desktopProfileProvider)
                         .set({.type = DesktopPanelType::settingsWallet, .id = u"wallet"_s});
                 } else if (Router *router = AppNavigation::routerOf(this)) {
                     router->push(u"/wallet"_s);
                 }
             }},
            {u"notification_settings", SettingsTileIcon::Bell, settings_colors::kTileRed,
             DesktopPanelType::settingsNotification,
             page([] { return new NotificationSettingsPage(Presentation::Standalone); },
                  DesktopPanelType::settingsNotification)},
            {u"privacy", SettingsTileIcon::Padlock, settings_colors::kTileIndigo,
             DesktopPanelType::settingsPrivacy,
             page([] { return new PrivacySettingsPage(Presentation::Standalone); },
                  DesktopPanelType::settingsPrivacy)},
            {u"data_storage", SettingsTileIcon::Cloud, settings_colors::kTileTeal,
             DesktopPanelType::settingsDataStorage,
             page([] { return new DataStoragePage(Presentation::Standalone); },
                  DesktopPanelType::settingsDataStorage)},
        },
        {
            {u"chat_settings", SettingsTileIcon::Chat, kBrandColor, DesktopPanelType::settingsChatSettings,
             page([] { return new ChatSettingsPage(Presentation::Standalone); },
                  DesktopPanelType::settingsChatSettings)},
            {u"devices", SettingsTileIcon::Devices, settings_colors::kTileOrange,
             DesktopPanelType::settingsDevices,
             [this] {
                 // The extra callback asks for a new device count. Embedded, openPage() runs it
                 // straight after switching the panel; standalone it is handed on to pushOnRoot().
                 openPage([] { return new DevicesPage(Presentation::Standalone); },
                          DesktopPanelType::settingsDevices,
                          [self = QPointer<SettingsPage>(this)] {
                              // The callback may be run after this page is gone, hence the guarded
                              // pointer in place of a bare this.
                              if (self) {
                                  self->countDevicesAgain();
                              }
                          });
             }},
        },
        {
            {u"language", SettingsTileIcon::Globe, settings_colors::kTileCyan, std::nullopt,
             [this] { openLanguageSheet(); }},
            {u"appearance", SettingsTileIcon::Brightness, settings_colors::kTileGrey, std::nullopt,
             [this] { openThemeSheet(); }},
        },
        {
            {u"stickers_emoji", SettingsTileIcon::Smile, settings_colors::kTileYellow,
             DesktopPanelType::settingsStickers,
             page([] { return new StickersPage(Presentation::Standalone); },
                  DesktopPanelType::settingsStickers)},
            {u"faq", SettingsTileIcon::Question, settings_colors::kTileGreen, DesktopPanelType::settingsFaq,
             page([] { return new FAQPage(Presentation::Standalone); }, DesktopPanelType::settingsFaq)},
            {u"about", SettingsTileIcon::Info, kBrandColor, DesktopPanelType::settingsAbout,
             [this] {
                 // Embedded, about is a panel like the others and can be highlighted; standalone
                 // it is a sheet over this page.
                 if (m_presentation == Presentation::Embedded) {
                     NIMBREL_CHECK(hasProviderContainer(), return );
                     providerContainer()
                         .read(desktopProfileProvider)
                         .set({.type = DesktopPanelType::settingsAbout, .id = u"about"_s});
                 } else {
                     openAboutSheet();
                 }
             }},
        },
    };
    for (const QList<TileSpec> &specs : groups) {
        auto *group = new TileGroup(presentation, body);
        for (const TileSpec &spec : specs) {
            auto *tile =
                new SettingsTile(QString::fromUtf16(spec.key), spec.icon, QColor::fromRgba(spec.tint),
                                 presentation, spec.panel, spec.onTap, group);
            group->add(tile);
            // One flat list across all groups, which lets tile() and rebuild() ignore how the
            // tiles are grouped.
            m_tiles.append(tile);
        }
        m_groups.append(group);
        column->addWidget(group);
    }
    m_footer = new QLabel(body);
    m_footer->setObjectName(u"settingsFooter"_s);
    m_footer->setAlignment(Qt::AlignCenter);
    column->addWidget(m_footer);
    // Takes up the spare height, so the groups stay at the top when the page is taller than its
    // content.
    column->addStretch();

    ProviderContainer &c = providerContainer();
    // The watches come after the tiles and the footer because rebuild() writes to both. They share
    // one callback, since rebuild() reads all the state anew and does not need to know what
    // changed.
    m_version = c.watch(appVersionProvider, [this] { rebuild(); });
    m_devices = c.watch(deviceCountProvider, [this] { rebuild(); });
    m_themeMode = c.watch(themeModeProvider, [this] { rebuild(); });
    m_language = c.watch(languageProvider, [this] { rebuild(); });
    if (embedded) {
        // Watched only when embedded. Standalone m_panel stays empty, which rebuild() takes as no
        // open panel.
        m_panel = c.watch(desktopProfileProvider, [this] { rebuild(); });
    }
    // Colours first, then texts: rebuild() also repaints the tiles, which read the theme and the
    // translations while painting.
    followThemeAndLanguage(this, [this] {
        applyTheme();
        rebuild();
    });
}

SettingsPage::~SettingsPage() = default;

// A plain search by translation key that returns nullptr for an unknown one, so callers test the
// result. The tile still belongs to its group.
SettingsTile *SettingsPage::tile(const QString &titleKey) const
{
    for (SettingsTile *tile : m_tiles) {
        if (tile->titleKey() == titleKey) {
            return tile;
        }
    }
    return nullptr;
}

QString SettingsPage::footerText() const
{
    return m_footer->text();
}

// Opens a page the way the presentation calls for. The page argument is a factory, so nothing is
// created when only the desktop panel has to switch.
void SettingsPage::openPage(const std::function<QWidget *()> &page, DesktopPanelType panel,
                            std::function<void()> done)
{
    if (m_presentation == Presentation::Embedded) {
        // The highlight is not touched here; it follows when the watch on this provider runs
        // rebuild().
        providerContainer()
            .read(desktopProfileProvider)
            .set({.type = panel, .id = desktopPanelTypeValueName(panel)});
        // There is no closing to wait for when a panel switches, so done runs at once and not when
        // the user leaves the panel.
        if (done) {
            done();
        }
        return;
    }
    pushOnRoot(page(), desktopPanelTypeValueName(panel), std::move(done));
}

void SettingsPage::countDevicesAgain()
{
    NIMBREL_CHECK(hasProviderContainer(), return );
    // The tile is not written here; the new count reaches it through the m_devices watch.
    providerContainer().invalidate(deviceCountProvider);
}

// Returns the route of the opened sheet, or nullptr when there is no provider container. The check
// mark shows the language at the time of opening.
ModalRoute *SettingsPage::openLanguageSheet()
{
    NIMBREL_CHECK(hasProviderContainer(), return nullptr);
    LanguageNotifier &language = providerContainer().read(languageProvider);
    const AppLanguage current = language.state();
    // The row actions hold this guarded pointer and not the page, so a choice still works, or is
    // quietly ignored, whatever has been destroyed by then.
    const QPointer<LanguageNotifier> notifier(&language);
    QList<SelectionSheet::Option> options;
    for (const AppLanguage choice : AppLanguage::values()) {
        // The language's own display name, not a translated key, and also what rebuild() puts in
        // the tile's subtitle.
        options.append({.label = choice.displayName(),
                        .subtitle = {},
                        .selected = choice == current,
                        .onTap = [notifier, choice] {
                            if (notifier) {
                                spawn(kSettingsPageArea, setLanguageQuietly(notifier, choice));
                            }
                        }});
    }
    auto *content = new SelectionSheet(nimbrel::tr(u"language"_s), options);
    // Replaces the general name set by the SelectionSheet constructor, so the two choice sheets
    // can be told apart.
    content->setObjectName(u"languageSheet"_s);
    ModalRoute *route = pushModalBottomSheet(this, content);
    // Any button inside the sheet closes it, and today those are the option rows alone. This
    // connection is newer than the row's own, so the choice is started first and the sheet closes
    // without waiting for it to be stored.
    for (QAbstractButton *row : content->findChildren<QAbstractButton *>()) {
        connect(row, &QAbstractButton::clicked, route, [route] { route->close(); });
    }
    return route;
}

ModalRoute *SettingsPage::openThemeSheet()
{
    NIMBREL_CHECK(hasProviderContainer(), return nullptr);
    ThemeModeNotifier &themeMode = providerContainer().read(themeModeProvider);
    const ThemeMode current = themeMode.state();
    QPointer<ThemeModeNotifier> notifier(&themeMode);
    // Binds a mode now and returns the handler that applies it later, with the same guarded
    // notifier for all three rows.
    const auto choose = [notifier](ThemeMode mode) {
        return [notifier, mode] {
            if (notifier) {
                spawn(kSettingsPageArea, notifier->setThemeMode(mode));
            }
        };
    };
    QList<SelectionSheet::Option> options = {
        {.label = nimbrel::tr(u"system_mode"_s),
         .subtitle = nimbrel::tr(u"theme_auto_switch"_s),
         .selected = current == ThemeMode::System,
         .onTap = choose(ThemeMode::System)},
        {.label = nimbrel::tr(u"light_mode"_s),
         .subtitle = {},
         .selected = current == ThemeMode::Light,
         .onTap = choose(ThemeMode::Light)},
        {.label = nimbrel::tr(u"dark_mode"_s),
         .subtitle = {},
         .selected = current == ThemeMode::Dark,
         .onTap = choose(ThemeMode::Dark)},
    };
    auto *content = new SelectionSheet(nimbrel::tr(u"appearance"_s), options);
    content->setObjectName(u"themeSheet"_s);
    ModalRoute *route = pushModalBottomSheet(this, content);
    for (QAbstractButton *row : content->findChildren<QAbstractButton *>()) {
        connect(row, &QAbstractButton::clicked, route, [route] { route->close(); });
    }
    return route;
}

// Built afresh on each opening, with the texts and colours of that moment; only the version line
// is kept up to date while the sheet is open.
ModalRoute *SettingsPage::openAboutSheet()
{
    const AppTheme &theme = AppTheme::current();
    auto *content = new QWidget;
    content->setObjectName(u"aboutSheet"_s);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(10);
    auto *logo = new QLabel(content);
    logo->setObjectName(u"aboutLogo"_s);
    logo->setAlignment(Qt::AlignCenter);
    const QPixmap pixmap(AppIcon::resourcePath(QString::fromUtf16(kLogoAsset)));
    // If the logo cannot be loaded the label stays empty and the rest of the sheet is laid out as
    // usual.
    if (!pixmap.isNull()) {
        logo->setPixmap(pixmap.scaled(kSettingsPageLogoSide, kSettingsPageLogoSide, Qt::KeepAspectRatio,
                                      Qt::SmoothTransformation));
    }
    column->addWidget(logo, 0, Qt::AlignHCenter);
    column->addWidget(centredLabel(nimbrel::tr(u"app_name"_s), 20, theme.textColor, true, content));
    // Starts empty; showVersion fills it right below and again on each change, so a version that
    // arrives late still shows up.
    auto *version = centredLabel({}, 13, theme.secondaryText, false, content);
    version->setObjectName(u"aboutVersion"_s);
    column->addWidget(version);
    const auto showVersion = [version] {
        NIMBREL_CHECK(hasProviderContainer(), return );
        version->setText(
            SettingsRootRules::aboutVersionText(providerContainer().read(appVersionProvider).state()));
    };
    showVersion();
    // The label is the context object, so the connection ends with it and the captured pointer is
    // not used after the sheet is destroyed.
    connect(&providerContainer().read(appVersionProvider), &AppVersionNotifier::changed, version,
            showVersion);
    column->addWidget(centredLabel(nimbrel::tr(u"st_app_slogan"_s), 14, theme.secondaryText, false, content));
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    auto *rate = new AboutAction(true, nimbrel::tr(u"st_rate"_s), content);
    rate->setObjectName(u"aboutRate"_s);
    actions->addWidget(rate);
    actions->addStretch();
    auto *share = new AboutAction(false, nimbrel::tr(u"share"_s), content);
    share->setObjectName(u"aboutShare"_s);
    actions->addWidget(share);
    actions->addStretch();
    column->addLayout(actions);
    auto *links = new QHBoxLayout;
    links->addStretch();
    const auto linkButton = [&](const QString &key, const QString &name) {
        // The link target is a dummy: the label does not open links itself but emits
        // linkActivated, which is connected further down. Escaping keeps a character such as & or
        // < in a translation from being read as markup.
        auto *button = new QLabel(u"<a href=\"#\">%1</a>"_s.arg(nimbrel::tr(key).toHtmlEscaped()), content);
        button->setObjectName(name);
        button->setTextFormat(Qt::RichText);
        button->setCursor(Qt::PointingHandCursor);
        return button;
    };
    QLabel *agreement = linkButton(u"st_user_agreement"_s, u"aboutUserAgreement"_s);
    QLabel *privacy = linkButton(u"st_privacy_policy"_s, u"aboutPrivacyPolicy"_s);
    links->addWidget(agreement);
    links->addWidget(centredLabel(u"|"_s, 13, theme.divider, false, content));
    links->addWidget(privacy);
    links->addStretch();
    column->addLayout(links);

    ModalRoute *route = pushModalBottomSheet(this, content);
    // Made after the sheet is pushed because the handlers need its route. Each one closes the
    // sheet before it pushes the agreement page, and the page is created only on the click.
    const auto openAgreement = [route](AgreementType type) {
        return [route, type] {
            route->close();
            pushOnRoot(new AgreementPage(type), u"agreement"_s, {});
        };
    };
    connect(agreement, &QLabel::linkActivated, route, openAgreement(AgreementType::UserAgreement));
    connect(privacy, &QLabel::linkActivated, route, openAgreement(AgreementType::PrivacyPolicy));
    return route;
}

// Brings footer, subtitles and highlight in line with the current state. It can run any number of
// times, as it only overwrites, and setSubtitle() and setSelected() ignore values that have not
// changed.
void SettingsPage::rebuild()
{
    // A watch that is not set yet is skipped, so this can be called at any point once the footer
    // exists; until then the footer shows just the app name.
    if (m_version) {
        m_footer->setText(SettingsRootRules::footerText(m_version->state()));
    } else {
        m_footer->setText(nimbrel::tr(u"app_name"_s));
    }
    if (SettingsTile *devices = tile(u"devices"_s)) {
        if (m_devices) {
            // The previous subtitle goes in along with the state, and the answer is kept for the
            // next call, so the rule can build on the text last shown.
            m_deviceSubtitle = SettingsRootRules::deviceSubtitle(m_devices->state(), m_deviceSubtitle);
        }
        devices->setSubtitle(m_deviceSubtitle);
    }
    if (SettingsTile *language = tile(u"language"_s); language && m_language) {
        language->setSubtitle(m_language->state().displayName());
    }
    if (SettingsTile *appearance = tile(u"appearance"_s); appearance && m_themeMode) {
        appearance->setSubtitle(nimbrel::tr(SettingsRootRules::themeModeKey(m_themeMode->state())));
    }
    // Empty when standalone, where no panel is watched; then no tile can match.
    const std::optional<DesktopPanelType> open =
        m_panel ? std::optional<DesktopPanelType>(m_panel->state().type) : std::nullopt;
    for (SettingsTile *tile : m_tiles) {
        // Both sides must hold a value before they are compared. With settingsPrivacy open, only
        // the privacy tile is lit, while the language tile, having no panel, stays dark.
        tile->setSelected(m_presentation == Presentation::Embedded && tile->panelType() && open &&
                          *tile->panelType() == *open);
        // Needed even if nothing above changed: titles are translated in paintEvent(), so after a
        // language switch this repaint is what shows the new text.
        tile->update();
    }
}

// Sets only what is stored in widgets, namely the background variant and the footer's font and
// palette. The groups read the theme while painting and need just a repaint.
void SettingsPage::applyTheme()
{
    const AppTheme &theme = AppTheme::current();
    if (auto *background = qobject_cast<PageGradientBackground *>(m_background)) {
        background->setDark(theme.isDark());
    }
    QFont font = m_footer->font();
    font.setPixelSize(kSettingsPageFooterSize);
    m_footer->setFont(font);
    QPalette palette = m_footer->palette();
    QColor faint = theme.secondaryText;
    // The same colour as the tile subtitles at 70 percent opacity, so the footer stands back
    // behind them.
    faint.setAlphaF(0.7f);
    palette.setColor(QPalette::WindowText, faint);
    m_footer->setPalette(palette);
    for (QWidget *group : m_groups) {
        group->update();
    }
}

} // namespace nimbrel
