#pragma once

// The form that reports a user to the server: one of seven reasons, an optional description of at
// most 500 characters, and the submit button in the top bar. The user profile pushes it:
//
//   navigator->pushPage(createPageRoute(new ReportPage(userId, u"user"_s, name)));
//
// Success pops the page and says so over the screen below; a refusal shows the server's message
// and keeps what was chosen and typed.

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;
class QPlainTextEdit;
class QToolButton;

namespace nimbrel {

class ProgressSpinner;

class ReportPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDescriptionLimit = 500; // UTF-16 code units

    struct Reason {
        QString id;       // sent as "reason"
        QString titleKey; // localisation key
    };
    static const QList<Reason> &reasons();

    ReportPage(QString targetId, QString targetType, QString targetName, QWidget *parent = nullptr);
    ~ReportPage() override;

    const std::optional<QString> &selectedReason() const { return m_reason; }
    bool isSubmitting() const { return m_submitting; }
    QPlainTextEdit *descriptionField() const { return m_description; }
    QLabel *counter() const { return m_counter; }
    QToolButton *submitButton() const { return m_submit; }
    QList<QAbstractButton *> reasonRows() const { return m_rows; }

    void selectReason(const QString &id);
    // The submit button's work; a second press while one runs does nothing (the button is off).
    QCoro::Task<> submit();

private:
    void onDescriptionChanged();
    void setSubmitting(bool submitting);
    void applyTheme();

    QString m_targetId;
    QString m_targetType;
    QString m_targetName;
    std::optional<QString> m_reason;
    bool m_submitting = false;

    QToolButton *m_back = nullptr;
    QLabel *m_title = nullptr;
    QToolButton *m_submit = nullptr;
    ProgressSpinner *m_spinner = nullptr;
    QList<QAbstractButton *> m_rows;
    QPlainTextEdit *m_description = nullptr;
    QLabel *m_counter = nullptr;
    QList<QLabel *> m_smallLabels;
    QList<QWidget *> m_cards;
    QLabel *m_targetLabel = nullptr;
    QLabel *m_targetNameLabel = nullptr;
};

} // namespace nimbrel
