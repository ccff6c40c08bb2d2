#pragma once

// Pieces the red-packet and transfer detail sheets share: how they are shown, whether a reply may
// still change one, a close cross, a text label in one style and a row of label and value.

#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QPointer>

namespace nimbrel {

class ModalRoute;

// Shows a sheet that draws its own background as a modal bottom sheet that may take the window's
// full height; nullptr when the context's window has no overlay.
ModalRoute *pushWalletSheet(QWidget *context, QWidget *sheet);

// The sheet still takes replies: it exists and is not closing.
bool sheetIsOpen(const QPointer<QWidget> &sheet);

// A click on the button closes the route that shows the sheet.
void closeSheetOnClick(QAbstractButton *button, QWidget *sheet);

// A sheet's size: the given share of its window's height.
QSize walletSheetSize(const QWidget *sheet, double heightShare);

// Raises the wallet refresh signal: every live card that can still change asks the server.
void notifyWalletCards();

QColor withAlpha(QColor color, double alpha);

// A label of one size, weight and colour.
QLabel *styledLabel(double size, int weight, const QColor &color, QWidget *parent = nullptr);
void restyleLabel(QLabel *label, double size, int weight, const QColor &color);

// A cross that closes its sheet.
class SheetCloseButton : public QAbstractButton {
    Q_OBJECT
public:
    SheetCloseButton(double crossSize, const QColor &color, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_crossSize;
    QColor m_color;
};

// A rounded button, filled or outlined, that shows a spinner instead of its text while busy.
class SheetPillButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Style { Filled, Outlined };

    SheetPillButton(Style style, QWidget *parent = nullptr);

    void setColors(const QColor &fill, const QColor &text);
    void setTextSize(double size, int weight);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Style m_style;
    QColor m_fill;
    QColor m_text;
    double m_textSize = 15;
    int m_weight = 500;
    bool m_busy = false;
    class ProgressSpinner *m_spinner;
};

// A 1-pixel line across its width.
class SheetDivider : public QWidget {
    Q_OBJECT
public:
    explicit SheetDivider(QWidget *parent = nullptr);
    void setColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};

} // namespace nimbrel
