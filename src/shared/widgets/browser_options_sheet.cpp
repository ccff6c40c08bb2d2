/*
 * Builds the sheet as one column of heading, option rows and Cancel, and paints the rounded
 * background with its drag handle. The constructor picks the rows from a local table by what the
 * model allows and connects each to choose(), which closes the surrounding modal route and then
 * calls the callback. The heading takes its colours at construction, while the rows and the
 * background read the current theme at each paint.
 */
#include "shared/widgets/browser_options_sheet.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_theme.h"
#include "core/widgets/elided_text.h"
#include "core/widgets/modal_route.h"
#include "core/widgets/shapes.h"
#include "shared/widgets/glyph_icon.h"
#include "shared/widgets/in_app_browser.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace nimbrel {
namespace {

constexpr double kBrowserOptionsSheetRadius = 12;
constexpr int kBrowserOptionsSheetHandleWidth = 36;
constexpr int kBrowserOptionsSheetHandleHeight = 5;
constexpr int kHandleMargin = 8;
constexpr int kBrowserOptionsSheetSidePadding = 16;
constexpr int kBrowserOptionsSheetRowHeight = 52;
constexpr int kBrowserOptionsSheetIconSize = 22;
constexpr int kBrowserOptionsSheetIconGap = 16;
constexpr int kBrowserOptionsSheetTitleLines = 2;
constexpr int kCancelHeight = 48;
constexpr int kBrowserOptionsSheetBottomPadding = 12;

// One option: its glyph, then its label; the whole row reacts to a click.
class BrowserOptionsSheetOptionRow : public QAbstractButton {
public:
    BrowserOptionsSheetOptionRow(Glyph glyph, const QString &label, QWidget *parent)
        : QAbstractButton(parent)
        , m_glyph(glyph)
    {
        setText(label);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(kBrowserOptionsSheetRowHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Makes Qt repaint the row when the pointer enters or leaves; the tint drawn from
        // underMouse() depends on it.
        setAttribute(Qt::WA_Hover);
    }

    // The width is only a hint: the expanding policy lets the column stretch the row to the full
    // sheet.
    QSize sizeHint() const override { return QSize(200, kBrowserOptionsSheetRowHeight); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = AppTheme::current();
        QPainter p(this);
        // The tint is the text colour at 5 % under the pointer and 10 % while pressed, so it
        // follows the theme.
        if (underMouse() || isDown()) {
            QColor hover = theme.textColor;
            hover.setAlphaF(isDown() ? 0.10f : 0.05f);
            p.fillRect(rect(), hover);
        }
        // Centred vertically: (52 - 22) / 2 leaves 15 pixels above and below the glyph.
        const QRectF icon(kBrowserOptionsSheetSidePadding, (height() - kBrowserOptionsSheetIconSize) / 2.0,
                          kBrowserOptionsSheetIconSize, kBrowserOptionsSheetIconSize);
        paintGlyph(p, m_glyph, icon, theme.textColor);
        p.setFont(theme.text(TextRole::BodyLarge).font(p.font()));
        p.setPen(theme.textColor);
        // The label starts at 16 + 22 + 16 = 54 pixels, right of the glyph and its gap.
        p.drawText(QRect(kBrowserOptionsSheetSidePadding + kBrowserOptionsSheetIconSize +
                             kBrowserOptionsSheetIconGap,
                         0, width(), height()),
                   Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    Glyph m_glyph;
};

} // namespace

BrowserOptionsSheet::BrowserOptionsSheet(const Model &model, std::function<void(BrowserOption)> onOption,
                                         QWidget *parent)
    : QWidget(parent)
    , m_onOption(std::move(onOption))
{
    setObjectName(QStringLiteral("browserOptionsSheet"));
    const AppTheme &theme = AppTheme::current();
    auto *column = new QVBoxLayout(this);
    // The top margin is 8 x 2 + 5 = 21 pixels. paintEvent draws the handle from 8 to 13, which
    // leaves another 8 before the first child.
    column->setContentsMargins(0, kHandleMargin * 2 + kBrowserOptionsSheetHandleHeight, 0,
                               kBrowserOptionsSheetBottomPadding);
    column->setSpacing(0);

    if (!model.title.isEmpty()) {
        auto *title = new ElidedText(model.title, this);
        title->setObjectName(QStringLiteral("browserOptionsTitle"));
        title->setFont(theme.text(TextRole::TitleSmall).font(font()));
        title->setColor(theme.textColor);
        title->setAlignment(Qt::AlignHCenter);
        title->setMaxLines(kBrowserOptionsSheetTitleLines);
        title->setContentsMargins(kBrowserOptionsSheetSidePadding, 0, kBrowserOptionsSheetSidePadding, 0);
        auto *url = new ElidedText(model.url, this);
        url->setObjectName(QStringLiteral("browserOptionsUrl"));
        url->setFont(theme.text(TextRole::LabelSmall).font(font()));
        url->setColor(theme.secondaryText);
        url->setAlignment(Qt::AlignHCenter);
        url->setMaxLines(1);
        auto *texts = new QVBoxLayout;
        texts->setContentsMargins(kBrowserOptionsSheetSidePadding, 0, kBrowserOptionsSheetSidePadding,
                                  kHandleMargin);
        texts->setSpacing(2);
        texts->addWidget(title);
        texts->addWidget(url);
        column->addLayout(texts);
    }

    // `key` is looked up for the label and `name` becomes the object name. Both must end in a null
    // character, because fromUtf16 is called without a length.
    struct Row {
        BrowserOption option;
        Glyph glyph;
        const char16_t *key;
        const char16_t *name;
        bool shown;
    };
    // The order here is the order on screen and in rowNames().
    const Row rows[] = {
        {BrowserOption::Back, Glyph::Back, u"ui_browser_back", u"browserOptionBack", model.canGoBack},
        {BrowserOption::Forward, Glyph::Forward, u"ui_browser_forward", u"browserOptionForward",
         model.canGoForward},
        {BrowserOption::Refresh, Glyph::Refresh, u"ui_refresh", u"browserOptionRefresh", true},
        {BrowserOption::CopyLink, Glyph::Copy, u"copy_link", u"browserOptionCopyLink", true},
        {BrowserOption::Share, Glyph::Share, u"share", u"browserOptionShare", true},
        {BrowserOption::OpenInBrowser, Glyph::OpenInBrowser, u"ui_open_in_browser",
         u"browserOptionOpenInBrowser", true},
    };
    for (const Row &row : rows) {
        // A row that is not shown is not created at all, so it has no child widget and no entry in
        // rowNames().
        if (!row.shown) {
            continue;
        }
        auto *button =
            new BrowserOptionsSheetOptionRow(row.glyph, nimbrel::tr(QString::fromUtf16(row.key)), this);
        button->setObjectName(QString::fromUtf16(row.name));
        // Copied out because `row` refers to the local array, which is gone by the time a click
        // arrives.
        const BrowserOption option = row.option;
        connect(button, &QAbstractButton::clicked, this, [this, option] { choose(option); });
        column->addWidget(button);
        m_rows.append(button->objectName());
    }

    auto *cancel = new QPushButton(nimbrel::tr(QStringLiteral("cancel")), this);
    cancel->setObjectName(QStringLiteral("browserOptionsCancel"));
    cancel->setFixedHeight(kCancelHeight);
    cancel->setCursor(Qt::PointingHandCursor);
    setButtonVariant(cancel, ButtonVariant::Text);
    // Cancel closes the route without calling the callback. Outside a modal route the click does
    // nothing.
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (ModalRoute *route = ModalRoute::of(this)) {
            route->close();
        }
    });
    column->addSpacing(kHandleMargin);
    auto *cancelRow = new QHBoxLayout;
    cancelRow->setContentsMargins(kBrowserOptionsSheetSidePadding, 0, kBrowserOptionsSheetSidePadding, 0);
    // The nested layout is there for the side margins: the column itself has none, so that the
    // option rows and their tint reach both edges.
    cancelRow->addWidget(cancel);
    column->addLayout(cancelRow);
}

QStringList BrowserOptionsSheet::rowNames() const
{
    return m_rows;
}

// The route is closed before the callback runs, so whatever the option starts comes after the
// close request. m_onOption is read after close(), which relies on the sheet not being deleted
// inside that call. Without a route the option is still delivered.
void BrowserOptionsSheet::choose(BrowserOption option)
{
    if (ModalRoute *route = ModalRoute::of(this)) {
        route->close();
    }
    // Calling an empty std::function would throw, so a sheet built without a callback just closes.
    if (m_onOption) {
        m_onOption(option);
    }
}

void BrowserOptionsSheet::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = AppTheme::current();
    // Only the top corners are rounded; the lower edge stays straight.
    const QPainterPath path = topRoundedRect(QRectF(rect()), kBrowserOptionsSheetRadius);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(path, theme.bottomSheet.background);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.divider);
    // A corner radius of half the height, 5 / 2 = 2.5, turns the handle's ends into half circles.
    // On a 360 pixel sheet it starts at (360 - 36) / 2 = 162.
    p.drawRoundedRect(QRectF((width() - kBrowserOptionsSheetHandleWidth) / 2.0, kHandleMargin,
                             kBrowserOptionsSheetHandleWidth, kBrowserOptionsSheetHandleHeight),
                      kBrowserOptionsSheetHandleHeight / 2.0, kBrowserOptionsSheetHandleHeight / 2.0);
}

} // namespace nimbrel
