#pragma once

#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QString>

namespace nimbrel {

// The background pattern picture, rasterised once per process from its SVG asset and shared by every
// PatternOverlay. None → loading → ready (kept for the life of the process); a failed load returns to
// none and the next preload() starts again.
class SharedPattern : public QObject {
    Q_OBJECT
public:
    enum class State { None, Loading, Ready };

    static constexpr auto kAssetPath = ":/assets/images/backgrounds/bg5.svg";

    // The application's pattern (the asset above).
    static SharedPattern &instance();

    explicit SharedPattern(QString svgPath, QObject *parent = nullptr);

    State state() const { return m_state; }
    // The rasterised pattern at the picture's own size; null until ready.
    const QImage &image() const { return m_image; }

    // Starts rasterising unless a load is pending or finished. Returns at once.
    void preload();

Q_SIGNALS:
    void imageReady();

private:
    QCoro::Task<> load();

    QString m_svgPath;
    State m_state = State::None;
    QImage m_image;
};

} // namespace nimbrel
