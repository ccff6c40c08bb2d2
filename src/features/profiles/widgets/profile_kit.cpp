/*
 * Builds and paints the pieces of the profile screens, taking colours from the current theme.
 * Cells keep their text in labels that ignore the mouse, so a release on a cell reaches its own
 * mouseReleaseEvent(), which runs the stored callback. A section adopts its rows, throws away
 * empty ones in the group variant, and works out its hairlines from the rows' geometry each time
 * it paints. The action sheet is built whole in its constructor, pushed as a modal route, and
 * closed by walking up the parents from any widget inside it. Colours put into style sheets are
 * read once at construction; painted ones are read at every paint.
 */
#include "features/profiles/widgets/profile_kit.h"

#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "core/widgets/modal_route.h"
#include "core/widgets/progress_spinner.h"
#include "features/profiles/widgets/profiles_colors.h"
#include "features/profiles/widgets/shared_media_glyphs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSvgRenderer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace nimbrel {

namespace {

constexpr int kWidgetsProfileKitCardRadius = 12; // px
constexpr int kWidgetsProfileKitRowPadding = 16; // px, where a row's content starts
constexpr int kWidgetsProfileKitIconSize = 22;   // px
constexpr int kWidgetsProfileKitIconGap = 14;    // px between the icon and the title
constexpr int kCellHeight = 48;                  // px
constexpr int kWidgetsProfileKitTitlePx = 16;
constexpr int kInfoValuePx = 16;
constexpr int kInfoLabelPx = 13;
constexpr int kWidgetsProfileKitCircle = 52; // px, the action button's circle
constexpr int kGlyphLabelPx = 13;
constexpr int kAssetLabelPx = 12;
constexpr int kSheetEntryHeight = 56;                // px
constexpr int kSheetGap = 8;                         // px
constexpr int kWidgetsProfileKitSheetMaxWidth = 520; // px
// Dynamic property that marks a box made by emptyRow(). isEmptyRow() looks it up by the same name,
// so both have to keep using this constant.
const char *const kEmptyRowProperty = "profileEmptyRow";

// Fill of both cards of the sheet. It is asked for at paint time, so a repaint picks up a changed
// theme.
QColor sheetSurface()
{
    return AppTheme::current().isDark() ? QColor::fromRgba(kProfilesRaised) : QColor(Qt::white);
}

// Turns a picture into a white silhouette. SourceIn keeps the alpha already in the image and
// replaces the colour, so a half-transparent black pixel becomes half-transparent white. A picture
// without transparency would come out as a solid white block.
QImage whitened(QImage image)
{
    // Gives the image an alpha channel, which the silhouette depends on, and a format QPainter can
    // draw on; indexed images cannot be painted.
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), Qt::white);
    return image;
}

// A chevron pointing right.
class Chevron : public QWidget {
public:
    explicit Chevron(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setFixedSize(10, 16);
        // Lets a tap fall through to the cell underneath, which does its own click handling.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(AppTheme::current().secondaryText, 1.8);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        // The points stay 2 px inside the 10 by 16 widget, so the round ends of the 1.8 px pen,
        // which reach 0.9 px further, are not clipped.
        p.drawPolyline(QList<QPointF>{{2, 2}, {8, 8}, {2, 14}});
    }
};

// A full-width strip of the sheet that takes a tap.
class SheetEntry : public QPushButton {
public:
    SheetEntry(const QString &text, const QColor &color, bool bold, QWidget *parent)
        : QPushButton(text, parent)
        , m_color(color)
    {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(kSheetEntryHeight);
        setFont(pixelFont(17, bold ? QFont::DemiBold : QFont::Normal, 0, font()));
    }
    QColor color() const { return m_color; }

protected:
    // Replaces the push button's native look completely: just the pressed tint and the centred
    // text are drawn, and at rest the card's surface shows through.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        if (isDown()) {
            QColor pressed = AppTheme::current().divider;
            p.fillRect(rect(), pressed);
        }
        p.setFont(font());
        p.setPen(m_color);
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    QColor m_color;
};

// Rounded card behind the sheet's entries. Its children paint no background of their own when at
// rest, so the fill and the hairlines drawn here stay visible beneath them.
class SheetCard : public QWidget {
public:
    using QWidget::QWidget;
    QList<int> hairlineAfter; // y positions of the hairlines

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 14, 14);
        p.fillPath(path, sheetSurface());
        p.setPen(QPen(AppTheme::current().divider, 0.5));
        // Direct children come in creation order, which the sheet's constructor keeps the same as
        // the layout order. Labels inside the header are grandchildren and are left out, and so is
        // the layout, which is not a widget.
        const auto children = findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        // Stops before the last child: a header with three entries gets three lines, and the
        // cancel card with its single entry gets none.
        for (int i = 0; i + 1 < children.size(); ++i) {
            // QRect::bottom() is the last row of pixels inside the child, so one more gives its
            // lower edge. An entry 56 px tall at y 0 has bottom 55 and its line at 56.
            const int y = children[i]->geometry().bottom() + 1;
            p.drawLine(QPointF(0, y), QPointF(width(), y));
        }
    }
};

} // namespace

// Works in two steps. Icons that have a shared glyph or file icon are handed on and return before
// the painter's state is changed. The others are line drawings made here, with coordinates as
// fractions of the side s, so the same drawing serves a 22 px cell and a larger picture.
void paintProfileIcon(QPainter &painter, ProfileIcon icon, const QRectF &box, const QColor &color)
{
    switch (icon) {
    case ProfileIcon::None:
        return;
    case ProfileIcon::Photo:
        paintSharedGlyph(painter, SharedGlyph::Image, box, color);
        return;
    case ProfileIcon::Link:
        paintSharedGlyph(painter, SharedGlyph::Link, box, color);
        return;
    case ProfileIcon::File:
        paintFileIcon(painter, FileIconKind::Generic, box, color);
        return;
    case ProfileIcon::Microphone:
        paintSharedGlyph(painter, SharedGlyph::Microphone, box, color);
        return;
    case ProfileIcon::Search:
        paintSharedGlyph(painter, SharedGlyph::Search, box, color);
        return;
    default:
        break;
    }
    // The largest square that fits, centred in the box. A box of 30 by 22 gives s = 22 and a
    // square starting 4 px from its left edge.
    const double s = std::min(box.width(), box.height());
    const QRectF r(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke grows with the icon but does not get thinner than 1.4 px: a side of 24 gives 2
    // px, while a side of 12 would give 1 px and is raised to 1.4.
    QPen pen(color, std::max(1.4, s / 12));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    switch (icon) {
    case ProfileIcon::Group:
        painter.drawEllipse(QRectF(r.left() + s * 0.14, r.top() + s * 0.18, s * 0.3, s * 0.3));
        painter.drawEllipse(QRectF(r.left() + s * 0.56, r.top() + s * 0.18, s * 0.3, s * 0.3));
        // Qt counts arc angles in sixteenths of a degree, so 180 * 16 is a half circle, here the
        // upper one. The full ellipse would reach 1.06 s and leave the square, but its lower half
        // is not drawn.
        painter.drawArc(QRectF(r.left() + s * 0.04, r.top() + s * 0.56, s * 0.5, s * 0.5), 0, 180 * 16);
        painter.drawArc(QRectF(r.left() + s * 0.46, r.top() + s * 0.56, s * 0.5, s * 0.5), 0, 180 * 16);
        break;
    case ProfileIcon::Message:
        painter.drawRoundedRect(QRectF(r.left() + s * 0.12, r.top() + s * 0.18, s * 0.76, s * 0.52), s * 0.1,
                                s * 0.1);
        painter.drawLine(QPointF(r.left() + s * 0.3, r.top() + s * 0.7),
                         QPointF(r.left() + s * 0.22, r.top() + s * 0.86));
        break;
    case ProfileIcon::Mute:
    // Both states share the bell and the short line under it; the diagonal stroke is added for
    // Unmute alone.
    case ProfileIcon::Unmute: {
        QPainterPath bell;
        bell.moveTo(r.left() + s * 0.22, r.top() + s * 0.7);
        bell.lineTo(r.left() + s * 0.3, r.top() + s * 0.4);
        // Angles run counter-clockwise, so a start of 180 with a sweep of -180 goes from the left
        // side over the top to the right. arcTo() first joins the current point to the start of
        // the arc with a straight line.
        bell.arcTo(QRectF(r.left() + s * 0.3, r.top() + s * 0.16, s * 0.4, s * 0.4), 180, -180);
        bell.lineTo(r.left() + s * 0.78, r.top() + s * 0.7);
        bell.closeSubpath();
        painter.drawPath(bell);
        painter.drawLine(QPointF(r.left() + s * 0.44, r.top() + s * 0.82),
                         QPointF(r.left() + s * 0.56, r.top() + s * 0.82));
        if (icon == ProfileIcon::Unmute) {
            painter.drawLine(QPointF(r.left() + s * 0.15, r.top() + s * 0.15),
                             QPointF(r.right() - s * 0.15, r.bottom() - s * 0.15));
        }
        break;
    }
    case ProfileIcon::Leave:
        // A frame open on the right, then an arrow that starts inside it and points out: first the
        // shaft at mid height, then the head.
        painter.drawPolyline(QList<QPointF>{{r.left() + s * 0.5, r.top() + s * 0.16},
                                            {r.left() + s * 0.18, r.top() + s * 0.16},
                                            {r.left() + s * 0.18, r.top() + s * 0.84},
                                            {r.left() + s * 0.5, r.top() + s * 0.84}});
        painter.drawLine(QPointF(r.left() + s * 0.4, r.center().y()),
                         QPointF(r.right() - s * 0.12, r.center().y()));
        painter.drawPolyline(QList<QPointF>{{r.right() - s * 0.28, r.top() + s * 0.34},
                                            {r.right() - s * 0.12, r.center().y()},
                                            {r.right() - s * 0.28, r.top() + s * 0.66}});
        break;
    case ProfileIcon::Share:
        // Three circles, one on the left and two on the right, joined by the two lines below. The
        // lines start and end near the rims so that they do not cross the circles' empty centres.
        painter.drawEllipse(QRectF(r.left() + s * 0.62, r.top() + s * 0.1, s * 0.24, s * 0.24));
        painter.drawEllipse(QRectF(r.left() + s * 0.12, r.top() + s * 0.38, s * 0.24, s * 0.24));
        painter.drawEllipse(QRectF(r.left() + s * 0.62, r.top() + s * 0.66, s * 0.24, s * 0.24));
        painter.drawLine(QPointF(r.left() + s * 0.34, r.top() + s * 0.44),
                         QPointF(r.left() + s * 0.64, r.top() + s * 0.28));
        painter.drawLine(QPointF(r.left() + s * 0.34, r.top() + s * 0.56),
                         QPointF(r.left() + s * 0.64, r.top() + s * 0.72));
        break;
    case ProfileIcon::Edit:
        painter.drawLine(QPointF(r.left() + s * 0.2, r.bottom() - s * 0.2),
                         QPointF(r.right() - s * 0.24, r.top() + s * 0.24));
        painter.drawLine(QPointF(r.left() + s * 0.18, r.bottom() - s * 0.12),
                         QPointF(r.right() - s * 0.12, r.bottom() - s * 0.12));
        break;
    default:
        break;
    }
    // Gives the caller back its pen and render hints. Each drawn case leaves the switch with
    // break, never return, so that this matches the save() above.
    painter.restore();
}

QPixmap profileIconPixmap(ProfileIcon icon, int side, const QColor &color)
{
    constexpr qreal kPixelRatio = 2;
    // Twice as many pixels as the logical size, for sharp results on dense screens: a side of 32
    // allocates 64 by 64.
    QPixmap pixmap(QSize(side, side) * kPixelRatio);
    // Has to be set before the painter is opened, so that the painter works in logical units and
    // the box of `side` by `side` below fills the whole pixmap.
    pixmap.setDevicePixelRatio(kPixelRatio);
    // A new pixmap has undefined contents, so it is cleared before the line art goes on.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paintProfileIcon(painter, icon, QRectF(0, 0, side, side), color);
    return pixmap;
}

// --- section ---------------------------------------------------------------------------------

ProfileSection::ProfileSection(SectionVariant variant, QList<QWidget *> children, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"profileSection"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (QWidget *child : children) {
        // Tested before the row is recorded: an empty row left in m_rows would get a hairline of
        // its own and double the line next to it.
        if (variant == SectionVariant::Group && isEmptyRow(child)) {
            // The section takes over every widget it is given. This one goes into no layout and
            // gets no parent here, so it is deleted; callers must not keep a pointer to an empty
            // row they passed to a group section.
            delete child;
            continue;
        }
        m_rows.append(child);
        // Adding to the layout makes the section the child's parent, and so its owner. m_rows
        // holds plain pointers in the same order.
        column->addWidget(child);
    }
}

QWidget *ProfileSection::emptyRow()
{
    auto *box = new QWidget;
    // Sets the minimum and the maximum height to 0; isEmptyRow() checks the maximum.
    box->setFixedHeight(0);
    box->setProperty(kEmptyRowProperty, true);
    return box;
}

bool ProfileSection::isEmptyRow(const QWidget *widget)
{
    // Needs both the mark and the zero height, so a marked box that is later given room counts as
    // a normal row. Null gives false.
    return widget && widget->property(kEmptyRowProperty).toBool() && widget->maximumHeight() == 0;
}

// Reads the rows' current geometry, so the result is meaningful once the layout has run. With two
// rows of 48 px the first ends at bottom 47 and the one line lies at y = 48, from x = 16 to the
// right edge. No rows or a single row give an empty list.
QList<QLineF> ProfileSection::hairlines() const
{
    QList<QLineF> lines;
    for (int i = 0; i + 1 < m_rows.size(); ++i) {
        const double y = m_rows[i]->geometry().bottom() + 1;
        lines.append(QLineF(kWidgetsProfileKitRowPadding, y, width(), y));
    }
    return lines;
}

// Paints the card and the lines under the rows. A cell fills no background, which is what keeps
// them visible; a row that did would cover the card's rounded corners.
void ProfileSection::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = AppTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), kWidgetsProfileKitCardRadius, kWidgetsProfileKitCardRadius);
    p.fillPath(card, theme.card.background);
    p.setPen(QPen(theme.divider, 0.5));
    for (const QLineF &line : hairlines()) {
        p.drawLine(line);
    }
}

// --- cells -----------------------------------------------------------------------------------

ProfileCell::ProfileCell(Config config, QWidget *parent)
    : QWidget(parent)
    , m_config(std::move(config))
    , m_title(new QLabel(this))
{
    setObjectName(u"profileCell"_s);
    setMinimumHeight(kCellHeight);
    // The hand cursor tells a tappable cell from one that merely shows text.
    if (m_config.onTap) {
        setCursor(Qt::PointingHandCursor);
    }
    auto *row = new QHBoxLayout(this);
    // The icon is painted, not a widget in the layout, so its room is made with the left margin:
    // 16 + 22 + 14 = 52 px with an icon, 16 px without.
    const int left =
        kWidgetsProfileKitRowPadding +
        (m_config.icon != ProfileIcon::None ? kWidgetsProfileKitIconSize + kWidgetsProfileKitIconGap : 0);
    row->setContentsMargins(left, 0, kWidgetsProfileKitRowPadding, 0);
    m_title->setObjectName(u"profileCellTitle"_s);
    // Titles can hold text that looks like markup; plain text shows it literally, where QLabel
    // would otherwise detect and render rich text.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(pixelFont(kWidgetsProfileKitTitlePx, QFont::Normal, 0, font()));
    // Reads m_config, since the `config` parameter has already been moved from at this point.
    m_title->setText(shownTitle());
    // name() gives #rrggbb without alpha, so a translucent title colour is shown opaque.
    m_title->setStyleSheet(u"color: %1;"_s.arg(shownTitleColor().name()));
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_title, 1);
    // The layout reparents the trailing widget, so the cell owns it from here on. Making it ignore
    // the mouse also covers its children, and a tap on the count or chevron counts as a tap on the
    // cell.
    if (m_config.trailing) {
        m_config.trailing->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(m_config.trailing);
    }
}

// A leading text of "A" and a title of "B" are shown as "A B"; without a leading text there is no
// stray space in front.
QString ProfileCell::shownTitle() const
{
    return m_config.leadingText.isEmpty() ? m_config.title : m_config.leadingText + u' ' + m_config.title;
}

QColor ProfileCell::shownTitleColor() const
{
    return m_config.titleColor.value_or(AppTheme::current().textColor);
}

// Returns a box without a parent. It belongs to the caller until it is given to a cell as
// `trailing`, which takes it over.
QWidget *ProfileCell::countTrailing(qint64 count)
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Plain digits with no grouping, whatever the locale: 12345 is shown as "12345".
    auto *label = new QLabel(QString::number(count), box);
    label->setObjectName(u"profileCellCount"_s);
    label->setFont(pixelFont(15, QFont::Normal, 0, label->font()));
    label->setStyleSheet(u"color: %1;"_s.arg(AppTheme::current().secondaryText.name()));
    row->addWidget(label);
    row->addWidget(new Chevron(box));
    return box;
}

QWidget *ProfileCell::arrowTrailing()
{
    return new Chevron;
}

void ProfileCell::paintEvent(QPaintEvent *)
{
    if (m_config.icon == ProfileIcon::None) {
        return;
    }
    QPainter p(this);
    // Centred in the real height, because a cell may grow past its minimum. At 48 px the icon
    // starts at (48 - 22) / 2 = 13.
    const QRectF box(kWidgetsProfileKitRowPadding, (height() - kWidgetsProfileKitIconSize) / 2.0,
                     kWidgetsProfileKitIconSize, kWidgetsProfileKitIconSize);
    paintProfileIcon(p, m_config.icon, box, m_config.iconColor.value_or(AppTheme::current().secondaryText));
}

void ProfileCell::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to the widget that was pressed, even when the pointer has left it. The
    // rect() test lets the user call off a tap by sliding away before letting go.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_config.onTap) {
        m_config.onTap();
    }
}

ProfileInfoCell::ProfileInfoCell(QString value, QString label, std::optional<QColor> valueColor,
                                 std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , m_value(new QLabel(value, this))
    , m_label(new QLabel(label, this))
    , m_onTap(std::move(onTap))
{
    setObjectName(u"profileInfoCell"_s);
    const AppTheme &theme = AppTheme::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kWidgetsProfileKitRowPadding, 10, kWidgetsProfileKitRowPadding, 10);
    column->setSpacing(2);
    m_value->setObjectName(u"profileInfoValue"_s);
    m_value->setTextFormat(Qt::PlainText);
    // A long value wraps and makes the cell taller instead of widening the page.
    m_value->setWordWrap(true);
    m_value->setFont(pixelFont(kInfoValuePx, QFont::Normal, 0, font()));
    m_value->setStyleSheet(u"color: %1;"_s.arg(valueColor.value_or(theme.textColor).name()));
    m_label->setObjectName(u"profileInfoLabel"_s);
    m_label->setFont(pixelFont(kInfoLabelPx, QFont::Normal, 0, font()));
    m_label->setStyleSheet(u"color: %1;"_s.arg(theme.secondaryText.name()));
    for (QLabel *l : {m_value, m_label}) {
        // Makes the whole cell one tap target, so the release handler sees positions in the cell's
        // own coordinates.
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(l);
    }
    if (m_onTap) {
        setCursor(Qt::PointingHandCursor);
    }
}

QString ProfileInfoCell::value() const
{
    return m_value->text();
}

QString ProfileInfoCell::label() const
{
    return m_label->text();
}

void ProfileInfoCell::mouseReleaseEvent(QMouseEvent *event)
{
    // Same rule as for ProfileCell: left button, let go inside the cell, and a callback to run.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
        m_onTap();
    }
}

// --- action button ---------------------------------------------------------------------------

ProfileActionButton::ProfileActionButton(ProfileIcon icon, QString label, std::function<void()> onTap,
                                         QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_labelPx(kGlyphLabelPx)
    , m_spinner(new ProgressSpinner(22, this))
    , m_onTap(std::move(onTap))
{
    setObjectName(u"profileActionButton"_s);
    // The label is kept as the button's text; paintEvent() draws it from there.
    setText(label);
    setCursor(Qt::PointingHandCursor);
    m_spinner->setColor(Qt::white);
    // A glyph button starts idle. Without this the spinner, being a child, would appear together
    // with the button.
    m_spinner->hide();
}

ProfileActionButton::ProfileActionButton(QString assetPath, QString label, bool isLoading,
                                         std::function<void()> onTap, QWidget *parent)
    : QAbstractButton(parent)
    , m_labelPx(kAssetLabelPx)
    , m_spinner(new ProgressSpinner(22, this))
    , m_onTap(std::move(onTap))
{
    setObjectName(u"profileActionButton"_s);
    setText(label);
    setCursor(Qt::PointingHandCursor);
    m_spinner->setColor(Qt::white);
    // m_icon stays None in this constructor, and that is how paintEvent() knows to draw the image.
    loadImage(assetPath);
    setLoading(isLoading);
}

// Loads the asset once into m_image as a white silhouette, so that painting is a plain image copy.
void ProfileActionButton::loadImage(const QString &assetPath)
{
    // Asset paths become Qt resource paths: "a/b.svg" turns into ":/a/b.svg", while a path that
    // already starts with a colon is used unchanged.
    const QString resource = assetPath.startsWith(u':') ? assetPath : u":/"_s + assetPath;
    m_vector = assetPath.endsWith(u".svg"_s, Qt::CaseSensitive);
    // The icon box in paintEvent() is 52 - 2 * 13 = 26 px wide; the image holds twice that for
    // dense screens.
    const int side = 26 * 2;
    if (m_vector) {
        QSvgRenderer renderer(resource);
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        // A new QImage is uninitialised, and the SVG covers just its own shapes, so the rest must
        // be made transparent first.
        image.fill(Qt::transparent);
        QPainter p(&image);
        renderer.render(&p);
        // Ends painting before the image is handed on and copied.
        p.end();
        m_image = whitened(image);
    } else {
        QImage image(resource);
        // A raster file that cannot be read leaves m_image null, and paintEvent() then draws the
        // circle without a picture.
        m_image = image.isNull()
                      ? QImage()
                      : whitened(image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
}

// Swaps the icon for the spinner. The button stays enabled; it is mouseReleaseEvent() that holds
// back the callback while m_loading is set.
void ProfileActionButton::setLoading(bool loading)
{
    m_loading = loading;
    m_spinner->setVisible(loading);
    update();
}

// The width is fixed at 72 px whatever the label's length. The height is the circle, a 6 px gap
// and one line of label: with a 16 px line that makes 52 + 6 + 16 = 74.
QSize ProfileActionButton::sizeHint() const
{
    return {72, kWidgetsProfileKitCircle + 6 +
                    QFontMetrics(pixelFont(m_labelPx, QFont::Normal, 0, font())).height()};
}

void ProfileActionButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Centred across the width and flush with the top; a button 72 px wide has its circle at x =
    // 10.
    const QRectF circle((width() - kWidgetsProfileKitCircle) / 2.0, 0, kWidgetsProfileKitCircle,
                        kWidgetsProfileKitCircle);
    p.setPen(Qt::NoPen);
    // A faint shadow 1.5 px lower. It comes first so that the translucent circle lies on top of
    // it.
    p.setBrush(QColor(0, 0, 0, 20));
    p.drawEllipse(circle.translated(0, 1.5));
    p.setBrush(QColor(255, 255, 255, 46));
    p.setPen(QPen(QColor(255, 255, 255, 89), 1));
    p.drawEllipse(circle);
    // The spinner is 22 px wide, hence the 11. There is no resize handler, so each paint puts it
    // back at the circle's centre.
    m_spinner->move(int(circle.center().x()) - 11, int(circle.center().y()) - 11);
    if (!m_loading) {
        const QRectF iconBox = circle.adjusted(13, 13, -13, -13);
        if (m_icon != ProfileIcon::None) {
            paintProfileIcon(p, m_icon, iconBox, Qt::white);
        } else if (!m_image.isNull()) {
            p.drawImage(iconBox, m_image);
        }
    }
    p.setPen(QColor(255, 255, 255, 242));
    p.setFont(pixelFont(m_labelPx, QFont::Medium, 0, font()));
    p.drawText(QRectF(0, kWidgetsProfileKitCircle + 6, width(), height() - kWidgetsProfileKitCircle - 6),
               Qt::AlignHCenter | Qt::AlignTop, text());
}

void ProfileActionButton::mouseReleaseEvent(QMouseEvent *event)
{
    // Runs first so that the base class clears its pressed state and emits clicked(). m_onTap is
    // not connected to clicked(), so the loading check below holds back the callback but not that
    // signal.
    QAbstractButton::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && !m_loading &&
        m_onTap) {
        m_onTap();
    }
}

// --- action sheet ----------------------------------------------------------------------------

ProfileActionSheet::ProfileActionSheet(ProfileSheetOptions options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    setObjectName(u"profileActionSheet"_s);
    // Leaves the gaps around and between the two cards see-through, so they look like separate
    // pieces.
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kSheetGap, kSheetGap, kSheetGap, kSheetGap);
    column->setSpacing(kSheetGap);
    auto *card = new SheetCard(this);
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(0);
    const QColor grey = AppTheme::current().secondaryText;
    // The header is created when at least one of the texts is present. Otherwise the card starts
    // with its first entry, with no blank strip or extra hairline on top.
    if (!m_options.title.isEmpty() || !m_options.message.isEmpty()) {
        auto *header = new QWidget(card);
        header->setObjectName(u"profileSheetHeader"_s);
        auto *headerColumn = new QVBoxLayout(header);
        headerColumn->setContentsMargins(16, 12, 16, 12);
        if (!m_options.title.isEmpty()) {
            auto *title = new QLabel(m_options.title, header);
            title->setObjectName(u"profileSheetTitle"_s);
            title->setAlignment(Qt::AlignCenter);
            title->setWordWrap(true);
            title->setFont(pixelFont(14, QFont::Bold, 0, font()));
            title->setStyleSheet(u"color: %1;"_s.arg(grey.name()));
            headerColumn->addWidget(title);
        }
        if (!m_options.message.isEmpty()) {
            auto *message = new QLabel(m_options.message, header);
            message->setObjectName(u"profileSheetMessage"_s);
            message->setAlignment(Qt::AlignCenter);
            message->setWordWrap(true);
            message->setFont(pixelFont(13, QFont::Normal, 0, font()));
            message->setStyleSheet(u"color: %1;"_s.arg(grey.name()));
            headerColumn->addWidget(message);
        }
        cardColumn->addWidget(header);
    }
    // Entries are added in the order of the options, so entries()[i] belongs to items[i].
    for (const ProfileSheetItem &item : m_options.items) {
        auto *entry = new SheetEntry(item.title,
                                     item.isDestructive ? QColor::fromRgba(kProfilesDestructive)
                                                        : AppTheme::current().brand(),
                                     false, card);
        entry->setObjectName(u"profileSheetEntry"_s);
        // Copied into the lambda, so the connection does not point into the m_options list.
        const std::function<void()> action = item.onTap;
        connect(entry, &QPushButton::clicked, this, [action] {
            // An item without an action is still shown, and tapping it does nothing.
            if (action) {
                action();
            }
        });
        m_entries.append(entry);
        cardColumn->addWidget(entry);
    }
    column->addWidget(card);
    auto *cancelCard = new SheetCard(this);
    auto *cancelColumn = new QVBoxLayout(cancelCard);
    cancelColumn->setContentsMargins(0, 0, 0, 0);
    auto *cancel = new SheetEntry(m_options.cancelText, AppTheme::current().brand(), true, cancelCard);
    cancel->setObjectName(u"profileSheetCancel"_s);
    // The walk starts at the sheet itself and so finds it at once.
    connect(cancel, &QPushButton::clicked, this, [this] { closeActionSheetOf(this); });
    cancelColumn->addWidget(cancel);
    m_cancel = cancel;
    column->addWidget(cancelCard);
}

ProfileActionSheet *showProfileActionSheet(QWidget *context, ProfileSheetOptions options)
{
    auto *sheet = new ProfileActionSheet(std::move(options));
    ModalOptions route;
    route.placement = ModalPlacement::Bottom;
    route.transition = ModalTransition::SlideUp;
    route.maxWidth = kWidgetsProfileKitSheetMaxWidth;
    // Gives null when the route could not be pushed, so callers should check before using the
    // sheet.
    return ModalRoute::push(context, sheet, route) ? sheet : nullptr;
}

void closeActionSheetOf(QWidget *widget)
{
    // Climbs from the widget to the nearest sheet. A null widget, or one that is not inside a
    // sheet, ends the loop with nothing closed.
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<ProfileActionSheet *>(w)) {
            if (ModalRoute *route = ModalRoute::of(w)) {
                route->close();
            }
            // Stops at the first sheet even if it has no route, so a sheet further out is never
            // closed by mistake.
            return;
        }
    }
}

} // namespace nimbrel
