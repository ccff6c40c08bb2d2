#pragma once

// The one avatar view: the picture of a person, group or channel when it has one that can be loaded,
// otherwise (and while the picture is not known yet) a placeholder, a vertical two-colour gradient
// with the first character of the name.
//
//   AvatarWidget::Config config;
//   config.name = chat.name;
//   config.avatar = chat.avatarUrl;
//   config.id = chat.id;
//   config.size = 48;
//   config.borderRadius = 24;                   // a circle
//   auto *avatar = new AvatarWidget(config);
//   avatar->setConfig(newConfig);               // the same view for another item (a recycled row)
//
// A picture seen before is drawn in the first frame: the process-wide table of AvatarFileTable says
// where its file lies in the avatar cache. Otherwise the cache is asked (no download), and when it has
// nothing the picture is downloaded into the cache. Answers for an earlier address are dropped.

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/avatar/avatar_palette.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <optional>

namespace nimbrel {

class AvatarWidget : public QWidget {
    Q_OBJECT
public:
    struct Config {
        QString name;          // the initial; the colour seed without an id
        QString avatar;        // the picture's address, used as it stands; empty: the placeholder
        QString id;            // id or uuid: the colour seed
        QString nicknameColor; // the nickname-colour string ("bg:2,name:5")
        double size = 40;      // side in logical pixels
        std::optional<double> borderRadius; // none: 0.2 x size

        friend bool operator==(const Config &, const Config &) = default;
    };

    // What the view draws.
    enum class Content { Placeholder, File, Network };
    Q_ENUM(Content)

    explicit AvatarWidget(Config config, QWidget *parent = nullptr);
    ~AvatarWidget() override;

    const Config &config() const { return m_config; }
    void setConfig(Config config);

    double radius() const;
    const QString &initial() const { return m_initial; }
    const ColorPair &gradient() const { return m_gradient; }
    Content content() const;
    // The cache file shown, when the memory table or the cache lookup gave one.
    const std::optional<QString> &file() const { return m_file; }
    bool lookupFinished() const { return m_lookupFinished; }

    // The first user-perceived character of a name; "?" for an empty name. Not trimmed.
    static QString initialOf(const QString &name);

    QSize sizeHint() const override;

Q_SIGNALS:
    // The picture or the placeholder changed (a lookup or a download answered).
    void contentChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void computeVisuals();
    bool trySyncHit();
    void startLookup();
    void loadFromCache(quint64 generation);
    void startDownload();
    QCoro::Task<> download(quint64 generation, QString url);
    void applySize();
    void paintPlaceholder(QPainter &painter, const QRectF &box) const;
    QPixmap pictureOf(const QString &path) const;

    Config m_config;
    ColorPair m_gradient;
    QString m_initial;
    qint64 m_visualsCounter = -1;
    std::optional<QString> m_file;
    bool m_lookupFinished = false;
    // Moves with every new address: an answer for an older one is dropped.
    quint64 m_generation = 0;
    // The downloaded picture's file, and whether the download for the current address has begun or
    // failed.
    std::optional<QString> m_networkFile;
    bool m_downloadStarted = false;
};

} // namespace nimbrel
