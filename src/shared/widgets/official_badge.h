#pragma once

// The badge after the names of official users, groups and channels: OfficialBadge at 22 px,
// OfficialBadgeStatic at 16 px.

#include <QWidget>

namespace nimbrel {

class OfficialBadgeImage : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *kAsset = ":/assets/icons/chat/Major.svg";

    explicit OfficialBadgeImage(int side, QWidget *parent = nullptr);

    // The badge decoded for this side at a device pixel ratio; null when the asset is missing.
    static QPixmap picture(int side, qreal devicePixelRatio);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_side;
};

class OfficialBadge : public OfficialBadgeImage {
    Q_OBJECT
public:
    static constexpr int kSide = 22;
    explicit OfficialBadge(QWidget *parent = nullptr)
        : OfficialBadgeImage(kSide, parent)
    {
    }
};

class OfficialBadgeStatic : public OfficialBadgeImage {
    Q_OBJECT
public:
    static constexpr int kSide = 16;
    explicit OfficialBadgeStatic(QWidget *parent = nullptr)
        : OfficialBadgeImage(kSide, parent)
    {
    }
};

} // namespace nimbrel
