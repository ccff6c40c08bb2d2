#pragma once

// The text field of the sign-in screens: one row 56 high with a leading icon, the input and an
// optional trailing view, whose border, icon colour and background follow the keyboard focus.
//
//   auto *name = new AuthTextField({.hint = tr(u"ui_set_username"_s),
//                                   .action = AuthTextField::Action::Next,
//                                   .filter = {.allowed = QRegularExpression(u"[a-zA-Z0-9_]"_s),
//                                              .maxLength = 20},
//                                   .leadingIcon = AuthGlyph::At},
//                                  this);
//   connect(name, &AuthTextField::textEdited, this, &Page::clearError);
//   const QString typed = name->text();
//
// The input filters apply to every edit, typed or pasted: characters the filter does not allow
// are left out and the text is cut at the maximum length.

#include "core/utils/clock.h"
#include "features/auth/widgets/auth_glyphs.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QWidget>

#include <optional>

class QLabel;

namespace nimbrel {

class AnimationController;

class AuthTextField : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 56;
    static constexpr double kRadius = 16;
    static constexpr int kLeadingSlot = 48;
    static constexpr int kLeadingIconSize = 21;
    static constexpr int kTextSize = 17;
    static constexpr int kHintSize = 16;
    static constexpr double kObscuredSpacing = 2.0;
    static constexpr double kPlainSpacing = 0.2;
    static constexpr Millis kFocusAnimation{180};

    // What Enter does: move to the next field, or end editing. Both report submitted().
    enum class Action { Next, Done };

    struct Filter {
        std::optional<QRegularExpression> allowed; // one character; none: every character
        int maxLength = 0;                         // 0: no limit
    };

    struct Options {
        QString hint;
        bool obscure = false;
        // The input method treats the text as a visible password: no suggestions or learning.
        bool visiblePassword = false;
        Action action = Action::Done;
        Filter filter;
        AuthGlyph leadingIcon = AuthGlyph::Person;
        int trailingWidth = 48;
    };

    explicit AuthTextField(Options options, QWidget *parent = nullptr);
    ~AuthTextField() override;

    QLineEdit *input() const { return m_input; }
    QString text() const { return m_input->text(); }
    void setText(const QString &text) { m_input->setText(text); }
    QString hint() const { return m_options.hint; }
    void setHint(const QString &hint);

    bool isObscured() const { return m_options.obscure; }
    void setObscured(bool obscure);

    // Placed in the right-hand slot (the field takes ownership); nullptr empties the slot.
    void setTrailing(QWidget *view);
    QWidget *trailing() const { return m_trailing; }

    // The focus animation: 0 unfocused, 1 focused.
    double focusProgress() const;
    bool hasInputFocus() const { return m_input->hasFocus(); }

    // Looks the colours up again (the theme changed).
    void restyle();

Q_SIGNALS:
    // After every edit by the user.
    void textEdited(const QString &text);
    // Enter was pressed.
    void submitted(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyFont();
    void layoutChildren();
    void onReturn();

    Options m_options;
    QLineEdit *m_input;
    QLabel *m_hint;
    AuthGlyphView *m_leading;
    QWidget *m_trailing = nullptr;
    AnimationController *m_focus;
};

} // namespace nimbrel
