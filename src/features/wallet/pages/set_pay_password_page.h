#pragma once

// The page that sets the six-digit pay password or changes it. Changing first checks the current
// PIN with the server; then the new PIN is typed twice. The page has its own keypad: the sixth digit
// of a step acts, there is no confirm button. The digits live only in this page: nothing draws,
// stores or logs them, and they go with the page.
//
//   navigator->push(new SetPayPasswordPage(wallet.hasPayPassword ? SetPayPasswordPage::Existing::HasPassword
//                                                                 : SetPayPasswordPage::Existing::None));
//
// A successful save shows a floating snack bar and pops the page; the wallet state holder has loaded
// the wallet again by then, so every screen watching it sees the new flag.

#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QLabel;
class QPushButton;

namespace nimbrel {

class AnimationController;
class ProgressSpinner;

class SetPayPasswordPage : public QWidget {
    Q_OBJECT
public:
    // Whether the account already has a pay password (the old one is verified first).
    enum class Existing { None, HasPassword };

    // The steps, in order; set mode starts at NewPin.
    enum class Step { CurrentPin = 0, NewPin = 1, Confirm = 2 };

    explicit SetPayPasswordPage(Existing existing, QWidget *parent = nullptr);
    ~SetPayPasswordPage() override;

    bool hasPassword() const { return m_hasPassword; }
    Step step() const { return m_step; }
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &errorText() const { return m_error; }
    // How many boxes are filled now.
    int filledBoxes() const;
    // The row's horizontal shift of the shake, in pixels (0 at rest).
    double shakeOffset() const;

    // A key of the keypad: "0".."9" or "delete".
    void pressKey(const QString &key);

private:
    class PinBoxes;
    class StepMarks;
    class StepIcon;

    QString &currentPin();
    void showError(const QString &text);
    QCoro::Task<> verifyOldPassword();
    QCoro::Task<> confirmAndSubmit();
    void refresh();
    void applyTheme();
    void close();

    bool m_hasPassword;
    Step m_step;
    QString m_old;
    QString m_new;
    QString m_confirm;
    std::optional<QString> m_error;
    bool m_loading = false;

    AnimationController *m_shake;
    QLabel *m_barTitle;
    StepIcon *m_icon;
    QLabel *m_title;
    QLabel *m_subtitle;
    PinBoxes *m_boxes;
    QLabel *m_errorLine;
    ProgressSpinner *m_spinner;
    StepMarks *m_marks;
    QList<QPushButton *> m_keys;
};

} // namespace nimbrel
