#include "features/messages/widgets/reply_preview/reply_edit_strip.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "core/widgets/elided_text.h"
#include "features/messages/widgets/reply_preview/reply_preview.h"
#include "shared/widgets/glyph_icon.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace nimbrel {

namespace {

constexpr int kCloseAreaWidth = 40;
constexpr int kCloseAreaHeight = 44;
constexpr double kCloseCircle = 24;
constexpr double kReplyEditStripCloseIcon = 16;
constexpr int kEditBarWidth = 4;
constexpr int kEditBarHeight = 44;
constexpr double kReplyEditStripHeadingSize = 14;
constexpr double kPencilSize = 14;

// The close button: a tinted 24 px circle with a cross, in a 40 x 44 px tap area.
class StripCloseButton : public QAbstractButton {
public:
    StripCloseButton(bool isDark, QWidget *parent)
        : QAbstractButton(parent)
        , m_isDark(isDark)
    {
        setCursor(Qt::PointingHandCursor);
        setFixedSize(kCloseAreaWidth, kCloseAreaHeight);
    }

    QSize sizeHint() const override { return {kCloseAreaWidth, kCloseAreaHeight}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(QPointF(width() / 2.0 - kCloseCircle / 2, height() / 2.0 - kCloseCircle / 2),
                            QSizeF(kCloseCircle, kCloseCircle));
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_isDark ? QColor(255, 255, 255, 30) : QColor(0, 0, 0, 15));
        painter.drawEllipse(circle);
        const QRectF icon(circle.center() -
                              QPointF(kReplyEditStripCloseIcon / 2, kReplyEditStripCloseIcon / 2),
                          QSizeF(kReplyEditStripCloseIcon, kReplyEditStripCloseIcon));
        paintGlyph(painter, Glyph::Close, icon, m_isDark ? QColor(255, 255, 255, 180) : QColor(0, 0, 0, 140));
    }

private:
    bool m_isDark;
};

// The pencil before the edit heading.
class PencilMark : public QWidget {
public:
    PencilMark(const QColor &color, QWidget *parent)
        : QWidget(parent)
        , m_color(color)
    {
        setFixedSize(int(kPencilSize), int(kPencilSize));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(kPencilSize / 24, kPencilSize / 24);
        QPen pen(m_color, 2.2);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        QPolygonF pencil;
        pencil << QPointF(4, 20) << QPointF(5, 15) << QPointF(16, 4) << QPointF(20, 8) << QPointF(9, 19);
        pencil << QPointF(4, 20);
        painter.drawPolyline(pencil);
        painter.drawLine(QPointF(13.5, 6.5), QPointF(17.5, 10.5));
    }

private:
    QColor m_color;
};

} // namespace

ReplyEditStrip::ReplyEditStrip(Mode mode, const MessageItem &message, bool isDark, QWidget *parent)
    : QWidget(parent)
    , m_mode(mode)
    , m_message(message)
    , m_close(new StripCloseButton(isDark, nullptr))
{
    setObjectName(mode == Mode::Edit ? u"editStrip"_s : u"replyStrip"_s);
    m_close->setObjectName(mode == Mode::Edit ? u"editStripClose"_s : u"replyStripClose"_s);
    connect(m_close, &QAbstractButton::clicked, this, &ReplyEditStrip::closeRequested);
    const AppTheme &theme = AppTheme::current();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 2, 4, 2);
    row->setSpacing(0);
    if (mode == Mode::Reply) {
        m_quote =
            ReplyPreview::fromMessage(message, QColor::fromRgb(kReplyAccent), theme.secondaryText, m_close);
        row->addWidget(m_quote, 1);
        return;
    }
    const QColor accent = QColor::fromRgb(kEditAccent);
    auto *bar = new QWidget(this);
    bar->setFixedSize(kEditBarWidth, kEditBarHeight);
    bar->setAutoFillBackground(true);
    QPalette barPalette = bar->palette();
    barPalette.setColor(QPalette::Window, accent);
    bar->setPalette(barPalette);
    row->addWidget(bar);
    row->addSpacing(10);
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(2);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(4);
    heading->addWidget(new PencilMark(accent, this));
    auto *title = new QLabel(nimbrel::tr(u"cd_edit_message"_s), this);
    title->setFont(pixelFont(kReplyEditStripHeadingSize, 600));
    QPalette titlePalette = title->palette();
    titlePalette.setColor(QPalette::WindowText, accent);
    title->setPalette(titlePalette);
    heading->addWidget(title);
    heading->addStretch(1);
    column->addLayout(heading);
    auto *preview = new ElidedText(editPreviewText(message), this);
    preview->setObjectName(u"editStripText"_s);
    preview->setMaxLines(1);
    preview->setColor(theme.secondaryText);
    column->addWidget(preview);
    row->addLayout(column, 1);
    row->addWidget(m_close);
    row->addSpacing(6);
}

QString ReplyEditStrip::editPreviewText(const MessageItem &message)
{
    return message->content;
}

void ReplyEditStrip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const AppTheme &theme = AppTheme::current();
    painter.fillRect(rect(), theme.scaffoldBackground);
    painter.setPen(QPen(theme.divider, 0.5));
    painter.drawLine(QPointF(0, 0.25), QPointF(width(), 0.25));
}

} // namespace nimbrel
