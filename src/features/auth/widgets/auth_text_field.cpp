/*
 * Wraps a frameless line edit in a painted box and lets the keyboard focus drive its look. An
 * event filter on the line edit runs m_focus forward or back, and its value from 0 to 1 blends the
 * icon colour, the fill, the border and the shadow. Text goes through CharacterFilter before the
 * field reports it with textEdited(), and Enter passes through onReturn(), which moves or drops
 * the focus and then emits submitted(). The hint is a label of its own laid over the input, so its
 * visibility has to follow each text change.
 */
#include "features/auth/widgets/auth_text_field.h"

#include "core/widgets/animation_controller.h"
#include "features/auth/widgets/auth_palette.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QValidator>

#include <cmath>

namespace nimbrel {
namespace {

constexpr double kAuthTextFieldBorderWidth = 1.2;
constexpr double kAuthTextFieldBorderOpacity = 0.55;
constexpr double kSelectionOpacity = 0.3;
constexpr int kShadowBelow = 14;
constexpr int kAuthTextFieldShadowOffset = 6;
constexpr double kShadowBlurFocused = 20;
constexpr double kAuthTextFieldShadowBlur = 16;
constexpr char16_t kBullet = u'\u2022';

// Keeps only the characters a filter allows; the line edit cuts at its maximum length.
class CharacterFilter : public QValidator {
public:
    CharacterFilter(QRegularExpression allowed, QObject *parent)
        : QValidator(parent)
        , m_allowed(QRegularExpression::anchoredPattern(allowed.pattern()), allowed.patternOptions())
    {
    }

    State validate(QString &input, int &pos) const override
    {
        QString kept;
        kept.reserve(input.size());
        // The cursor moves back by one for each character dropped before it: "a-b" with the cursor
        // at 3 and only letters allowed becomes "ab" with the cursor at 2.
        int cursor = pos;
        for (qsizetype i = 0; i < input.size(); ++i) {
            const QString character(input.at(i));
            if (m_allowed.match(character).hasMatch()) {
                kept += character;
            } else if (i < pos) {
                --cursor;
            }
        }
        input = kept;
        pos = std::max(0, cursor);
        // The input is repaired and never rejected. QLineEdit emits returnPressed() only for
        // acceptable input, so Enter keeps working even when the text is empty.
        return Acceptable;
    }

private:
    QRegularExpression m_allowed;
};

// Blends each channel in a straight line, alpha included: t = 0 gives a, t = 1 gives b, and white
// at alpha 0.06 and 0.10 meet at 0.08 for t = 0.5.
QColor authTextFieldMix(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(
        float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
        float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

} // namespace

// m_options is declared before the child widgets and so is filled first; the initialisers read the
// member because the parameter has already been moved from.
AuthTextField::AuthTextField(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_input(new QLineEdit(this))
    , m_hint(new QLabel(this))
    , m_leading(new AuthGlyphView(m_options.leadingIcon, kLeadingIconSize, QColor(), this))
    , m_focus(new AnimationController(kFocusAnimation, this))
{
    // The widget is 56 + 14 = 70 high: the extra strip gives the shadow room. Children are
    // therefore placed by kHeight, not by height().
    setFixedHeight(kHeight + kShadowBelow);
    setCursor(Qt::IBeamCursor);
    m_input->setFrame(false);
    m_input->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_input->setContextMenuPolicy(Qt::DefaultContextMenu);
    if (m_options.filter.allowed) {
        m_input->setValidator(new CharacterFilter(*m_options.filter.allowed, m_input));
    }
    if (m_options.filter.maxLength > 0) {
        m_input->setMaxLength(m_options.filter.maxLength);
    }
    // Focus goes to the line edit, not to this widget, so its focus events can only be seen
    // through a filter.
    m_input->installEventFilter(this);
    m_hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_hint->setText(m_options.hint);

    // The hint is brought up to date before the signal is passed on, so a listener finds the field
    // already consistent.
    connect(m_input, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_hint->setVisible(text.isEmpty());
        Q_EMIT textEdited(text);
    });
    // textEdited() stays silent for setText(), so this second connection keeps the hint right for
    // text set by code, without reporting it as a user edit.
    connect(m_input, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_hint->setVisible(text.isEmpty()); });
    connect(m_input, &QLineEdit::returnPressed, this, &AuthTextField::onReturn);
    connect(m_focus, &AnimationController::valueChanged, this, [this] {
        const AuthPalette palette = AuthPalette::current();
        m_leading->setColor(authTextFieldMix(palette.grey, palette.accent, m_focus->value()));
        update();
    });
    setObscured(m_options.obscure);
    restyle();
}

AuthTextField::~AuthTextField() = default;

void AuthTextField::setHint(const QString &hint)
{
    m_options.hint = hint;
    m_hint->setText(hint);
}

void AuthTextField::setObscured(bool obscure)
{
    m_options.obscure = obscure;
    m_input->setEchoMode(obscure ? QLineEdit::Password : QLineEdit::Normal);
    // The hints are built from nothing each time, so revealing a password also drops the
    // hidden-text flag. They are set after setEchoMode(), which adjusts the hints itself.
    Qt::InputMethodHints hints = Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
    if (obscure) {
        hints |= Qt::ImhHiddenText | Qt::ImhSensitiveData;
    } else if (m_options.visiblePassword) {
        hints |= Qt::ImhPreferLatin | Qt::ImhSensitiveData;
    }
    m_input->setInputMethodHints(hints);
    applyFont();
    restyle();
}

void AuthTextField::setTrailing(QWidget *view)
{
    // Setting the same view again must stop here, or the delete below would destroy the view that
    // is about to be installed.
    if (m_trailing == view) {
        return;
    }
    // The old view is destroyed at once, so pointers a caller kept to it are dead after this call.
    delete m_trailing;
    m_trailing = view;
    if (m_trailing) {
        m_trailing->setParent(this);
        // A child added to a parent that is already visible stays hidden until it is shown.
        m_trailing->show();
    }
    layoutChildren();
}

double AuthTextField::focusProgress() const
{
    return m_focus->value();
}

void AuthTextField::applyFont()
{
    QFont text = font();
    text.setPixelSize(kTextSize);
    text.setLetterSpacing(QFont::AbsoluteSpacing, m_options.obscure ? kObscuredSpacing : kPlainSpacing);
    m_input->setFont(text);
    QFont hint = font();
    hint.setPixelSize(kHintSize);
    hint.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    m_hint->setFont(hint);
}

void AuthTextField::restyle()
{
    const AuthPalette palette = AuthPalette::current();
    const double t = m_focus->value();
    m_leading->setColor(authTextFieldMix(palette.grey, palette.accent, t));
    // The bullet is the password character; the caret is the accent.
    // The application's rules for inputs (fill, rounding, text size) give way to the field's own.
    m_input->setStyleSheet(
        QStringLiteral("QLineEdit { background: transparent; border: none; border-radius: 0; "
                       "padding: 0; font-size: %4px; color: %1; "
                       "selection-background-color: %2; lineedit-password-character: %3; }")
            .arg(palette.text.name(QColor::HexArgb),
                 withOpacity(palette.accent, kSelectionOpacity).name(QColor::HexArgb))
            .arg(int(kBullet))
            .arg(kTextSize));
    QPalette inputPalette = m_input->palette();
    inputPalette.setColor(QPalette::Text, palette.text);
    inputPalette.setColor(QPalette::Highlight, palette.accent);
    m_input->setPalette(inputPalette);
    QPalette hintPalette = m_hint->palette();
    hintPalette.setColor(QPalette::WindowText, palette.grey);
    m_hint->setPalette(hintPalette);
    update();
}

void AuthTextField::layoutChildren()
{
    const int trailing = m_trailing ? m_options.trailingWidth : 0;
    // At a width of 320 with a trailing view 48 wide, 320 - 48 - 48 = 224 is left for the text;
    // without one the text runs to the right edge. The lower bound of 0 covers a field narrower
    // than its slots.
    const int inputWidth = std::max(0, width() - kLeadingSlot - trailing);
    m_leading->move((kLeadingSlot - kLeadingIconSize) / 2, (kHeight - kLeadingIconSize) / 2);
    m_input->setGeometry(kLeadingSlot, 0, inputWidth, kHeight);
    // The hint lies exactly over the input, which still gets the clicks because the label lets
    // mouse events through.
    m_hint->setGeometry(kLeadingSlot, 0, inputWidth, kHeight);
    if (m_trailing) {
        // The view is cut to the slot and centred in it: one 24 wide in a 48 slot of a field 320
        // wide starts at 272 + 12 = 284.
        const QSize hint = m_trailing->sizeHint().boundedTo(QSize(m_options.trailingWidth, kHeight));
        m_trailing->setGeometry(width() - m_options.trailingWidth +
                                    (m_options.trailingWidth - hint.width()) / 2,
                                (kHeight - hint.height()) / 2, hint.width(), hint.height());
    }
}

void AuthTextField::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void AuthTextField::mousePressEvent(QMouseEvent *event)
{
    // A press that reaches the field itself, outside the line edit, still puts the caret in the
    // input.
    m_input->setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

bool AuthTextField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_input) {
        if (event->type() == QEvent::FocusIn) {
            m_focus->forward();
        } else if (event->type() == QEvent::FocusOut) {
            m_focus->reverse();
        }
    }
    // Focus events are only watched, not consumed; the line edit needs them for its caret.
    return QWidget::eventFilter(watched, event);
}

void AuthTextField::onReturn()
{
    if (m_options.action == Action::Next) {
        // A made-up Tab press moves the focus to whatever comes next in the tab order, just as the
        // real key would. sendEvent() returns only after delivery, so the event can live on the
        // stack.
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(m_input, &tab);
    } else {
        m_input->clearFocus();
    }
    // Emitted after the focus has moved, so a listener that sets the focus itself has the last
    // word.
    Q_EMIT submitted(m_input->text());
}

void AuthTextField::paintEvent(QPaintEvent *)
{
    const AuthPalette palette = AuthPalette::current();
    const double t = m_focus->value();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0.5, 0.5, width() - 1.0, kHeight - 1.0);

    if (!palette.dark) {
        // A soft shadow 6 below the field: the box's shape moved down, fading out towards its
        // lower edge, wider and stronger while focused.
        const QColor shadow = authTextFieldMix(palette.fieldShadow, palette.fieldShadowFocused, t);
        const double blur = kAuthTextFieldShadowBlur + (kShadowBlurFocused - kAuthTextFieldShadowBlur) * t;
        const QRectF below =
            box.translated(0, kAuthTextFieldShadowOffset).adjusted(kRadius / 2, 0, -kRadius / 2, 0);
        // The box ends at 55.5, so the shifted shape ends at 61.5. Its fade starts at 45.5
        // unfocused and 41.5 focused and reaches zero at 67.5, inside the 70 of the widget. The
        // field's opaque fill is painted over it afterwards, which leaves just the part below the
        // box in view.
        QLinearGradient fade(0, below.bottom() - blur, 0, below.bottom() + kAuthTextFieldShadowOffset);
        fade.setColorAt(0, shadow);
        fade.setColorAt(1, withOpacity(shadow, 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fade);
        painter.drawRoundedRect(below, kRadius, kRadius);
    }

    QPainterPath path;
    path.addRoundedRect(box, kRadius, kRadius);
    painter.fillPath(path, authTextFieldMix(palette.fieldFill, palette.fieldFillFocused, t));
    // The border grows in with the focus up to 55 % of the accent and isn't drawn at all at rest.
    if (t > 0) {
        painter.setPen(
            QPen(withOpacity(palette.accent, kAuthTextFieldBorderOpacity * t), kAuthTextFieldBorderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
}

} // namespace nimbrel
