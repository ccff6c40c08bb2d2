/*
 * Shows a wrapped, centred message in a line that slides open and shut. m_message holds the wanted
 * state, while the label keeps its text until the closing animation ends. The animation's value
 * and the widget's width both feed applyHeight(), which sets the height.
 */
#include "features/auth/widgets/auth_message_line.h"

#include "core/widgets/animation_controller.h"
#include "features/auth/widgets/auth_palette.h"
#include "shared/widgets/label_style.h"

#include <QLabel>

#include <cmath>

namespace nimbrel {
namespace {

constexpr int kVerticalPadding = 8;

} // namespace

AuthMessageLine::AuthMessageLine(int pixelSize, QWidget *parent)
    : QWidget(parent)
    , m_label(new QLabel(this))
    , m_open(new AnimationController(kAnimation, this))
    , m_pixelSize(pixelSize)
{
    m_label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_label->setWordWrap(true);
    m_label->setObjectName(QStringLiteral("authMessage"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(m_open, &AnimationController::valueChanged, this, &AuthMessageLine::applyHeight);
    connect(m_open, &AnimationController::finished, this, [this] {
        // finished may also follow an opening, or a closing overtaken by a new message; the text
        // must then stay.
        if (!m_message) {
            m_label->clear();
        }
    });
    restyle();
    applyHeight();
}

void AuthMessageLine::showMessage(const QString &text)
{
    m_message = text;
    m_label->setText(text);
    m_open->forward();
    // A message that replaces another in an open line may wrap to a different number of lines.
    applyHeight();
}

void AuthMessageLine::clear()
{
    if (!m_message) {
        return;
    }
    m_message.reset();
    m_open->reverse();
}

void AuthMessageLine::restyle()
{
    styleLabel(m_label, m_pixelSize, QFont::Normal, AuthPalette::current().error);
}

int AuthMessageLine::openHeight() const
{
    // Without text, one line's height stands in.
    const int textHeight = m_label->text().isEmpty() ? m_label->fontMetrics().height()
                                                     : m_label->heightForWidth(std::max(1, width()));
    return textHeight + kVerticalPadding;
}

QSize AuthMessageLine::sizeHint() const
{
    return QSize(0, int(std::lround(openHeight() * m_open->curvedValue())));
}

void AuthMessageLine::applyHeight()
{
    setFixedHeight(int(std::lround(openHeight() * m_open->curvedValue())));
    // The label keeps its full height and is clipped by the widget: with 20 of text, half open
    // shows 14 of 28.
    m_label->setGeometry(0, kVerticalPadding / 2, width(), openHeight() - kVerticalPadding);
}

void AuthMessageLine::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new width can change the wrapping and so the height.
    applyHeight();
}

} // namespace nimbrel
