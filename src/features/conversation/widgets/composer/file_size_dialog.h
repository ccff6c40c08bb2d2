#pragma once

// The dialog that tells the user a picked file is over the server's limit: a warning sign, the
// title and text with the kind of file, its size and the limit, a hint, and a button that closes it.
//
//   showFileSizeDialog(this, actualBytes, limitBytes, tr(u"photo"_s));   // not waited for

#include <QWidget>

class QLabel;
class QPushButton;

namespace nimbrel {

class ModalRoute;

class FileSizeDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 340;  // px
    static constexpr int kPadding = 24; // px
    static constexpr int kRadius = 20;  // px

    // `typeWord` is the localised kind ("photo", "video", "file").
    FileSizeDialog(qint64 actualBytes, qint64 limitBytes, const QString &typeWord, QWidget *parent = nullptr);

    QLabel *title() const { return m_title; }
    QLabel *detail() const { return m_detail; }
    QLabel *hint() const { return m_hint; }
    QPushButton *gotIt() const { return m_gotIt; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_title;
    QLabel *m_detail;
    QLabel *m_hint;
    QPushButton *m_gotIt;
};

// Shows the dialog over the overlay of `context`'s window; nullptr when it has none.
ModalRoute *showFileSizeDialog(QWidget *context, qint64 actualBytes, qint64 limitBytes,
                               const QString &typeWord);

} // namespace nimbrel
