#pragma once

// The painted pieces of the moment composer: a toolbar button, the chosen pictures' grid, the
// chosen video's card and the chosen topics' chips.

#include "features/moments/utils/publish_rules.h"
#include "features/moments/widgets/moment_glyphs.h"
#include "features/moments/widgets/publish_glyphs.h"

#include <QAbstractButton>
#include <QHash>
#include <QPixmap>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <variant>

namespace nimbrel {

// The composer's accent and greys for one scheme.
struct PublishPalette {
    QColor background, text, secondary, faint, surface, divider;
    static PublishPalette of(bool dark);
};

// An icon of 24 above a small label; blue while active; dimmed to half and deaf while disabled.
class PublishToolButton : public QAbstractButton {
    Q_OBJECT
public:
    using Icon = std::variant<MomentGlyph, PublishGlyph>;
    PublishToolButton(Icon icon, bool dark, QWidget *parent = nullptr);

    void setIcon(Icon icon);
    void setActive(bool active);
    bool isActive() const { return m_active; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Icon m_icon;
    bool m_dark;
    bool m_active = false;
};

// The chosen pictures as tiles sized from the window's width, each with a remove cross and, from
// two pictures on, its number.
class PublishImagesGrid : public QWidget {
    Q_OBJECT
public:
    explicit PublishImagesGrid(QWidget *parent = nullptr);

    void setImages(const QStringList &paths);
    // The window's width the tiles are sized from.
    void setWindowWidth(int width);
    PublishGridLayout gridLayout() const { return publishImageGrid(m_windowWidth, int(m_paths.size())); }
    QRect tileRect(int index) const;
    QRect removeRect(int index) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void removeRequested(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QStringList m_paths;
    QHash<QString, QPixmap> m_pictures; // decoded once per path
    int m_windowWidth = 400;
};

// The chosen video: its poster (a spinner until it comes), a play mark, "video" and a remove cross.
class PublishVideoCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 200;
    explicit PublishVideoCard(QWidget *parent = nullptr);

    void setPoster(const std::optional<QByteArray> &jpeg);
    bool hasPoster() const { return !m_poster.isNull(); }
    QRect removeRect() const;
    QSize sizeHint() const override { return {360, kHeight}; }

Q_SIGNALS:
    void removeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QPixmap m_poster;
    int m_angle = 0;
};

// The chosen topics as "#topic ×" chips in wrapping rows; the cross removes one.
class PublishTopicChips : public QWidget {
    Q_OBJECT
public:
    explicit PublishTopicChips(bool dark, QWidget *parent = nullptr);

    void setTopics(const QStringList &topics);
    QList<QRectF> chipRects(int width) const;
    QRectF crossRect(int index) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void removeRequested(const QString &topic);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QStringList m_topics;
    bool m_dark;
};

} // namespace nimbrel
