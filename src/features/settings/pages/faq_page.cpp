/*
 * Builds a searchable page of frequently asked questions, shown as one card per category, with an
 * answer sheet on top when a question is tapped. The search text and every call of the theme and
 * language callback lead to rebuild(), which filters the categories into m_shown and replaces the
 * cards with new ones. Each card paints itself as a whole and works out the tapped row from the
 * mouse position, then hands the question back through a callback to showAnswer(). The list and
 * the empty state take turns in the same space, decided by whether m_shown is empty.
 */
#include "features/settings/pages/faq_page.h"

#include "core/i18n/app_localizations.h"
#include "core/services/alert_feedback.h"
#include "core/theme/app_theme.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/modal_route.h"
#include "core/widgets/snack_bar_host.h"
#include "features/settings/widgets/profile_kit.h"
#include "shared/widgets/label_style.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr int kFaqPageMarginX = 16;
constexpr int kFaqPageSearchHeight = 40;
// The card's fixed height, its painting and rowAt() all use this height and kQuestionHeight, so a
// row is drawn exactly where it is hit.
constexpr int kFaqPageHeaderHeight = 52;
constexpr int kQuestionHeight = 48;
constexpr int kFaqPageIconTile = 30;
constexpr double kFaqPageCardRadius = 12;
constexpr double kAnswerSheetShare = 0.5;

// Draws on a 24 by 24 grid that is scaled to the box, so the pen scales too: in the card's 18
// pixel box a width of 2 becomes 1.5 pixels. The outer save and restore give the caller its own
// transform, pen and brush back.
void paintCategoryIcon(QPainter &p, FaqIcon icon, const QRectF &box, const QColor &color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(box.topLeft());
    p.scale(box.width() / 24.0, box.height() / 24.0);
    p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (icon) {
    case FaqIcon::Rocket: {
        QPainterPath body;
        body.moveTo(12, 2.5);
        body.cubicTo(16, 6, 16.5, 11, 15, 16);
        body.lineTo(9, 16);
        body.cubicTo(7.5, 11, 8, 6, 12, 2.5);
        p.drawPath(body);
        p.drawEllipse(QPointF(12, 9), 1.5, 1.5);
        p.drawLine(QPointF(9, 16), QPointF(6.5, 19));
        p.drawLine(QPointF(15, 16), QPointF(17.5, 19));
        p.drawLine(QPointF(12, 18), QPointF(12, 21.5));
        break;
    }
    case FaqIcon::People:
        p.drawEllipse(QPointF(9, 8), 3.5, 3.5);
        // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock, so
        // 180 * 16 is the upper half of the ellipse: a pair of shoulders.
        p.drawArc(QRectF(3, 13, 12, 10), 0, 180 * 16);
        p.drawEllipse(QPointF(16.5, 9), 2.5, 2.5);
        p.drawArc(QRectF(13, 14, 8, 8), 0, 150 * 16);
        break;
    case FaqIcon::Chat: {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(3, 4, 18, 13), 3, 3);
        p.drawPath(bubble);
        p.drawLine(QPointF(8, 17), QPointF(6, 21));
        p.drawLine(QPointF(6, 21), QPointF(12, 17));
        break;
    }
    case FaqIcon::Compass:
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.drawPolygon(
            QPolygonF{QPointF(15.5, 8.5), QPointF(13.5, 13.5), QPointF(8.5, 15.5), QPointF(10.5, 10.5)});
        break;
    case FaqIcon::Shield: {
        QPainterPath shield;
        shield.moveTo(12, 2.5);
        shield.lineTo(20, 5.5);
        shield.cubicTo(20, 13, 17, 18.5, 12, 21.5);
        shield.cubicTo(7, 18.5, 4, 13, 4, 5.5);
        shield.closeSubpath();
        p.drawPath(shield);
        break;
    }
    case FaqIcon::Gear:
        p.drawEllipse(QPointF(12, 12), 3, 3);
        for (int i = 0; i < 8; ++i) {
            // Each tooth needs its own save and restore, or the moves and turns would add up. The
            // tooth is drawn upwards from the rim at 6.5 out to 9, then turned by 45 degrees times
            // i, which gives eight around the circle.
            p.save();
            p.translate(12, 12);
            p.rotate(45.0 * i);
            p.drawLine(QPointF(0, -6.5), QPointF(0, -9));
            p.restore();
        }
        p.drawEllipse(QPointF(12, 12), 6.5, 6.5);
        break;
    }
    p.restore();
}

// One category: its icon on a tinted tile, its title, the count of questions shown, then a row per
// question with a chevron.
class CategoryCard : public QWidget {
public:
    CategoryCard(const FaqCategory &category, std::function<void(const FaqItem &)> onTap, QWidget *parent)
        : QWidget(parent)
        , m_category(category)
        , m_onTap(std::move(onTap))
    {
        setObjectName(u"faqCard"_s);
        setCursor(Qt::PointingHandCursor);
        // Without tracking, move events arrive only while a button is held, and the hover row
        // would not follow the pointer.
        setMouseTracking(true);
        // No layout or child widgets give the card a size, so it is computed: three questions make
        // 52 + 3 * 48 = 196 pixels.
        setFixedHeight(kFaqPageHeaderHeight + kQuestionHeight * int(category.items.size()));
    }
    QString countText() const
    {
        // One question has its own text, because the counted text takes a number and would not fit
        // the singular.
        if (m_category.items.size() == 1) {
            return nimbrel::tr(u"ss_faq_one_question"_s);
        }
        return nimbrel::tr(u"st_faq_questions_count"_s, {{u"n", m_category.items.size()}});
    }

protected:
    void mouseMoveEvent(QMouseEvent *event) override
    {
        const int row = rowAt(event->position().toPoint());
        // Repaints when the pointer enters another row, not on each pixel it moves.
        if (row != m_hover) {
            m_hover = row;
            update();
        }
    }
    void leaveEvent(QEvent *) override
    {
        m_hover = -1;
        update();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const int row = rowAt(event->position().toPoint());
        // A release over the header gives row -1 and does nothing. The item passed on is a
        // reference into this card's own copy, so it is valid only as long as the card is.
        if (event->button() == Qt::LeftButton && row >= 0 && m_onTap) {
            m_onTap(m_category.items.at(row));
        }
    }
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = AppTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath card;
        card.addRoundedRect(QRectF(rect()), kFaqPageCardRadius, kFaqPageCardRadius);
        p.fillPath(card, theme.isDark() ? theme.inputFill : theme.canvas);
        // Everything after this is cut to the rounded shape; otherwise the hover fill of the last
        // row would square off the bottom corners.
        p.setClipPath(card);
        const QRectF tile(14, (kFaqPageHeaderHeight - kFaqPageIconTile) / 2.0, kFaqPageIconTile,
                          kFaqPageIconTile);
        QColor tint = m_category.accent;
        tint.setAlphaF(0.15f);
        QPainterPath tilePath;
        tilePath.addRoundedRect(tile, 8, 8);
        p.fillPath(tilePath, tint);
        paintCategoryIcon(p, m_category.icon, tile.adjusted(6, 6, -6, -6), m_category.accent);
        QFont title = font();
        title.setPixelSize(16);
        title.setWeight(QFont::DemiBold);
        QFont small = font();
        small.setPixelSize(12);
        // The count is measured before the title is drawn, since the title gets what is left. With
        // a width of 360 and a count 70 wide, the title runs from 56 to 266 and the count starts
        // at 276, a gap of 10.
        const QString count = countText();
        const int countWidth = QFontMetrics(small).horizontalAdvance(count);
        p.setFont(title);
        p.setPen(theme.textColor);
        p.drawText(
            QRectF(tile.right() + 12, 0, width() - tile.right() - 36 - countWidth, kFaqPageHeaderHeight),
            Qt::AlignLeft | Qt::AlignVCenter, m_category.title);
        p.setFont(small);
        p.setPen(theme.secondaryText);
        p.drawText(QRect(width() - 14 - countWidth, 0, countWidth, kFaqPageHeaderHeight),
                   Qt::AlignRight | Qt::AlignVCenter, count);
        QFont question = font();
        question.setPixelSize(14);
        const QFontMetrics qm(question);
        for (int i = 0; i < m_category.items.size(); ++i) {
            const int top = kFaqPageHeaderHeight + i * kQuestionHeight;
            // The hover fill goes down first, so the divider, the text and the chevron stay
            // visible on it.
            if (i == m_hover) {
                p.fillRect(QRect(0, top, width(), kQuestionHeight), theme.inputFill);
            }
            p.setPen(QPen(theme.divider, 0.5));
            // The quarter pixel offset centres the half pixel pen, so the line covers top to top +
            // 0.5 and stays inside its own row.
            p.drawLine(QPointF(14, top + 0.25), QPointF(width(), top + 0.25));
            p.setFont(question);
            p.setPen(theme.textColor);
            // The text ends 36 pixels before the right edge, clear of the chevron centred at 22.
            // The elision uses the same width as the rectangle, so a long question ends in an
            // ellipsis instead of being cut.
            p.drawText(QRect(14, top, width() - 50, kQuestionHeight), Qt::AlignLeft | Qt::AlignVCenter,
                       qm.elidedText(m_category.items.at(i).question, Qt::ElideRight, width() - 50));
            const QPointF c(width() - 22, top + kQuestionHeight / 2.0);
            p.setPen(QPen(theme.secondaryText, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(QList<QPointF>{c + QPointF(-2.5, -5), c + QPointF(2.5, 0), c + QPointF(-2.5, 5)});
        }
    }

private:
    // Turns a position into a question index, or -1 for the header and anything below the last
    // row. With two questions, y = 99 gives 0, y = 100 gives 1 and y = 148 gives -1.
    int rowAt(const QPoint &at) const
    {
        // Needed before the division, which rounds towards zero: y = 10 would give (10 - 52) / 48
        // = 0 and count as the first question.
        if (at.y() < kFaqPageHeaderHeight) {
            return -1;
        }
        const int row = (at.y() - kFaqPageHeaderHeight) / kQuestionHeight;
        return row < m_category.items.size() ? row : -1;
    }

    // A copy, so the card does not depend on the page's m_shown, which rebuild() assigns anew
    // before it deletes the old cards.
    FaqCategory m_category;
    std::function<void(const FaqItem &)> m_onTap;
    // The index of the row under the pointer, -1 for none.
    int m_hover = -1;
};

// The search field's clear button: a small filled circle with a cross.
class ClearButton : public QAbstractButton {
public:
    explicit ClearButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        // The circle drawn is 16 across; the remaining 4 pixels on each side still take clicks.
        setFixedSize(24, 24);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = AppTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(theme.secondaryText);
        p.drawEllipse(QRectF(4, 4, 16, 16));
        p.setPen(QPen(theme.card.background, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(9, 9), QPointF(15, 15));
        p.drawLine(QPointF(15, 9), QPointF(9, 15));
    }
};

// A magnifying glass, crossed out for the empty state.
class SearchMark : public QWidget {
public:
    SearchMark(bool crossed, int side, QWidget *parent)
        : QWidget(parent)
        , m_crossed(crossed)
    {
        setFixedSize(side, side);
        // Lets clicks on the icon through to the search field beneath it, so they place the cursor
        // there.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(width() / 24.0, height() / 24.0);
        // The crossed mark is used at 56 pixels, where the grid is scaled by about 2.3, so it
        // takes a thinner pen to keep its lines from looking heavy.
        p.setPen(QPen(AppTheme::current().secondaryText, m_crossed ? 1.4 : 2, Qt::SolidLine, Qt::RoundCap));
        p.drawEllipse(QPointF(10.5, 10.5), 6, 6);
        p.drawLine(QPointF(15, 15), QPointF(20, 20));
        if (m_crossed) {
            // Runs along the same diagonal as the handle, so it reads as one stroke through the
            // lens.
            p.drawLine(QPointF(4, 4), QPointF(20, 20));
        }
    }

private:
    bool m_crossed;
};

QLabel *textLabel(const QString &text, int size, bool bold, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Questions and answers are shown as written; with automatic detection, text that looks like
    // markup would be rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    styleLabel(label, size, bold ? QFont::Bold : QFont::Normal, color);
    return label;
}

} // namespace

FAQPage::FAQPage(Presentation presentation, QWidget *parent)
    : QWidget(parent)
    , m_presentation(presentation)
{
    setObjectName(u"faqPage"_s);
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Embedded gets no title bar, which is why applyTheme() tests m_titleBar before using it.
    if (presentation == Presentation::Standalone) {
        m_titleBar = new ProfileTitleBar(u"faq"_s, this);
        connect(m_titleBar->back(), &QAbstractButton::clicked, this, [this] { popNearest(this); });
        column->addWidget(m_titleBar);
    }

    auto *searchRow = new QWidget(this);
    auto *searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(kFaqPageMarginX, 8, kFaqPageMarginX, 8);
    m_search = new QLineEdit(searchRow);
    m_search->setObjectName(u"faqSearchField"_s);
    m_search->setFixedHeight(kFaqPageSearchHeight);
    // Room for what floats inside the field: the icon ends at 10 + 18 = 28 on the left, and the
    // clear button's visible circle ends 28 from the right.
    m_search->setTextMargins(30, 0, 30, 0);
    auto *searchIcon = new SearchMark(false, 18, m_search);
    searchIcon->move(10, (kFaqPageSearchHeight - 18) / 2);
    m_clear = new ClearButton(m_search);
    m_clear->setObjectName(u"faqSearchClear"_s);
    m_clear->hide();
    searchLayout->addWidget(m_search);
    column->addWidget(searchRow);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        // The query has to be stored before rebuild(), which filters by m_query and not by the
        // field's text.
        m_query = text;
        m_clear->setVisible(!text.isEmpty());
        // Placed here because the field has no laid out width yet in the constructor. With a
        // height of 40 the button sits at (40 - 24) / 2 = 8 from the top.
        m_clear->move(m_search->width() - m_clear->width() - 8, (m_search->height() - m_clear->height()) / 2);
        rebuild();
    });
    // Clearing the field emits textChanged, so the handler above also hides the button and filters
    // again with an empty query.
    connect(m_clear, &QAbstractButton::clicked, m_search, &QLineEdit::clear);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(u"faqScroll"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_cards = new QWidget;
    m_cards->setAutoFillBackground(false);
    m_cardsLayout = new QVBoxLayout(m_cards);
    m_cardsLayout->setContentsMargins(kFaqPageMarginX, 4, kFaqPageMarginX, 16);
    m_cardsLayout->setSpacing(14);
    // The scroll area takes ownership of m_cards, which was created without a parent.
    m_scroll->setWidget(m_cards);
    column->addWidget(m_scroll, 1);

    m_empty = new QWidget(this);
    m_empty->setObjectName(u"faqEmpty"_s);
    auto *emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->addStretch();
    emptyColumn->addWidget(new SearchMark(true, 56, m_empty), 0, Qt::AlignHCenter);
    m_emptyText = new QLabel(m_empty);
    m_emptyText->setObjectName(u"faqEmptyText"_s);
    m_emptyText->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(m_emptyText);
    emptyColumn->addStretch();
    column->addWidget(m_empty, 1);

    // Comes last because both calls use widgets created above. The constructor sets no colours,
    // placeholder or cards itself, so they all come from this callback, and cards are built anew
    // to pick up translated texts.
    followThemeAndLanguage(this, [this] {
        applyTheme();
        rebuild();
    });
}

FAQPage::~FAQPage() = default;

bool FAQPage::showsEmptyState() const
{
    // Reads the filter's result rather than the widget's visibility, so the answer is right even
    // while the page itself is not on screen.
    return m_shown.isEmpty();
}

// The number of questions left in each card after filtering, in the order of the cards.
QStringList FAQPage::cardCounts() const
{
    QStringList counts;
    for (const FaqCategory &category : m_shown) {
        counts.append(QString::number(category.items.size()));
    }
    return counts;
}

// Filters the full set of categories by the current query each time, never the previous result, so
// shortening the query brings questions back.
void FAQPage::rebuild()
{
    m_shown = FaqRules::filter(FaqRules::categories(), m_query);
    // takeAt() hands over the layout item but leaves its widget alive, so both are deleted. The
    // stretch at the end has no widget, and deleting null does nothing. Cards go at once, so this
    // must not be called from inside a card's own mouse handler.
    while (QLayoutItem *item = m_cardsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const FaqCategory &category : m_shown) {
        m_cardsLayout->addWidget(new CategoryCard(
            category, [this](const FaqItem &item) { showAnswer(item); }, m_cards));
    }
    // The loop above removed the stretch as well. It keeps a few cards at the top at their own
    // height instead of spread over the page.
    m_cardsLayout->addStretch();
    m_scroll->setVisible(!m_shown.isEmpty());
    m_empty->setVisible(m_shown.isEmpty());
    m_emptyText->setText(nimbrel::tr(u"no_questions_found"_s));
}

// Builds the sheet's content from the question and its answer, opens it over the page and returns
// the route, so the caller can follow or close it.
ModalRoute *FAQPage::showAnswer(const FaqItem &item)
{
    alertFeedback().haptic(HapticKind::Selection);
    const AppTheme &theme = AppTheme::current();
    auto *content = new QWidget;
    content->setObjectName(u"faqAnswerSheet"_s);
    if (const QWidget *w = window()) {
        // A minimum, not a fixed height: in a window 800 high the sheet starts at 400, and a long
        // answer can make it taller.
        content->setMinimumHeight(int(w->height() * kAnswerSheetShare));
    }
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 12, 24, 24);
    column->setSpacing(14);
    auto *handle = new QWidget(content);
    handle->setFixedSize(36, 4);
    // A plain QWidget paints its palette's Window colour only with this set; otherwise the handle
    // would be invisible.
    handle->setAutoFillBackground(true);
    QPalette handlePalette = handle->palette();
    handlePalette.setColor(QPalette::Window, theme.divider);
    handle->setPalette(handlePalette);
    column->addWidget(handle, 0, Qt::AlignHCenter);
    column->addWidget(textLabel(item.question, 20, true, theme.textColor, content));
    column->addWidget(textLabel(item.answer, 15, false, theme.textColor, content));
    // Takes up the spare height, so the prompt and the buttons sit at the bottom under a short
    // answer.
    column->addStretch();
    auto *prompt = textLabel(nimbrel::tr(u"was_this_helpful"_s), 14, false, theme.secondaryText, content);
    prompt->setAlignment(Qt::AlignCenter);
    column->addWidget(prompt);
    auto *buttons = new QHBoxLayout;
    auto *helpful = new QPushButton(u"👍  "_s + nimbrel::tr(u"helpful"_s), content);
    helpful->setObjectName(u"faqHelpful"_s);
    auto *notHelpful = new QPushButton(u"👎  "_s + nimbrel::tr(u"not_helpful"_s), content);
    notHelpful->setObjectName(u"faqNotHelpful"_s);
    for (QPushButton *button : {helpful, notHelpful}) {
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumHeight(40);
        // The equal stretch shares the row evenly, whatever the length of the translated labels.
        buttons->addWidget(button, 1);
    }
    column->addLayout(buttons);
    ModalRoute *route = pushModalBottomSheet(this, content, {.scrollControlled = true});
    // The sheet may outlive the page, so the handler checks this pointer, which turns null when
    // the page is deleted, before it shows the message there.
    const QPointer<FAQPage> self(this);
    // The route is the connection's context, so the handler is dropped with it and never runs on a
    // deleted route.
    connect(helpful, &QPushButton::clicked, route, [route, self] {
        route->close();
        if (self) {
            SnackBarHost::show(self, SnackBarOptions(nimbrel::tr(u"thank_you_feedback"_s)));
        }
    });
    connect(notHelpful, &QPushButton::clicked, route, [route] { route->close(); });
    return route;
}

// Sets the colours and the texts that live outside the cards; the empty state's text is set in
// rebuild(), which the callback runs right after this.
void FAQPage::applyTheme()
{
    const AppTheme &theme = AppTheme::current();
    QPalette page = palette();
    page.setColor(QPalette::Window, theme.groupedBackground);
    setPalette(page);
    if (m_titleBar) {
        m_titleBar->setTitle(nimbrel::tr(u"faq_title"_s));
        m_titleBar->restyle();
    }
    m_search->setPlaceholderText(nimbrel::tr(u"search_question"_s));
    // HexArgb keeps the alpha of the theme's colours; the default name() would drop it and make a
    // translucent fill solid.
    m_search->setStyleSheet(
        u"QLineEdit#faqSearchField { background: %1; border: none; border-radius: 10px; color: %2; }"_s.arg(
            theme.inputFill.name(QColor::HexArgb), theme.textColor.name(QColor::HexArgb)));
    QPalette faint = m_emptyText->palette();
    faint.setColor(QPalette::WindowText, theme.secondaryText);
    m_emptyText->setPalette(faint);
}

} // namespace nimbrel
