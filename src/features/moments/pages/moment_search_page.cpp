/*
 * Searches moments by keyword and shows the answer as cards, with suggested keywords before the
 * first search. Return in the field or a click on a keyword chip starts search(), which sets the
 * state flags, awaits the server and hands the list to setResults(). refresh() then shows the
 * stacked page that view() derives from the flags and the results. A generation number shared by
 * search() and clearSearch() makes a late reply lose to whatever came after it. The page keeps the
 * results itself, so that applyTheme() can feed them to the model again.
 */
#include "features/moments/pages/moment_search_page.h"

#include "core/i18n/app_localizations.h"
#include "core/services/api/api_client.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "core/utils/async.h"
#include "core/utils/clock.h"
#include "core/utils/json.h"
#include "core/utils/log.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/lazy_list_view.h"
#include "core/widgets/progress_spinner.h"
#include "features/moments/models/moment_json.h"
#include "features/moments/providers/moment_provider.h"
#include "features/moments/widgets/moment_card.h"
#include "features/moments/widgets/moment_glyphs.h"
#include "features/moments/widgets/moment_screen_close.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace nimbrel {

namespace {

constexpr auto kMomentSearchPageArea = u"Moment";
const QString kMomentSearchPageSearchPath = QStringLiteral("/moment/search");
constexpr int kMomentSearchPageBarHeight = 56;
constexpr int kMomentSearchPageFieldHeight = 38;
constexpr int kFieldFontPx = 15;
constexpr int kHeadingFontPx = 15;
constexpr int kMomentSearchPageChipFontPx = 14;
constexpr int kEmptyCircle = 96;
constexpr int kEmptyTitleFontPx = 16;
constexpr int kEmptyHintFontPx = 13;
constexpr int kMomentSearchPageSpinner = 32;
constexpr int kMomentSearchPageCardEstimate = 320; // px of a card before it is measured

// One result card in a row of the lazy list: the card is made again when the row shows another
// moment (a card shows one moment for its whole life).
class MomentSearchPageResultRow : public QWidget {
public:
    explicit MomentSearchPageResultRow(QWidget *parent)
        : QWidget(parent)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    MomentCard *card() const { return m_card; }

    // Shows `moment` in this row, keeping the present card when it already shows the same id. The
    // comparison is by id alone, so changed content under the same id does not rebuild the card;
    // drop() must come first for that.
    void bind(const Moment &moment)
    {
        if (m_card && m_card->moment().id == moment.id) {
            return;
        }
        // Null on the first bind and after drop(), where delete does nothing. Deleting the old
        // card also ends its like connection, since the card is that connection's context.
        delete m_card;
        m_card = new MomentCard(moment, this);
        // The row has no layout, so the card is fitted by hand here and again in resizeEvent().
        m_card->setGeometry(rect());
        // A child made after its parent is already visible stays hidden until it is shown
        // explicitly.
        m_card->show();
        // Copied because the lambda outlives this call, while `moment` is only a reference into
        // the model's list.
        const QString id = moment.id;
        // The feed's copy follows the like; the result itself stays as the server gave it.
        connect(m_card, &MomentCard::likeClicked, m_card, [id] {
            spawn(kMomentSearchPageArea, providerContainer().read(momentProvider).toggleLike(id));
        });
        // The new card may need another height than the last one, so the cached size hints must be
        // asked for again.
        updateGeometry();
    }

    // Frees the card and leaves the row empty. Clearing the pointer matters: bind() and the size
    // methods test it, and the next bind() then makes a new card even for the same moment.
    void drop()
    {
        delete m_card;
        m_card = nullptr;
    }

    bool hasHeightForWidth() const override { return true; }
    // An empty row takes no height; with a card, the card alone decides.
    int heightForWidth(int width) const override { return m_card ? m_card->heightForWidth(width) : 0; }
    QSize sizeHint() const override { return m_card ? m_card->sizeHint() : QSize(); }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        if (m_card) {
            m_card->setGeometry(rect());
        }
    }

private:
    MomentCard *m_card = nullptr;
};

// Buttons in rows that wrap at the widget's width.
class ChipWrap : public QWidget {
public:
    static constexpr int kGap = 8; // px between chips and between rows

    using QWidget::QWidget;

    // Takes the chip as a child but does not place it. Chips get their position from the next
    // resize or relayout(), in the order they were added.
    void addChip(QAbstractButton *chip)
    {
        chip->setParent(this);
        m_chips.append(chip);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    // The width is raised to at least 1, as the widget may still have no width when a layout first
    // asks.
    QSize sizeHint() const override { return {width(), heightForWidth(std::max(width(), 1))}; }
    // Needed after a change to the chips' text or style: their size hints change while this
    // widget's own size does not, so no resize event would move them. updateGeometry() then lets
    // the parent layout ask for the new height.
    void relayout()
    {
        place(width(), true);
        updateGeometry();
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(width(), true); }

private:
    // The height the chips take at `width`; moves them there when asked.
    int place(int width, bool move) const
    {
        int x = 0;
        int y = 0;
        int rowHeight = 0;
        for (QAbstractButton *chip : m_chips) {
            const QSize size = chip->sizeHint();
            // The test for x > 0 keeps a chip wider than the whole row at the start of its row
            // instead of leaving an empty row above it. The gap after a chip is not counted, so a
            // chip that ends exactly at `width` still fits.
            if (x > 0 && x + size.width() > width) {
                x = 0;
                y += rowHeight + kGap;
                rowHeight = 0;
            }
            if (move) {
                chip->setGeometry(x, y, size.width(), size.height());
            }
            x += size.width() + kGap;
            // Chips of unequal height share a row as high as its tallest one, and the next row
            // starts below that.
            rowHeight = std::max(rowHeight, size.height());
        }
        return y + rowHeight;
    }

    QList<QAbstractButton *> m_chips;
};

// A round icon drawn with one glyph (the headings' and the empty view's).
class GlyphMark : public QWidget {
public:
    GlyphMark(MomentGlyph glyph, int side, bool circle, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_glyph(glyph)
        , m_circle(circle)
    {
        setFixedSize(side, side);
    }

    // `fill` shows only on marks made with a circle; the others ignore it and paint the bare
    // glyph.
    void setColors(const QColor &glyph, const QColor &fill)
    {
        m_color = glyph;
        m_fill = fill;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QRectF box(rect());
        if (m_circle) {
            p.setPen(Qt::NoPen);
            p.setBrush(m_fill);
            p.drawEllipse(box);
            // Insets the glyph by 28% on each side, leaving 44% of the circle for it: a 96 px
            // circle gets a glyph box of about 42 px.
            box = box.adjusted(box.width() * 0.28, box.height() * 0.28, -box.width() * 0.28,
                               -box.height() * 0.28);
        }
        paintMomentGlyph(p, m_glyph, box, m_color);
    }

private:
    MomentGlyph m_glyph;
    bool m_circle;
    QColor m_color = Qt::gray;
    QColor m_fill = Qt::transparent;
};

} // namespace

// A flat list of moments for the lazy view. The moments themselves are read through momentAt(),
// not through data(), so no role carries them.
class MomentSearchResultModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    void setMoments(const QList<Moment> &moments)
    {
        // The whole list is replaced as a reset, without working out which rows stayed. Views must
        // drop what they remember of old rows, which is also what a theme change relies on to get
        // new cards.
        beginResetModel();
        m_moments = moments;
        endResetModel();
    }
    // `row` must lie within 0 and rowCount() - 1. The reference is good until the next
    // setMoments().
    const Moment &momentAt(int row) const { return m_moments[row]; }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        // Rows have no children, so a valid parent has to report none.
        return parent.isValid() ? 0 : int(m_moments.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        return role == Qt::DisplayRole && index.isValid() ? QVariant(index.row()) : QVariant();
    }

private:
    QList<Moment> m_moments;
};

namespace {

// Joins the list to the model: it makes empty rows and fills or empties them as the list asks. The
// static casts below hold because createRow() makes no other kind of widget.
class ResultRows : public LazyListDelegate {
public:
    explicit ResultRows(MomentSearchResultModel *model)
        : m_model(model)
    {
    }

    QWidget *createRow(int, QWidget *parent) override { return new MomentSearchPageResultRow(parent); }
    void bindRow(QWidget *row, const QModelIndex &index) override
    {
        static_cast<MomentSearchPageResultRow *>(row)->bind(m_model->momentAt(index.row()));
    }
    void unbindRow(QWidget *row) override { static_cast<MomentSearchPageResultRow *>(row)->drop(); }
    int estimatedHeight(const QModelIndex &, int) const override { return kMomentSearchPageCardEstimate; }

private:
    // Borrowed; the page is the model's parent and the list owns this delegate.
    MomentSearchResultModel *m_model;
};

} // namespace

// Translation keys, not words to search for. Chip i belongs to key i, both when its label is set
// and when it is clicked, so the order here is the order on screen.
const QStringList MomentSearchPage::kKeywordKeys = {u"mo_kw_tech"_s,  u"mo_kw_life"_s,
                                                    u"mo_kw_music"_s, u"mo_kw_travel"_s,
                                                    u"mo_kw_food"_s,  u"mo_kw_photography"_s};

MomentSearchPage::MomentSearchPage(Presentation presentation, QWidget *parent)
    : QWidget(parent)
    , m_presentation(presentation)
{
    setObjectName(u"momentSearchPage"_s);
    // Without this the page would not paint the Window colour that applyTheme() puts in its
    // palette.
    setAutoFillBackground(true);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildBar());

    // The order in which pages are added has no meaning, since refresh() selects them by pointer
    // rather than by index.
    m_body = new QStackedWidget;
    m_body->setObjectName(u"momentSearchBody"_s);
    m_spinnerBox = new QWidget;
    m_spinnerBox->setObjectName(u"momentSearchSpinner"_s);
    auto *spinnerLayout = new QVBoxLayout(m_spinnerBox);
    auto *spinner = new ProgressSpinner(kMomentSearchPageSpinner);
    spinner->setColor(AppTheme::current().brand());
    spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_body->addWidget(m_spinnerBox);
    m_suggestions = buildSuggestions();
    m_body->addWidget(m_suggestions);
    m_empty = buildEmpty();
    m_body->addWidget(m_empty);
    m_model = new MomentSearchResultModel(this);
    m_list = new LazyListView;
    m_list->setObjectName(u"momentSearchResults"_s);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setDelegate(std::make_unique<ResultRows>(m_model));
    m_list->setModel(m_model);
    m_body->addWidget(m_list);
    column->addWidget(m_body, 1);

    // Must come after all four pages and the bar exist, because refresh() uses the field, the
    // clear button and the stack without null checks.
    refresh();
    // The builders leave the labels, chips and placeholder without text; it comes from
    // retranslate(). It runs before applyTheme(), though either order ends with chips placed, as
    // both finish their chip changes with a relayout.
    followThemeAndLanguage(this, [this] {
        retranslate();
        applyTheme();
    });
}

MomentSearchPage::~MomentSearchPage() = default;

QWidget *MomentSearchPage::buildBar()
{
    m_bar = new QWidget;
    m_bar->setObjectName(u"momentSearchBar"_s);
    m_bar->setFixedHeight(kMomentSearchPageBarHeight);
    auto *row = new QHBoxLayout(m_bar);
    row->setContentsMargins(4, 0, 12, 0);
    row->setSpacing(4);
    auto *back = new MomentGlyphButton(MomentGlyph::Previous, 22);
    back->setObjectName(u"momentSearchBack"_s);
    connect(back, &QAbstractButton::clicked, this, &MomentSearchPage::goBack);
    m_back = back;
    row->addWidget(back);

    auto *box = new QWidget;
    box->setObjectName(u"momentSearchFieldBox"_s);
    box->setFixedHeight(kMomentSearchPageFieldHeight);
    auto *boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(10, 0, 4, 0);
    boxRow->setSpacing(6);
    auto *icon = new GlyphMark(MomentGlyph::Search, 18, false);
    // The field's icon joins the heading icons so that applyTheme() colours them in one loop. That
    // loop casts to GlyphMark, so nothing else may go into this list.
    m_headingIcons.append(icon);
    boxRow->addWidget(icon);
    m_field = new QLineEdit;
    m_field->setObjectName(u"momentSearchField"_s);
    m_field->setFrame(false);
    m_field->setFont(pixelFont(kFieldFontPx));
    boxRow->addWidget(m_field, 1);
    auto *clear = new MomentGlyphButton(MomentGlyph::Close, 14);
    clear->setObjectName(u"momentSearchClear"_s);
    connect(clear, &QAbstractButton::clicked, this, &MomentSearchPage::clearSearch);
    m_clear = clear;
    boxRow->addWidget(clear);
    row->addWidget(box, 1);

    // Typing never searches by itself; it just shows or hides the clear button. The view stays,
    // because its flags do not depend on the text.
    connect(m_field, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(m_field, &QLineEdit::returnPressed, this,
            [this] { spawn(kMomentSearchPageArea, search(m_field->text())); });
    return m_bar;
}

QWidget *MomentSearchPage::buildSuggestions()
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(u"momentSearchSuggestions"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    // Builds one heading line and hands its label back through the reference, so that the caller's
    // member can be named, translated and coloured later.
    const auto heading = [this](MomentGlyph glyph, QLabel *&label) {
        auto *line = new QHBoxLayout;
        line->setSpacing(6);
        auto *icon = new GlyphMark(glyph, 18, false);
        m_headingIcons.append(icon);
        label = new QLabel;
        label->setFont(pixelFont(kHeadingFontPx, QFont::DemiBold));
        line->addWidget(icon);
        line->addWidget(label, 1);
        return line;
    };
    column->addLayout(heading(MomentGlyph::Fire, m_hotTitle));
    m_hotTitle->setObjectName(u"momentSearchHotTitle"_s);

    auto *chips = new ChipWrap;
    chips->setObjectName(u"momentSearchChips"_s);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    chips->setSizePolicy(policy);
    m_chipWrap = chips;
    for (int i = 0; i < kKeywordKeys.size(); ++i) {
        auto *chip = new QPushButton;
        chip->setObjectName(u"momentSearchChip_%1"_s.arg(i));
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFont(pixelFont(kMomentSearchPageChipFontPx));
        connect(chip, &QPushButton::clicked, this, [this, i] {
            // Looked up at the click, so the keyword is in the language of that moment. The field
            // and the server get it without the "#" shown on the chip.
            const QString keyword = nimbrel::tr(kKeywordKeys[i]);
            {
                // Keeps textChanged from refreshing the page before the search has set its flags.
                // The clear button still appears, as search() calls refresh() itself.
                const QSignalBlocker quiet(m_field);
                m_field->setText(keyword);
            }
            spawn(kMomentSearchPageArea, search(keyword));
        });
        chips->addChip(chip);
        m_chips.append(chip);
    }
    column->addWidget(chips);
    column->addSpacing(12);
    column->addLayout(heading(MomentGlyph::History, m_historyTitle));
    m_historyTitle->setObjectName(u"momentSearchHistoryTitle"_s);
    // No history is kept, so this line is all the section ever shows.
    m_noHistory = new QLabel;
    m_noHistory->setObjectName(u"momentSearchNoHistory"_s);
    m_noHistory->setAlignment(Qt::AlignCenter);
    m_noHistory->setFont(pixelFont(kEmptyHintFontPx));
    column->addSpacing(16);
    column->addWidget(m_noHistory);
    column->addStretch();
    scroll->setWidget(content);
    return scroll;
}

QWidget *MomentSearchPage::buildEmpty()
{
    auto *box = new QWidget;
    box->setObjectName(u"momentSearchEmpty"_s);
    auto *column = new QVBoxLayout(box);
    column->addStretch();
    auto *circle = new GlyphMark(MomentGlyph::SearchOff, kEmptyCircle, true);
    m_emptyIcon = circle;
    column->addWidget(circle, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    m_emptyTitle = new QLabel;
    m_emptyTitle->setObjectName(u"momentSearchEmptyTitle"_s);
    m_emptyTitle->setFont(pixelFont(kEmptyTitleFontPx, QFont::Medium));
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    column->addWidget(m_emptyTitle);
    column->addSpacing(6);
    m_emptyHint = new QLabel;
    m_emptyHint->setObjectName(u"momentSearchEmptyHint"_s);
    m_emptyHint->setFont(pixelFont(kEmptyHintFontPx));
    m_emptyHint->setAlignment(Qt::AlignCenter);
    column->addWidget(m_emptyHint);
    column->addStretch(2);
    return box;
}

void MomentSearchPage::retranslate()
{
    m_field->setPlaceholderText(nimbrel::tr(u"mo_search_hint"_s));
    for (int i = 0; i < m_chips.size(); ++i) {
        m_chips[i]->setText(u"#"_s + nimbrel::tr(kKeywordKeys[i]));
    }
    // The labels have just changed width, so the chips may wrap at other places now.
    static_cast<ChipWrap *>(m_chipWrap)->relayout();
    m_hotTitle->setText(nimbrel::tr(u"mo_hot_search"_s));
    m_historyTitle->setText(nimbrel::tr(u"mo_search_history"_s));
    m_noHistory->setText(nimbrel::tr(u"mo_no_search_history"_s));
    m_emptyTitle->setText(nimbrel::tr(u"mo_no_search_results"_s));
    m_emptyHint->setText(nimbrel::tr(u"mo_try_other_keywords"_s));
}

void MomentSearchPage::applyTheme()
{
    const AppTheme &theme = AppTheme::current();
    const bool dark = theme.isDark();
    QPalette pal = palette();
    pal.setColor(QPalette::Window, theme.scaffoldBackground);
    setPalette(pal);
    // The radius is half the field's height, 38 / 2 = 19 px, which makes the box's ends fully
    // round.
    m_bar->setStyleSheet(u"QWidget#momentSearchFieldBox { background: %1; border-radius: %2px; }"
                         u"QLineEdit { background: transparent; color: %3; }"_s.arg(theme.inputFill.name())
                             .arg(kMomentSearchPageFieldHeight / 2)
                             .arg(theme.textColor.name()));
    static_cast<MomentGlyphButton *>(m_back)->setColor(theme.textColor);
    static_cast<MomentGlyphButton *>(m_clear)->setColor(theme.secondaryText);
    for (QWidget *icon : m_headingIcons) {
        static_cast<GlyphMark *>(icon)->setColors(theme.secondaryText, Qt::transparent);
    }
    static_cast<GlyphMark *>(m_emptyIcon)
        ->setColors(theme.secondaryText, dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 12));
    const QString text = u"color: %1;"_s.arg(theme.textColor.name());
    const QString muted = u"color: %1;"_s.arg(theme.secondaryText.name());
    m_hotTitle->setStyleSheet(text);
    m_historyTitle->setStyleSheet(text);
    m_emptyTitle->setStyleSheet(text);
    m_noHistory->setStyleSheet(muted);
    m_emptyHint->setStyleSheet(muted);
    const QString chip = u"QPushButton { color: %1; background: %2; border: none; border-radius: 16px;"
                         u" padding: 7px 14px; }"
                         u"QPushButton:hover { background: %3; }"_s.arg(
                             theme.textColor.name(), theme.inputFill.name(), theme.divider.name());
    for (QAbstractButton *button : m_chips) {
        button->setStyleSheet(chip);
    }
    // The style's padding is part of each chip's size hint, so the chips are placed again once it
    // is set.
    static_cast<ChipWrap *>(m_chipWrap)->relayout();
    m_suggestions->setStyleSheet(
        u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    // Cards read the theme when they are made.
    m_model->setMoments(m_results);
}

// Derives what to show from the flags, so no separate view state can fall out of step. Searching
// is tested first because search() sets both flags at once: a repeated search hides the earlier
// results behind the spinner until its reply comes.
MomentSearchPage::View MomentSearchPage::view() const
{
    if (m_searching) {
        return View::Searching;
    }
    if (!m_searched) {
        return View::Suggestions;
    }
    return m_results.isEmpty() ? View::Empty : View::Results;
}

// Brings the clear button and the visible page in line with the state. Call it after changing the
// field with its signals blocked, the search flags or the results, as none of these updates the
// view by itself.
void MomentSearchPage::refresh()
{
    m_clear->setVisible(!m_field->text().isEmpty());
    switch (view()) {
    case View::Searching:
        m_body->setCurrentWidget(m_spinnerBox);
        break;
    case View::Suggestions:
        m_body->setCurrentWidget(m_suggestions);
        break;
    case View::Empty:
        m_body->setCurrentWidget(m_empty);
        break;
    case View::Results:
        m_body->setCurrentWidget(m_list);
        break;
    }
}

// Keeps the page's list and the model's equal. view() reads the first and the rows read the
// second, so results should not be set in any other way. The caller refreshes afterwards.
void MomentSearchPage::setResults(QList<Moment> results)
{
    m_results = std::move(results);
    m_model->setMoments(m_results);
}

// Runs one search. Searches may overlap: if A takes generation 1 and B takes 2 before A is
// answered, A's reply finds 1 against 2 and leaves the results and the spinner to B, whichever
// reply comes first.
QCoro::Task<> MomentSearchPage::search(QString keyword)
{
    // A blank keyword changes nothing and emits no searchFinished. Trimming serves this test
    // alone; the keyword is sent with its spaces as typed.
    if (keyword.trimmed().isEmpty()) {
        co_return;
    }
    const quint64 generation = ++m_generation;
    m_searching = true;
    m_searched = true;
    refresh();
    // The page can be closed and destroyed while the reply is awaited. After the await this
    // pointer must be tested before any member is touched, even m_generation.
    const QPointer<MomentSearchPage> self(this);
    QCoro::Task<ApiResponse<Json>> request = providerContainer()
                                                 .read(apiClientProvider)
                                                 .get(kMomentSearchPageSearchPath, {{u"keyword"_s, keyword}});
    const ApiResponse<Json> reply = co_await request;
    if (!self) {
        co_return;
    }
    if (generation != m_generation) {
        // An outdated search still reports its end, so the signal does not mean that the results
        // on screen have changed.
        Q_EMIT searchFinished();
        co_return;
    }
    // Stays empty when the request fails, the data is no array or the moments cannot be read, so
    // all of these end in the same view as a search without matches. Just the last case is logged
    // here.
    QList<Moment> found;
    if (reply.isSuccess() && reply.data && reply.data->is_array()) {
        QString why;
        std::optional<QList<Moment>> moments = momentsFromJson(*reply.data, &why);
        if (moments) {
            found = std::move(*moments);
        } else {
            log(kMomentSearchPageArea, u"search failed: "_s + why);
        }
    }
    setResults(std::move(found));
    // The list may still be scrolled down from an earlier search.
    m_list->scrollToRow(0, LazyListView::ScrollHint::PositionAtStart);
    m_searching = false;
    refresh();
    Q_EMIT searchFinished();
}

// Returns to the suggestions and drops the results. A request under way is not cancelled; raising
// the generation makes its reply outdated, so it cannot bring results back into a cleared page.
void MomentSearchPage::clearSearch()
{
    ++m_generation;
    m_searching = false;
    m_searched = false;
    {
        // The flags and results are changed as one step, with the single refresh() at the end in
        // place of one from textChanged.
        const QSignalBlocker quiet(m_field);
        m_field->clear();
    }
    setResults({});
    refresh();
}

void MomentSearchPage::goBack()
{
    closeMomentScreen(this, m_presentation);
}

void MomentSearchPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The field takes the focus on the first show alone, so coming back to the page later does not
    // move the focus again.
    if (!m_focused) {
        m_focused = true;
        // After the first frame.
        const QPointer<QLineEdit> field(m_field);
        Timer::singleShot(0ms, this, [field] {
            if (field) {
                field->setFocus(Qt::OtherFocusReason);
            }
        });
    }
}

} // namespace nimbrel
