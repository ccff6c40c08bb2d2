#pragma once

// The overlays of the sign-in screens:
//
//   openAgreement(this, AgreementType::UserAgreement);          // the agreement page, above all
//   const QVariant picked = co_await showAuthSheet(this, [] { return new Choices; }, isDark);
//   const bool agreed = co_await showAgreementConfirmSheet(this, tr(u"ui_action_register"_s), isDark);
//
// A sheet's content closes it with ModalRoute::of(this)->close(value); a click outside it or Escape
// dismisses it without a value.

#include "features/auth/pages/agreement_page.h"

#include <QCoroTask>
#include <QVariant>

#include <functional>

class QWidget;

namespace nimbrel {

class AuthPrimaryButton;
class ModalRoute;
class TapParagraph;

// Shows the agreement page over the window of `context` and returns at once. It opens above any
// sheet already shown, which is still there when the page is closed.
ModalRoute *openAgreement(QWidget *context, AgreementType type);

// A bottom sheet as tall as its content needs, with a drag handle above `builder`'s widget. Its
// result is the value the content closed it with; invalid when dismissed.
QCoro::Task<QVariant> showAuthSheet(QWidget *context, std::function<QWidget *()> builder, bool isDark);
ModalRoute *pushAuthSheet(QWidget *context, QWidget *content, bool isDark);

// Asks the user to accept the user agreement and the privacy policy before `action` (a localised
// text naming what they are about to do). True only when the agree button was pressed.
QCoro::Task<bool> showAgreementConfirmSheet(QWidget *context, QString action, bool isDark);

// The content of the confirmation sheet.
class AgreementConfirmSheet : public QWidget {
    Q_OBJECT
public:
    AgreementConfirmSheet(const QString &action, bool isDark, QWidget *parent = nullptr);

    TapParagraph *paragraph() const { return m_paragraph; }
    AuthPrimaryButton *agreeButton() const { return m_agree; }
    QWidget *disagreeButton() const { return m_disagree; }

private:
    void finish(bool agreed);

    TapParagraph *m_paragraph;
    AuthPrimaryButton *m_agree;
    QWidget *m_disagree;
};

} // namespace nimbrel
