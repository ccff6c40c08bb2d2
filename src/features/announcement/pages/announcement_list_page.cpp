/*
 * Lists announcements as self-painted cards, newest at the bottom, with older pages fetched as the
 * user nears the top. The page owns paging state and fetches; the model holds the records plus a
 * footer row, and CardDelegate makes the row widgets and binds them. reload() replaces everything
 * with page one, on opening, on a server event or on a retry, while loadMore() appends. A
 * generation counter, raised by reload(), lets a late reply see that it is out of date. body()
 * derives the visible view from the flags and showBody() applies it.
 */
#include "features/announcement/pages/announcement_list_page.h"

#include "core/i18n/app_localizations.h"
#include "core/router/navigator.h"
#include "core/router/router.h"
#include "core/services/api/api_config.h"
#include "core/services/api/websocket_provider.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/log.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/lazy_list_view.h"
#include "core/widgets/progress_spinner.h"
#include "core/widgets/text_lines.h"
#include "features/announcement/pages/announcement_detail_page.h"
#include "features/announcement/providers/announcement_provider.h"
#include "features/announcement/utils/announcement_colors.h"
#include "features/announcement/utils/announcement_format.h"
#include "features/announcement/utils/announcement_picture.h"
#include "features/announcement/utils/announcement_time.h"
#include "features/announcement/widgets/announcement_app_bar.h"
#include "features/announcement/widgets/announcement_avatar.h"
#include "shared/widgets/glyph_icon.h"
#include "shared/widgets/page_gradient_background.h"

#include <QAbstractListModel>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kAnnouncementListPageArea = u"Announcement";
constexpr int kEmbeddedMargin = 24;
constexpr int kStandaloneMargin = 16;
constexpr int kTopMargin = 8;
constexpr int kAnnouncementListPageBottomMargin = 16;
constexpr int kAnnouncementListPageCentreSpinner = 24;
constexpr int kAnnouncementListPageFooterSpinner = 18;
constexpr int kFooterPadding = 16;
constexpr int kAnnouncementListPageFooterTextSize = 12;
constexpr int kGroupAvatar = 64;
constexpr int kGroupGap = 14;
constexpr int kGroupTextSize = 14;
// A card, from the top.
constexpr int kCardGapAbove = 16;
constexpr int kTimeTextSize = 11;
constexpr int kTimePadX = 8;
constexpr int kTimePadY = 3;
constexpr int kTimeRadius = 6;
constexpr int kTimeGapBelow = 10;
constexpr double kAnnouncementListPageCardRadius = 12;
// Width over height: a card 343 px wide has a cover about 146 px high.
constexpr double kCoverRatio = 2.35;
constexpr int kTextPadX = 14;
constexpr int kTextPadTop = 12;
constexpr int kTextPadBottom = 10;
constexpr int kAnnouncementListPageTitleSize = 16;
constexpr double kTitleLineHeight = 1.35;
constexpr int kAnnouncementListPageTitleLines = 2;
constexpr int kSummaryGap = 6;
constexpr double kSummarySize = 13.5;
constexpr double kSummaryLineHeight = 1.45;
constexpr int kSummaryLines = 3;
constexpr double kAnnouncementListPageHairline = 0.5;
constexpr int kFooterTextSizeCard = 13;
constexpr int kCardFooterPadLeft = 14;
constexpr int kCardFooterPadRight = 8;
constexpr int kCardFooterPadY = 9;
constexpr int kAnnouncementListPageChevron = 20;
constexpr int kPictureMaxWidth = 1280;
constexpr double kDarkPlaceholderOpacity = 0.10;
constexpr double kAnnouncementListPageDarkTimeOpacity = 0.08;
constexpr double kLightTimeOpacity = 0.06;
constexpr double kAnnouncementListPagePressedOpacity = 0.85;

// In the dark the theme's own secondary colour is used; the light one belongs to the
// announcements.
QColor secondaryColor(bool dark)
{
    return dark ? AppTheme::current().secondaryText : QColor::fromRgba(announcement_colors::kSecondaryLight);
}

} // namespace

int announcementListMargin(int availableWidth, Presentation presentation)
{
    const int base = presentation == Presentation::Embedded ? kEmbeddedMargin : kStandaloneMargin;
    // Beyond this width the column stays fixed and is centred. The margin does not jump at the
    // switch: embedded, one pixel past 48 plus the column width gives 49 / 2, which is 24, the
    // base margin.
    if (availableWidth > 2 * base + AnnouncementListPage::kColumnWidth) {
        return (availableWidth - AnnouncementListPage::kColumnWidth) / 2;
    }
    return base;
}

// The cards, then one more row for the footer (the top of the bottom-up list).
class AnnouncementListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override
    {
        // An empty model still has one row, the footer. Items have no children, hence 0 below a
        // valid parent.
        return parent.isValid() ? 0 : int(m_items.size()) + 1;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // The footer row has no record, so it must be stopped here before m_items is indexed.
        if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_items.size()) {
            return {};
        }
        return m_items[index.row()].title;
    }
    bool isFooter(int row) const { return row >= m_items.size(); }
    const QList<Announcement> &items() const { return m_items; }

    void replace(const QList<Announcement> &items)
    {
        beginResetModel();
        m_items = items;
        endResetModel();
    }
    // Appends those whose ids are not listed yet, in order; answers how many.
    int appendNew(const QList<Announcement> &items)
    {
        // Pages can overlap when something new is published between two fetches. With 9, 8, 7
        // listed and 7, 6, 6 arriving, only one 6 is appended and the answer is 1.
        QSet<qint64> known;
        known.reserve(m_items.size());
        for (const Announcement &a : m_items) {
            known.insert(a.id);
        }
        QList<Announcement> fresh;
        for (const Announcement &a : items) {
            if (!known.contains(a.id)) {
                known.insert(a.id);
                fresh.append(a);
            }
        }
        // An insertion of no rows would announce a last row before the first, which the model
        // contract does not allow.
        if (fresh.isEmpty()) {
            return 0;
        }
        const int first = int(m_items.size());
        // With 20 cards listed and 5 fresh ones, rows 20 to 24 are inserted and the footer moves
        // from row 20 to row 25.
        beginInsertRows({}, first, first + int(fresh.size()) - 1);
        m_items.append(fresh);
        endInsertRows();
        return int(fresh.size());
    }
    // What the footer shows depends on the page's hasMore(), which the model does not hold, so the
    // change has to be announced by hand.
    void refreshFooter()
    {
        const QModelIndex footer = index(int(m_items.size()));
        Q_EMIT dataChanged(footer, footer);
    }

private:
    QList<Announcement> m_items;
};

namespace {

// One announcement: its time above, then the card with the cover, title, summary and footer line.
class CardRow : public QWidget {
public:
    // Only None takes no room. Loading, Shown and Failed share one cover height, so a picture that
    // arrives does not shift the list.
    enum class Picture { None, Loading, Shown, Failed };

    // Both callbacks are set by the delegate and may be empty: a click then does nothing and the
    // margin falls back to the standalone one.
    std::function<void(const Announcement &)> onOpen;
    std::function<int()> margin;

    explicit CardRow(QWidget *parent)
        : QWidget(parent)
    {
        setCursor(Qt::PointingHandCursor);
    }

    // May be called again on the same widget, with the same announcement or another one, so
    // anything left from the previous binding is renewed or kept on purpose.
    void bind(const Announcement &announcement)
    {
        // With the same id and cover the picture, or the load still under way, is kept, which
        // avoids a second fetch and a flash of the placeholder. A new row compares against an
        // empty record, whose state None is already right for one without a cover.
        const bool same = announcement.id == m_item.id && announcement.cover == m_item.cover;
        m_item = announcement;
        // The texts may differ even for the same id, so the measured layout is dropped regardless
        // of `same`.
        m_layoutWidth = -1;
        setObjectName(u"announcementCard_"_s + QString::number(announcement.id));
        m_time = announcementFeedTime(announcement.publishedAt);
        if (!same) {
            // Marks a load still running for the previous binding as stale; loadPicture() compares
            // this number when it resumes.
            ++m_generation;
            m_image = QImage();
            const QString media = ApiConfig::getMediaUrl(announcement.cover);
            // Only web addresses are fetched; anything else shows the broken-picture box.
            const std::optional<QString> address =
                media.isEmpty() ? std::nullopt : announcementPictureAddress(media);
            if (media.isEmpty()) {
                m_picture = Picture::None;
            } else if (address) {
                m_picture = Picture::Loading;
                spawn(kAnnouncementListPageArea, loadPicture(*address, m_generation));
            } else {
                m_picture = Picture::Failed;
            }
        }
        updateGeometry();
        update();
    }

    Picture picture() const { return m_picture; }
    bool hasHeightForWidth() const override { return true; }
    // Rounded up, so the fractional line heights never cut off the bottom of the card.
    int heightForWidth(int width) const override { return int(std::ceil(layoutFor(width).height)); }
    // Width 0 leaves the width to the list. The height is worked out for at least 320 px, since a
    // row that has not been laid out yet would otherwise wrap its texts into next to nothing.
    QSize sizeHint() const override { return {0, heightForWidth(std::max(width(), 320))}; }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // The time label and the side margins lie outside cardRect(), so a press there does not
        // arm a click.
        m_pressed = event->button() == Qt::LeftButton && cardRect().contains(event->position());
        update();
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Press and release must both fall on the card; dragging off before letting go cancels.
        // The pressed look is reset before onOpen, which may lead to another page.
        const bool click = m_pressed && cardRect().contains(event->position());
        m_pressed = false;
        update();
        if (click && onOpen) {
            onOpen(m_item);
        }
    }

    void paintEvent(QPaintEvent *) override
    {
        const bool dark = AppTheme::current().isDark();
        // The reference points at the one cached layout. cardRect() below asks for the same width
        // and leaves it intact; a call for another width in between would change `l` during
        // painting.
        const Layout &l = layoutFor(width());
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);

        // The time label.
        const QFont timeFont = pixelFont(kTimeTextSize, QFont::Normal, 0, font());
        const QFontMetricsF tm(timeFont);
        const double tw = tm.horizontalAdvance(m_time) + 2 * kTimePadX;
        // Starts at the same gap that measure() counts into cardTop. With text 14 px high the
        // label ends at 36 and the card begins at 46.
        const QRectF timeBox((width() - tw) / 2, kCardGapAbove, tw, tm.height() + 2 * kTimePadY);
        if (!m_time.isEmpty()) {
            QColor fill = dark ? QColor(Qt::white) : QColor(Qt::black);
            fill.setAlphaF(float(dark ? kAnnouncementListPageDarkTimeOpacity : kLightTimeOpacity));
            QPainterPath pill;
            pill.addRoundedRect(timeBox, kTimeRadius, kTimeRadius);
            p.fillPath(pill, fill);
            p.setFont(timeFont);
            p.setPen(secondaryColor(dark));
            p.drawText(timeBox, Qt::AlignCenter, m_time);
        }

        const QRectF card = cardRect();
        QPainterPath shape;
        shape.addRoundedRect(card, kAnnouncementListPageCardRadius, kAnnouncementListPageCardRadius);
        // Opacity and clip apply to the card alone; restore() at the end takes both back.
        p.save();
        if (m_pressed) {
            p.setOpacity(kAnnouncementListPagePressedOpacity);
        }
        p.fillPath(shape, dark ? QColor::fromRgba(announcement_colors::kCardDark) : QColor(Qt::white));
        // The clip gives the cover the card's rounded corners.
        p.setClipPath(shape);
        double y = card.top();
        if (m_picture != Picture::None) {
            const QRectF cover(card.left(), y, card.width(), l.cover);
            if (m_picture == Picture::Shown) {
                // Scales the picture until it covers the box, then maps the centred part back to
                // picture pixels. For a 470 by 200 cover and a 940 by 940 picture, the scaled size
                // is 470 by 470 and the source is 940 by 400, starting at 0,270.
                const QSizeF scaled =
                    QSizeF(m_image.size()).scaled(cover.size(), Qt::KeepAspectRatioByExpanding);
                const QRectF source((scaled.width() - cover.width()) / 2 * m_image.width() / scaled.width(),
                                    (scaled.height() - cover.height()) / 2 * m_image.height() /
                                        scaled.height(),
                                    cover.width() * m_image.width() / scaled.width(),
                                    cover.height() * m_image.height() / scaled.height());
                p.drawImage(cover, m_image, source);
            } else {
                QColor fill =
                    dark ? QColor(Qt::white) : QColor::fromRgba(announcement_colors::kPlaceholderLight);
                if (dark) {
                    fill.setAlphaF(float(kDarkPlaceholderOpacity));
                }
                p.fillRect(cover, fill);
                // While loading, the plain fill is all there is; a failure adds a framed box with
                // a stroke across it.
                if (m_picture == Picture::Failed) {
                    const double side = 32;
                    const QRectF icon(cover.center().x() - side / 2, cover.center().y() - side / 2, side,
                                      side);
                    QPen pen(secondaryColor(dark));
                    pen.setWidthF(1.5);
                    p.setPen(pen);
                    p.setBrush(Qt::NoBrush);
                    p.drawRoundedRect(icon.adjusted(4, 6, -4, -6), 3, 3);
                    p.drawLine(icon.topLeft() + QPointF(4, 4), icon.bottomRight() - QPointF(4, 4));
                }
            }
            // From here on `y` moves down by the same amounts that measure() adds up. A change to
            // one has to be made in the other, or the last lines leave the card.
            y += l.cover;
        }
        const double textX = card.left() + kTextPadX;
        const double textW = card.width() - 2 * kTextPadX;
        y += kTextPadTop;
        p.setPen(AppTheme::current().textColor);
        p.setFont(pixelFont(kAnnouncementListPageTitleSize, QFont::DemiBold, 0, font()));
        // Each line gets a box of 16 * 1.35 = 21.6 px and is centred in it, which spreads the
        // extra line height evenly above and below.
        for (const QString &line : l.title) {
            p.drawText(QRectF(textX, y, textW, l.titleLine), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += l.titleLine;
        }
        if (!l.summary.isEmpty()) {
            y += kSummaryGap;
            p.setPen(secondaryColor(dark));
            p.setFont(pixelFont(kSummarySize, QFont::Normal, 0, font()));
            for (const QString &line : l.summary) {
                p.drawText(QRectF(textX, y, textW, l.summaryLine), Qt::AlignLeft | Qt::AlignVCenter, line);
                y += l.summaryLine;
            }
        }
        y += kTextPadBottom;
        QPen rule(AppTheme::current().divider);
        rule.setWidthF(kAnnouncementListPageHairline);
        p.setPen(rule);
        // The pen is centred on the line, so half its width is added to fill exactly the strip
        // that the layout reserves.
        p.drawLine(QPointF(card.left(), y + kAnnouncementListPageHairline / 2),
                   QPointF(card.right(), y + kAnnouncementListPageHairline / 2));
        y += kAnnouncementListPageHairline;
        const QFont footerFont = pixelFont(kFooterTextSizeCard, QFont::Normal, 0, font());
        const double footerLine = QFontMetricsF(footerFont).height();
        // The right padding is smaller than the left, which moves the chevron's box closer to the
        // edge than the text.
        const QRectF footer(card.left() + kCardFooterPadLeft, y + kCardFooterPadY,
                            card.width() - kCardFooterPadLeft - kCardFooterPadRight, footerLine);
        p.setFont(footerFont);
        p.setPen(secondaryColor(dark));
        p.drawText(footer, Qt::AlignLeft | Qt::AlignVCenter,
                   nimbrel::tr(m_item.isLink() ? u"an_view_detail"_s : u"an_read_more"_s));
        const QRectF chevron(footer.right() - kAnnouncementListPageChevron,
                             footer.center().y() - kAnnouncementListPageChevron / 2.0,
                             kAnnouncementListPageChevron, kAnnouncementListPageChevron);
        paintGlyph(p, Glyph::Forward, chevron, secondaryColor(dark));
        p.restore();
    }

private:
    // The outcome of measure(): wrapped lines and heights. `cardTop` is where the card starts
    // below the time label, and `height` covers the whole row, label included.
    struct Layout {
        double cover = 0;
        QStringList title;
        QStringList summary;
        double titleLine = 0;
        double summaryLine = 0;
        double cardTop = 0;
        double height = 0;
    };

    int sideMargin() const { return margin ? margin() : kStandaloneMargin; }

    QRectF cardRect() const
    {
        const Layout &l = layoutFor(width());
        const int side = sideMargin();
        return {double(side), l.cardTop, double(width() - 2 * side), l.height - l.cardTop};
    }

    // Wrapping the texts is the costly part of a frame: it is done once per width and binding.
    const Layout &layoutFor(int width) const
    {
        // The margin is part of the key because it comes from the page and can change while the
        // row's width does not. bind() and loadPicture() force a new measurement by setting the
        // width to -1.
        if (width != m_layoutWidth || m_layoutMargin != sideMargin()) {
            m_layout = measure(width);
            m_layoutWidth = width;
            m_layoutMargin = sideMargin();
        }
        return m_layout;
    }

    Layout measure(int width) const
    {
        Layout l;
        // A row narrower than its two margins gives a card of width 0 instead of a negative one.
        const double cardWidth = std::max(0, width - 2 * sideMargin());
        const QFontMetricsF tm(pixelFont(kTimeTextSize, QFont::Normal, 0, font()));
        // The room for the time is reserved even when there is none, so the gaps between cards
        // stay equal.
        l.cardTop = kCardGapAbove + tm.height() + 2 * kTimePadY + kTimeGapBelow;
        l.cover = m_picture == Picture::None ? 0 : cardWidth / kCoverRatio;
        const double textW = cardWidth - 2 * kTextPadX;
        l.titleLine = kAnnouncementListPageTitleSize * kTitleLineHeight;
        l.summaryLine = kSummarySize * kSummaryLineHeight;
        l.title =
            wrapTextLines(m_item.title, pixelFont(kAnnouncementListPageTitleSize, QFont::DemiBold, 0, font()),
                          textW, kAnnouncementListPageTitleLines);
        // An empty title, or a width too small to wrap in, still takes one blank line, so the card
        // keeps its shape. An empty summary, in contrast, takes neither lines nor gap.
        if (l.title.isEmpty()) {
            l.title.append(QString());
        }
        l.summary = wrapTextLines(m_item.summary, pixelFont(kSummarySize, QFont::Normal, 0, font()), textW,
                                  kSummaryLines);
        // Without cover, two title lines and three summary lines give 12 + 43.2 + 6 + 58.725 + 10
        // + 0.5 + 18 = 148.425 px below cardTop, plus the height of the footer text.
        double h = l.cardTop + l.cover + kTextPadTop + l.title.size() * l.titleLine;
        if (!l.summary.isEmpty()) {
            h += kSummaryGap + l.summary.size() * l.summaryLine;
        }
        h += kTextPadBottom + kAnnouncementListPageHairline + 2 * kCardFooterPadY +
             QFontMetricsF(pixelFont(kFooterTextSizeCard, QFont::Normal, 0, font())).height();
        l.height = h;
        return l;
    }

    // The address is taken by value because it must outlive the bind() call that started the load.
    QCoro::Task<> loadPicture(QString url, quint64 generation)
    {
        const QPointer<CardRow> self(this);
        QCoro::Task<QImage> loading = loadAnnouncementPicture(url, kPictureMaxWidth);
        const QImage image = co_await loading;
        // During the wait the row may have been deleted or bound to another announcement; the
        // picture would then land on the wrong card. The pointer is tested first, as m_generation
        // can be read only while the row exists.
        if (!self || generation != m_generation) {
            co_return;
        }
        m_image = image;
        // A null image is how a failed load shows up here.
        m_picture = image.isNull() ? Picture::Failed : Picture::Shown;
        m_layoutWidth = -1;
        // A repaint is enough: the cover's height was already reserved while loading.
        update();
    }

    Announcement m_item;
    QString m_time;
    // The cache is mutable because the const size queries fill it. A width of -1 matches no real
    // width and so means that nothing is measured.
    mutable Layout m_layout;
    mutable int m_layoutWidth = -1;
    mutable int m_layoutMargin = -1;
    Picture m_picture = Picture::None;
    QImage m_image;
    quint64 m_generation = 0;
    bool m_pressed = false;
};

// The top of the list: a small spinner while more pages exist, else "an_no_more".
class AnnouncementListPageFooterRow : public QWidget {
public:
    explicit AnnouncementListPageFooterRow(QWidget *parent)
        : QWidget(parent)
        , m_spinner(new ProgressSpinner(kAnnouncementListPageFooterSpinner, this))
    {
        setObjectName(u"announcementListFooter"_s);
    }
    void bind(bool hasMore)
    {
        m_hasMore = hasMore;
        m_spinner->setVisible(hasMore);
        // The text is painted and not held by a label; the property makes it readable from
        // outside, empty while the spinner shows.
        setProperty("footerText", hasMore ? QString() : nimbrel::tr(u"an_no_more"_s));
        updateGeometry();
        update();
    }
    QSize sizeHint() const override
    {
        // With the spinner the row is 18 + 2 * 16 = 50 px high, the figure that the delegate's
        // estimate uses as well.
        const int inner = m_hasMore
                              ? kAnnouncementListPageFooterSpinner
                              : int(std::ceil(QFontMetricsF(pixelFont(kAnnouncementListPageFooterTextSize,
                                                                      QFont::Normal, 0, font()))
                                                  .height()));
        return {0, inner + 2 * kFooterPadding};
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // The spinner is placed by hand, as the row has no layout: in a row 400 px wide it starts
        // at x 191.
        m_spinner->setGeometry((width() - kAnnouncementListPageFooterSpinner) / 2, kFooterPadding,
                               kAnnouncementListPageFooterSpinner, kAnnouncementListPageFooterSpinner);
    }
    void paintEvent(QPaintEvent *) override
    {
        if (m_hasMore) {
            return;
        }
        QPainter p(this);
        p.setFont(pixelFont(kAnnouncementListPageFooterTextSize, QFont::Normal, 0, font()));
        p.setPen(AppTheme::current().secondaryText);
        p.drawText(rect(), Qt::AlignCenter, nimbrel::tr(u"an_no_more"_s));
    }

private:
    ProgressSpinner *m_spinner;
    bool m_hasMore = true;
};

// Connects the model's rows to their widgets: type 0 is a card, type 1 the footer. It keeps plain
// pointers to the page and the model and owns neither.
class CardDelegate : public LazyListDelegate {
public:
    CardDelegate(AnnouncementListPage *page, AnnouncementListModel *model)
        : m_page(page)
        , m_model(model)
    {
    }
    int rowType(const QModelIndex &index) const override { return m_model->isFooter(index.row()) ? 1 : 0; }
    QWidget *createRow(int type, QWidget *parent) override
    {
        if (type == 1) {
            return new AnnouncementListPageFooterRow(parent);
        }
        auto *row = new CardRow(parent);
        // The row gets the page's behaviour through callbacks, so the margin is asked for when
        // needed and follows the page's width.
        row->onOpen = [page = m_page](const Announcement &a) { page->open(a); };
        row->margin = [page = m_page] { return page->sideMargin(); };
        return row;
    }
    void bindRow(QWidget *row, const QModelIndex &index) override
    {
        if (m_model->isFooter(index.row())) {
            // The casts here rely on rowType() and createRow() agreeing: a row must be given a
            // widget made for its own type.
            static_cast<AnnouncementListPageFooterRow *>(row)->bind(m_page->hasMore());
            return;
        }
        static_cast<CardRow *>(row)->bind(m_model->items()[index.row()]);
    }
    // A rough figure found without wrapping any text; the true height comes from the bound row. A
    // card with a cover, 500 px wide with margins of 24, gives 150 + 192 = 342.
    int estimatedHeight(const QModelIndex &index, int width) const override
    {
        if (m_model->isFooter(index.row())) {
            return kAnnouncementListPageFooterSpinner + 2 * kFooterPadding;
        }
        const Announcement &a = m_model->items()[index.row()];
        const int card = std::max(0, width - 2 * m_page->sideMargin());
        return 150 + (a.cover.isEmpty() ? 0 : int(card / kCoverRatio));
    }

private:
    AnnouncementListPage *m_page;
    AnnouncementListModel *m_model;
};

} // namespace

AnnouncementListPage::AnnouncementListPage(Presentation presentation, QWidget *parent)
    : QWidget(parent)
    , m_presentation(presentation)
    , m_appBar(new AnnouncementAppBar(presentation == Presentation::Embedded
                                          ? AnnouncementAppBar::Back::Hidden
                                          : AnnouncementAppBar::Back::Shown,
                                      AnnouncementAppBar::Badge::Shown, this))
    , m_stack(new QStackedWidget(this))
    , m_loadingView(new QWidget)
    , m_messageView(new QWidget)
    , m_messageText(new QLabel)
    , m_model(new AnnouncementListModel(this))
    , m_list(new LazyListView)
{
    setObjectName(u"announcementListPage"_s);
    m_background = PageGradientBackground::layer(this, AppTheme::current().isDark());
    connect(m_appBar, &AnnouncementAppBar::backClicked, this, [this] { popAnnouncementPage(this); });

    auto *loading = new QVBoxLayout(m_loadingView);
    loading->addStretch();
    loading->addWidget(new ProgressSpinner(kAnnouncementListPageCentreSpinner, m_loadingView), 0,
                       Qt::AlignHCenter);
    loading->addStretch();

    m_messageView->setObjectName(u"announcementListMessage"_s);
    m_messageText->setObjectName(u"announcementListMessageText"_s);
    m_messageText->setAlignment(Qt::AlignCenter);
    m_messageText->setWordWrap(true);
    auto *group = new QVBoxLayout(m_messageView);
    group->addStretch();
    group->addWidget(new AnnouncementAvatar(kGroupAvatar, m_messageView), 0, Qt::AlignHCenter);
    group->addSpacing(kGroupGap);
    group->addWidget(m_messageText);
    group->addStretch();
    // The message view has no click signal of its own; eventFilter() watches it for the retry.
    m_messageView->installEventFilter(this);

    m_list->setObjectName(u"announcementList"_s);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setOrder(LazyListView::Order::BottomUp);
    m_list->setDelegate(std::make_unique<CardDelegate>(this, m_model));
    m_list->setModel(m_model);
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &AnnouncementListPage::onScroll);

    m_stack->addWidget(m_loadingView);
    m_stack->addWidget(m_messageView);
    auto *listFrame = new QWidget;
    auto *frame = new QVBoxLayout(listFrame);
    frame->setContentsMargins(0, kTopMargin, 0, kAnnouncementListPageBottomMargin);
    frame->addWidget(m_list);
    // The stack holds this frame and not the list itself, since the frame carries the top and
    // bottom margins.
    m_listFrame = listFrame;
    m_stack->addWidget(listFrame);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_appBar);
    layout->addWidget(m_stack, 1);

    WSHandlerRegistry &events = providerContainer().read(webSocketServiceProvider).registry();
    const QPointer<AnnouncementListPage> self(this);
    for (const QString &event : {u"announcement_new"_s, u"announcement_changed"_s}) {
        // The registry may hold the handler beyond the page's life, hence the guarded pointer. The
        // returned ids are kept for the destructor, which unregisters by them.
        m_handlerIds.append(events.registerHandler(event, [self](const Json &) {
            if (self) {
                spawn(kAnnouncementListPageArea, self->reload());
            }
        }));
    }
    followThemeAndLanguage(this, [this] { applyTheme(); });
    // Nothing is loaded yet, so the spinner comes up first and the fetch follows.
    showBody();
    spawn(kAnnouncementListPageArea, reload());
}

AnnouncementListPage::~AnnouncementListPage()
{
    // The page may go after the container at shut-down; its handlers went with it then.
    if (hasProviderContainer() && !m_handlerIds.isEmpty()) {
        if (auto *ws = providerContainer().find(webSocketServiceProvider)) {
            for (const QString &id : std::as_const(m_handlerIds)) {
                ws->registry().unregisterHandler(id);
            }
        }
    }
}

const QList<Announcement> &AnnouncementListPage::items() const
{
    return m_model->items();
}

// m_loaded stays true after the first reply, so a later reload leaves the present view up instead
// of going back to the spinner. Items outrank a failure: when a refresh fails, the list already
// there stays visible.
AnnouncementListPage::Body AnnouncementListPage::body() const
{
    if (!m_loaded) {
        return Body::Loading;
    }
    if (!items().isEmpty()) {
        return Body::List;
    }
    return m_failed ? Body::Failed : Body::Empty;
}

int AnnouncementListPage::sideMargin() const
{
    // Before the list is laid out its viewport may have no width; the page's own width serves
    // until then.
    const int available = m_list->viewport()->width() > 0 ? m_list->viewport()->width() : width();
    return announcementListMargin(available, m_presentation);
}

QCoro::Task<> AnnouncementListPage::reload()
{
    // Raising the number outdates any fetch still running. If reload 1 is overtaken by reload 2,
    // the first reply finds 1 against 2 and leaves without touching m_loading, which then belongs
    // to the second.
    const quint64 generation = ++m_generation;
    m_loading = true;
    const QPointer<AnnouncementListPage> self(this);
    AnnouncementSummaryNotifier &summary = providerContainer().read(announcementSummaryProvider);
    QCoro::Task<AnnouncementPageReply> fetching = summary.fetchPage(1);
    const AnnouncementPageReply reply = co_await fetching;
    if (!self || generation != m_generation) {
        co_return;
    }
    m_loading = false;
    m_loaded = true;
    if (!reply.ok()) {
        log(kAnnouncementListPageArea, u"announcements not loaded"_s);
        // The page number and the items stay as they were; only the flag changes, and body()
        // decides whether the message shows.
        m_failed = true;
        showBody();
        co_return;
    }
    m_failed = false;
    m_page = 1;
    m_hasMore = reply.page->hasMore;
    // m_hasMore is set before the model is reset, because the delegate asks the page for it when
    // the footer is bound.
    m_model->replace(reply.page->items);
    showBody();
    // Comes after showBody(), once the new items are in place; in this bottom-up list the start is
    // the newest card.
    m_list->scrollToStart();
    // Only a first page that arrived counts as read. The call is not waited for, so a slow answer
    // does not hold up the list.
    spawn(kAnnouncementListPageArea, providerContainer().read(announcementSummaryProvider).markRead());
}

QCoro::Task<> AnnouncementListPage::loadMore()
{
    // Scrolling calls this often, so these tests turn repeats away. They also block paging after a
    // failed reload, until one succeeds, and before the first page is there.
    if (m_loading || !m_hasMore || m_failed || m_page == 0) {
        co_return;
    }
    // Read but not raised: a reload started meanwhile discards this reply, while loadMore() never
    // discards a reload.
    const quint64 generation = m_generation;
    m_loading = true;
    const QPointer<AnnouncementListPage> self(this);
    QCoro::Task<AnnouncementPageReply> fetching =
        providerContainer().read(announcementSummaryProvider).fetchPage(m_page + 1);
    const AnnouncementPageReply reply = co_await fetching;
    if (!self || generation != m_generation) {
        co_return;
    }
    m_loading = false;
    // m_page and m_hasMore are untouched, so the footer keeps its spinner and the next scroll near
    // the top asks for the same page again.
    if (!reply.ok()) {
        co_return;
    }
    appendPage(*reply.page);
}

// The page counts as fetched even when all its entries were listed already; otherwise the same
// page would be requested over and over. The footer is refreshed in that case too, since m_hasMore
// may have changed without any insertion.
void AnnouncementListPage::appendPage(const AnnouncementPage &page)
{
    m_page += 1;
    m_hasMore = page.hasMore;
    m_model->appendNew(page.items);
    m_model->refreshFooter();
}

void AnnouncementListPage::open(const Announcement &announcement)
{
    // A link needs no detail page, so it is opened straight from the list.
    if (announcement.isLink()) {
        spawn(kAnnouncementListPageArea,
              openAnnouncementLink(this, announcement.linkUrl, m_presentation, announcement.title));
        return;
    }
    if (m_presentation == Presentation::Embedded) {
        // Embedded, the nearest Navigator among the ancestors takes the detail page; without one
        // the click has no effect.
        for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
            if (auto *navigator = qobject_cast<Navigator *>(w)) {
                navigator->pushPage(createPageRoute(
                    new AnnouncementDetailPage(announcement.id, announcement, Presentation::Embedded)));
                return;
            }
        }
        return;
    }
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        // Standalone, a Navigator without a router is passed over and the search goes on upward.
        // The record travels with the route as a QVariant.
        if (auto *navigator = qobject_cast<Navigator *>(w); navigator && navigator->router()) {
            navigator->router()->push(u"/announcements/"_s + QString::number(announcement.id),
                                      QVariant::fromValue(announcement));
            return;
        }
    }
}

bool AnnouncementListPage::eventFilter(QObject *watched, QEvent *event)
{
    // The failure group retries on a click anywhere on it.
    if (watched == m_messageView && event->type() == QEvent::MouseButtonRelease && body() == Body::Failed) {
        spawn(kAnnouncementListPageArea, reload());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void AnnouncementListPage::onScroll(int value)
{
    // The list runs bottom-up: the top, where the oldest are, is offset 0.
    if (value <= kLoadMoreDistance) {
        spawn(kAnnouncementListPageArea, loadMore());
    }
}

void AnnouncementListPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The side margin follows the width, so the cards are asked to repaint as well.
    m_list->viewport()->update();
}

void AnnouncementListPage::showBody()
{
    switch (body()) {
    case Body::Loading:
        m_stack->setCurrentWidget(m_loadingView);
        break;
    case Body::List:
        m_stack->setCurrentWidget(m_listFrame);
        break;
    case Body::Failed:
    case Body::Empty:
        // Text and cursor are set together on each call, because Failed and Empty share one view
        // and the hand cursor must not remain on the empty one.
        m_messageText->setText(nimbrel::tr(body() == Body::Failed ? u"an_load_failed"_s : u"an_empty"_s));
        m_messageView->setCursor(body() == Body::Failed ? Qt::PointingHandCursor : Qt::ArrowCursor);
        m_stack->setCurrentWidget(m_messageView);
        break;
    }
}

// Colours the page and the message group; the cards take theirs from the theme when they paint.
void AnnouncementListPage::applyTheme()
{
    const AppTheme &theme = AppTheme::current();
    const bool dark = theme.isDark();
    m_background->setDark(dark);
    setAutoFillBackground(true);
    QPalette page = palette();
    page.setColor(QPalette::Window,
                  dark ? QColor(Qt::black) : QColor::fromRgba(announcement_colors::kListBackgroundLight));
    setPalette(page);
    QFont font = m_messageText->font();
    font.setPixelSize(kGroupTextSize);
    m_messageText->setFont(font);
    QPalette text = m_messageText->palette();
    text.setColor(QPalette::WindowText, theme.secondaryText);
    m_messageText->setPalette(text);
    // Besides picking the view, this sets the message text again, so it follows a change of
    // language.
    showBody();
    m_list->viewport()->update();
}

} // namespace nimbrel
