#pragma once

// An icon from the application's assets, tinted in one colour: every drawn pixel takes `color`.
// A path ending in ".svg" (exactly) is drawn as a vector; anything else as a bitmap scaled to fit.
// An asset that cannot be loaded leaves an empty square.
//
//   auto *icon = new AppIcon(u"assets/icons/chat/mic.svg"_s, 24, theme.brand());

#include <QColor>
#include <QPixmap>
#include <QWidget>

namespace nimbrel {

class AppIcon : public QWidget {
    Q_OBJECT
public:
    AppIcon(const QString &assetPath, double size, const QColor &color, QWidget *parent = nullptr);

    void setColor(const QColor &color);
    const QString &assetPath() const { return m_assetPath; }
    bool isVector() const;

    // The tinted picture at a device pixel ratio; null when the asset cannot be loaded.
    QPixmap render(qreal devicePixelRatio) const;

    // Where an asset path lives among the compiled-in resources.
    static QString resourcePath(const QString &assetPath);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_assetPath;
    double m_size;
    QColor m_color;
};

} // namespace nimbrel
