/*
 * Shows a conversation's pinned messages as a strip with one message at a time, and opens a sheet
 * listing them all. Messages enter through setMessages, from the watched provider or straight from
 * a caller, and refresh() derives texts, height and visibility from m_messages and m_currentIndex.
 * The sheet works on the list as it was when opened and only emits signals; showPinnedList ties
 * these to the tap callback and the notifier's unpin calls. Because the route, the sheet and the
 * notifier can go away while an unpin is awaited, the handlers hold them in QPointers and test
 * them before use.
 */
#include "features/conversation/widgets/pinned_message_bar.h"

#include "core/i18n/app_localizations.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/check.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/modal_route.h"
#include "core/widgets/snack_bar_host.h"
#include "features/chat/providers/pinned_messages_provider.h"
#include "features/conversation/widgets/conversation_colors.h"
#include "features/conversation/widgets/conversation_rules.h"
#include "features/conversation/widgets/membership_bars.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace nimbrel {

namespace {

// Applied to the segments other than the shown one; they keep the brand colour and differ by
// opacity alone.
constexpr double kInactiveSegmentOpacity = 0.28;
constexpr double kSegmentRadius = 1.5; // px
constexpr int kPinnedMessageBarLabelPx = 13;
constexpr int kPreviewPx = 14;
constexpr int kSheetTitlePx = 16;
constexpr int kSheetTopRadius = 16;           // px
constexpr int kIndicatorLeft = 12;            // px
constexpr int kPinnedMessageBarTextLeft = 12; // px after the indicator
constexpr int kActionIconPx = 20;
constexpr int kPinnedMessageBarHandleWidth = 36; // px
constexpr int kPinnedMessageBarHandleHeight = 4; // px

// A one-line label that cuts its text with "…" to whatever width it is given, again at each resize
// (cut once, a text made for another width would be clipped without a mark).
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(QWidget *parent)
        : QLabel(parent)
    {
    }

    // The tooltip holds the whole text, so words lost to the cut can still be read by hovering.
    void setFullText(const QString &text)
    {
        m_fullText = text;
        setToolTip(text);
        elide();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    // Cuts from m_fullText and not from text(), so a narrowed label gets its lost words back when
    // it widens. The width passed on is at least 1, even for a label that has been given no room.
    void elide() { setText(fontMetrics().elidedText(m_fullText, Qt::ElideRight, std::max(width(), 1))); }

    QString m_fullText;
};

ElidedLabel *oneLine(const QString &text, int px, QWidget *parent)
{
    auto *label = new ElidedLabel(parent);
    QFont font = label->font();
    font.setPixelSize(px);
    label->setFont(font);
    // Keeps QLabel from detecting and rendering markup in a message or a sender's name.
    label->setTextFormat(Qt::PlainText);
    // An explicit minimum overrides the one QLabel derives from its text. Without it a long
    // message would stop the layout from narrowing the label, and the text would not get cut.
    label->setMinimumWidth(1);
    label->setFullText(text);
    return label;
}

// The label must come from oneLine: the members are declared as QLabel because ElidedLabel is
// local to this file, and the cast is not checked at run time.
void setElided(QLabel *label, const QString &text)
{
    static_cast<ElidedLabel *>(label)->setFullText(text);
}

} // namespace

// Builds the bar empty, hidden and with height 0. Nothing is watched yet; messages arrive once
// followPinnedMessages or setMessages is called.
PinnedMessageBar::PinnedMessageBar(QString chatId, bool canUnpin,
                                   std::function<void(const QString &)> onMessageTap, QWidget *parent)
    : QWidget(parent)
    , m_chatId(std::move(chatId))
    , m_canUnpin(canUnpin)
    , m_onMessageTap(std::move(onMessageTap))
{
    setObjectName(u"pinnedMessageBar"_s);
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    // The indicator is painted and not a child widget, so the margin has to keep its room free: 12
    // + 3 + 12 = 27 px before the texts.
    row->setContentsMargins(kIndicatorLeft + kIndicatorWidth + kPinnedMessageBarTextLeft, 0, 8, 0);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_label = oneLine({}, kPinnedMessageBarLabelPx, this);
    m_label->setObjectName(u"pinnedMessageLabel"_s);
    QFont bold = m_label->font();
    bold.setWeight(QFont::DemiBold);
    m_label->setFont(bold);
    m_label->setStyleSheet(u"color: %1;"_s.arg(AppTheme::current().brand().name()));
    m_preview = oneLine({}, kPreviewPx, this);
    m_preview->setObjectName(u"pinnedMessagePreview"_s);
    m_preview->setStyleSheet(u"color: %1;"_s.arg(QColor(kQuietGrey).name()));
    texts->addStretch();
    texts->addWidget(m_label);
    texts->addWidget(m_preview);
    texts->addStretch();
    row->addLayout(texts, 1);
    m_action = new QToolButton(this);
    m_action->setObjectName(u"pinnedMessageListButton"_s);
    m_action->setAutoRaise(true);
    m_action->setIconSize(QSize(kActionIconPx, kActionIconPx));
    m_action->setCursor(Qt::PointingHandCursor);
    connect(m_action, &QToolButton::clicked, this, [this] { spawn(u"Chat", showPinnedList()); });
    row->addWidget(m_action);
    setFixedHeight(0);
    hide();
}

// Starts the watch once; a second call, or a bar without a chat id, changes nothing. Without a
// provider container the check fails and the bar stays as it was.
void PinnedMessageBar::followPinnedMessages()
{
    if (m_pinned || m_chatId.isEmpty()) {
        return;
    }
    NIMBREL_CHECK(hasProviderContainer(), return );
    // The callback reads m_pinned, which is not set until watch() has returned, hence the test
    // inside. The state that already exists at this moment is taken by the setMessages call that
    // follows.
    m_pinned = providerContainer().watch(pinnedMessagesProvider(m_chatId), [this] {
        if (m_pinned) {
            setMessages(m_pinned->state());
        }
    });
    setMessages(m_pinned->state());
}

PinnedMessageBar::~PinnedMessageBar() = default;

// Replaces the whole list but leaves m_currentIndex alone. The shown position is worked out again
// from that index and the new size at each read, so an update does not reset the reader's steps.
void PinnedMessageBar::setMessages(QList<MessageItem> messages)
{
    m_messages = std::move(messages);
    refresh();
}

// Turns the stored index, which is -1 until a click steps through several messages, into a
// position in the present list. Texts, painting and clicks go through here instead of reading the
// field, and those that index m_messages with the result test for an empty list first.
int PinnedMessageBar::shownIndex() const
{
    return pinnedShownIndex(m_currentIndex, int(m_messages.size()));
}

QString PinnedMessageBar::labelText() const
{
    return m_messages.isEmpty() ? QString() : pinnedLabel(int(m_messages.size()), shownIndex());
}

QString PinnedMessageBar::previewText() const
{
    return m_messages.isEmpty() ? QString() : pinnedPreview(m_messages.at(shownIndex()));
}

// Must run after each change of m_messages or m_currentIndex, since the labels hold finished text.
// An empty list collapses the bar and returns early, leaving the old texts in the hidden labels.
void PinnedMessageBar::refresh()
{
    const bool empty = m_messages.isEmpty();
    setFixedHeight(empty ? 0 : kHeight);
    setVisible(!empty);
    if (empty) {
        return;
    }
    setElided(m_label, labelText());
    setElided(m_preview, previewText());
    const bool many = m_messages.size() > 1;
    // The list glyph stands for several messages, the pin for a single one; the button opens the
    // sheet in both cases.
    m_action->setText(many ? u"☰"_s : u"📌"_s);
    m_action->setToolTip(nimbrel::tr(u"cd_pinned_message"_s));
    m_action->setStyleSheet(
        u"QToolButton { color: %1; font-size: %2px; border: none; }"_s.arg(QColor(kQuietGrey).name())
            .arg(kActionIconPx));
    update();
}

QSize PinnedMessageBar::sizeHint() const
{
    return {200, m_messages.isEmpty() ? 0 : kHeight};
}

// Draws the background and the indicator; the texts and the button are child widgets on top.
void PinnedMessageBar::paintEvent(QPaintEvent *)
{
    if (m_messages.isEmpty()) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintStripBackground(p, rect(), false);
    const PinnedIndicator indicator = pinnedIndicator(int(m_messages.size()), shownIndex());
    // Centres the indicator vertically: with a bar of 54 px and an indicator of 34 px it starts at
    // y = 10.
    const double top = (height() - kIndicatorHeight) / 2.0;
    // The gaps are taken off first and the rest is shared equally. Two segments get (34 - 3) / 2 =
    // 15.5 px each, so they span 10 to 25.5 and 28.5 to 44.
    const double segment =
        (kIndicatorHeight - kIndicatorGap * (indicator.segments - 1)) / double(indicator.segments);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < indicator.segments; ++i) {
        QColor color = AppTheme::current().brand();
        if (i != indicator.active) {
            color.setAlphaF(kInactiveSegmentOpacity);
        }
        p.setBrush(color);
        p.drawRoundedRect(
            QRectF(kIndicatorLeft, top + i * (segment + kIndicatorGap), kIndicatorWidth, segment),
            kSegmentRadius, kSegmentRadius);
    }
}

// A left button released inside the bar reports the shown message first and then steps to the
// previous one, so the next click goes to a different message. A press dragged out of the bar and
// released there does nothing.
void PinnedMessageBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_messages.isEmpty() ||
        !rect().contains(event->position().toPoint())) {
        return;
    }
    const int n = int(m_messages.size());
    const int shown = shownIndex();
    // Id, position and count are copied before the callback, because the callback may replace the
    // list or delete the bar.
    const QString id = m_messages.at(shown)->id;
    const QPointer<PinnedMessageBar> self(this);
    if (m_onMessageTap) {
        m_onMessageTap(id);
    }
    // self is null if the callback deleted the bar, and then no member may be touched. A single
    // message has no other to step to.
    if (self && n > 1) {
        m_currentIndex = pinnedPreviousIndex(shown, n);
        refresh();
    }
}

void PinnedMessageBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The tooltip is translated inside refresh(), so a language change has to run it again.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::Resize) {
        refresh();
    }
}

// Opens the sheet, wires its signals and stays suspended until the route closes. The signal
// handlers do the work in the meantime; nothing after the wait uses the bar.
QCoro::Task<> PinnedMessageBar::showPinnedList()
{
    const QPointer<PinnedMessageBar> self(this);
    auto *sheet = new PinnedListSheet(m_messages, m_canUnpin);
    ModalRoute *route = pushModalBottomSheet(this, sheet, {.topRadius = kSheetTopRadius});
    if (!route) {
        co_return;
    }
    const QPointer<ModalRoute> open(route);
    // Null when the bar was fed by setMessages without a watch. Unpinning one message then counts
    // as failed, and unpinning all does nothing.
    const QPointer<PinnedMessagesNotifier> pinned = m_pinned ? &m_pinned.get() : nullptr;
    // Closes the sheet before reporting the tap, so that the jump happens in a conversation no
    // longer covered. The bar is the connection's context, which ends the connection if the bar is
    // destroyed.
    connect(sheet, &PinnedListSheet::rowClicked, this, [this, open](const QString &id) {
        if (open) {
            open->close();
        }
        if (m_onMessageTap) {
            m_onMessageTap(id);
        }
    });
    connect(sheet, &PinnedListSheet::unpinClicked, this,
            [open, pinned, sheet = QPointer<QWidget>(sheet)](const QString &id) {
                // The inner coroutine captures nothing and gets its values as parameters.
                // Parameters are copied into the coroutine frame, whereas captures live in the
                // lambda object, which is gone once the first suspension returns to this handler.
                spawn(u"Chat",
                      [](QString id, QPointer<ModalRoute> open, QPointer<PinnedMessagesNotifier> pinned,
                         QPointer<QWidget> sheet) -> QCoro::Task<> {
                          bool done = false;
                          if (pinned) {
                              QCoro::Task<bool> unpinning = pinned->unpin(id);
                              done = co_await unpinning;
                          }
                          // The message needs the sheet as its context, so it is shown before
                          // closing, and only if the sheet is still there after the wait.
                          if (!done && open && sheet) {
                              SnackBarHost::show(
                                  sheet, SnackBarOptions(nimbrel::tr(u"cd_unpin_failed_no_permission"_s))
                                             .withDuration(PinnedMessageBar::kUnpinFailedDuration));
                          }
                          // The sheet closes after success and failure alike: its rows were built
                          // once and would still list a message that is no longer pinned.
                          if (open) {
                              open->close();
                          }
                      }(id, open, pinned, sheet));
            });
    // Closes at once and unpins in the background; unlike the single unpin, the result is not
    // reported.
    connect(sheet, &PinnedListSheet::unpinAllClicked, this, [open, pinned] {
        if (open) {
            open->close();
        }
        spawn(u"Chat", [](QPointer<PinnedMessagesNotifier> pinned) -> QCoro::Task<> {
            if (pinned) {
                QCoro::Task<bool> unpinning = pinned->unpinAll();
                co_await unpinning;
            }
        }(pinned));
    });
    // Held in a local so that the task lives for as long as it is awaited.
    QCoro::Task<QVariant> closing = route->result();
    co_await closing;
}

// ---- the sheet -----------------------------------------------------------------------------------

PinnedListSheet::PinnedListSheet(const QList<MessageItem> &messages, bool canUnpin, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"pinnedListSheet"_s);
    // The sheet paints its own background; the rows and texts follow the theme on top of it.
    const QString textColor = AppTheme::current().isDark() ? u"white"_s : u"black"_s;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    auto *handle = new QFrame(this);
    handle->setFixedSize(kPinnedMessageBarHandleWidth, kPinnedMessageBarHandleHeight);
    handle->setStyleSheet(u"background: rgba(142,142,147,0.4); border-radius: 2px;"_s);
    column->addWidget(handle, 0, Qt::AlignHCenter);
    column->addSpacing(8);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 0, 8, 4);
    auto *title =
        oneLine(nimbrel::tr(u"cd_pinned_message"_s) + u" ("_s + QString::number(messages.size()) + u")"_s,
                kSheetTitlePx, this);
    title->setObjectName(u"pinnedListTitle"_s);
    QFont bold = title->font();
    bold.setWeight(QFont::DemiBold);
    title->setFont(bold);
    title->setStyleSheet(u"color: %1;"_s.arg(textColor));
    header->addWidget(title, 1);
    if (canUnpin) {
        auto *all = new QPushButton(nimbrel::tr(u"cd_unpin_all"_s), this);
        all->setObjectName(u"pinnedUnpinAll"_s);
        all->setFlat(true);
        all->setCursor(Qt::PointingHandCursor);
        all->setStyleSheet(u"QPushButton { color: %1; border: none; padding: 6px 8px; }"_s.arg(
            AppTheme::current().brand().name()));
        connect(all, &QPushButton::clicked, this, &PinnedListSheet::unpinAllClicked);
        header->addWidget(all);
    }
    column->addLayout(header);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new QWidget(scroll);
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // Rows run from the end of the list to its start, so three messages appear as 2, 1, 0. The
    // index is signed, which lets the loop end at -1 and skip an empty list.
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        const MessageItem &message = messages.at(i);
        const QString id = message->id;
        // Appended in the same pass as the row, which keeps rowIds() in the order seen on screen.
        m_ids.append(id);
        auto *row = new QPushButton(list);
        row->setObjectName(u"pinnedListRow"_s);
        row->setFlat(true);
        row->setCursor(Qt::PointingHandCursor);
        row->setMinimumHeight(56);
        row->setStyleSheet(u"QPushButton { border: none; border-bottom: 0.5px solid rgba(142,142,147,0.3); "
                           "text-align: left; background: transparent; }"_s);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(16, 6, 8, 6);
        line->setSpacing(12);
        auto *pin = oneLine(u"📌"_s, 16, row);
        pin->setStyleSheet(u"color: %1;"_s.arg(AppTheme::current().brand().name()));
        line->addWidget(pin);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *sender = oneLine({}, 15, row);
        // A sender without a name is shown under a general translated word, so the line is not
        // left blank.
        sender->setFullText(message->senderName.isEmpty() ? nimbrel::tr(u"message"_s) : message->senderName);
        sender->setStyleSheet(u"color: %1;"_s.arg(textColor));
        auto *preview = oneLine(pinnedPreview(message), 13, row);
        preview->setStyleSheet(u"color: %1;"_s.arg(QColor(kQuietGrey).name()));
        for (QLabel *l : {sender, preview}) {
            // The labels cover much of the row button; letting the mouse through makes a click on
            // the text count as a click on the row.
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
            // The width a label would like is ignored, so a long text is cut to the room between
            // pin and close button instead of widening the row.
            l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        }
        texts->addWidget(sender);
        texts->addWidget(preview);
        line->addLayout(texts, 1);
        auto *close = new QToolButton(row);
        close->setObjectName(u"pinnedListUnpin"_s);
        close->setText(u"✕"_s);
        close->setAutoRaise(true);
        close->setStyleSheet(u"QToolButton { color: %1; }"_s.arg(textColor));
        close->setCursor(Qt::PointingHandCursor);
        line->addWidget(close);
        connect(row, &QPushButton::clicked, this, [this, id] { Q_EMIT rowClicked(id); });
        // The close button is a child of the row and takes its own clicks, so unpinning does not
        // also emit rowClicked.
        connect(close, &QToolButton::clicked, this, [this, id] { Q_EMIT unpinClicked(id); });
        rows->addWidget(row);
    }
    // Takes up the spare height, so a few rows stay at the top instead of being spread out.
    rows->addStretch();
    scroll->setWidget(list);
    // Has to follow setWidget, which turns the automatic background fill on for the list. With it
    // on, the list would cover the background of the sheet.
    scroll->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
}

} // namespace nimbrel
