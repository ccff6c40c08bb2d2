/*
 * Searches for people, groups and channels and shows the outcome below a search field as a prompt,
 * a spinner, a result list or a failure with a retry button. Typing passes through onChanged() and
 * a debounce timer into search(), while Return and the retry button call search() at once.
 * search() stores its outcome in m_results, m_error, m_searching and m_shownQuery, and
 * updateBody() picks the view from these and the field's text, so a change to them needs a call to
 * updateBody(). m_counter numbers the searches, so a late reply cannot overwrite a newer one. A
 * tapped row ends in openResult().
 */
#include "features/contacts/pages/new_contact_page.h"

#include "core/i18n/app_localizations.h"
#include "core/router/route_location.h"
#include "core/router/router.h"
#include "core/services/api/api_client.h"
#include "core/services/api/models/wire_reader.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "core/utils/async.h"
#include "core/utils/log.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/lazy_list_view.h"
#include "core/widgets/progress_spinner.h"
#include "features/contacts/widgets/contacts_colors.h"
#include "shared/navigation/app_navigation.h"
#include "shared/navigation/desktop_state.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/circle_icon_button.h"
#include "shared/widgets/glyph_icon.h"

#include <QAbstractListModel>
#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <functional>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

// The log area for messages from this page and for the coroutines it spawns.
constexpr auto kNewContactPageLogArea = u"NewContact";
constexpr auto kNewContactPageSearchPath = u"/user/search-all";
constexpr int kNewContactPageTitleBarHeight = 56;
constexpr int kNewContactPageTitleSize = 17;
constexpr int kNewContactPageBackButton = 34;
constexpr int kNewContactPageBackIcon = 18;
constexpr int kNewContactPageSidePadding = 16;
constexpr int kNewContactPageFieldHeight = 40;
constexpr int kNewContactPageFieldRadius = 10;
constexpr int kFieldIcon = 22;
constexpr int kClearIcon = 16;
constexpr int kLoadingTop = 40;
constexpr int kNewContactPageLoadingSpinner = 28;
constexpr int kNewContactPageBusySpinner = 16;
constexpr int kMessageTop = 72;
constexpr int kMessageIcon = 100;
constexpr double kMessageIconDarkOpacity = 0.35;
constexpr int kMessageTitleSize = 15;
constexpr int kMessageSubtitleSize = 13;
// Shared by the count row, its height estimate and the busy spinner, which updateBody() centres by
// hand in this strip, so the three stay aligned when the value changes.
constexpr int kCountHeight = 32;
constexpr int kCountTextSize = 13;
constexpr int kNewContactPageRowPadding = 12;
// Also the least height of a result's content: a row with little text is still as tall as the
// avatar plus its padding.
constexpr int kNewContactPageAvatar = 48;
constexpr int kNewContactPageTextGap = 12;
constexpr int kNewContactPageNameSize = 16;
constexpr int kDetailSize = 13;
constexpr int kNewContactPageLineGap = 2;
constexpr int kNewContactPageChevron = 14;
constexpr double kNewContactPageCardRadius = 12;
constexpr double kNewContactPageHairline = 0.5;
constexpr int kNewContactPageTagHeight = 20;
constexpr double kNewContactPageTagRadius = 6;
constexpr int kTagIcon = 14;
constexpr int kTagPadding = 6;
constexpr int kTagGap = 3;
constexpr int kNewContactPageTagTextSize = 11;
constexpr double kNewContactPageTagFillAlpha = 0.12;
constexpr int kTagSpacing = 6;

// Renders the asset at the given device pixel ratio. The colour becomes part of the pixmap, so a
// theme change needs a new render.
QPixmap newContactPageTinted(const QString &asset, int side, const QColor &color, qreal dpr)
{
    return AppIcon(asset, side, color).render(dpr);
}

// Draws a glyph into a pixmap, for places such as a QAction that take a QIcon and not a widget.
// The colour and pixel ratio are fixed at the time of the call.
QIcon glyphIcon(Glyph glyph, int side, const QColor &color, qreal dpr)
{
    // The pixmap is sized in device pixels: side 16 at a ratio of 2 gives 32 by 32. Once the ratio
    // is set on it, the painter works in logical units again, so the glyph is still drawn into a
    // 16 by 16 rectangle.
    QPixmap pixmap(QSize(side, side) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    // A new QPixmap has undefined content, so it is cleared before a glyph is drawn that does not
    // cover it.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    paintGlyph(p, glyph, QRectF(0, 0, side, side), color);
    // Painting has to end before the pixmap is handed on to the icon.
    p.end();
    return QIcon(pixmap);
}

// The kind tag after a group's or a channel's name.
class TypeTag : public QWidget {
public:
    explicit TypeTag(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(u"searchResultTypeTag"_s);
        // Clicks on the tag fall through to the row, which handles the tap for its whole area.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedHeight(kNewContactPageTagHeight);
    }

    // Sets the content and fits the width to the label: padding on both sides, the icon, the gap
    // and the text, so a label 30 pixels wide gives 12 + 14 + 3 + 30 = 59. The row reads this
    // width when it places the tag and shortens the name, so bind() has to run before both.
    void bind(const QString &icon, const QString &label, const QColor &color)
    {
        m_icon = icon;
        m_label = label;
        m_color = color;
        // Measured with the same font that paintEvent() draws with; if the two differed, the label
        // would be cut off or leave a hole at the end.
        const int text = QFontMetrics(pixelFont(kNewContactPageTagTextSize, QFont::DemiBold, 0, font()))
                             .horizontalAdvance(label);
        setFixedWidth(kTagPadding * 2 + kTagIcon + kTagGap + text);
        update();
    }
    const QString &label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The background is the tag's own colour at low opacity, so one colour drives fill, icon
        // and text.
        QColor fill = m_color;
        fill.setAlphaF(float(kNewContactPageTagFillAlpha));
        QPainterPath pill;
        pill.addRoundedRect(QRectF(rect()), kNewContactPageTagRadius, kNewContactPageTagRadius);
        p.fillPath(pill, fill);
        p.drawPixmap(QRect(kTagPadding, (height() - kTagIcon) / 2, kTagIcon, kTagIcon),
                     newContactPageTinted(m_icon, kTagIcon, m_color, devicePixelRatioF()));
        p.setFont(pixelFont(kNewContactPageTagTextSize, QFont::DemiBold, 0, font()));
        p.setPen(m_color);
        p.drawText(rect().adjusted(kTagPadding + kTagIcon + kTagGap, 0, 0, 0),
                   Qt::AlignLeft | Qt::AlignVCenter, m_label);
    }

private:
    QString m_icon;
    QString m_label;
    QColor m_color;
};

// The second line of a result: the user name, then the member or subscriber count.
QString detailLine(const SearchResult &r)
{
    QStringList parts;
    if (r.username && !r.username->isEmpty()) {
        parts.append(u"@"_s + *r.username);
    }
    if ((r.isGroup() || r.isChannel()) && r.memberCount > 0) {
        parts.append(nimbrel::tr(r.isChannel() ? u"ch_subscribers_n"_s : u"ch_members_n"_s,
                                 {{u"count", r.memberCount}}));
    }
    return parts.join(u" · "_s);
}

} // namespace

// The count line, then the results.
class SearchResultModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override
    {
        // Row 0 is the count line and result i sits in row i + 1, so three results give four rows.
        // An empty list has no rows at all, not a count line of zero. A valid parent has no
        // children, because the model is flat.
        return parent.isValid() || m_results.isEmpty() ? 0 : int(m_results.size()) + 1;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // The count line has no data here; its text comes from CountRow::bind().
        if (role != Qt::DisplayRole || !index.isValid() || index.row() == 0) {
            return {};
        }
        return m_results[index.row() - 1].name;
    }
    // Replaces the whole list with a model reset, so attached views rebuild their rows even when
    // the new list equals the old one. retranslate() relies on that.
    void setResults(const QList<SearchResult> &results)
    {
        beginResetModel();
        m_results = results;
        endResetModel();
    }
    const QList<SearchResult> &results() const { return m_results; }

private:
    QList<SearchResult> m_results;
};

namespace {

class CountRow : public QWidget {
public:
    explicit CountRow(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(u"searchResultsCount"_s);
        setFixedHeight(kCountHeight);
    }
    QSize sizeHint() const override { return {0, kCountHeight}; }
    // One result has a text of its own, without a number; other counts are put into the general
    // text.
    void bind(qsizetype count)
    {
        m_text = count == 1 ? nimbrel::tr(u"qa_search_result_one"_s)
                            : nimbrel::tr(u"ch_search_results_count"_s, {{u"count", qint64(count)}});
        // The text is painted and not held by a label, so the property makes it readable from
        // outside.
        setProperty("text", m_text);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(pixelFont(kCountTextSize, QFont::Normal, 0, font()));
        p.setPen(AppTheme::current().secondaryText);
        // Starts 4 pixels further in than the left edge of the result card below.
        p.drawText(rect().adjusted(kNewContactPageSidePadding + 4, 0, -kNewContactPageSidePadding, 0),
                   Qt::AlignLeft | Qt::AlignVCenter, m_text);
    }

private:
    QString m_text;
};

// One result, as a slice of the card that holds them all.
class NewContactPageResultRow : public QWidget {
public:
    explicit NewContactPageResultRow(QWidget *parent)
        : QWidget(parent)
        , m_avatar(new AvatarWidget({.size = kNewContactPageAvatar}, this))
        , m_tag(new TypeTag(this))
    {
        setCursor(Qt::PointingHandCursor);
        // Like the tag, the avatar lets clicks through to the row.
        m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // Called with the bound result on a left click; an empty function makes the row inert.
    std::function<void(const SearchResult &)> onTap;

    QSize sizeHint() const override { return {0, rowHeight()}; }

    // Sets everything that depends on the result, including the tag's visibility in both
    // directions, so nothing of an earlier result remains when a row is bound again. The order
    // matters: rowHeight() reads m_result and m_detail, and place() reads the tag's width and the
    // new height.
    void bind(const SearchResult &result, bool first, bool last)
    {
        m_result = result;
        m_first = first;
        m_last = last;
        setObjectName(u"searchResultRow_"_s + result.id);
        m_detail = detailLine(result);
        setProperty("detailText", m_detail);
        m_avatar->setConfig({.name = result.name,
                             .avatar = result.avatar.value_or(QString()),
                             .id = result.id,
                             .size = kNewContactPageAvatar});
        if (result.isGroup()) {
            m_tag->bind(u"assets/icons/contacts/tag_group.svg"_s, nimbrel::tr(u"ch_type_group"_s),
                        QColor(contacts_colors::kGroupGreen));
        } else if (result.isChannel()) {
            m_tag->bind(u"assets/icons/contacts/tag_channel.svg"_s, nimbrel::tr(u"ch_tag_channel"_s),
                        QColor(contacts_colors::kChannelOrange));
        }
        m_hasTag = result.isGroup() || result.isChannel();
        m_tag->setVisible(m_hasTag);
        setProperty("tagText", m_hasTag ? m_tag->label() : QString());
        setFixedHeight(rowHeight());
        // A resize event also calls place(), but none comes when the new result has the same
        // height as the old one, although the name and the tag may differ.
        place();
        update();
    }

    // Adds up the lines that are present, takes at least the avatar's height and adds the padding.
    // With a name 20 pixels high and detail lines of 16, name and detail come to 38, so the
    // avatar's 48 decides and the row is 72 high; a bio raises the text to 56 and the row to 80.
    int rowHeight() const
    {
        int lines = QFontMetrics(pixelFont(kNewContactPageNameSize, QFont::Medium, 0, font())).height();
        const int detail = QFontMetrics(pixelFont(kDetailSize, QFont::Normal, 0, font())).height();
        lines += m_detail.isEmpty() ? 0 : kNewContactPageLineGap + detail;
        lines += hasBio() ? kNewContactPageLineGap + detail : 0;
        return std::max(kNewContactPageAvatar, lines) + 2 * kNewContactPageRowPadding;
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }
    // Accepting the press makes this row the receiver of the matching release. It also keeps the
    // press from travelling up to the page.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Only a left button released inside the row counts, so dragging off it before letting go
        // cancels the tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap) {
            onTap(m_result);
        }
    }

    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = AppTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF card = cardRect();
        QPainterPath slice;
        // The rectangles added below overlap the rounded one. With the default odd-even rule the
        // overlaps would become holes; the winding rule fills them.
        slice.setFillRule(Qt::WindingFill);
        slice.addRoundedRect(card, kNewContactPageCardRadius, kNewContactPageCardRadius);
        // Covering the upper half squares the top corners, and the lower half is treated likewise
        // below. Only the first row keeps round top corners and only the last round bottom ones,
        // so the rows join into one card; a single result keeps all four.
        if (!m_first) {
            slice.addRect(card.adjusted(0, 0, 0, -card.height() / 2));
        }
        if (!m_last) {
            slice.addRect(card.adjusted(0, card.height() / 2, 0, 0));
        }
        p.fillPath(slice, theme.card.background);

        const int x = textX();
        // Text ends before the chevron and its gap. place() computes the same edge from the
        // widget's width, and the two have to agree or the tag would leave the end of the name.
        const int right =
            int(card.right()) - kNewContactPageRowPadding - kNewContactPageChevron - kNewContactPageTextGap;
        const QFont nameFont = pixelFont(kNewContactPageNameSize, QFont::Medium, 0, font());
        const QFont detailFont = pixelFont(kDetailSize, QFont::Normal, 0, font());
        const int nameHeight = QFontMetrics(nameFont).height();
        const int detailHeight = QFontMetrics(detailFont).height();
        int y = textTop();
        // The name gives way to the tag: it is shortened so that the tag still fits behind it.
        const int tagRoom = m_hasTag ? m_tag->width() + kTagSpacing : 0;
        p.setFont(nameFont);
        p.setPen(theme.textColor);
        const QString name = QFontMetrics(nameFont).elidedText(m_result.name, Qt::ElideRight,
                                                               std::max(0, right - x - tagRoom));
        p.drawText(QRect(x, y, right - x, nameHeight), Qt::AlignLeft | Qt::AlignVCenter, name);
        y += nameHeight;
        p.setFont(detailFont);
        p.setPen(theme.secondaryText);
        const QFontMetrics detail(detailFont);
        if (!m_detail.isEmpty()) {
            y += kNewContactPageLineGap;
            p.drawText(QRect(x, y, right - x, detailHeight), Qt::AlignLeft | Qt::AlignVCenter,
                       detail.elidedText(m_detail, Qt::ElideRight, std::max(0, right - x)));
            y += detailHeight;
        }
        if (hasBio()) {
            y += kNewContactPageLineGap;
            p.drawText(QRect(x, y, right - x, detailHeight), Qt::AlignLeft | Qt::AlignVCenter,
                       detail.elidedText(*m_result.bio, Qt::ElideRight, std::max(0, right - x)));
        }
        paintGlyph(p, Glyph::Forward,
                   QRectF(card.right() - kNewContactPageRowPadding - kNewContactPageChevron,
                          (height() - kNewContactPageChevron) / 2.0, kNewContactPageChevron,
                          kNewContactPageChevron),
                   theme.secondaryText);
        if (!m_last) {
            QPen pen(theme.divider);
            pen.setWidthF(kNewContactPageHairline);
            p.setPen(pen);
            // The divider starts at the text and not at the card's edge, leaving the space under
            // the avatar free. It lies half a pixel above the bottom so that it stays inside this
            // row.
            p.drawLine(QPointF(x, height() - kNewContactPageHairline),
                       QPointF(card.right(), height() - kNewContactPageHairline));
        }
    }

private:
    bool hasBio() const { return m_result.bio && !m_result.bio->isEmpty(); }
    QRectF cardRect() const
    {
        return QRectF(kNewContactPageSidePadding, 0, width() - 2 * kNewContactPageSidePadding, height());
    }
    int textX() const
    {
        return kNewContactPageSidePadding + kNewContactPageRowPadding + kNewContactPageAvatar +
               kNewContactPageTextGap;
    }
    // Centres the text lines in the space between the paddings. Text of 38 pixels in a block of 48
    // starts at 12 + 5 = 17. The sum of lines has to match the one in rowHeight().
    int textTop() const
    {
        const int block = rowHeight() - 2 * kNewContactPageRowPadding;
        int lines = QFontMetrics(pixelFont(kNewContactPageNameSize, QFont::Medium, 0, font())).height();
        const int detail = QFontMetrics(pixelFont(kDetailSize, QFont::Normal, 0, font())).height();
        lines += m_detail.isEmpty() ? 0 : kNewContactPageLineGap + detail;
        lines += hasBio() ? kNewContactPageLineGap + detail : 0;
        return kNewContactPageRowPadding + (block - lines) / 2;
    }
    // Positions the child widgets, which no layout manages. The tag follows the end of the painted
    // name, so this depends on the name, the tag's width and the row's size.
    void place()
    {
        m_avatar->setGeometry(kNewContactPageSidePadding + kNewContactPageRowPadding,
                              (height() - kNewContactPageAvatar) / 2, kNewContactPageAvatar,
                              kNewContactPageAvatar);
        const QFont nameFont = pixelFont(kNewContactPageNameSize, QFont::Medium, 0, font());
        const int nameHeight = QFontMetrics(nameFont).height();
        const int right = width() - kNewContactPageSidePadding - kNewContactPageRowPadding -
                          kNewContactPageChevron - kNewContactPageTextGap;
        const int available = right - textX() - m_tag->width() - kTagSpacing;
        // A long name is capped at the room that paintEvent() elides it to. In a row 400 wide the
        // text runs from 88 to 346, so a tag of 59 leaves 258 - 59 - 6 = 193 for the name. The
        // lower bound of zero keeps a very narrow row from moving the tag left of the text.
        const int nameWidth =
            std::min(QFontMetrics(nameFont).horizontalAdvance(m_result.name), std::max(0, available));
        m_tag->move(textX() + nameWidth + kTagSpacing,
                    textTop() + (nameHeight - kNewContactPageTagHeight) / 2);
    }

    SearchResult m_result;
    QString m_detail;
    bool m_first = false;
    bool m_last = false;
    bool m_hasTag = false;
    AvatarWidget *m_avatar;
    TypeTag *m_tag;
};

// Maps model rows to two kinds of widget, the count line and the result rows. It borrows the
// model, which must outlive it, and gives each result row a copy of the tap callback.
class ResultDelegate : public LazyListDelegate {
public:
    ResultDelegate(SearchResultModel *model, std::function<void(const SearchResult &)> onTap)
        : m_model(model)
        , m_onTap(std::move(onTap))
    {
    }
    // These numbers decide which widget createRow() builds, and bindRow() casts by the same test
    // on the row number. A change to one has to be made in the others, as the casts are unchecked.
    int rowType(const QModelIndex &index) const override { return index.row() == 0 ? 0 : 1; }
    QWidget *createRow(int type, QWidget *parent) override
    {
        if (type == 0) {
            return new CountRow(parent);
        }
        auto *row = new NewContactPageResultRow(parent);
        row->onTap = m_onTap;
        return row;
    }
    void bindRow(QWidget *row, const QModelIndex &index) override
    {
        const QList<SearchResult> &results = m_model->results();
        if (index.row() == 0) {
            static_cast<CountRow *>(row)->bind(results.size());
            return;
        }
        // Undoes the shift by the count line. The first and last flags choose the card's round
        // corners.
        const int i = index.row() - 1;
        static_cast<NewContactPageResultRow *>(row)->bind(results[i], i == 0, i == results.size() - 1);
    }
    // 72 pixels for a result, the height when its text is no taller than the avatar. Rows with a
    // bio can be taller; their true height comes from rowHeight().
    int estimatedHeight(const QModelIndex &index, int) const override
    {
        return index.row() == 0 ? kCountHeight : kNewContactPageAvatar + 2 * kNewContactPageRowPadding;
    }

private:
    SearchResultModel *m_model;
    std::function<void(const SearchResult &)> m_onTap;
};

// The search result list: a failed reply or an unreadable one gives none.
std::optional<QList<SearchResult>> readResults(const Json &data)
{
    if (!data.is_object()) {
        return std::nullopt;
    }
    const auto list = data.find("list");
    // A missing or null list counts as no hits, not as an error.
    if (list == data.end() || list->is_null()) {
        return QList<SearchResult>{};
    }
    QString why;
    std::optional<QList<SearchResult>> results = wire::readList<SearchResult>(*list, &why);
    if (!results) {
        log(kNewContactPageLogArea, u"unreadable search reply: "_s + why);
    }
    return results;
}

} // namespace

NewContactPage::NewContactPage(Presentation presentation, QWidget *parent)
    : QWidget(parent)
    , m_presentation(presentation)
{
    setObjectName(u"newContactPage"_s);
    setAutoFillBackground(true);

    m_titleBar = new QWidget(this);
    m_titleBar->setObjectName(u"newContactTitleBar"_s);
    m_titleBar->setFixedHeight(kNewContactPageTitleBarHeight);
    auto *back =
        new CircleIconButton(Glyph::Back, kNewContactPageBackButton, kNewContactPageBackIcon, m_titleBar);
    back->setObjectName(u"newContactBackButton"_s);
    m_back = back;
    m_title = new QLabel(m_titleBar);
    m_title->setObjectName(u"newContactTitle"_s);
    m_title->setAlignment(Qt::AlignCenter);
    auto *bar = new QHBoxLayout(m_titleBar);
    bar->setContentsMargins(kNewContactPageSidePadding / 2, 0, kNewContactPageSidePadding / 2, 0);
    bar->addWidget(m_back);
    bar->addWidget(m_title, 1);
    // Balances the back button on the other side, so the title is centred on the bar and not on
    // the space left over.
    bar->addSpacing(kNewContactPageBackButton);
    connect(back, &QAbstractButton::clicked, this, &NewContactPage::closePanelOrPage);

    m_field = new QLineEdit(this);
    m_field->setObjectName(u"newContactSearchField"_s);
    m_field->setFixedHeight(kNewContactPageFieldHeight);
    // Both actions start without an icon; applyTheme() draws them in the theme's colours.
    m_searchIcon = m_field->addAction(QIcon(), QLineEdit::LeadingPosition);
    m_clear = m_field->addAction(QIcon(), QLineEdit::TrailingPosition);
    m_clear->setObjectName(u"newContactClearAction"_s);
    m_clear->setVisible(false);
    connect(m_clear, &QAction::triggered, this, &NewContactPage::clear);
    // textChanged also fires for changes made by code, so clear() takes this path too.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_clear->setVisible(!text.isEmpty());
        onChanged(text);
    });
    // Return does not wait for the debounce; search() stops the timer, so the same text is not
    // searched a second time.
    connect(m_field, &QLineEdit::returnPressed, this,
            [this] { spawn(kNewContactPageLogArea, search(m_field->text())); });

    // The prompt, the empty answer and the failure.
    m_messageView = new QWidget;
    m_messageView->setObjectName(u"newContactMessage"_s);
    m_messageIcon =
        new AppIcon(u"assets/icons/contacts/empty_box.svg"_s, kMessageIcon, QColor(), m_messageView);
    m_messageTitle = new QLabel(m_messageView);
    m_messageTitle->setObjectName(u"newContactMessageTitle"_s);
    m_messageTitle->setAlignment(Qt::AlignCenter);
    m_messageTitle->setWordWrap(true);
    m_messageSubtitle = new QLabel(m_messageView);
    m_messageSubtitle->setObjectName(u"newContactMessageSubtitle"_s);
    m_messageSubtitle->setAlignment(Qt::AlignCenter);
    m_messageSubtitle->setWordWrap(true);
    m_retry = new QPushButton(m_messageView);
    m_retry->setObjectName(u"newContactRetryButton"_s);
    m_retry->setCursor(Qt::PointingHandCursor);
    setButtonVariant(m_retry, ButtonVariant::Raised);
    // Retries with what the field holds now, which may differ from the text that failed.
    connect(m_retry, &QPushButton::clicked, this,
            [this] { spawn(kNewContactPageLogArea, search(m_field->text())); });
    auto *message = new QVBoxLayout(m_messageView);
    message->setContentsMargins(kNewContactPageSidePadding * 2, kMessageTop, kNewContactPageSidePadding * 2,
                                0);
    message->setSpacing(kNewContactPageSidePadding / 2);
    message->addWidget(m_messageIcon, 0, Qt::AlignHCenter);
    message->addWidget(m_messageTitle);
    message->addWidget(m_messageSubtitle);
    message->addWidget(m_retry, 0, Qt::AlignHCenter);
    message->addStretch();

    m_loadingView = new QWidget;
    m_loadingView->setObjectName(u"newContactLoading"_s);
    auto *loading = new QVBoxLayout(m_loadingView);
    loading->setContentsMargins(0, kLoadingTop, 0, 0);
    loading->addWidget(new ProgressSpinner(kNewContactPageLoadingSpinner, m_loadingView), 0,
                       Qt::AlignHCenter);
    loading->addStretch();

    m_resultsView = new QWidget;
    m_resultsView->setObjectName(u"newContactResults"_s);
    m_model = new SearchResultModel(this);
    m_list = new LazyListView(m_resultsView);
    m_list->setObjectName(u"newContactResultList"_s);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the page's background show around the card and the count line.
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setDelegate(std::make_unique<ResultDelegate>(
        m_model, [this](const SearchResult &result) { openResult(result); }));
    m_list->setModel(m_model);
    // Scrolling the results takes the focus from the search field.
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { m_field->clearFocus(); });
    auto *results = new QVBoxLayout(m_resultsView);
    results->setContentsMargins(0, 0, 0, 0);
    results->addWidget(m_list);
    // Belongs to no layout, since it floats over the list; updateBody() places, raises and hides
    // it.
    m_busy = new ProgressSpinner(kNewContactPageBusySpinner, m_resultsView);
    m_busy->setObjectName(u"newContactBusy"_s);

    m_stack = new QStackedWidget(this);
    // The three views were created without a parent; the stack takes ownership of them here.
    m_stack->addWidget(m_messageView);
    m_stack->addWidget(m_loadingView);
    m_stack->addWidget(m_resultsView);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_titleBar);
    auto *fieldRow = new QHBoxLayout;
    fieldRow->setContentsMargins(kNewContactPageSidePadding, 0, kNewContactPageSidePadding,
                                 kNewContactPageSidePadding / 2);
    fieldRow->addWidget(m_field);
    column->addLayout(fieldRow);
    column->addWidget(m_stack, 1);

    m_debounce.setSingleShot(true);
    // Searches the text saved by the latest edit. Each edit restarts the timer, so a burst of
    // typing leads to one request.
    connect(&m_debounce, &Timer::timeout, this,
            [this] { spawn(kNewContactPageLogArea, search(m_pendingText)); });

    // Registered after the widgets are built, because retranslate() runs updateBody(), which uses
    // the stack, the list and the model.
    followThemeAndLanguage(this, [this] {
        retranslate();
        applyTheme();
    });
    updateBody();
    // Queued, so the focus is requested after the constructor has returned and the event loop runs
    // again. The field is the context object, so the call is dropped if it is destroyed first.
    QMetaObject::invokeMethod(m_field, qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
}

NewContactPage::~NewContactPage()
{
    // A pending debounce must not start a search while the page is being torn down.
    m_debounce.stop();
}

// Strips the outer blanks and one leading @, with blanks after it: "  @ anna " becomes "anna", and
// "@@bob" becomes "@bob". Text of blanks or a lone @ becomes empty and counts as no query. Queries
// are compared and sent in this form.
QString NewContactPage::normalize(const QString &text)
{
    QString q = text.trimmed();
    if (q.startsWith(u'@')) {
        q = q.mid(1).trimmed();
    }
    return q;
}

void NewContactPage::onChanged(const QString &text)
{
    m_debounce.stop();
    // A new query leaves m_counter alone, so a request under way may still deliver until the next
    // search starts. Earlier results also stay on screen meanwhile, while without any the spinner
    // appears already during the debounce.
    if (!normalize(text).isEmpty()) {
        updateBody();
        m_pendingText = text;
        m_debounce.start(kDebounce);
        return;
    }
    // A reply still on its way belongs to a search the user has taken back.
    ++m_counter;
    m_results.clear();
    m_error.reset();
    m_searching = false;
    m_shownQuery.clear();
    updateBody();
}

// Sends the query and stores either results or an error. The text is taken by value, because the
// coroutine outlives the caller's string while it waits.
QCoro::Task<> NewContactPage::search(QString text)
{
    // Covers calls by Return or retry while a debounce is pending.
    m_debounce.stop();
    const QString q = normalize(text);
    if (q.isEmpty()) {
        co_return;
    }
    // The number of this search. If search 4 is waiting when search 5 starts, reply 4 finds
    // m_counter at 5 and is dropped.
    const qint64 n = ++m_counter;
    m_searching = true;
    m_error.reset();
    updateBody();

    // The page may be destroyed during the wait, so this has to be taken before it.
    const QPointer<NewContactPage> self(this);
    ApiClient &api = providerContainer().read(apiClientProvider);
    QCoro::Task<ApiResponse<Json>> asking =
        api.get(QString::fromUtf16(kNewContactPageSearchPath), {{u"keyword"_s, q}, {u"type"_s, u"all"_s}});
    const ApiResponse<Json> reply = co_await asking;
    // The pointer is tested first, since m_counter is itself a member of the page. An outdated
    // reply leaves m_searching alone, because the flag may now belong to a newer search.
    if (!self || m_counter != n) {
        co_return;
    }
    m_searching = false;
    // A success without data is treated as a failure too.
    if (!reply.isSuccess() || !reply.data) {
        // A failure always says so, also when the server gave no message.
        const QString message = reply.message.value_or(QString());
        m_error = message.isEmpty() ? nimbrel::tr(u"ch_search_failed_retry"_s) : message;
        updateBody();
        co_return;
    }
    const std::optional<QList<SearchResult>> results = readResults(*reply.data);
    if (!results) {
        m_error = nimbrel::tr(u"ch_search_failed_retry"_s);
        updateBody();
        co_return;
    }
    m_results = *results;
    // Remembers which query the results answer, which lets updateBody() tell an empty answer from
    // one still to come.
    m_shownQuery = q;
    updateBody();
}

// Emptying the field triggers onChanged(), which drops the results, the error and any reply under
// way, so nothing needs resetting here. The focus goes back to the field for the next query.
void NewContactPage::clear()
{
    m_field->clear();
    m_field->setFocus();
}

// Picks the view in a fixed order: no query shows the prompt, an error shows the failure unless a
// new search is running, existing results are listed, and otherwise it is the spinner or the empty
// answer. It changes no search state, so it can be called after any change.
void NewContactPage::updateBody()
{
    const QString q = normalize(m_field->text());
    if (q.isEmpty()) {
        m_body = Body::Prompt;
        showMessage(nimbrel::tr(u"search_user_to_chat"_s), nimbrel::tr(u"ch_search_input_hint"_s), false);
        return;
    }
    if (!m_error || m_searching) {
        if (m_results.isEmpty()) {
            // An empty list means no hits only for the query it answers. If "an" came back empty
            // and the field now says "ann", the answer is still open and the spinner stays.
            if (q != m_shownQuery) {
                m_body = Body::Loading;
                m_stack->setCurrentWidget(m_loadingView);
            } else {
                m_body = Body::NoResults;
                showMessage(nimbrel::tr(u"ch_no_results"_s), {}, false);
            }
            return;
        }
        m_body = Body::Results;
        // This runs on each edit, so an unchanged list is left alone; resetting it would throw the
        // user back to the top while typing.
        if (m_model->results() != m_results) {
            // The answer to another query: read from the first.
            m_model->setResults(m_results);
            m_list->scrollToStart();
        }
        // Marks results that stay visible while the next search runs.
        m_busy->setVisible(m_searching);
        m_busy->move(m_resultsView->width() - kNewContactPageSidePadding - kNewContactPageBusySpinner,
                     (kCountHeight - kNewContactPageBusySpinner) / 2);
        // The list fills the same area and would otherwise cover the spinner.
        m_busy->raise();
        m_stack->setCurrentWidget(m_resultsView);
        return;
    }
    m_body = Body::Failure;
    showMessage(*m_error, {}, true);
}

void NewContactPage::showMessage(const QString &title, const QString &subtitle, bool retry)
{
    m_messageTitle->setText(title);
    m_messageSubtitle->setText(subtitle);
    // Hidden when empty, so the layout keeps no gap for it.
    m_messageSubtitle->setVisible(!subtitle.isEmpty());
    m_retry->setVisible(retry);
    m_stack->setCurrentWidget(m_messageView);
}

// Opens a profile for a user and a chat for anything else, where what is not a group is treated as
// a channel. The embedded page fills the desktop panels, the other one pushes a route.
void NewContactPage::openResult(const SearchResult &result)
{
    log(kNewContactPageLogArea, u"Opening result: "_s + result.name + u", type: "_s + result.type);
    // Without an id neither a panel nor a route has a target.
    if (result.id.isEmpty()) {
        log(kNewContactPageLogArea, u"a result without an id cannot be opened"_s);
        return;
    }
    // Only the route needs this form, as the id becomes one path segment: "a/b" turns into "a%2Fb"
    // and cannot split the path. The panels get the id as it is.
    const QString encodedId = QString::fromLatin1(QUrl::toPercentEncoding(result.id));
    if (m_presentation == Presentation::Embedded) {
        ProviderContainer &c = providerContainer();
        if (result.isUser()) {
            c.read(desktopProfileProvider)
                .set({.type = DesktopPanelType::userProfile,
                      .id = result.id,
                      .name = result.name,
                      .avatar = result.avatar});
        } else {
            openDesktopChat(c, result.id, result.name, result.avatar,
                            result.isGroup() ? ChatType::Group : ChatType::Channel);
        }
        return;
    }
    Router *router = AppNavigation::routerOf(this);
    if (!router) {
        return;
    }
    RouteQuery query{{u"name"_s, result.name}};
    QString path;
    if (result.isUser()) {
        path = u"/user/"_s + encodedId;
    } else {
        path = u"/chat/"_s + encodedId;
        query.append({u"type"_s, result.isGroup() ? u"group"_s : u"channel"_s});
    }
    if (result.avatar) {
        query.append({u"avatar"_s, *result.avatar});
    }
    router->push(RouteLocation(path, query).toString());
}

void NewContactPage::closePanelOrPage()
{
    if (m_presentation == Presentation::Embedded) {
        closeDesktopPanel(providerContainer());
        return;
    }
    // Without a router, or with no page to return to, the back button does nothing.
    if (Router *router = AppNavigation::routerOf(this); router && router->canPop()) {
        router->pop();
    }
}

// A press on a free part of the page takes the focus from the field. Presses on result rows do not
// arrive here, since the rows accept them.
void NewContactPage::mousePressEvent(QMouseEvent *event)
{
    m_field->clearFocus();
    QWidget::mousePressEvent(event);
}

// Sets the fixed texts again and lets updateBody() fetch the prompt or the empty answer in the new
// language.
void NewContactPage::retranslate()
{
    m_title->setText(nimbrel::tr(u"search"_s));
    m_field->setPlaceholderText(nimbrel::tr(u"search_user_group_channel"_s));
    m_retry->setText(nimbrel::tr(u"retry"_s));
    updateBody();
    m_list->viewport()->update();
    // updateBody() skips a list that has not changed, so the rows are forced to bind again here.
    if (m_model->rowCount() > 0) {
        // Type tags and counts are texts of the language.
        m_model->setResults(m_results);
    }
}

// Restores everything whose colour is stored: palettes, rendered icons and the style sheet. What
// reads the theme while painting needs only a repaint.
void NewContactPage::applyTheme()
{
    const AppTheme &theme = AppTheme::current();
    QPalette palette = this->palette();
    // The page fills its own background from this palette role.
    palette.setColor(QPalette::Window, theme.groupedBackground);
    setPalette(palette);
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(kNewContactPageTitleSize);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    for (QLabel *label : {m_title, m_messageTitle, m_messageSubtitle}) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, label == m_messageSubtitle ? theme.secondaryText : theme.textColor);
        label->setPalette(p);
    }
    QFont messageFont = m_messageTitle->font();
    messageFont.setPixelSize(kMessageTitleSize);
    m_messageTitle->setFont(messageFont);
    // The subtitle reuses the title's font and changes only the size.
    messageFont.setPixelSize(kMessageSubtitleSize);
    m_messageSubtitle->setFont(messageFont);
    QColor iconColor = theme.secondaryText;
    if (theme.isDark()) {
        iconColor.setAlphaF(float(kMessageIconDarkOpacity));
    }
    m_messageIcon->setColor(iconColor);
    const qreal dpr = devicePixelRatioF();
    m_searchIcon->setIcon(QIcon(
        newContactPageTinted(u"assets/icons/contacts/search.svg"_s, kFieldIcon, theme.secondaryText, dpr)));
    m_clear->setIcon(glyphIcon(Glyph::Close, kClearIcon, theme.secondaryText, dpr));
    // The rule is bound to the field's object name and stops applying if that name changes.
    // HexArgb keeps the alpha of the theme colours, which the plain form of the name would lose.
    m_field->setStyleSheet(
        u"QLineEdit#newContactSearchField { background: %1; border: none; border-radius: %2px; "
        u"color: %3; padding: 0 4px; }"_s.arg(theme.inputFill.name(QColor::HexArgb))
            .arg(kNewContactPageFieldRadius)
            .arg(theme.textColor.name(QColor::HexArgb)));
    // The count line and the result rows read the theme in their paint events, so no new binding
    // is needed.
    m_list->viewport()->update();
}

} // namespace nimbrel
