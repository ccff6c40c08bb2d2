#pragma once

// The identity verification screen: the state of the user's verification and, while nothing is
// submitted or after a rejection, the form that submits it. Pushed as a page of the root navigator
// by the gate's dialog (real_name_gate.h).
//
//   navigator->pushPage(createPageRoute(new RealNamePage, u"realName"_s));
//
// Identity photos are shown from the picked local files, never through the shared image caches,
// and the page removes its picked copies when it closes. Nothing it logs carries a name, a document
// number or a photo address.

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/state/watch.h"
#include "features/real_name/providers/real_name_provider.h"

#include <QStringList>
#include <QWidget>

#include <array>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace nimbrel {

class ProgressSpinner;

class RealNamePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSlotCount = 2;

    explicit RealNamePage(QWidget *parent = nullptr);
    ~RealNamePage() override;

    // The form's state (tests and screenshots).
    const QString &idType() const { return m_idType; }
    QStringList photoUrls() const { return {m_urls[0], m_urls[1]}; }
    bool isUploading(int slot) const { return m_uploading.at(std::size_t(slot)); }
    bool isSubmitting() const { return m_submitting; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildForm();
    void rebuild();
    void rebuildData(const RealNameInfo &info);
    void retranslateAndRestyle();
    void switchType(const QString &type);
    void replaceNumberField();
    void updatePhotos();
    void updateSubmit();
    void showMessage(const QString &text);
    void popPage();
    QCoro::Task<> pickPhoto(int slot);
    QCoro::Task<> submit();
    void forgetPickedFiles();

    Watch<RealNameNotifier> m_realName;

    QWidget *m_topBar = nullptr;
    QAbstractButton *m_back = nullptr;
    QLabel *m_title = nullptr;
    QStackedWidget *m_stack = nullptr;
    ProgressSpinner *m_loading = nullptr;
    QPushButton *m_retry = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_dataLayout = nullptr; // the status card and summary, rebuilt by status
    QWidget *m_statusPart = nullptr;

    // The form, kept across rebuilds so that nothing typed is lost.
    QWidget *m_form = nullptr;
    QLabel *m_intro = nullptr;
    QLabel *m_typeLabel = nullptr;
    std::array<QAbstractButton *, 2> m_typeOptions{};
    QLabel *m_nameLabel = nullptr;
    QLineEdit *m_nameField = nullptr;
    QLabel *m_numberLabel = nullptr;
    QVBoxLayout *m_numberHolder = nullptr;
    QLineEdit *m_numberField = nullptr;
    QLabel *m_photosLabel = nullptr;
    std::array<QAbstractButton *, kSlotCount> m_tiles{};
    QLabel *m_photoHint = nullptr;
    QPushButton *m_submit = nullptr;
    ProgressSpinner *m_submitSpinner = nullptr;
    QWidget *m_lockIcon = nullptr;
    QLabel *m_privacyNote = nullptr;

    QString m_idType;
    int m_status = -1;
    bool m_submitting = false;
    std::array<QString, kSlotCount> m_urls;
    std::array<QString, kSlotCount> m_localPaths; // the picked files the tiles show
    std::array<bool, kSlotCount> m_uploading{};
    // Counts document type switches: an upload that started under another type is dropped.
    int m_typeGeneration = 0;
    QStringList m_pickedFiles;
};

} // namespace nimbrel
