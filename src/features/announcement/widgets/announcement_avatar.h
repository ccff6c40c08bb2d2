#pragma once

// The announcements' picture: a rounded square in a blue gradient with a white megaphone.
//
//   auto *avatar = new AnnouncementAvatar(64, this);
//   AnnouncementAvatar::paint(painter, QRectF(16, 11, 54, 54));   // inside a painted row

#include <QWidget>

class QPainter;

namespace nimbrel {

class AnnouncementAvatar : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *kAsset = "assets/icons/chat/announcement.svg";

    explicit AnnouncementAvatar(int side, QWidget *parent = nullptr);

    int side() const { return m_side; }
    QSize sizeHint() const override { return {m_side, m_side}; }

    static void paint(QPainter &painter, const QRectF &box);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_side;
};

} // namespace nimbrel
