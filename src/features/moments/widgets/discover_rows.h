#pragma once

// The rows of the Discover tab: a block of rows with rounded corners, one tappable row (icon, title,
// optional trailing view, chevron), an entry's icon (built-in, the server's picture, or the
// fall-back chosen from its link) and the fixed Square row with its badge and avatar.
//
//   auto *group = new DiscoverGroup(dark);
//   auto *row = new DiscoverRow(new DiscoverMenuIcon(entry), entry.title);
//   group->addRow(row);
//   connect(row, &QAbstractButton::clicked, ...);

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/state/subscription.h"
#include "features/moments/models/discover_menu.h"

#include <QAbstractButton>
#include <QImage>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace nimbrel {

class AvatarWidget;
class DiscoverIcon;

// A block of rows: rounded, white or raised grey, hairlines between rows from 56 px.
class DiscoverGroup : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRadius = 14;
    static constexpr int kDividerIndent = 56;

    explicit DiscoverGroup(QWidget *parent = nullptr);
    void addRow(QWidget *row);
    int rowCount() const { return m_rows; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_layout;
    int m_rows = 0;
};

// One line, 54 px: the icon in a 26 px box, the title, the trailing view, the chevron.
class DiscoverRow : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 54;
    static constexpr int kIconBox = 26;

    DiscoverRow(QWidget *icon, const QString &title, QWidget *parent = nullptr);
    void setTrailing(QWidget *trailing);
    QWidget *icon() const { return m_icon; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    QWidget *m_icon;
    QWidget *m_trailing = nullptr;
};

// An entry's icon: its built-in picture, else the server's picture (a blank box while it loads, the
// fall-back when it fails), else the fall-back chosen from its link.
class DiscoverMenuIcon : public QWidget {
    Q_OBJECT
public:
    enum class Shown { Builtin, Loading, Picture };
    Q_ENUM(Shown)

    explicit DiscoverMenuIcon(const DiscoverMenu &entry, QWidget *parent = nullptr);

    Shown shown() const { return m_shown; }
    // The built-in key drawn (the entry's own or its fall-back); empty while a picture shows.
    QString builtinKey() const { return m_shown == Shown::Builtin ? m_key : QString(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> loadPicture(QString url);

    QString m_key;
    QImage m_picture;
    Shown m_shown = Shown::Builtin;
};

// The badge of the Square row: empty for none, the count below 100, "99+" from 100.
QString discoverBadgeText(int unreadCount);

// The Square row: the feed's unseen count as a red pill, then the first moment's author avatar;
// follows only those two parts of the feed. A click opens "/square".
class DiscoverSquareRow : public DiscoverRow {
    Q_OBJECT
public:
    static constexpr int kBadgeHeight = 18;
    static constexpr int kAvatarSize = 30;

    explicit DiscoverSquareRow(QWidget *parent = nullptr);

    QString badgeText() const;
    bool showsAvatar() const;
    // How often the trailing view was built again.
    int rebuildCount() const { return m_rebuilds; }

private:
    struct FirstAuthor {
        QString id;
        QString name;
        QString avatar;
        bool operator==(const FirstAuthor &) const = default;
    };
    void rebuildTrailing();

    int m_unread = 0;
    std::optional<FirstAuthor> m_author;
    QWidget *m_trailingView;
    QLabel *m_badge;
    AvatarWidget *m_avatar;
    int m_rebuilds = 0;
    Subscription m_unreadWatch;
    Subscription m_authorWatch;
};

} // namespace nimbrel
