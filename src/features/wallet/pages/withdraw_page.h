#pragma once

// Takes money out of the wallet through one of the server's withdrawal methods: the amount within
// the method's limits, the payee form the method defines, the pay password checked by the server,
// then the request with the filled-in form.
//
//   navigator->pushPage(createPageRoute(new WithdrawPage));

#include "core/state/watch.h"
#include "core/utils/decimal.h"
#include "features/wallet/utils/withdraw_form.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace nimbrel {

class ProgressSpinner;
class WalletChoiceRow;
class WalletNotifier;

class WithdrawPage : public QWidget {
    Q_OBJECT
public:
    explicit WithdrawPage(QWidget *parent = nullptr);
    ~WithdrawPage() override;

    const QList<WithdrawMethodConfig> &methods() const { return m_methods; }
    const std::optional<WithdrawMethodConfig> &selectedMethod() const { return m_selected; }
    bool isSubmitting() const { return m_submitting; }
    // The typed amount's value; 0 when it does not read.
    Decimal amount() const;
    // The value of the payee field `key` ("" when the form has none).
    QString fieldValue(const QString &key) const { return m_values.value(key); }
    // The button's condition: a method, an amount within its limits, every required field filled.
    bool canSubmit() const;

    // What the page's controls do.
    void selectMethod(int index);
    void openMethodPicker();
    void withdrawAll();
    void submit();

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct FieldInput {
        FormFieldConfig field;
        QLineEdit *edit = nullptr;
        QComboBox *choice = nullptr;
        QLabel *error = nullptr;
    };

    QCoro::Task<> loadMethods();
    QCoro::Task<> runMethodPicker();
    QCoro::Task<> runSubmit();
    void buildForm();
    void setValue(const QString &key, const QString &value, const QWidget *from);
    // Shows the message of every required input left empty; true when none is.
    bool validateForm();
    void refresh();
    void applyTheme();
    void styleInput(QWidget *input, bool failed);
    bool isStillShown() const;

    Watch<WalletNotifier> m_wallet;
    QList<WithdrawMethodConfig> m_methods;
    std::optional<WithdrawMethodConfig> m_selected;
    QHash<QString, QString> m_values;
    QList<FieldInput> m_inputs;
    bool m_submitting = false;
    bool m_started = false;

    QLabel *m_barTitle = nullptr;
    QLabel *m_balanceLabel;
    QLabel *m_balanceValue;
    QPushButton *m_allButton;
    QLabel *m_amountLabel;
    QLineEdit *m_amountField;
    QLabel *m_limitLine;
    QLabel *m_methodLabel;
    WalletChoiceRow *m_methodSelector;
    QWidget *m_payee;
    QLabel *m_payeeLabel;
    QVBoxLayout *m_fields;
    QPushButton *m_submitButton;
    ProgressSpinner *m_submitSpinner;
    QLabel *m_feeLine;
};

} // namespace nimbrel
