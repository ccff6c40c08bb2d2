/*
 * Builds, fills, measures and paints the rows of the message list. The delegate picks a type for
 * each model row, and a MessageRow keeps that type for life while bind() and unbind() move it from
 * one message to another. bind() takes the list's copy from the host's model and follow() watches
 * the message's own provider; both lead to show(), which fills the bubble or the notice text and
 * asks for a new height. Date and notice pills go through a cache that prepare() can fill ahead of
 * paintEvent(). Entry, tick and flash each have their own AnimationController.
 */
#include "features/conversation/widgets/message_list/message_list_rows.h"

#include "core/i18n/app_localizations.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "core/utils/check.h"
#include "core/utils/clock.h"
#include "core/widgets/animation_controller.h"
#include "features/chat/providers/message_list_provider.h"
#include "features/conversation/utils/message_runs.h"
#include "features/conversation/widgets/conversation_colors.h"
#include "features/conversation/widgets/message_list/message_rows_model.h"

#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr int kMessageListRowsPillRadius = 16;
constexpr int kPillPaddingX = 12;
constexpr int kDividerFontPx = 13;
constexpr int kNoticeFontPx = 13;
constexpr int kReEditGap = 6;
constexpr int kMessageListRowsCheckSize = 24;
constexpr int kCheckLeft = 12;
constexpr int kFlashRadius = 12;
constexpr int kEstimatedText = 58;
constexpr int kEstimatedMedia = 230;
constexpr int kWarmWidth = 300; // px

const QFont &dividerFont()
{
    static const QFont font = pixelFont(kDividerFontPx, QFont::Medium);
    return font;
}

const QFont &noticeFont()
{
    static const QFont font = pixelFont(kNoticeFontPx, QFont::Normal);
    return font;
}

const QFont &reEditFont()
{
    static const QFont font = pixelFont(kNoticeFontPx, QFont::Medium);
    return font;
}

// A deleted message counts whatever its type, so a recalled picture becomes a pill instead of a
// media row. rowType() and estimatedHeight() both ask here and so agree.
bool isNotice(const MessageItem &item)
{
    return item->type == MessageItemType::System || item->isDeleted;
}

} // namespace

// ---- the row -----------------------------------------------------------------------------------

MessageRow::MessageRow(Type type, MessageRowHost *host, QWidget *parent)
    : QWidget(parent)
    , m_type(type)
    , m_host(host)
{
    setObjectName(u"messageRow"_s);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    if (m_type == Type::Bubble || m_type == Type::Selectable) {
        m_bubble = new MessageBubble(MessageBubble::Inputs{}, this);
        // In selection mode a press must reach the row itself, which toggles the message, so the
        // bubble lets the mouse through.
        m_bubble->setAttribute(Qt::WA_TransparentForMouseEvents, m_type == Type::Selectable);
    }
    if (m_type == Type::Selectable) {
        m_check = new AnimationController(kCheckDuration, this);
        connect(m_check, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    }
}

MessageRow::~MessageRow() = default;

// Points the row at a model row, either for a new message or to refresh the one it has. The index,
// group flags and divider are stored before show(), because show() passes the flags to the bubble
// and places it below the divider. Binding again to the same id keeps the provider watch and a
// running entry or flash.
void MessageRow::bind(int modelRow)
{
    const MessageRowsModel &model = m_host->rowsModel();
    if (m_type == Type::Space) {
        m_spaceHeight = model.kindAt(modelRow) == MessageRowsModel::Kind::BottomSpace
                            ? model.bottomInset()
                            : MessageRowsModel::kTopInset;
        m_index = -1;
        return;
    }
    const int index = MessageRowsModel::indexOfRow(modelRow);
    const MessageItem &item = model.messageAt(index);
    // m_index is tested first because unbind() sets it to -1 but leaves m_item in place. After an
    // unbind even the same id counts as new, and so the watch is set up again.
    const bool sameMessage = m_index >= 0 && m_item->id == item->id;
    m_index = index;
    m_first = model.isFirstInGroup(index);
    m_last = model.isLastInGroup(index);
    m_divider = model.hasDateDivider(index);
    m_dividerText = m_divider ? nimbrel::dateDividerText(item->createdAt, clock().now().date()) : QString();
    if (!sameMessage) {
        follow(item);
        if (m_flash) {
            m_flash->setValue(0);
        }
        m_flashSerial = 0;
    }
    show(item);
    // A tick still in motion is left to run; otherwise the mark takes the selection state at once,
    // without a transition.
    if (m_check && !m_check->isAnimating()) {
        m_check->setValue(m_host->isSelected(item->id) ? 1 : 0);
    }
    // Only a message new to this row can play an entry, so a refresh does not ask the host for
    // one. A reused row without an entry is set to 1, or it could keep the reduced height of the
    // one it was playing.
    if (!sameMessage && m_host->takeEntryAnimation(index, item)) {
        startEntry();
    } else if (!sameMessage && m_entry) {
        m_entry->setValue(1);
    }
    refreshHighlight();
}

// Ends the row's tie to its message: without the watch no update arrives, and the index of -1
// tells bind(), the watch callback and the mouse handler that m_item is stale. A half-played entry
// jumps to its end so that the row has its full height when used again.
void MessageRow::unbind()
{
    m_watch.reset();
    m_index = -1;
    if (m_entry && m_entry->isAnimating()) {
        m_entry->setValue(1);
    }
}

// Subscribes to the single message, so that a change to it updates this row without a new bind().
// Without a conversation id there is nothing to watch, and the row keeps the list's copy.
void MessageRow::follow(const MessageItem &item)
{
    m_watch.reset();
    if (m_host->conversationId().isEmpty()) {
        return;
    }
    NIMBREL_CHECK(hasProviderContainer(), return );
    m_watch = providerContainer().watch(messageByIdProvider({m_host->conversationId(), item->id}), [this] {
        // m_watch is still empty while watch() runs, so a call from inside it is dropped. m_item
        // may be the previous message at that point, and bind() calls show() right after.
        if (!m_watch || m_index < 0) {
            return;
        }
        NIMBREL_CHECK(hasProviderContainer(), return );
        const MessageByIdNotifier *own =
            providerContainer().find(messageByIdProvider({m_host->conversationId(), m_item->id}));
        if (!own || own->isDisposed()) {
            return;
        }
        // The list's copy is used while the row's own message gives none.
        if (const std::optional<MessageItem> &current = own->state(); current && !(*current == m_item)) {
            show(*current);
        }
    });
}

// Stores the message and refreshes what depends on it. The row's type decides the branch, not the
// item, since the type is fixed at creation. The pill cache is dropped because its text may be out
// of date, and updateGeometry() reports that the height may have changed.
void MessageRow::show(const MessageItem &item)
{
    m_item = item;
    m_reEdit = false;
    m_noticeText.clear();
    if (m_type == Type::Notice) {
        if (item->isDeleted) {
            m_noticeText = recallNoticeText(item);
            m_reEdit = offersReEdit(item);
        } else {
            m_noticeText = systemNoticeText(item->content);
        }
    } else if (m_bubble) {
        m_bubble->setInputs(m_host->bubbleInputs(item, m_first, m_last, m_type == Type::Bubble));
        placeBubble();
    }
    m_pills.invalidate();
    updateGeometry();
    update();
}

int MessageRow::contentTop() const
{
    return m_divider ? kDividerGap * 2 + kDividerPillHeight : 0;
}

void MessageRow::placeBubble()
{
    if (!m_bubble) {
        return;
    }
    // The same left edge and width as in fullHeight(); if they differed, the row's height would
    // not match the wrapped bubble. The bubble keeps its full height during an entry, and the
    // shorter row clips it.
    const int left = kSidePadding + (m_type == Type::Selectable ? kCheckColumn : 0);
    const int w = std::max(0, width() - left - kSidePadding);
    m_bubble->setGeometry(left, contentTop(), w, m_bubble->heightForWidth(w));
}

int MessageRow::fullHeight(int width) const
{
    if (m_type == Type::Space) {
        return m_spaceHeight;
    }
    int content = 0;
    if (m_type == Type::Notice) {
        content = kNoticeGap * 2 + kNoticePillHeight;
    } else if (m_bubble) {
        const int left = kSidePadding + (m_type == Type::Selectable ? kCheckColumn : 0);
        content = m_bubble->heightForWidth(std::max(0, width - left - kSidePadding));
    }
    return contentTop() + content;
}

int MessageRow::heightForWidth(int width) const
{
    const int full = fullHeight(width);
    if (m_entry && m_entry->isAnimating()) {
        // The row grows as it enters: OutCubic gives 0.875 at the halfway value, so a row of 100
        // px asks for 88.
        return int(std::ceil(full * m_entry->curvedValue()));
    }
    return full;
}

QSize MessageRow::sizeHint() const
{
    const int w = width() > 0 ? width() : 400;
    return {w, heightForWidth(w)};
}

void MessageRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeBubble();
}

bool MessageRow::isEntryAnimating() const
{
    return m_entry && m_entry->isAnimating();
}

// Fades the row in while heightForWidth() lets it grow. The controller is made once and kept, but
// the opacity effect is made for each run and removed at its end; a restart during a run reuses
// the effect.
void MessageRow::startEntry()
{
    if (!m_entry) {
        m_entry = new AnimationController(kEntryDuration, this);
        m_entry->setCurve(QEasingCurve::OutCubic);
        connect(m_entry, &AnimationController::valueChanged, this, [this](double) {
            if (m_fade) {
                m_fade->setOpacity(m_entry->curvedValue());
            }
            updateGeometry();
        });
        connect(m_entry, &AnimationController::finished, this, [this] {
            // The effect renders the row offscreen; it goes once the row is in.
            setGraphicsEffect(nullptr);
            // The call above has deleted the effect, so the pointer must go too, or the next run
            // would use a dangling one.
            m_fade = nullptr;
            updateGeometry();
        });
    }
    if (!m_fade) {
        m_fade = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(m_fade);
    }
    m_fade->setOpacity(0);
    m_entry->setValue(0);
    m_entry->forward();
}

double MessageRow::checkValue() const
{
    return m_check ? m_check->value() : 0.0;
}

double MessageRow::flashValue() const
{
    return m_flash ? m_flash->curvedValue() : 0.0;
}

// Plays the flash once per highlight serial. With the host at (id, 3) the first call stores 3 and
// plays, and later calls return early; (id, 4) plays again. A new message starts from 0, so a
// highlight with serial 0 would count as already played.
void MessageRow::refreshHighlight()
{
    if (m_type != Type::Bubble && m_type != Type::Selectable) {
        return;
    }
    const std::optional<std::pair<QString, int>> current = m_host->highlight();
    if (!current || current->first != m_item->id || current->second == m_flashSerial) {
        return;
    }
    m_flashSerial = current->second;
    if (!m_flash) {
        m_flash = new AnimationController(kFlashDuration, this);
        m_flash->setCurve(QEasingCurve::OutCubic);
        connect(m_flash, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    }
    m_flash->setValue(1);
    m_flash->animateTo(0);
}

// Centres a pill as wide as its text, up to the row's width less the side padding. With a notice
// of 100 px and a link of 50 the width is 100 + 6 + 50 + 24 = 180, which in a row of 400 starts at
// x = 110.
QRectF MessageRow::noticePill() const
{
    const QFontMetricsF text(noticeFont());
    qreal w = text.horizontalAdvance(m_noticeText);
    if (m_reEdit) {
        w += kReEditGap + QFontMetricsF(reEditFont()).horizontalAdvance(nimbrel::tr(u"cd_re_edit"_s));
    }
    w = std::min<qreal>(w + 2 * kPillPaddingX, width() - 2 * kSidePadding);
    return {(width() - w) / 2, qreal(contentTop() + kNoticeGap), w, qreal(kNoticePillHeight)};
}

// The link's box, used both for painting and for hit testing. With a pill from 110 to 290 and a
// link of 50 px it starts at 290 - 12 - 50 = 228. It is empty when there is no link, so its width
// counts as 0 and no press hits it.
QRectF MessageRow::reEditRect() const
{
    if (m_type != Type::Notice || !m_reEdit) {
        return {};
    }
    const QRectF pill = noticePill();
    const qreal w = QFontMetricsF(reEditFont()).horizontalAdvance(nimbrel::tr(u"cd_re_edit"_s));
    return {pill.right() - kPillPaddingX - w, pill.top(), w, pill.height()};
}

QRectF MessageRow::dividerPill() const
{
    const qreal w = QFontMetricsF(dividerFont()).horizontalAdvance(m_dividerText) + 2 * kPillPaddingX;
    return {(width() - w) / 2, qreal(kDividerGap), w, qreal(kDividerPillHeight)};
}

QRect MessageRow::pillsArea() const
{
    QRect area;
    if (m_divider) {
        area = dividerPill().toAlignedRect();
    }
    if (m_type == Type::Notice) {
        area |= noticePill().toAlignedRect();
    }
    // One pixel more on each side for the smoothed edges, then cut to the row.
    return area.adjusted(-1, -1, 1, 1) & rect();
}

void MessageRow::paintPills(QPainter &p) const
{
    p.setRenderHint(QPainter::Antialiasing);
    if (m_divider) {
        const QRectF pill = dividerPill();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 51));
        p.drawRoundedRect(pill, kMessageListRowsPillRadius, kMessageListRowsPillRadius);
        p.setFont(dividerFont());
        p.setPen(Qt::white);
        p.drawText(pill, Qt::AlignCenter, m_dividerText);
    }
    if (m_type == Type::Notice) {
        const QRectF pill = noticePill();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 38));
        p.drawRoundedRect(pill, kMessageListRowsPillRadius, kMessageListRowsPillRadius);
        p.setFont(noticeFont());
        p.setPen(QColor(255, 255, 255, 179));
        const QRectF textBox = pill.adjusted(kPillPaddingX, 0, -kPillPaddingX, 0);
        const QFontMetricsF fm(noticeFont());
        // The link keeps its full width; a long notice is shortened with an ellipsis.
        p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(m_noticeText, Qt::ElideRight, textBox.width() - reEditRect().width()));
        if (m_reEdit) {
            p.setFont(reEditFont());
            p.setPen(QColor::fromRgb(kReEditBlue));
            p.drawText(reEditRect(), Qt::AlignRight | Qt::AlignVCenter, nimbrel::tr(u"cd_re_edit"_s));
        }
    }
}

void MessageRow::prepare()
{
    if (m_type == Type::Space || !isVisible()) {
        return;
    }
    if (m_divider || m_type == Type::Notice) {
        m_pills.prepare(*this, pillsArea(), 0, [this](QPainter &p) { paintPills(p); });
    }
    if (m_bubble) {
        m_bubble->preparePaint();
    }
}

// Paints from back to front: pills, selection tint, tick, flash. The bubble is a child widget and
// is painted after these, so tint and flash lie behind it. Both fill only the content below
// contentTop() and leave out the divider.
void MessageRow::paintEvent(QPaintEvent *)
{
    if (m_type == Type::Space) {
        return;
    }
    QPainter p(this);
    if (m_divider || m_type == Type::Notice) {
        m_pills.draw(p, *this, pillsArea(), 0, [this](QPainter &painter) { paintPills(painter); });
    }
    if (m_type == Type::Notice) {
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF content(0, contentTop(), width(), height() - contentTop());
    if (m_type == Type::Selectable) {
        const bool selected = m_host->isSelected(m_item->id);
        const bool dark = palette().color(QPalette::Window).lightness() < 128;
        if (selected) {
            QColor tint = AppTheme::current().brand();
            tint.setAlphaF(dark ? 0.15f : 0.10f);
            p.fillRect(content, tint);
        }
        // The check mark turns from the empty ring to the filled blue disc over 200 ms.
        const double v = checkValue();
        const QRectF circle(kCheckLeft, content.center().y() - kMessageListRowsCheckSize / 2.0,
                            kMessageListRowsCheckSize, kMessageListRowsCheckSize);
        const QColor ring = dark ? QColor(255, 255, 255, 97) : QColor(0, 0, 0, 66);
        const QColor accent = AppTheme::current().brand();
        const auto mix = [v](const QColor &a, const QColor &b) {
            return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * v),
                                    float(a.greenF() + (b.greenF() - a.greenF()) * v),
                                    float(a.blueF() + (b.blueF() - a.blueF()) * v),
                                    float(a.alphaF() + (b.alphaF() - a.alphaF()) * v));
        };
        QColor fill = accent;
        fill.setAlphaF(float(v));
        p.setPen(QPen(mix(ring, accent), 2));
        p.setBrush(fill);
        // The 2 px pen is centred on the outline, so the ellipse is drawn one pixel smaller on
        // each side to stay within its 24 px.
        p.drawEllipse(circle.adjusted(1, 1, -1, -1));
        if (v > 0.001) {
            QPainterPath check;
            check.moveTo(circle.left() + 7, circle.center().y());
            check.lineTo(circle.left() + 10.5, circle.center().y() + 3.5);
            check.lineTo(circle.right() - 6.5, circle.center().y() - 4);
            QColor white(Qt::white);
            white.setAlphaF(float(v));
            p.setPen(QPen(white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(check);
        }
    }
    if (const double v = flashValue(); v > 0.001) {
        QColor tint = AppTheme::current().brand();
        tint.setAlphaF(float(kFlashOpacity * v));
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawRoundedRect(content, kFlashRadius, kFlashRadius);
    }
}

void MessageRow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        if (m_type == Type::Selectable && m_index >= 0) {
            // toggleSelection() may change or remove this row, hence the guarded pointer and the
            // copied id; no member is touched before the pointer is checked.
            const QPointer<MessageRow> self(this);
            const QString id = m_item->id;
            m_host->toggleSelection(id);
            // The last deselection ends selection mode and may rebind this row at once.
            if (self && m_check && m_index >= 0 && m_item->id == id) {
                m_check->animateTo(m_host->isSelected(id) ? 1 : 0);
            }
            return;
        }
        if (m_type == Type::Notice && reEditRect().contains(event->position())) {
            m_host->reEdit(m_item);
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

// ---- the delegate ------------------------------------------------------------------------------

MessageListDelegate::MessageListDelegate(MessageRowHost *host)
    : m_host(host)
{
    // The pills' fonts are matched once per process here, not in the middle of a scrolling frame.
    static const bool warmed = [] {
        for (const QFont *font : {&dividerFont(), &noticeFont(), &reEditFont()}) {
            QFontMetricsF(*font).horizontalAdvance(u"0"_s);
        }
        // So are the fonts of a bubble with a quote: one drawn off screen.
        MessageBubble::Inputs in;
        in.message =
            MessageItem({.id = u"warm"_s,
                         .senderName = u"A"_s,
                         .content = u"Aa 0 🙂"_s,
                         .replyTo = std::make_shared<ReplyInfo>(ReplyInfo{u"q"_s, u"A"_s, u"Aa 0"_s}),
                         .seq = 1});
        in.replyContent = u"Aa 0 🙂"_s; // with an emoji: the fallback font is looked up once
        in.replySenderName = u"A"_s;
        in.showSenderInfo = true;
        MessageBubble bubble(std::move(in));
        bubble.resize(kWarmWidth, bubble.heightForWidth(kWarmWidth));
        QImage image(bubble.size(), QImage::Format_ARGB32_Premultiplied);
        bubble.render(&image);
        return true;
    }();
    static_cast<void>(warmed);
}

// Notices are sorted out before the selection mode is asked, so they stay pills in it and cannot
// be ticked. The result depends on the mode, so a message row's type has to be asked for again
// when the mode changes.
int MessageListDelegate::rowType(const QModelIndex &index) const
{
    const MessageRowsModel &model = m_host->rowsModel();
    if (model.kindAt(index.row()) != MessageRowsModel::Kind::Message) {
        return int(MessageRow::Type::Space);
    }
    if (isNotice(model.messageAt(MessageRowsModel::indexOfRow(index.row())))) {
        return int(MessageRow::Type::Notice);
    }
    return int(m_host->selectionMode() ? MessageRow::Type::Selectable : MessageRow::Type::Bubble);
}

// The type is the number rowType() gave. The casts in the methods below rely on rows being made
// here.
QWidget *MessageListDelegate::createRow(int type, QWidget *parent)
{
    return new MessageRow(MessageRow::Type(type), m_host, parent);
}

void MessageListDelegate::bindRow(QWidget *row, const QModelIndex &index)
{
    static_cast<MessageRow *>(row)->bind(index.row());
}

void MessageListDelegate::unbindRow(QWidget *row)
{
    static_cast<MessageRow *>(row)->unbind();
}

void MessageListDelegate::prepareRow(QWidget *row)
{
    static_cast<MessageRow *>(row)->prepare();
}

// Gives a height without building a row or wrapping text, hence the unused width. Spacers and
// notices get the value fullHeight() would give; for bubbles it is a rough figure by type, 58 for
// text and 230 for media, plus the divider part.
int MessageListDelegate::estimatedHeight(const QModelIndex &index, int) const
{
    const MessageRowsModel &model = m_host->rowsModel();
    switch (model.kindAt(index.row())) {
    case MessageRowsModel::Kind::BottomSpace:
        return model.bottomInset();
    case MessageRowsModel::Kind::TopSpace:
        return MessageRowsModel::kTopInset;
    case MessageRowsModel::Kind::Message:
        break;
    }
    const int at = MessageRowsModel::indexOfRow(index.row());
    const MessageItem &item = model.messageAt(at);
    int height = kEstimatedText;
    if (isNotice(item)) {
        height = MessageRow::kNoticeGap * 2 + MessageRow::kNoticePillHeight;
    } else if (item->type == MessageItemType::Image || item->type == MessageItemType::Video ||
               item->type == MessageItemType::Album || item->type == MessageItemType::Sticker) {
        height = kEstimatedMedia;
    }
    if (model.hasDateDivider(at)) {
        height += MessageRow::kDividerGap * 2 + MessageRow::kDividerPillHeight;
    }
    return height;
}

} // namespace nimbrel
