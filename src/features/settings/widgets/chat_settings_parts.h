#pragma once

// The small pieces of the chat settings page and its two sheets: a switch, a switch row, a section
// header over a rounded card, a sample bubble, an icon button and a sheet's header.
//
//   auto *card = new SettingsCard(body);
//   card->addRow(new SwitchTile(u"link_preview"_s, u"show_link_preview_in_message"_s, card));

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace nimbrel {

class AnimationController;

// A platform-style switch: a pill with a round knob that slides over 150 ms.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {51, 31}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AnimationController *m_slide;
};

// A title, an optional subtitle below it and a switch at the end; a click anywhere toggles it.
class SwitchTile : public QWidget {
    Q_OBJECT
public:
    SwitchTile(QString titleKey, QString subtitleKey, QWidget *parent = nullptr);

    ToggleSwitch *toggle() const { return m_switch; }
    // Shows a value without reporting it.
    void setValue(bool on);

Q_SIGNALS:
    void toggled(bool on);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void retranslate();

    QString m_titleKey;
    QString m_subtitleKey;
    QLabel *m_title;
    QLabel *m_subtitle = nullptr;
    ToggleSwitch *m_switch;
};

// A section's title above its card.
class SectionHeader : public QWidget {
    Q_OBJECT
public:
    explicit SectionHeader(QString key, QWidget *parent = nullptr);

private:
    QString m_key;
    QLabel *m_label;
};

// Rows in a column on a rounded card, a thin line between two rows.
class SettingsCard : public QWidget {
    Q_OBJECT
public:
    explicit SettingsCard(QWidget *parent = nullptr);
    void addRow(QWidget *row);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_rows;
    int m_count = 0;
};

// A sample chat bubble: its text on the colour, with the tail corner at the bottom right for an
// outgoing bubble and at the bottom left for an incoming one.
class PreviewBubble : public QWidget {
    Q_OBJECT
public:
    enum class Side { Incoming, Outgoing };
    PreviewBubble(QString textKey, Side side, QWidget *parent = nullptr);

    void setColor(const QColor &color);
    QColor color() const { return m_color; }
    QColor textColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_textKey;
    Side m_side;
    QColor m_color;
};

// An icon above a label centred on a rounded box; the whole box takes the click.
class CustomOptionButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Icon { Photos, Palette };
    CustomOptionButton(Icon icon, QString labelKey, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {120, 64}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Icon m_icon;
    QString m_labelKey;
};

// A sheet's top: the grab handle, then the title and, at the right, "done" (which closes the sheet).
class SheetHeader : public QWidget {
    Q_OBJECT
public:
    SheetHeader(QString titleKey, QWidget *parent = nullptr);
    QAbstractButton *doneButton() const { return m_done; }

Q_SIGNALS:
    void done();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_titleKey;
    QLabel *m_title;
    QAbstractButton *m_done;
};

// The accent colour of marks and switches.
QColor chatSettingsAccent();

} // namespace nimbrel
