/*
 * Builds the report form, holds the chosen reason and the typed description, and posts them to
 * "/report". The constructor creates the widgets and gives followThemeAndLanguage one callback
 * that fills in the texts and then applies the colours. A click on a reason row runs selectReason,
 * which stores the id and sets the check marks again; typing runs onDescriptionChanged, which
 * enforces the limit and updates the counter. submit reads that state, swaps the button for the
 * spinner through setSubmitting, and after a success pops the nearest Navigator. The rows are
 * built from reasons() in its order, and later code relies on an index in one fitting the other.
 */
#include "features/contacts/pages/report_page.h"

#include "core/i18n/app_localizations.h"
#include "core/router/navigator.h"
#include "core/router/navigator_key.h"
#include "core/services/api/api_client.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "core/utils/async.h"
#include "core/utils/check.h"
#include "core/utils/json.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/progress_spinner.h"
#include "core/widgets/snack_bar_host.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace nimbrel {

namespace {

constexpr int kReportPageTopBarHeight = 50;
constexpr int kReportPageRowHeight = 52;
constexpr int kReportPageIconPx = 24;
constexpr int kCheckPx = 22;
// The row's title and its hairline both start here: 16 px side inset, 24 px icon and a 16 px gap
// make 56.
constexpr int kReportPageDividerInset = 56; // px from the left edge
constexpr double kReportPageHairline = 0.5;
constexpr int kReportPageCardRadius = 12;
constexpr int kSpinnerPx = 20;
constexpr int kReportPageSideInset = 16;
constexpr int kVisibleLines = 4;
constexpr int kSmallPx = 13;
const QColor kAccentBlue(0x00, 0x7a, 0xff);
const QColor kIconGrey(0x8e, 0x8e, 0x93);
const QString kReportPageLogArea = u"Report"_s;

enum class ReasonIcon { Envelope, Warning, Danger, NoEntry, PersonOff, Copyright, More };

ReasonIcon reportPageIconOf(const QString &id)
{
    static const QHash<QString, ReasonIcon> icons = {
        {u"spam"_s, ReasonIcon::Envelope},        {u"fake"_s, ReasonIcon::Warning},
        {u"violence"_s, ReasonIcon::Danger},      {u"porn"_s, ReasonIcon::NoEntry},
        {u"harassment"_s, ReasonIcon::PersonOff}, {u"copyright"_s, ReasonIcon::Copyright},
    };
    // An id without an entry gets the three dots. "other" relies on this, and so would a reason
    // added to reasons() but not to this table.
    return icons.value(id, ReasonIcon::More);
}

// The reason's outline icon in a 24 px box.
void paintReasonIcon(QPainter &p, ReasonIcon icon, const QRectF &box, const QColor &color)
{
    // The pen, brush and render hint set below end at the matching restore, so the caller's
    // painter comes back as it was.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // A 24 px box leaves an 18 px square from 3 to 21, so the 1.6 px strokes with their round caps
    // stay inside the box.
    const QRectF r = box.adjusted(3, 3, -3, -3);
    const QPointF c = r.center();
    switch (icon) {
    case ReasonIcon::Envelope: {
        // Three pixels off the top and bottom make the envelope 18 by 12 px; the flap's tip falls
        // 1 px below the centre.
        const QRectF env = r.adjusted(0, 3, 0, -3);
        p.drawRoundedRect(env, 2, 2);
        p.drawPolyline(QPolygonF({env.topLeft(), QPointF(c.x(), c.y() + 1), env.topRight()}));
        break;
    }
    case ReasonIcon::Warning:
    case ReasonIcon::Danger: {
        // Warning and Danger share the exclamation mark and differ in the outline alone: a
        // triangle, or a diamond through the middles of the four sides.
        QPolygonF triangle({QPointF(c.x(), r.top()), r.bottomRight(), r.bottomLeft()});
        if (icon == ReasonIcon::Danger) {
            triangle = QPolygonF({QPointF(c.x(), r.top()), QPointF(r.right(), c.y()),
                                  QPointF(c.x(), r.bottom()), QPointF(r.left(), c.y())});
        }
        p.drawPolygon(triangle);
        p.drawLine(QPointF(c.x(), c.y() - 3), QPointF(c.x(), c.y() + 2));
        // The round pen turns this single point into a dot 1.6 px wide, the lower part of the
        // exclamation mark.
        p.drawPoint(QPointF(c.x(), c.y() + 5));
        break;
    }
    case ReasonIcon::NoEntry:
        // This icon is a filled disc, so the outline pen goes off first and a white pen then draws
        // the bar, whatever the colour passed in.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(r);
        p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(r.left() + 4, c.y()), QPointF(r.right() - 4, c.y()));
        break;
    case ReasonIcon::PersonOff:
        p.drawEllipse(QRectF(c.x() - 3.5, r.top() + 1, 7, 7));
        // Qt counts arc angles in sixteenths of a degree, so 180 * 16 is the upper half of the
        // ellipse. In a 24 px box the ellipse runs from y 13 to 31, and the half that is drawn
        // ends at 22 as the shoulders.
        p.drawArc(QRectF(r.left() + 2, c.y() + 1, r.width() - 4, r.height()), 0, 180 * 16);
        p.drawLine(r.topLeft(), r.bottomRight());
        break;
    case ReasonIcon::Copyright: {
        p.drawEllipse(r);
        const QRectF inner = r.adjusted(5, 5, -5, -5);
        // Starts at 45 degrees and sweeps 270 counter-clockwise, which leaves a 90 degree gap on
        // the right: the letter C.
        p.drawArc(inner, 45 * 16, 270 * 16);
        break;
    }
    case ReasonIcon::More:
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        for (int i = -1; i <= 1; ++i) {
            p.drawEllipse(QPointF(c.x() + i * 6, c.y()), 1.8, 1.8);
        }
        break;
    }
    p.restore();
}

// The stroke is placed relative to the box. For 22 px the inner area is 14 by 11, and the line
// runs from (4, 10.5) down to about (9.3, 16) and up to (18, 5).
void reportPagePaintCheck(QPainter &p, const QRectF &box, const QColor &color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QRectF r = box.adjusted(4, 5, -4, -6);
    p.drawPolyline(QPolygonF(
        {QPointF(r.left(), r.center().y()), QPointF(r.left() + r.width() * 0.38, r.bottom()), r.topRight()}));
    p.restore();
}

// One reason: icon, title, the check mark when chosen, and the inset hairline under all but the last.
class ReasonRow : public QAbstractButton {
public:
    ReasonRow(ReasonIcon icon, bool last, QWidget *parent)
        : QAbstractButton(parent)
        , m_icon(icon)
        , m_last(last)
    {
        // A checkable button flips its own state on a click, so tapping the chosen row would clear
        // its mark; selectReason, run by the same click, sets it again.
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(kReportPageRowHeight);
    }

    // QAbstractButton offers no size of its own, so the layout gets one here. The width is a mere
    // starting value, as the card's column stretches the row.
    QSize sizeHint() const override { return {200, kReportPageRowHeight}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = AppTheme::current();
        QPainter p(this);
        paintReasonIcon(p, m_icon,
                        QRectF(kReportPageSideInset, (height() - kReportPageIconPx) / 2.0, kReportPageIconPx,
                               kReportPageIconPx),
                        kIconGrey);
        p.setPen(theme.textColor);
        p.setFont(pixelFont(16));
        // Room for the check mark is kept whether or not the row is checked, so the title's box
        // does not change on selection. A row 360 px wide leaves 360 - 56 - 16 - 22 - 8 = 258 px
        // for the text.
        const QRect textBox(kReportPageDividerInset, 0,
                            width() - kReportPageDividerInset - kReportPageSideInset - kCheckPx - 8,
                            height());
        p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, text());
        if (isChecked()) {
            reportPagePaintCheck(p,
                                 QRectF(width() - kReportPageSideInset - kCheckPx,
                                        (height() - kCheckPx) / 2.0, kCheckPx, kCheckPx),
                                 kAccentBlue);
        }
        if (!m_last) {
            // The icon and check mark helpers restored the painter, antialiasing included, so the
            // hairline has to switch it on for itself.
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(theme.divider, kReportPageHairline));
            // The line's centre sits half its width above the bottom edge: at y 51.75 in a 52 px
            // row the 0.5 px stroke covers 51.5 to 52 and is not cut off.
            p.drawLine(QPointF(kReportPageDividerInset, height() - kReportPageHairline / 2),
                       QPointF(width(), height() - kReportPageHairline / 2));
        }
    }

private:
    ReasonIcon m_icon;
    bool m_last;
};

// A rounded card in the page's card colour.
class ReportPageCard : public QWidget {
public:
    explicit ReportPageCard(QWidget *parent = nullptr)
        : QWidget(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The colour is read at paint time, so after a theme change a repaint is enough;
        // applyTheme triggers it with update().
        p.setBrush(AppTheme::current().card.background);
        p.drawRoundedRect(QRectF(rect()), kReportPageCardRadius, kReportPageCardRadius);
    }
};

// The person glyph of the target card.
class PersonIcon : public QWidget {
public:
    PersonIcon() { setFixedSize(kReportPageIconPx + 8, kReportPageIconPx + 8); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kIconGrey, 1.6));
        // Of the 32 px square this leaves 18 by 22 px. The head is an 8 px circle from y 6 to 14,
        // and the shoulders are the upper half of an ellipse that starts at y 16.
        const QRectF r = QRectF(rect()).adjusted(7, 6, -7, -4);
        p.drawEllipse(QRectF(r.center().x() - 4, r.top(), 8, 8));
        p.drawArc(QRectF(r.left(), r.top() + 10, r.width(), r.height()), 0, 180 * 16);
    }
};

// Cuts a text to the limit without splitting a surrogate pair.
QString cutToLimit(const QString &text, int limit)
{
    if (text.size() <= limit) {
        return text;
    }
    int end = limit;
    // A high surrogate as the last kept unit would lose its partner, so it goes too. With a limit
    // of 500 and an emoji in units 499 and 500, counted from zero, the result has 499 units. The
    // test for end > 0 keeps a limit of 0 from reading index -1.
    if (end > 0 && text.at(end - 1).isHighSurrogate()) {
        --end;
    }
    return text.left(end);
}

} // namespace

// The list is built on the first call and lives until the program ends, so references into it stay
// valid. Its order is the order on screen. The titles are kept as keys rather than texts so that a
// language change can translate them again.
const QList<ReportPage::Reason> &ReportPage::reasons()
{
    static const QList<Reason> list = {
        {u"spam"_s, u"ch_report_spam"_s},
        {u"fake"_s, u"ch_report_fake"_s},
        {u"violence"_s, u"ch_report_violence"_s},
        {u"porn"_s, u"ch_report_porn"_s},
        {u"harassment"_s, u"ch_report_harassment"_s},
        {u"copyright"_s, u"ch_report_copyright"_s},
        {u"other"_s, u"ch_report_other"_s},
    };
    return list;
}

ReportPage::ReportPage(QString targetId, QString targetType, QString targetName, QWidget *parent)
    : QWidget(parent)
    , m_targetId(std::move(targetId))
    , m_targetType(std::move(targetType))
    , m_targetName(std::move(targetName))
{
    setObjectName(u"reportPage"_s);
    // The page fills itself with its palette's Window colour, which applyTheme takes from the
    // theme.
    setAutoFillBackground(true);
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    // Top bar: back, the centred title, submit.
    auto *bar = new QWidget(this);
    bar->setFixedHeight(kReportPageTopBarHeight);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(4, 0, 8, 0);
    m_back = new QToolButton(bar);
    m_back->setObjectName(u"reportBack"_s);
    m_back->setText(u"‹"_s);
    m_back->setAutoRaise(true);
    m_back->setFont(pixelFont(28));
    m_back->setMinimumSize(60, kReportPageTopBarHeight);
    m_back->setCursor(Qt::PointingHandCursor);
    // The parent chain is walked at the click and not now, because the page may be built without a
    // parent and placed in a Navigator later. With no Navigator above it the click does nothing.
    connect(m_back, &QToolButton::clicked, this, [this] {
        for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
            if (auto *navigator = qobject_cast<Navigator *>(w)) {
                navigator->maybePop();
                return;
            }
        }
    });
    m_title = new QLabel(bar);
    m_title->setFont(pixelFont(17, QFont::DemiBold));
    m_title->setAlignment(Qt::AlignCenter);
    auto *submitBox = new QWidget(bar);
    // The button and the spinner share one slot of fixed width, so swapping them does not resize
    // the centred title next to it.
    submitBox->setFixedWidth(60);
    auto *submitLayout = new QHBoxLayout(submitBox);
    submitLayout->setContentsMargins(0, 0, 0, 0);
    m_submit = new QToolButton(submitBox);
    m_submit->setObjectName(u"reportSubmit"_s);
    m_submit->setAutoRaise(true);
    m_submit->setCursor(Qt::PointingHandCursor);
    m_submit->setFont(pixelFont(16, QFont::DemiBold));
    connect(m_submit, &QToolButton::clicked, this, [this] { spawn(kReportPageLogArea, submit()); });
    m_spinner = new ProgressSpinner(kSpinnerPx, submitBox);
    m_spinner->setObjectName(u"reportSubmitting"_s);
    m_spinner->setColor(kAccentBlue);
    m_spinner->hide();
    submitLayout->addStretch();
    submitLayout->addWidget(m_submit);
    submitLayout->addWidget(m_spinner);
    barLayout->addWidget(m_back);
    barLayout->addWidget(m_title, 1);
    barLayout->addWidget(submitBox);
    page->addWidget(bar);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(u"reportScroll"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the viewport's width, which lets the wrapping labels reflow and leaves
    // nothing to scroll sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget;
    body->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(kReportPageSideInset, 12, kReportPageSideInset, 24);
    column->setSpacing(8);

    // Labels made here are also collected in m_smallLabels, through which applyTheme colours them;
    // a small label created by hand would miss its colour.
    const auto smallLabel = [this](QWidget *parentWidget) {
        auto *label = new QLabel(parentWidget);
        label->setFont(pixelFont(kSmallPx));
        label->setWordWrap(true);
        m_smallLabels.append(label);
        return label;
    };

    // Whom the report is about.
    auto *target = new ReportPageCard(body);
    m_cards.append(target);
    auto *targetLayout = new QHBoxLayout(target);
    targetLayout->setContentsMargins(12, 12, 12, 12);
    targetLayout->addWidget(new PersonIcon);
    auto *targetText = new QVBoxLayout;
    targetText->setSpacing(2);
    m_targetLabel = smallLabel(target);
    m_targetNameLabel = new QLabel(m_targetName, target);
    m_targetNameLabel->setObjectName(u"reportTargetName"_s);
    // The name is arbitrary text. Without this, QLabel would guess the format and could render
    // markup in it instead of showing the characters.
    m_targetNameLabel->setTextFormat(Qt::PlainText);
    m_targetNameLabel->setFont(pixelFont(16, QFont::DemiBold));
    targetText->addWidget(m_targetLabel);
    targetText->addWidget(m_targetNameLabel);
    targetLayout->addLayout(targetText, 1);
    column->addWidget(target);
    column->addSpacing(12);

    QLabel *reasonLabel = smallLabel(body);
    reasonLabel->setObjectName(u"reportReasonLabel"_s);
    column->addWidget(reasonLabel);
    auto *reasonCard = new ReportPageCard(body);
    m_cards.append(reasonCard);
    auto *reasonLayout = new QVBoxLayout(reasonCard);
    reasonLayout->setContentsMargins(0, 0, 0, 0);
    reasonLayout->setSpacing(0);
    for (qsizetype i = 0; i < reasons().size(); ++i) {
        const Reason &reason = reasons().at(i);
        // The last index gets no hairline, since the card's rounded edge ends the list there.
        auto *row = new ReasonRow(reportPageIconOf(reason.id), i == reasons().size() - 1, reasonCard);
        row->setObjectName(u"reportReason_"_s + reason.id);
        const QString id = reason.id;
        connect(row, &QAbstractButton::clicked, this, [this, id] { selectReason(id); });
        reasonLayout->addWidget(row);
        m_rows.append(row);
    }
    column->addWidget(reasonCard);
    column->addSpacing(12);

    QLabel *extraLabel = smallLabel(body);
    extraLabel->setObjectName(u"reportExtraLabel"_s);
    column->addWidget(extraLabel);
    m_description = new QPlainTextEdit(body);
    m_description->setObjectName(u"reportDescription"_s);
    m_description->setFont(pixelFont(15));
    // The font has to be set before this line, because the height comes from the field's own
    // metrics. A line spacing of 18 px gives 18 * 4 + 20 = 92 px, and the 20 px cover the 6 px
    // padding above and below the text.
    m_description->setFixedHeight(m_description->fontMetrics().lineSpacing() * kVisibleLines + 20);
    connect(m_description, &QPlainTextEdit::textChanged, this, &ReportPage::onDescriptionChanged);
    column->addWidget(m_description);
    m_counter = smallLabel(body);
    m_counter->setObjectName(u"reportCounter"_s);
    m_counter->setAlignment(Qt::AlignRight);
    // No textChanged has fired yet, so the starting count is written here by hand.
    m_counter->setText(u"0/%1"_s.arg(kDescriptionLimit));
    column->addWidget(m_counter);
    column->addSpacing(12);
    QLabel *notice = smallLabel(body);
    notice->setObjectName(u"reportNotice"_s);
    column->addWidget(notice);
    column->addStretch();
    scroll->setWidget(body);
    // QScrollArea::setWidget turns the background fill of its widget on, so it has to be switched
    // off after that call; together with the viewport below, this lets the page's own colour show
    // through.
    body->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    page->addWidget(scroll, 1);

    // The title, button, label and placeholder texts are set here and nowhere else, so a new text
    // belongs in this callback or it will not follow a language change. The three labels without a
    // member are captured as pointers and live as long as the page.
    followThemeAndLanguage(this, [this, reasonLabel, extraLabel, notice] {
        m_title->setText(nimbrel::tr(u"report"_s));
        m_submit->setText(nimbrel::tr(u"submit"_s));
        m_targetLabel->setText(nimbrel::tr(u"ch_report_target"_s));
        reasonLabel->setText(nimbrel::tr(u"ch_report_select_reason"_s));
        extraLabel->setText(nimbrel::tr(u"ch_report_extra_optional"_s));
        notice->setText(nimbrel::tr(u"ch_report_notice"_s));
        m_description->setPlaceholderText(nimbrel::tr(u"ch_report_desc_hint"_s));
        for (qsizetype i = 0; i < m_rows.size(); ++i) {
            m_rows.at(i)->setText(nimbrel::tr(reasons().at(i).titleKey));
        }
        applyTheme();
    });
}

ReportPage::~ReportPage() = default;

void ReportPage::applyTheme()
{
    const AppTheme &theme = AppTheme::current();
    QPalette pal = palette();
    pal.setColor(QPalette::Window, theme.groupedBackground);
    setPalette(pal);
    const QString text = theme.textColor.name();
    m_title->setStyleSheet(u"color: %1;"_s.arg(text));
    m_targetNameLabel->setStyleSheet(u"color: %1;"_s.arg(text));
    m_back->setStyleSheet(u"QToolButton { color: %1; background: transparent; border: none; }"_s.arg(text));
    m_submit->setStyleSheet(
        u"QToolButton { color: %1; background: transparent; border: none; }"
        u"QToolButton:disabled { color: %2; }"_s.arg(kAccentBlue.name(), theme.secondaryText.name()));
    for (QLabel *label : std::as_const(m_smallLabels)) {
        label->setStyleSheet(u"color: %1;"_s.arg(theme.secondaryText.name()));
    }
    // The two-argument call fills %1 and %2 in one step, and the next arg fills the lowest marker
    // left, %3, with the radius.
    m_description->setStyleSheet(
        u"QPlainTextEdit { background: %1; color: %2; border: none; border-radius: %3px; "
        u"padding: 6px; }"_s.arg(theme.card.background.name(), text)
            .arg(kReportPageCardRadius));
    for (QWidget *card : std::as_const(m_cards)) {
        card->update();
    }
}

// The id should come from reasons(): any other would be stored and sent as well, but no row would
// show a check mark.
void ReportPage::selectReason(const QString &id)
{
    m_reason = id;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        m_rows.at(i)->setChecked(reasons().at(i).id == id);
    }
}

// Runs on each change of the text, pasting included. The limit counts UTF-16 units, the same
// measure as QString::size, so one emoji may use up two.
void ReportPage::onDescriptionChanged()
{
    const QString text = m_description->toPlainText();
    if (text.size() > kDescriptionLimit) {
        // The field takes no more than the limit: what goes beyond it is dropped.
        const QSignalBlocker blocker(m_description);
        // Setting the text would emit textChanged and enter this method again, which the blocker
        // prevents. It also puts the cursor at the start, hence the move to the end.
        m_description->setPlainText(cutToLimit(text, kDescriptionLimit));
        m_description->moveCursor(QTextCursor::End);
    }
    // The text is read again because the cut may have shortened it, even to 499 units when a
    // surrogate pair lay across the limit.
    m_counter->setText(u"%1/%2"_s.arg(m_description->toPlainText().size()).arg(kDescriptionLimit));
}

// The flag and the widgets change together here. submit tests the flag rather than the button, as
// it is public and can be called without a click.
void ReportPage::setSubmitting(bool submitting)
{
    m_submitting = submitting;
    m_submit->setEnabled(!submitting);
    m_submit->setVisible(!submitting);
    m_spinner->setVisible(submitting);
}

QCoro::Task<> ReportPage::submit()
{
    if (m_submitting) {
        co_return;
    }
    // Without a reason nothing is sent, and the form stays ready because setSubmitting has not run
    // yet.
    if (!m_reason) {
        SnackBarHost::show(this, SnackBarOptions(nimbrel::tr(u"ch_report_select_reason_tip"_s)));
        co_return;
    }
    NIMBREL_CHECK(hasProviderContainer(), co_return );
    setSubmitting(true);
    // The page can be destroyed while the request is on its way, so no member may be touched after
    // the co_await until this pointer has been tested.
    const QPointer<ReportPage> self(this);
    // The values are collected before the wait. The description loses its outer blanks here, so
    // the sent text can be shorter than the counter says.
    const Json body = {{"target_id", m_targetId},
                       {"target_type", m_targetType},
                       {"reason", *m_reason},
                       {"description", m_description->toPlainText().trimmed()}};
    QCoro::Task<ApiResponse<Json>> sending =
        providerContainer().read(apiClientProvider).post(u"/report"_s, body);
    const ApiResponse<Json> reply = co_await sending;
    if (!self) {
        co_return;
    }
    if (reply.isSuccess()) {
        // The snack bar shows over the screen below, so it is queued on the window before the pop.
        QWidget *window = this->window();
        Navigator *navigator = nullptr;
        for (QWidget *w = parentWidget(); w && !navigator; w = w->parentWidget()) {
            navigator = qobject_cast<Navigator *>(w);
        }
        if (navigator) {
            navigator->maybePop();
        }
        // The window was looked up before the pop because the page may be detached or destroyed by
        // now; neither this line nor the translated text needs the page.
        SnackBarHost::show(window, SnackBarOptions(nimbrel::tr(u"ch_report_submitted"_s)));
        if (!self) {
            co_return;
        }
    } else {
        SnackBarHost::show(this, SnackBarOptions(reply.message.value_or(QString())));
    }
    // Reached after a refusal, and after a success if the page still exists; in both cases the
    // button comes back.
    setSubmitting(false);
}

} // namespace nimbrel
