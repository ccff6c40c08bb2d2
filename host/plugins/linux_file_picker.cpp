#include "linux_file_picker.h"

#include <QApplication>
#include <QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

namespace nimbrel::host {
namespace {

// Runs the dialog and answers its selection; empty when it was cancelled or closed with its window.
// The dialog is deleted here, after the selection was read, never on close: the awaiting coroutine
// resumes from a queued call that a dialog already deleted on close would take with it.
QCoro::Task<QStringList> runDialog(QPointer<QFileDialog> dialog)
{
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    auto finished = qCoro(dialog.data(), &QFileDialog::finished);
    const int result = co_await finished;
    if (!dialog) {
        co_return QStringList{};
    }
    const QStringList chosen = result == QDialog::Accepted ? dialog->selectedFiles() : QStringList{};
    dialog->deleteLater();
    co_return chosen;
}

} // namespace

QWidget *LinuxFilePicker::dialogParent() const
{
    if (QWidget *active = QApplication::activeWindow()) {
        return active;
    }
    return m_mainWindow.data();
}

QCoro::Task<QStringList> LinuxFilePicker::pickFiles(QString title, bool several)
{
    QPointer<QFileDialog> dialog = new QFileDialog(dialogParent(), title);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog->setDirectory(QDir::homePath());
    auto chosen = runDialog(dialog);
    co_return co_await chosen;
}

QCoro::Task<QString> LinuxFilePicker::pickSaveTarget(QString title, QString suggestedName)
{
    QPointer<QFileDialog> dialog = new QFileDialog(dialogParent(), title);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty() || !QDir(folder).exists()) {
        folder = QDir::homePath();
    }
    dialog->setDirectory(folder);
    dialog->selectFile(suggestedName);
    auto chosen = runDialog(dialog);
    const QStringList paths = co_await chosen;
    co_return paths.isEmpty() ? QString() : paths.constFirst();
}

} // namespace nimbrel::host
