/*
 * Builds the contents of two modal sheets from labels and buttons painted by lambdas. The topic
 * sheet hands a picked or typed name to a callback and closes when the callback returns true,
 * while the audience sheet closes its route with the code of the chosen visibility as the result.
 * Both find their route through ModalRoute::of, so closing works only inside one. Colours are read
 * once during construction and captured by value, since painting happens after the constructor has
 * returned, and an open sheet therefore keeps the colours it was built with.
 */
#include "features/moments/widgets/publish_sheets.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "core/widgets/modal_route.h"
#include "features/moments/models/moment_json.h"
#include "features/moments/widgets/moment_glyphs.h"
#include "features/moments/widgets/moments_colors.h"
#include "features/moments/widgets/publish_glyphs.h"
#include "features/moments/widgets/publish_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace nimbrel {

namespace {

constexpr int kPublishSheetsChipFontPx = 14;

// The label has no parent yet; adding it to a layout gives it one.
QLabel *publishSheetsLabel(const QString &text, int px, const QColor &color,
                           QFont::Weight weight = QFont::Normal)
{
    auto *l = new QLabel(text);
    l->setFont(pixelFont(px, weight));
    // HexArgb keeps the colour's alpha, which the plain name() would drop.
    l->setStyleSheet(u"color: %1; background: transparent;"_s.arg(color.name(QColor::HexArgb)));
    return l;
}

QWidget *dragHandle(const PublishPalette &palette)
{
    auto *handle = new QWidget;
    handle->setFixedSize(36, 4);
    // The radius is half the 4 px height, which rounds the ends fully.
    handle->setStyleSheet(u"background: %1; border-radius: 2px;"_s.arg(palette.faint.name()));
    return handle;
}

// A painted chip or icon button.
class PublishSheetsPaintedButton : public QAbstractButton {
public:
    using Painter = std::function<void(QPainter &, const QRect &, const QAbstractButton &)>;
    // The size is only a hint. The painter gets the button's actual rectangle at each paint, so it
    // must draw to that, and it must not be empty because paintEvent calls it untested.
    PublishSheetsPaintedButton(QSize size, Painter painter)
        : m_size(size)
        , m_painter(std::move(painter))
    {
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The button itself is passed along so that a painter can read live values such as its
        // text or whether the mouse is over it.
        m_painter(p, rect(), *this);
    }

private:
    QSize m_size;
    Painter m_painter;
};

// Chips in wrapping rows.
class ChipFlow : public QWidget {
public:
    // The chips become children of the flow, which then owns them. The list kept by the sheet
    // holds the same pointers without owning them.
    explicit ChipFlow(QList<QAbstractButton *> chips)
        : m_chips(std::move(chips))
    {
        for (QAbstractButton *c : m_chips) {
            c->setParent(this);
        }
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // Measuring and moving run the same code, so the height promised to the layout matches the
    // rows that resizeEvent lays out.
    int heightForWidth(int width) const override { return place(width, false); }
    QSize sizeHint() const override { return {320, heightForWidth(320)}; }

protected:
    void resizeEvent(QResizeEvent *) override { place(width(), true); }

private:
    // Fills rows from the left with gaps of 8 px and returns the total height, moving chips only
    // when asked. At width 320, chips 150, 150 and 100 wide and 34 high give two on the first row;
    // the third would start at 316, so it goes to y 42, and the result is 76. An empty list gives
    // 0.
    int place(int width, bool move) const
    {
        int x = 0;
        int y = 0;
        int rowHeight = 0;
        for (QAbstractButton *c : m_chips) {
            // A chip wider than the row is narrowed to the row's width.
            const QSize s = c->sizeHint().boundedTo(QSize(width, 100));
            // The first chip of a row never wraps, otherwise a chip as wide as the row could leave
            // an empty row above it.
            if (x > 0 && x + s.width() > width) {
                x = 0;
                y += rowHeight + 8;
                rowHeight = 0;
            }
            if (move) {
                c->setGeometry(x, y, s.width(), s.height());
            }
            x += s.width() + 8;
            rowHeight = std::max(rowHeight, s.height());
        }
        return y + rowHeight;
    }
    QList<QAbstractButton *> m_chips;
};

} // namespace

// A hot topic named tea with 12 posts reads "#tea", the flame, then "12". A count of 0 is left out
// rather than shown.
QString hotTopicChipText(const Topic &topic)
{
    QString text = u"#"_s + topic.name;
    if (topic.isHot) {
        text += u" 🔥"_s;
    }
    if (topic.postCount > 0) {
        text += u" "_s + QString::number(topic.postCount);
    }
    return text;
}

// Both callbacks are called without a test, so they must be set. Each returns true when the topic
// was taken and the sheet should close, and false to keep it open.
PublishTopicSheet::PublishTopicSheet(QList<Topic> hotTopics, QStringList chosen, bool dark, int windowHeight,
                                     std::function<bool(const QString &)> addHot,
                                     std::function<bool(const QString &)> addCustom, QWidget *parent)
    : QWidget(parent)
    , m_addHot(std::move(addHot))
    , m_addCustom(std::move(addCustom))
{
    setObjectName(u"publishTopicSheet"_s);
    const PublishPalette palette = PublishPalette::of(dark);
    const QColor accent = AppTheme::current().brand();
    // The height is a fixed share of the window height given at construction. The chip area takes
    // the space left under the other rows and scrolls when it needs more.
    setFixedHeight(int(windowHeight * kHeightFactor));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 12);
    column->setSpacing(10);
    column->addWidget(dragHandle(palette), 0, Qt::AlignHCenter);

    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(
        publishSheetsLabel(nimbrel::tr(u"mo_add_topic"_s), 17, palette.text, QFont::DemiBold));
    titleRow->addStretch();
    m_close = new PublishSheetsPaintedButton(
        QSize(30, 30), [palette](QPainter &p, const QRect &r, const QAbstractButton &) {
            p.setPen(Qt::NoPen);
            p.setBrush(palette.surface);
            p.drawEllipse(QRectF(r));
            // Inset by 8 px on each side, the cross gets a 14 px box inside the 30 px circle.
            paintPublishGlyph(p, PublishGlyph::Cross, QRectF(r).adjusted(8, 8, -8, -8), palette.secondary);
        });
    m_close->setObjectName(u"publishTopicClose"_s);
    connect(m_close, &QAbstractButton::clicked, this, &PublishTopicSheet::closeSheet);
    titleRow->addWidget(m_close);
    column->addLayout(titleRow);

    auto *inputRow = new QHBoxLayout;
    inputRow->setSpacing(8);
    m_input = new QLineEdit;
    m_input->setObjectName(u"publishTopicInput"_s);
    m_input->setPlaceholderText(nimbrel::tr(u"mo_custom_topic_hint"_s));
    m_input->setFont(pixelFont(15));
    m_input->setMinimumHeight(38);
    // The left margin of 30 px clears the hash mark, which sits at x 10 and is 20 px wide. Change
    // them together.
    m_input->setTextMargins(30, 0, 8, 0);
    m_input->setStyleSheet(
        u"QLineEdit { background: %1; color: %2; border: none; border-radius: 10px; }"_s.arg(
            palette.surface.name(), palette.text.name()));
    auto *hash = new PublishSheetsPaintedButton(
        QSize(20, 20), [palette](QPainter &p, const QRect &r, const QAbstractButton &) {
            paintPublishGlyph(p, PublishGlyph::Hash, QRectF(r), palette.secondary);
        });
    // The mark is a child of the input and in no layout, so it is placed by hand. Its y of 9
    // centres 20 px in the minimum height of 38, and clicks on it go through to the input.
    hash->setParent(m_input);
    hash->setAttribute(Qt::WA_TransparentForMouseEvents);
    hash->setGeometry(10, 9, 20, 20);
    // Return and the add button take the same path, and the text is passed on as typed, without
    // trimming.
    connect(m_input, &QLineEdit::returnPressed, this, [this] { submitCustom(m_input->text()); });
    m_add = new PublishSheetsPaintedButton(QSize(64, 38),
                                           [accent](QPainter &p, const QRect &r, const QAbstractButton &b) {
                                               QPainterPath pill;
                                               pill.addRoundedRect(QRectF(r), 10, 10);
                                               p.fillPath(pill, accent);
                                               p.setPen(Qt::white);
                                               p.setFont(pixelFont(15, QFont::DemiBold));
                                               // The text is read at paint time, so it can be set
                                               // after the button is made.
                                               p.drawText(r, Qt::AlignCenter, b.text());
                                           });
    m_add->setText(nimbrel::tr(u"mo_add"_s));
    m_add->setObjectName(u"publishTopicAdd"_s);
    connect(m_add, &QAbstractButton::clicked, this, [this] { submitCustom(m_input->text()); });
    inputRow->addWidget(m_input, 1);
    inputRow->addWidget(m_add);
    column->addLayout(inputRow);

    auto *divider = new QWidget;
    divider->setFixedHeight(1);
    divider->setStyleSheet(u"background: %1;"_s.arg(palette.divider.name()));
    column->addWidget(divider);

    auto *hotRow = new QHBoxLayout;
    hotRow->setSpacing(6);
    auto *flame = new PublishSheetsPaintedButton(
        QSize(18, 18), [](QPainter &p, const QRect &r, const QAbstractButton &) {
            paintPublishGlyph(p, PublishGlyph::Flame, QRectF(r), QColor::fromRgba(kMomentsHotTopic));
        });
    // This button serves only as a picture, so it is kept from taking the mouse.
    flame->setAttribute(Qt::WA_TransparentForMouseEvents);
    hotRow->addWidget(flame);
    hotRow->addWidget(publishSheetsLabel(nimbrel::tr(u"mo_hot_topics"_s), 15, palette.text, QFont::DemiBold));
    hotRow->addStretch();
    column->addLayout(hotRow);

    if (hotTopics.isEmpty()) {
        auto *none = publishSheetsLabel(nimbrel::tr(u"mo_no_hot_topics"_s), 14, palette.secondary);
        none->setObjectName(u"publishNoHotTopics"_s);
        none->setAlignment(Qt::AlignCenter);
        column->addWidget(none, 1);
        // The list of chips stays empty here, and nothing after this point is built. The stretch
        // of 1 gives the message the space the chips would have had.
        return;
    }
    for (int i = 0; i < hotTopics.size(); ++i) {
        const Topic topic = hotTopics[i];
        // Names are compared exactly, including case, and the result is fixed for the life of the
        // chip.
        const bool selected = chosen.contains(topic.name);
        const QString text = hotTopicChipText(topic);
        // The font must match the one the painter sets below, because the chip's width is measured
        // with it. The extra 28 px leaves 14 px on each side of the text.
        const QFontMetrics metrics(pixelFont(kPublishSheetsChipFontPx, QFont::Medium));
        auto *chip = new PublishSheetsPaintedButton(
            QSize(metrics.horizontalAdvance(text) + 28, 34),
            [palette, accent, selected](QPainter &p, const QRect &r, const QAbstractButton &b) {
                QPainterPath pill;
                // The half-pixel inset keeps the 1 px outline inside the chip. A radius of 17 is
                // half the 34 px height, which gives fully round ends.
                pill.addRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 17, 17);
                QColor tint = accent;
                tint.setAlpha(30);
                p.fillPath(pill, selected ? tint : palette.surface);
                if (selected) {
                    p.setPen(QPen(accent, 1));
                    p.drawPath(pill);
                }
                p.setPen(selected ? accent : palette.text);
                p.setFont(pixelFont(kPublishSheetsChipFontPx, QFont::Medium));
                p.drawText(r, Qt::AlignCenter, b.text());
            });
        chip->setText(text);
        chip->setObjectName(u"publishHotTopic_%1"_s.arg(i));
        chip->setProperty("selected", selected);
        // The name is copied into the lambda because the loop's topic is gone by the time of a
        // click. A chip already selected calls the callback too, which decides what that means.
        connect(chip, &QAbstractButton::clicked, this, [this, name = topic.name] {
            if (m_addHot(name)) {
                closeSheet();
            }
        });
        m_chips.append(chip);
    }
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The flow takes the width of the viewport, so its rows wrap there and only the height
    // scrolls.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    auto *flow = new ChipFlow(m_chips);
    flow->setObjectName(u"publishHotTopics"_s);
    scroll->setWidget(flow);
    scroll->viewport()->setAutoFillBackground(false);
    // This has to follow setWidget(), which turns automatic background filling on for the widget
    // it is given.
    flow->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
}

// When the callback refuses the text, the sheet stays open and the input keeps what was typed,
// ready to be corrected.
void PublishTopicSheet::submitCustom(const QString &text)
{
    if (m_addCustom(text)) {
        closeSheet();
    }
}

// Closes without a result, since the callbacks have already delivered the topic. Outside a modal
// route it does nothing.
void PublishTopicSheet::closeSheet()
{
    if (ModalRoute *route = ModalRoute::of(this)) {
        route->close();
    }
}

PublishAudienceSheet::PublishAudienceSheet(MomentVisibility current, bool dark, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"publishAudienceSheet"_s);
    const PublishPalette palette = PublishPalette::of(dark);
    const QColor accent = AppTheme::current().brand();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 16);
    column->setSpacing(0);
    column->addWidget(dragHandle(palette), 0, Qt::AlignHCenter);
    column->addSpacing(14);
    auto *title = publishSheetsLabel(nimbrel::tr(u"mo_who_can_see"_s), 17, palette.text, QFont::DemiBold);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addSpacing(8);
    struct Row {
        MomentVisibility visibility;
        const char16_t *description;
    };
    // The order here is the order of the rows on the sheet. The descriptions are translation keys,
    // looked up in the loop.
    const Row rows[] = {{MomentVisibility::Public, u"mo_vis_public_desc"},
                        {MomentVisibility::Contacts, u"mo_vis_contacts_desc"},
                        {MomentVisibility::Selected, u"mo_vis_selected_desc"},
                        {MomentVisibility::Private, u"mo_vis_private_desc"}};
    for (const Row &row : rows) {
        const bool selected = row.visibility == current;
        const QString name = momentVisibilityLabel(row.visibility);
        const QString description = nimbrel::tr(QString::fromUtf16(row.description));
        const MomentVisibility visibility = row.visibility;
        // The lambda captures by value, since the loop's locals are gone when the row is painted.
        // The selected tint wins over the hover fill, so a selected row looks the same under the
        // mouse.
        auto *button = new PublishSheetsPaintedButton(QSize(360, 64), [=](QPainter &p, const QRect &r,
                                                                          const QAbstractButton &b) {
            if (selected) {
                QColor tint = accent;
                tint.setAlpha(dark ? 40 : 18);
                p.fillRect(r, tint);
            } else if (b.underMouse()) {
                p.fillRect(r, palette.surface);
            }
            // In a row 64 px high the badge spans 12 to 52, and it ends at x 56, 14 px before the
            // text.
            const QRectF badge(16, r.height() / 2.0 - 20, 40, 40);
            QColor badgeFill = selected ? accent : palette.surface;
            if (selected) {
                badgeFill.setAlpha(40);
            }
            p.setPen(Qt::NoPen);
            p.setBrush(badgeFill);
            p.drawEllipse(badge);
            paintMomentGlyph(p, visibilityGlyph(visibility), badge.adjusted(10, 10, -10, -10),
                             selected ? accent : palette.secondary);
            p.setPen(selected ? accent : palette.text);
            p.setFont(pixelFont(16, QFont::Medium));
            // The 120 px taken off the width leave room for the badge on the left and the check on
            // the right. In a row 360 wide the text ends at 310 and the check starts at 316.
            p.drawText(QRectF(70, 12, r.width() - 120, 22), Qt::AlignLeft | Qt::AlignVCenter, name);
            p.setPen(palette.secondary);
            p.setFont(pixelFont(13));
            p.drawText(QRectF(70, 34, r.width() - 120, 20), Qt::AlignLeft | Qt::AlignVCenter, description);
            if (selected) {
                const QRectF check(r.width() - 44, r.height() / 2.0 - 12, 24, 24);
                p.setBrush(accent);
                p.drawEllipse(check);
                paintPublishGlyph(p, PublishGlyph::Check, check.adjusted(4, 4, -4, -4), Qt::white);
            }
        });
        button->setObjectName(u"publishAudience_%1"_s.arg(momentVisibilityCode(visibility)));
        button->setProperty("selected", selected);
        // Makes Qt repaint the row when the mouse enters or leaves, which the hover fill in the
        // painter depends on.
        button->setAttribute(Qt::WA_Hover);
        // The row stretches to the sheet's width, so the 360 in its size hint is only a
        // preference, while the height stays at 64.
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setFixedHeight(64);
        // The code handed to close() is the sheet's result. Picking the current row closes the
        // sheet with the same code as before.
        connect(button, &QAbstractButton::clicked, this, [this, visibility] {
            if (ModalRoute *route = ModalRoute::of(this)) {
                route->close(momentVisibilityCode(visibility));
            }
        });
        m_rows.append(button);
        column->addWidget(button);
    }
}

} // namespace nimbrel
