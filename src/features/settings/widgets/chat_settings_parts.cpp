/*
 * Draws the chat settings' controls by hand and keeps them in step with the theme and the
 * language. The widgets with labels hold translation keys, which callbacks passed to
 * followThemeAndLanguage() turn into text and colours, while the painted ones look both up in
 * paintEvent(). A switch row reports the user's clicks through toggled(); setValue() brings a
 * value in without a signal, and the switch corrects its knob at the next paint. The card depends
 * on addRow() naming its divider widgets, because its paintEvent() finds them by that name to draw
 * the lines.
 */
#include "features/settings/widgets/chat_settings_parts.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_theme.h"
#include "core/widgets/animation_controller.h"
#include "core/widgets/follow_theme_and_language.h"
#include "features/settings/utils/chat_look_rules.h"
#include "features/settings/utils/settings_colors.h"
#include "shared/widgets/label_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace nimbrel {
namespace {

constexpr int kChatSettingsPartsRowPadX = 16;
constexpr int kRowPadY = 12;
constexpr int kChatSettingsPartsTitleSize = 16;
constexpr int kChatSettingsPartsSubtitleSize = 13;
constexpr int kHeaderSize = 13;
constexpr int kChatSettingsPartsHeaderPadX = 16;
constexpr int kHeaderPadTop = 20;
constexpr int kHeaderPadBottom = 8;
constexpr double kChatSettingsPartsCardRadius = 12;
constexpr double kChatSettingsPartsHairline = 0.5;
constexpr int kChatSettingsPartsDividerInset = 16;
constexpr int kBubbleTextSize = 14;
constexpr int kBubblePadX = 12;
constexpr int kBubblePadY = 8;
constexpr double kPreviewBubbleRadius = 16;
// Radius of the single corner that shows the sender's side; the other three corners use
// kPreviewBubbleRadius.
constexpr double kTailRadius = 4;
constexpr int kBubbleMaxWidth = 260;
constexpr int kChatSettingsPartsOptionIcon = 22;
constexpr int kOptionTextSize = 13;
constexpr double kOptionRadius = 12;
constexpr int kChatSettingsPartsHandleWidth = 36;
constexpr int kChatSettingsPartsHandleHeight = 5;
constexpr int kSheetTitleSize = 17;

} // namespace

// Read from the current theme at each call, so code that paints or restyles after a theme change
// gets the new colour.
QColor chatSettingsAccent()
{
    return AppTheme::current().brand();
}

ToggleSwitch::ToggleSwitch(QWidget *parent)
    : QAbstractButton(parent)
    , m_slide(new AnimationController(150ms, this))
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    connect(m_slide, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    // The checked state changes at once and the knob follows it: a toggle sets the target, and
    // each step of the slide asks for a repaint.
    connect(this, &QAbstractButton::toggled, this, [this](bool on) { m_slide->animateTo(on ? 1 : 0); });
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    // A change made with signals blocked does not reach m_slide, which leaves the knob resting at
    // the end that contradicts isChecked(). Both branches then jump to the right end without a
    // slide. They test only the two resting states, so a slide under way is left alone.
    if (m_slide->status() == AnimationController::Status::Dismissed && isChecked()) {
        m_slide->setValue(1);
    } else if (m_slide->status() == AnimationController::Status::Completed && !isChecked()) {
        m_slide->setValue(0);
    }
    const double t = m_slide->value();
    const bool dark = AppTheme::current().isDark();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor off =
        QColor::fromRgba(dark ? settings_colors::kSwitchOffDark : settings_colors::kSwitchOffLight);
    const QColor on = QColor::fromRgba(settings_colors::kSwitchGreen);
    // Mixes each channel by how far the knob has moved: at t = 0.5 the track is halfway between
    // the two colours. No alpha is passed, so the track is opaque.
    const QColor track = QColor::fromRgbF(float(off.redF() + (on.redF() - off.redF()) * t),
                                          float(off.greenF() + (on.greenF() - off.greenF()) * t),
                                          float(off.blueF() + (on.blueF() - off.blueF()) * t));
    QPainterPath pill;
    pill.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    p.fillPath(pill, track);
    // Leaves a gap of 2 on every side. At 51 by 31 the knob is 27 wide and x runs from 2 to 22, so
    // its right edge stops at 49.
    const double knob = height() - 4;
    const double x = 2 + (width() - knob - 4) * t;
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor(0, 0, 0, 30), 0.5));
    p.drawEllipse(QRectF(x, 2, knob, knob));
}

SwitchTile::SwitchTile(QString titleKey, QString subtitleKey, QWidget *parent)
    : QWidget(parent)
    , m_titleKey(std::move(titleKey))
    , m_subtitleKey(std::move(subtitleKey))
    , m_title(new QLabel(this))
    , m_switch(new ToggleSwitch(this))
{
    setObjectName(u"switchTile_"_s + m_titleKey);
    m_switch->setObjectName(u"switch_"_s + m_titleKey);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kChatSettingsPartsRowPadX, kRowPadY, kChatSettingsPartsRowPadX, kRowPadY);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_title);
    // An empty key means no subtitle: m_subtitle stays null, which retranslate() tests for, and
    // the title stands alone beside the switch.
    if (!m_subtitleKey.isEmpty()) {
        m_subtitle = new QLabel(this);
        m_subtitle->setWordWrap(true);
        texts->addWidget(m_subtitle);
    }
    row->addLayout(texts, 1);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    // Listens to clicked() because setChecked() does not emit it, so a value set by code is not
    // reported as the user's choice. The button has already switched by then, and the argument is
    // the new state.
    connect(m_switch, &QAbstractButton::clicked, this, [this](bool on) { Q_EMIT toggled(on); });
    followThemeAndLanguage(this, [this] { retranslate(); });
}

void SwitchTile::setValue(bool on)
{
    // Blocking also holds back the button's toggled(), so no slide starts; the repaint asked for
    // below lets ToggleSwitch::paintEvent() put the knob in place.
    const QSignalBlocker quiet(m_switch);
    m_switch->setChecked(on);
    m_switch->update();
}

// A click on the switch itself is consumed by the button and does not arrive here, so it cannot
// toggle twice. Elsewhere the release must still be inside the row. Going through click() takes
// the same path as a direct click and does nothing while the switch is disabled.
void SwitchTile::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        m_switch->click();
    }
}

void SwitchTile::retranslate()
{
    const AppTheme &theme = AppTheme::current();
    m_title->setText(nimbrel::tr(m_titleKey));
    styleLabel(m_title, kChatSettingsPartsTitleSize, QFont::Normal, theme.textColor);
    if (m_subtitle) {
        m_subtitle->setText(nimbrel::tr(m_subtitleKey));
        styleLabel(m_subtitle, kChatSettingsPartsSubtitleSize, QFont::Normal, theme.secondaryText);
    }
}

SectionHeader::SectionHeader(QString key, QWidget *parent)
    : QWidget(parent)
    , m_key(std::move(key))
    , m_label(new QLabel(this))
{
    setObjectName(u"sectionHeader_"_s + m_key);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kChatSettingsPartsHeaderPadX, kHeaderPadTop, kChatSettingsPartsHeaderPadX,
                            kHeaderPadBottom);
    row->addWidget(m_label);
    followThemeAndLanguage(this, [this] {
        // Capitals are applied to the translation, not to the key, which has to stay as written
        // for the lookup.
        m_label->setText(nimbrel::tr(m_key).toUpper());
        styleLabel(m_label, kHeaderSize, QFont::Medium, AppTheme::current().secondaryText);
    });
}

SettingsCard::SettingsCard(QWidget *parent)
    : QWidget(parent)
    , m_rows(new QVBoxLayout(this))
{
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
}

void SettingsCard::addRow(QWidget *row)
{
    // The divider goes in front of a row and the first row gets none, so three rows give two
    // dividers and no line below the last.
    if (m_count > 0) {
        auto *line = new QWidget(this);
        line->setFixedHeight(1);
        // This widget only reserves one pixel of height; paintEvent() looks it up by this exact
        // name, so both strings must change together.
        line->setObjectName(u"settingsDivider"_s);
        m_rows->addWidget(line);
    }
    m_rows->addWidget(row);
    ++m_count;
}

void SettingsCard::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = AppTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kChatSettingsPartsCardRadius, kChatSettingsPartsCardRadius);
    p.fillPath(shape, theme.isDark() ? QColor::fromRgba(settings_colors::kCardDark) : QColor(Qt::white));
    QPen pen(theme.divider);
    pen.setWidthF(kChatSettingsPartsHairline);
    p.setPen(pen);
    // The divider widgets paint nothing, so lines drawn by the card show through them. The search
    // stops at direct children, which keeps dividers deeper inside a row out of it. Each line
    // starts at the inset of 16 and runs to the right edge.
    for (QWidget *line : findChildren<QWidget *>(u"settingsDivider"_s, Qt::FindDirectChildrenOnly)) {
        const double y = line->geometry().center().y();
        p.drawLine(QPointF(kChatSettingsPartsDividerInset, y), QPointF(width(), y));
    }
}

PreviewBubble::PreviewBubble(QString textKey, Side side, QWidget *parent)
    : QWidget(parent)
    , m_textKey(std::move(textKey))
    , m_side(side)
{
    setObjectName(u"previewBubble_"_s + m_textKey);
    // With a fixed policy the layout takes sizeHint() as the bubble's size. Another language
    // changes the extent of the text, which is why the callback below calls updateGeometry() as
    // well as update().
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    followThemeAndLanguage(this, [this] {
        updateGeometry();
        update();
    });
}

void PreviewBubble::setColor(const QColor &color)
{
    m_color = color;
    update();
}

// Derived from the bubble's colour at each call, so setColor() has no second value to keep in
// step.
QColor PreviewBubble::textColor() const
{
    return previewBubbleTextColor(m_color);
}

QSize PreviewBubble::sizeHint() const
{
    QFont font = this->font();
    font.setPixelSize(kBubbleTextSize);
    const QFontMetrics metrics(font);
    // Text wraps at 260 - 24 = 236 pixels, and the padding is added back afterwards: a text
    // measuring 100 by 17 gives a bubble of 124 by 33.
    const QRect text = metrics.boundingRect(QRect(0, 0, kBubbleMaxWidth - 2 * kBubblePadX, 1000),
                                            Qt::TextWordWrap, nimbrel::tr(m_textKey));
    return {text.width() + 2 * kBubblePadX, text.height() + 2 * kBubblePadY};
}

void PreviewBubble::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    const double r = kPreviewBubbleRadius;
    const double tail = kTailRadius;
    const bool outgoing = m_side == Side::Outgoing;
    QPainterPath path;
    path.moveTo(box.left() + r, box.top());
    // The outline runs clockwise from the top edge, one quarter turn per corner, and arcTo() adds
    // the straight edges between them. An outgoing bubble gets radius 4 at the bottom right and 16
    // at the bottom left; an incoming one has them swapped.
    path.arcTo(QRectF(box.right() - 2 * r, box.top(), 2 * r, 2 * r), 90, -90);
    const double br = outgoing ? tail : r;
    path.arcTo(QRectF(box.right() - 2 * br, box.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    const double bl = outgoing ? r : tail;
    path.arcTo(QRectF(box.left(), box.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.arcTo(QRectF(box.left(), box.top(), 2 * r, 2 * r), 180, -90);
    path.closeSubpath();
    p.fillPath(path, m_color);
    // Font size, padding and wrapping must match sizeHint(), or the text could break into more
    // lines than the bubble has room for.
    QFont font = this->font();
    font.setPixelSize(kBubbleTextSize);
    p.setFont(font);
    p.setPen(textColor());
    p.drawText(box.adjusted(kBubblePadX, kBubblePadY, -kBubblePadX, -kBubblePadY),
               Qt::TextWordWrap | Qt::AlignLeft, nimbrel::tr(m_textKey));
}

CustomOptionButton::CustomOptionButton(Icon icon, QString labelKey, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_labelKey(std::move(labelKey))
{
    setObjectName(u"option_"_s + m_labelKey);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(sizeHint().height());
}

void CustomOptionButton::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = AppTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kOptionRadius, kOptionRadius);
    p.fillPath(box, theme.inputFill);
    const QColor accent = chatSettingsAccent();
    QPen pen(accent, 1.8);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // In a button of 120 by 64 the icon covers x 49 to 71 and y 10 to 32. The label then starts at
    // 36 and has 26 pixels of height, ending 2 above the bottom.
    const QRectF icon(width() / 2.0 - kChatSettingsPartsOptionIcon / 2.0, 10, kChatSettingsPartsOptionIcon,
                      kChatSettingsPartsOptionIcon);
    if (m_icon == Icon::Photos) {
        p.drawRoundedRect(icon.adjusted(1, 3, -1, -3), 3, 3);
        p.drawEllipse(QPointF(icon.left() + 7, icon.top() + 9), 2, 2);
        p.drawPolyline(QPolygonF{{icon.left() + 2, icon.bottom() - 5},
                                 {icon.left() + 9, icon.top() + 12},
                                 {icon.right() - 2, icon.bottom() - 4}});
    } else {
        // The palette is an outlined circle with four filled dots, so the pen is dropped and the
        // brush set between the two; dot positions count from the icon's top left corner.
        p.drawEllipse(icon.adjusted(1, 1, -1, -1));
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        for (const QPointF &dot : {QPointF(7, 8), QPointF(12, 6), QPointF(16, 10), QPointF(7, 14)}) {
            p.drawEllipse(icon.topLeft() + dot, 1.8, 1.8);
        }
    }
    QFont font = this->font();
    font.setPixelSize(kOptionTextSize);
    p.setFont(font);
    p.setPen(theme.textColor);
    p.drawText(QRectF(0, icon.bottom() + 4, width(), height() - icon.bottom() - 6),
               Qt::AlignHCenter | Qt::AlignTop, nimbrel::tr(m_labelKey));
}

SheetHeader::SheetHeader(QString titleKey, QWidget *parent)
    : QWidget(parent)
    , m_titleKey(std::move(titleKey))
    , m_title(new QLabel(this))
    , m_done(nullptr)
{
    // Configured through a QPushButton pointer because setFlat() is not part of QAbstractButton,
    // the type m_done is kept as.
    auto *done = new QPushButton(this);
    done->setFlat(true);
    m_done = done;
    m_done->setObjectName(u"sheetDoneButton"_s);
    m_done->setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kChatSettingsPartsRowPadX, 16, 8, 8);
    row->addWidget(m_title, 1);
    row->addWidget(m_done);
    // The header only passes the click on; closing is up to whoever listens to done().
    connect(m_done, &QAbstractButton::clicked, this, &SheetHeader::done);
    followThemeAndLanguage(this, [this] {
        const AppTheme &theme = AppTheme::current();
        m_title->setText(nimbrel::tr(m_titleKey));
        styleLabel(m_title, kSheetTitleSize, QFont::DemiBold, theme.textColor);
        m_done->setText(nimbrel::tr(u"done"_s));
        QPalette p = m_done->palette();
        p.setColor(QPalette::ButtonText, chatSettingsAccent());
        m_done->setPalette(p);
    });
}

void SheetHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor handle = AppTheme::current().secondaryText;
    handle.setAlphaF(0.4f);
    p.setPen(Qt::NoPen);
    p.setBrush(handle);
    // The handle ends at y = 11, above the row's top margin of 16, so it stays clear of the title.
    // The radius of 2.5 is half its height, which rounds the ends fully.
    p.drawRoundedRect(QRectF((width() - kChatSettingsPartsHandleWidth) / 2.0, 6,
                             kChatSettingsPartsHandleWidth, kChatSettingsPartsHandleHeight),
                      2.5, 2.5);
}

} // namespace nimbrel
