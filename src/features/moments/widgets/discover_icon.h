#pragma once

// A built-in Discover icon, one of the 24 keys of discoverIconKeys(), drawn from its picture at any
// size in its own colours:
//
//   auto *icon = new DiscoverIcon(u"square"_s, 24);
//   DiscoverIcon::paint(painter, u"wallet"_s, QRectF(16, 14, 24, 24));

#include <QString>
#include <QWidget>

class QPainter;

namespace nimbrel {

class DiscoverIcon : public QWidget {
    Q_OBJECT
public:
    DiscoverIcon(const QString &key, int size, QWidget *parent = nullptr);

    const QString &key() const { return m_key; }
    void setKey(const QString &key);
    QSize sizeHint() const override { return QSize(m_size, m_size); }

    // The resource path of a key's picture.
    static QString assetPath(const QString &key);
    // Draws a key's picture into `box`; false when the key has no picture.
    static bool paint(QPainter &painter, const QString &key, const QRectF &box);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_key;
    int m_size;
};

} // namespace nimbrel
