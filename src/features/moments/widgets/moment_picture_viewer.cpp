/*
 * Shows one picture of a list at a time, with the position, side arrows and dots laid over a page
 * widget that is deleted and rebuilt for each picture. The constructor, the arrow keys and the
 * side buttons all go through showPage, which ignores an index outside the list, so none of them
 * checks the ends. After it has updated the controls it calls place, which sets geometry and
 * stacking and runs again on resize. openMomentPictureViewer puts the widget on a modal route, and
 * the preview's close button closes that route.
 */
#include "features/moments/widgets/moment_picture_viewer.h"

#include "core/services/api/api_config.h"
#include "core/theme/text_style.h"
#include "core/widgets/modal_route.h"
#include "features/moments/widgets/moment_glyphs.h"
#include "features/profiles/widgets/profile_media_viewers.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace nimbrel {

namespace {

const QColor kMomentPictureViewerBarrier(0, 0, 0, 222); // black at 87 %
constexpr int kPositionFontPx = 14;
constexpr int kPositionBottom = 48;           // px above the bottom edge (preview)
constexpr int kPositionTop = 24;              // px below the top edge (viewer), level with the close button
constexpr int kDotsBottom = 28;               // px above the bottom edge (viewer)
constexpr double kMomentPictureViewerDot = 6; // px
constexpr double kMomentPictureViewerDotGap = 8;  // px
constexpr double kWideDot = 16;                   // px, the current picture's
constexpr int kSideButton = 28;                   // glyph px
constexpr int kMomentPictureViewerSideInset = 12; // px
constexpr int kCornerInset = 16;                  // px of the corner buttons from the edges
constexpr int kMomentPictureViewerMoreGlyph = 22; // px
constexpr double kSmallestScale = 0.5;

// The viewer's row of dots, drawn above the picture page.
class ViewerDots : public QWidget {
public:
    explicit ViewerDots(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(u"momentViewerDots"_s);
        // Clicks and drags that start on the dots go through to the picture page below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setDots(int count, int current)
    {
        m_count = count;
        m_current = current;
        // One dot is drawn wide, so the row gets the difference once: 3 dots take 3 * 6 + 2 * 8 +
        // 10 = 44 px. place centres the row by this width, so setDots has to run before it.
        const double total = m_count * kMomentPictureViewerDot +
                             std::max(0, m_count - 1) * kMomentPictureViewerDotGap +
                             (kWideDot - kMomentPictureViewerDot);
        resize(int(std::ceil(total)), int(kMomentPictureViewerDot));
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        double x = 0;
        for (int i = 0; i < m_count; ++i) {
            const bool current = i == m_current;
            const double w = current ? kWideDot : kMomentPictureViewerDot;
            p.setBrush(current ? QColor(Qt::white) : QColor(255, 255, 255, 100));
            p.drawRoundedRect(QRectF(x, 0, w, kMomentPictureViewerDot), kMomentPictureViewerDot / 2,
                              kMomentPictureViewerDot / 2);
            // Each step uses the dot's own width, so the dots after the wide one move along. With
            // the second of 3 current they start at 0, 14 and 38, and the last ends at 44, the
            // width set in setDots.
            x += w + kMomentPictureViewerDotGap;
        }
    }

private:
    int m_count = 0;
    int m_current = 0;
};

} // namespace

MomentPictureViewer::MomentPictureViewer(QStringList urls, int index, Style style, QWidget *parent)
    : QWidget(parent)
    , m_urls(std::move(urls))
    , m_style(style)
    , m_position(new QLabel(this))
    , m_previous(new MomentGlyphButton(MomentGlyph::Previous, kSideButton, this))
    , m_next(new MomentGlyphButton(MomentGlyph::Next, kSideButton, this))
    , m_dots(new ViewerDots(this))
{
    setObjectName(style == Style::Viewer ? u"momentImageViewer"_s : u"momentImagePreview"_s);
    // Lets the viewer hold the keyboard focus, without which the arrow keys would not reach
    // keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    m_position->setObjectName(u"momentViewerPosition"_s);
    m_position->setFont(pixelFont(kPositionFontPx, QFont::Medium));
    m_position->setStyleSheet(
        u"color: white; background: rgba(0,0,0,110); border-radius: 12px; padding: 4px 12px;"_s);
    m_position->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_previous->setObjectName(u"momentViewerPrevious"_s);
    m_next->setObjectName(u"momentViewerNext"_s);
    for (MomentGlyphButton *button : {m_previous, m_next}) {
        button->setColor(QColor(255, 255, 255, 200));
    }
    if (style == Style::Preview) {
        auto *close = new ViewerCloseButton(this);
        close->setObjectName(u"momentViewerClose"_s);
        connect(close, &QAbstractButton::clicked, this, [this] {
            // The route is looked up at the click, because the viewer is built before it is pushed
            // onto one. Outside a route the click does nothing.
            if (ModalRoute *route = ModalRoute::of(this)) {
                route->close();
            }
        });
        m_close = close;
        m_position->setStyleSheet(
            u"color: white; background: rgba(0,0,0,138); border-radius: 14px; padding: 5px 14px;"_s);
    } else {
        // The position sits in the top bar as plain text; the bar's more button offers nothing.
        m_position->setStyleSheet(u"color: white;"_s);
        m_more = new MomentGlyphButton(MomentGlyph::More, kMomentPictureViewerMoreGlyph, this);
        m_more->setObjectName(u"momentViewerMore"_s);
        m_more->setColor(Qt::white);
    }
    connect(m_previous, &QAbstractButton::clicked, this, &MomentPictureViewer::previous);
    connect(m_next, &QAbstractButton::clicked, this, &MomentPictureViewer::next);
    // The inner max keeps the clamp's upper bound from falling to -1 for an empty list, where
    // showPage then returns at once. With 3 pictures an index of 7 opens the last one, 2.
    showPage(std::clamp(index, 0, std::max(0, count() - 1)));
}

QAbstractButton *MomentPictureViewer::closeButton() const
{
    // The viewer style has no close button of its own and finds the one inside the current page.
    // That button is deleted with its page, so the pointer must not be kept across a call to
    // showPage.
    return m_close ? m_close : (m_page ? m_page->findChild<ViewerCloseButton *>() : nullptr);
}

QAbstractButton *MomentPictureViewer::moreButton() const
{
    return m_more;
}

QString MomentPictureViewer::positionText() const
{
    return count() > 1 ? u"%1 / %2"_s.arg(m_index + 1).arg(count()) : QString();
}

void MomentPictureViewer::showPage(int index)
{
    // next on the last picture passes count() and previous on the first passes -1; both end here,
    // so paging stops at the ends and does not wrap. The page already shown is not rebuilt, while
    // the m_page test lets the first call for index 0 through, as m_index starts at 0.
    if (m_urls.isEmpty() || index < 0 || index >= count() || (m_page && index == m_index)) {
        return;
    }
    m_index = index;
    // The old page goes at once, not on a later turn of the event loop, so pointers got from
    // page() are invalid from here on.
    delete m_page;
    m_page = new ProfileImageViewer(ApiConfig::getMediaUrl(m_urls[index]), this);
    m_page->setObjectName(u"momentViewerPage"_s);
    m_page->setSmallestScale(kSmallestScale);
    // The viewer's close is the page's own at the top left; the preview has its own at the right.
    m_page->setCloseButtonShown(m_style == Style::Viewer);
    // A child added to a parent that is already visible stays hidden until it is shown. It would
    // also lie above its older siblings, so it is lowered beneath the controls.
    m_page->show();
    m_page->lower();
    m_position->setText(positionText());
    m_position->setVisible(count() > 1);
    m_dots->setVisible(showsDots());
    static_cast<ViewerDots *>(m_dots)->setDots(count(), highlightedDot());
    m_previous->setVisible(count() > 1 && m_index > 0);
    m_next->setVisible(count() > 1 && m_index + 1 < count());
    // The new page has no geometry yet, and the label may have changed width, as from "9 / 10" to
    // "10 / 10", so everything is placed again after the texts and dots are set.
    place();
    update();
}

void MomentPictureViewer::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Left) {
        previous();
    } else if (event->key() == Qt::Key_Right) {
        next();
    } else {
        // The base class leaves the event ignored, so keys such as Escape travel on to the parent
        // widgets.
        QWidget::keyPressEvent(event);
    }
}

void MomentPictureViewer::resizeEvent(QResizeEvent *)
{
    place();
}

// Relies only on the current size and the children's own sizes, so it can be repeated at will. The
// page fills the widget and each control is raised over it.
void MomentPictureViewer::place()
{
    if (m_page) {
        m_page->setGeometry(rect());
    }
    // The label must take the size of its new text before its width and height are used below. In
    // a preview 800 px high, a label 28 px high lands at y = 800 - 48 - 28 = 724.
    m_position->adjustSize();
    const int y = m_style == Style::Viewer ? kPositionTop : height() - kPositionBottom - m_position->height();
    m_position->move((width() - m_position->width()) / 2, y);
    m_position->raise();
    const QSize side = m_next->sizeHint();
    m_previous->setGeometry(kMomentPictureViewerSideInset, (height() - side.height()) / 2, side.width(),
                            side.height());
    m_next->setGeometry(width() - kMomentPictureViewerSideInset - side.width(),
                        (height() - side.height()) / 2, side.width(), side.height());
    m_previous->raise();
    m_next->raise();
    // The inset is measured to the top of the dots: at a height of 800 they cover 772 to 778.
    m_dots->move((width() - m_dots->width()) / 2, height() - kDotsBottom);
    m_dots->raise();
    if (m_close) {
        const QSize size = m_close->sizeHint();
        m_close->setGeometry(width() - kCornerInset - size.width(), kCornerInset, size.width(),
                             size.height());
        m_close->raise();
    }
    if (m_more) {
        const QSize size = m_more->sizeHint();
        // This box sits 8 px nearer to both edges than kCornerInset, so 8 px from the top and from
        // the right.
        m_more->setGeometry(width() - kCornerInset + 8 - size.width(), kCornerInset - 8, size.width(),
                            size.height());
        m_more->raise();
    }
}

void openMomentPictureViewer(QWidget *context, const QStringList &urls, int index,
                             MomentPictureViewer::Style style)
{
    if (urls.isEmpty()) {
        return;
    }
    ModalOptions options;
    options.barrierColor = kMomentPictureViewerBarrier;
    // The route does not close on a barrier click; Escape and the viewer's own controls are the
    // ways out.
    options.barrierDismissible = false;
    options.escapeDismisses = true;
    options.transition = ModalTransition::Fade;
    options.placement = ModalPlacement::Fill;
    auto *viewer = new MomentPictureViewer(urls, index, style);
    if (ModalRoute::push(context, viewer, options)) {
        // Focus is taken only once the push has succeeded and the viewer is on its route, so that
        // the arrow keys work without a click first.
        viewer->setFocus();
    }
}

} // namespace nimbrel
