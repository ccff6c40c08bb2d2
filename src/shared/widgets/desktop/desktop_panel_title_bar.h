#pragma once

#include <QAbstractButton>
#include <QWidget>

class QLabel;

namespace nimbrel {

// The title bar of the side panel's own pages: a back button on the left and the title centred,
// without a shadow. The back button closes the panel.
class DesktopPanelTitleBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 52;

    explicit DesktopPanelTitleBar(const QString &title, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const;
    QAbstractButton *backButton() const { return m_back; }
    void applyTheme();

private:
    QAbstractButton *m_back;
    QLabel *m_title;
};

} // namespace nimbrel
