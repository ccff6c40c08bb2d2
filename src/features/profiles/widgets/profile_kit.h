#pragma once

// The pieces the profile screens are built from: a section (a card of rows with inset hairlines), a
// cell (icon, title, trailing view), an info cell (a value over a grey label), the round action
// button of the coloured header, and the bottom action sheet. They hold what they are given, draw
// it and hand every tap to the page's callback:
//
//   auto *section = new ProfileSection(SectionVariant::Group, {usernameRow, ProfileSection::emptyRow()});
//   auto *cell = new ProfileCell({.icon = ProfileIcon::Photo, .title = tr(u"photos_and_videos"_s),
//                                 .trailing = ProfileCell::countTrailing(12), .onTap = [=] { ... }});
//   showProfileActionSheet(this, {.title = name, .items = {{tr(u"gc_view_profile"_s), false, [=] {...}}},
//                                 .cancelText = tr(u"cancel"_s)});
//
// An entry of the action sheet does not close it: its action pops the sheet first (closeActionSheetOf)
// and then does its work.

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace nimbrel {

class ProgressSpinner;

// The line icons of the cells and of the group and channel action buttons.
enum class ProfileIcon {
    None,
    Photo,
    Link,
    File,
    Microphone,
    Group,
    Search,
    Message,
    Mute,
    Unmute,
    Leave,
    Share,
    Edit
};
void paintProfileIcon(QPainter &painter, ProfileIcon icon, const QRectF &box, const QColor &color);
// The icon drawn on its own, `side` px square, for a label (an empty list's picture).
QPixmap profileIconPixmap(ProfileIcon icon, int side, const QColor &color);

// The group and channel pages leave out rows that have nothing to show; the user page keeps every
// child.
enum class SectionVariant { User, Group };

class ProfileSection : public QWidget {
    Q_OBJECT
public:
    ProfileSection(SectionVariant variant, QList<QWidget *> children, QWidget *parent = nullptr);

    // A row with nothing to show: an empty box of fixed height 0.
    static QWidget *emptyRow();
    static bool isEmptyRow(const QWidget *widget);

    const QList<QWidget *> &rows() const { return m_rows; }
    // Where the hairlines are drawn (one after every row but the last).
    QList<QLineF> hairlines() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QWidget *> m_rows;
};

class ProfileCell : public QWidget {
    Q_OBJECT
public:
    struct Config {
        ProfileIcon icon = ProfileIcon::None;
        std::optional<QColor> iconColor{}; // grey when absent
        QString title{};
        QString leadingText{};              // the user page: shown before the title and a space
        std::optional<QColor> titleColor{}; // the theme's text colour when absent
        QWidget *trailing = nullptr;
        std::function<void()> onTap{};
    };
    explicit ProfileCell(Config config, QWidget *parent = nullptr);

    // A count in grey followed by a chevron, or a chevron alone.
    static QWidget *countTrailing(qint64 count);
    static QWidget *arrowTrailing();

    QString shownTitle() const;
    QColor shownTitleColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Config m_config;
    QLabel *m_title;
};

class ProfileInfoCell : public QWidget {
    Q_OBJECT
public:
    ProfileInfoCell(QString value, QString label, std::optional<QColor> valueColor = std::nullopt,
                    std::function<void()> onTap = {}, QWidget *parent = nullptr);

    QString value() const;
    QString label() const;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QLabel *m_value;
    QLabel *m_label;
    std::function<void()> m_onTap;
};

// The round button of the coloured header: a glyph (group and channel pages, 13 px label) or an
// image of the assets with a loading state (user page, 12 px label).
class ProfileActionButton : public QAbstractButton {
    Q_OBJECT
public:
    ProfileActionButton(ProfileIcon icon, QString label, std::function<void()> onTap,
                        QWidget *parent = nullptr);
    ProfileActionButton(QString assetPath, QString label, bool isLoading, std::function<void()> onTap,
                        QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    void setLoading(bool loading);
    // The image is drawn as a vector only for an exact ".svg" ending.
    bool drawsVector() const { return m_vector; }
    const QImage &whiteImage() const { return m_image; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void loadImage(const QString &assetPath);

    ProfileIcon m_icon = ProfileIcon::None;
    QImage m_image;
    bool m_vector = false;
    bool m_loading = false;
    int m_labelPx;
    ProgressSpinner *m_spinner;
    std::function<void()> m_onTap;
};

struct ProfileSheetItem {
    QString title;
    bool isDestructive = false;
    std::function<void()> onTap;
};

struct ProfileSheetOptions {
    QString title{};
    QString message{};
    QList<ProfileSheetItem> items{};
    QString cancelText{};
};

// The sheet's content: the main card (header, entries) and the cancel card below it.
class ProfileActionSheet : public QWidget {
    Q_OBJECT
public:
    explicit ProfileActionSheet(ProfileSheetOptions options, QWidget *parent = nullptr);
    const ProfileSheetOptions &options() const { return m_options; }
    QList<QAbstractButton *> entries() const { return m_entries; }
    QAbstractButton *cancelButton() const { return m_cancel; }

private:
    ProfileSheetOptions m_options;
    QList<QAbstractButton *> m_entries;
    QAbstractButton *m_cancel;
};

// Opens the sheet at the bottom of `context`'s window over a dimmed barrier.
ProfileActionSheet *showProfileActionSheet(QWidget *context, ProfileSheetOptions options);
// Pops the sheet that holds `widget` (an entry's first step).
void closeActionSheetOf(QWidget *widget);

} // namespace nimbrel
