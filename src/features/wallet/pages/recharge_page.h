#pragma once

// Tops up the wallet: the server's recharge methods with their payee details (a code to scan,
// account rows to copy) and limits, an amount (a preset or typed), an optional picture of the
// payment and a remark, sent as a recharge order that the desk reviews. Without any method (none
// offered, or the list did not load) the amount goes to the wallet as a direct recharge.
//
//   navigator->pushPage(createPageRoute(new RechargePage));

#include "core/state/watch.h"
#include "core/utils/decimal.h"
#include "features/wallet/models/recharge_method.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <memory>
#include <optional>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace nimbrel {

class ProgressSpinner;
class UploadService;
class WalletChoiceRow;
class WalletFormCard;
class WalletNotifier;

class RechargePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPresets[] = {10, 50, 100, 200, 500, 1000};

    explicit RechargePage(QWidget *parent = nullptr);
    ~RechargePage() override;

    bool isLoading() const { return m_loading; }
    bool isSubmitting() const { return m_submitting; }
    bool isUploading() const { return m_uploading; }
    const QList<RechargeMethod> &methods() const { return m_methods; }
    const std::optional<RechargeMethod> &selectedMethod() const { return m_selected; }
    const QString &notice() const { return m_notice; }
    const std::optional<QString> &proofImageUrl() const { return m_proofUrl; }
    int selectedPreset() const { return m_preset; }
    // The preset's value while one is chosen, else the typed amount (0 when it does not read).
    Decimal amount() const;
    bool canSubmit() const;

    // What the page's controls do.
    void choosePreset(int index);
    void chooseMethod(int index);
    void openMethodPicker();
    void pickProof();
    void removeProof();
    void submit();

private:
    QCoro::Task<> load();
    QCoro::Task<> runMethodPicker();
    QCoro::Task<> runPickProof();
    QCoro::Task<> runSubmit();
    QCoro::Task<> showQrPicture(QString url);
    QCoro::Task<> showProofPicture(QString url);
    void copy(const QString &text, const QString &label);
    void rebuildPayee();
    void refresh();
    void applyTheme();
    bool isStillShown() const;

    Watch<WalletNotifier> m_wallet;
    std::unique_ptr<UploadService> m_uploads;
    QList<RechargeMethod> m_methods;
    std::optional<RechargeMethod> m_selected;
    QString m_notice;
    std::optional<QString> m_proofUrl;
    QImage m_qrPicture;
    QImage m_proofPicture;
    bool m_proofPictureFailed = false;
    int m_preset = -1;
    bool m_loading = true;
    bool m_submitting = false;
    bool m_uploading = false;

    QLabel *m_barTitle = nullptr;
    QStackedWidget *m_body;
    ProgressSpinner *m_loadingSpinner;
    QLabel *m_noticeLabel;
    QWidget *m_methodSection;
    QLabel *m_methodLabel;
    WalletChoiceRow *m_methodSelector;
    WalletFormCard *m_payeeCard;
    QVBoxLayout *m_payeeRows;
    QLabel *m_amountLabel;
    QList<QPushButton *> m_presetChips;
    QLineEdit *m_amountField;
    QWidget *m_proofSection;
    QLabel *m_proofLabel;
    QPushButton *m_proofArea;
    QPushButton *m_proofRemove;
    ProgressSpinner *m_proofSpinner;
    QLineEdit *m_remarkField;
    QLabel *m_balanceLine;
    QPushButton *m_submitButton;
    ProgressSpinner *m_submitSpinner;
};

} // namespace nimbrel
