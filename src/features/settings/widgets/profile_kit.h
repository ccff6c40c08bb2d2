#pragma once

// The small pieces the profile screens share: a rounded card, a title bar, an action row, a painted
// icon button and their icons.
//
//   auto *bar = new ProfileTitleBar(u"profile"_s, this);   // object names "profileBack", "profileTitle"
//   bar->setTitle(tr(u"edit_profile"_s));
//   connect(bar->back(), &QAbstractButton::clicked, this, [this] { popNearest(this); });
//   auto *row = new ProfileActionRow(ProfileGlyph::Palette, QColor::fromRgba(settings_colors::kTileOrange),
//   this);

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPainter;
class QScrollArea;
class QVBoxLayout;

namespace nimbrel {

class AnimationController;
class Navigator;
class ProgressSpinner;

enum class ProfileGlyph { Back, Close, Chevron, Copy, Palette, QrCode, Download, Check, Cross, Warning };

// Draws the icon centred in `box`.
void paintProfileGlyph(QPainter &painter, ProfileGlyph icon, const QRectF &box, const QColor &color);

// The navigator that shows `widget`, else the root navigator; nullptr without either.
Navigator *nearestNavigator(const QWidget *widget);
// Pops the page of the nearest navigator.
void popNearest(const QWidget *widget);

// A column at most `maxWidth` wide, centred in `content` inside `margins`.
QWidget *centredColumn(QWidget *content, int maxWidth, const QMargins &margins);

// A frameless scroll area around `content` through which the page's background shows.
QScrollArea *clearScrollArea(QWidget *content, QWidget *parent);

// A rounded panel in the theme's card colour; its layout holds the rows.
class ProfileCard : public QWidget {
    Q_OBJECT
public:
    explicit ProfileCard(QWidget *parent = nullptr);
    QVBoxLayout *rows() const { return m_rows; }
    // A thin line between neighbouring rows.
    void setDividers(bool dividers);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_rows;
    bool m_dividers = false;
};

// A square button that draws one icon.
class ProfileIconButton : public QAbstractButton {
    Q_OBJECT
public:
    ProfileIconButton(ProfileGlyph icon, int side, QWidget *parent = nullptr);
    void setColor(const QColor &color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ProfileGlyph m_icon;
    int m_side;
    QColor m_color;
};

// A title bar: back arrow at the left, the title centred, an optional action at the right.
class ProfileTitleBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 56;

    // Object names: prefix + "Back", "Title".
    ProfileTitleBar(const QString &objectPrefix, QWidget *parent = nullptr);

    QAbstractButton *back() const { return m_back; }
    QLabel *title() const { return m_title; }
    void setTitle(const QString &title);
    // Puts `action` at the right (the bar takes it); without one the title stays centred.
    void setAction(QWidget *action);
    void restyle();

private:
    ProfileIconButton *m_back;
    QLabel *m_title;
    QHBoxLayout *m_layout;
    QWidget *m_action = nullptr;
    QWidget *m_balance;
};

// One row of an action card: a coloured tile with a white icon, the title and a chevron.
class ProfileActionRow : public QAbstractButton {
    Q_OBJECT
public:
    ProfileActionRow(ProfileGlyph icon, const QColor &tile, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ProfileGlyph m_icon;
    QColor m_tile;
};

// What the username field shows at its end: a ring while a check waits or runs, a green check mark
// (growing in with an elastic curve over 300 ms) when the name is free, a red cross when taken.
class UsernameStatusIcon : public QWidget {
    Q_OBJECT
public:
    enum class Shown { Nothing, Checking, Available, Taken };
    Q_ENUM(Shown)
    static constexpr int kSide = 22;

    explicit UsernameStatusIcon(QWidget *parent = nullptr);
    Shown shown() const { return m_shown; }
    void setShown(Shown shown);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Shown m_shown = Shown::Nothing;
    ProgressSpinner *m_spinner;
    AnimationController *m_grow;
};

} // namespace nimbrel
