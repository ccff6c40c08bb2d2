/*
 * Draws a voice note as a round button, a row of bars and a line with length and time, and plays
 * it through an audio controller created on first use. A tap runs togglePlay, which stops the note
 * of another bubble, finds a local file or falls back to streaming, and starts the player. The
 * player's signals then update m_playing and m_position, from which the paint code works out
 * glyph, bars and text. Two file-wide variables record the active note, so that all bubbles
 * together play one at a time. The layout and paint code use the same measures and must be changed
 * together.
 */
#include "features/messages/widgets/message_bubble/voice_bubble.h"

#include "core/avatar/avatar_palette.h"
#include "core/i18n/app_localizations.h"
#include "core/platform/audio_player.h"
#include "core/platform/plugin_registry.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "core/utils/async.h"
#include "core/utils/check.h"
#include "core/utils/log.h"
#include "core/widgets/animation_controller.h"
#include "core/widgets/snack_bar_host.h"
#include "features/messages/widgets/message_bubble/bubble_content.h"
#include "features/messages/widgets/message_bubble/bubble_meta.h"
#include "features/messages/widgets/message_bubble/media_address.h"
#include "features/messages/widgets/message_bubble/media_glyphs.h"
#include "features/messages/widgets/message_bubble/voice_note_files.h"
#include "features/messages/widgets/message_colors.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>
#include <numbers>
#include <optional>
#include <random>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace nimbrel {
namespace {

constexpr QStringView kVoiceBubbleArea = u"VoiceBubble";
constexpr double kVoiceBubblePadX = 12;
constexpr double kVoiceBubblePadY = 8;
constexpr double kVoiceBubbleButton = 40;
constexpr double kVoiceBubbleGlyph = 24;
constexpr double kVoiceBubbleButtonGap = 12;
constexpr double kWaveWidth = 100;
constexpr double kWaveHeight = 24;
constexpr double kWaveGap = 4;
constexpr double kLengthPx = 13;
constexpr double kLengthOpacity = 0.7;
constexpr double kVoiceBubbleTimeGap = 8;
// voiceWaveBars has this count worked into its spacing (19 gaps, 60 px of bars), so the two change
// together.
constexpr int kVoiceBubbleBars = 20;
constexpr double kVoiceBubbleBarWidth = 3;
constexpr double kUnplayedOpacity = 0.3;
// A fixed seed gives the same bar heights on every paint, and the same shape for every note.
constexpr unsigned kWaveSeed = 42;
constexpr auto kButtonChange = 200ms;

// The note playing now (or fetching before it plays), shared by every voice bubble.
QPointer<AudioController> g_activePlayer;
// Set and cleared together with g_activePlayer. It is claimed before the fetch, so togglePlay can
// tell afterwards whether its note is still the wanted one.
std::optional<QString> g_activeId;

QColor voiceBubbleWithOpacity(QColor color, double opacity)
{
    // Scales the alpha the colour already has: 0.5 at opacity 0.3 becomes 0.15.
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

} // namespace

QList<VoiceWaveBar> voiceWaveBars(QSizeF size, double progress, bool playing, double phase)
{
    const double w = size.width();
    const double h = size.height();
    std::mt19937 generator(kWaveSeed);
    QList<VoiceWaveBar> bars;
    for (int i = 0; i < kVoiceBubbleBars; ++i) {
        const double u = double(generator()) / 4294967296.0; // [0, 1)
        // Between 30% and 100% of the height: 7.2 to 24 for a wave 24 high.
        double height = (0.3 + 0.7 * u) * h;
        // At progress 0.5 the limit is 10, so bars 0 to 9 count as played.
        const bool played = i < progress * kVoiceBubbleBars;
        if (playing && played) {
            // Scales played bars by 0.4 to 1.0. The 0.3 * i shifts the sine from bar to bar, so
            // the movement runs along the row, and a whole turn of the phase ends where it began.
            height *= 0.7 + 0.3 * std::sin(0.3 * i + phase * 2 * std::numbers::pi);
        }
        // Spreads 20 bars of 3 px over the full width. For w = 100 the step is 40 / 19 + 3, about
        // 5.1, so the centres run from 1.5 to 98.5 and the strokes just reach both edges.
        const double x = i * ((w - 60) / 19 + 3) + 1.5;
        bars.append({QLineF(x, (h - height) / 2, x, (h + height) / 2), played});
    }
    return bars;
}

QString voiceLengthText(qint64 ms)
{
    // Whole seconds, rounded down: 65900 ms gives 1:05. Negative lengths show as 0:00.
    const qint64 seconds = std::max<qint64>(0, ms) / 1000;
    return u"%1:%2"_s.arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

VoiceBubbleView::VoiceBubbleView(QWidget *parent)
    : QWidget(parent)
    , m_wave(new AnimationController(kRipplePeriod, this))
    , m_button(new AnimationController(kButtonChange, this))
{
    setObjectName(u"voiceBubble"_s);
    // The bubble reads every gesture itself, by position.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_wave, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    connect(m_button, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    // The ripple repeats for as long as the note plays.
    connect(m_wave, &AnimationController::finished, this, [this] {
        // Once the note has stopped, a finished run is not started again.
        if (m_playing) {
            m_wave->setValue(0);
            m_wave->forward();
        }
    });
}

VoiceBubbleView::~VoiceBubbleView()
{
    // Only the bubble of the active note clears the shared state; another bubble going away must
    // not disturb what is playing.
    if (g_activeId && *g_activeId == m_in.message->id) {
        g_activeId.reset();
        g_activePlayer.clear();
    }
    if (m_player) {
        // Disconnected before stop(), so that the signals of stopping do not call into a bubble
        // being destroyed.
        m_player->disconnect(this);
        m_player->stop();
    }
}

void VoiceBubbleView::setInputs(Inputs inputs)
{
    m_in = std::move(inputs);
    m_total = std::max<qint64>(0, m_in.message->duration.value_or(0));
    // An invalid size marks the layout as stale; until layoutFor runs again, buttonRect and
    // waveRect use the smallest height.
    m_size = {};
    update();
}

QString VoiceBubbleView::activeMessageId()
{
    return g_activeId.value_or(QString());
}

double VoiceBubbleView::progress() const
{
    // A missing length counts as no progress, which also avoids dividing by zero. 15000 of 60000
    // ms gives 0.25, or 5 played bars.
    return m_total < 1 ? 0.0 : double(m_position) / double(m_total);
}

QString VoiceBubbleView::lengthText() const
{
    // Elapsed time while playing, and the full length at any other time, paused included.
    return voiceLengthText(m_playing ? m_position : m_total);
}

double VoiceBubbleView::ripplePhase() const
{
    return m_wave->value();
}

QColor VoiceBubbleView::accentColor() const
{
    if (m_in.palette.isDarkOutgoing) {
        return Qt::white;
    }
    return QColor::fromRgb(m_in.message->isMe ? message_colors::kOwnLightTime : kBrandColor);
}

QColor VoiceBubbleView::buttonColor() const
{
    if (m_in.palette.isDarkOutgoing) {
        return Qt::white;
    }
    // Moves from the brand colour to the accent as the note starts, and back as it stops. For a
    // received note both are the brand colour, so nothing changes.
    return AvatarPalette::mix(QColor::fromRgb(kBrandColor), accentColor(), m_button->curvedValue());
}

QRectF VoiceBubbleView::buttonRect() const
{
    // Before the first layout this is 2 * 8 + 40 = 56, which puts the button 8 below the top.
    const double h = m_size.isValid() ? m_size.height() : 2 * kVoiceBubblePadY + kVoiceBubbleButton;
    return {kVoiceBubblePadX, (h - kVoiceBubbleButton) / 2, kVoiceBubbleButton, kVoiceBubbleButton};
}

QRectF VoiceBubbleView::waveRect() const
{
    const double h = m_size.isValid() ? m_size.height() : 2 * kVoiceBubblePadY + kVoiceBubbleButton;
    // The row height must be computed as in layoutFor and paintEvent, or the wave and the text
    // under it no longer sit centred as one column.
    const double row = std::max(QFontMetricsF(pixelFont(kLengthPx)).height(), BubbleMeta::kHeight);
    const double column = kWaveHeight + kWaveGap + row;
    return {kVoiceBubblePadX + kVoiceBubbleButton + kVoiceBubbleButtonGap, (h - column) / 2, kWaveWidth,
            kWaveHeight};
}

QSizeF VoiceBubbleView::layoutFor(double maxWidth)
{
    const QFontMetricsF metrics(pixelFont(kLengthPx));
    // Measured without a status, so the room for the mark on own messages is added separately
    // below.
    const BubbleMeta meta{QString(), bubbleTime(m_in.message), std::nullopt, QColor(), QColor()};
    const double markRoom = m_in.message->isMe ? BubbleMeta::kMarkGap + BubbleMeta::kMarkSize : 0;
    // Reserves at least the width of "10:00" (600000 ms), so the bubble does not have to grow as
    // the elapsed time changes during playing.
    const double row =
        std::ceil(metrics.horizontalAdvance(voiceLengthText(std::max<qint64>(m_total, 600000)))) +
        kVoiceBubbleTimeGap + meta.width() + markRoom;
    const double rowHeight = std::max(metrics.height(), BubbleMeta::kHeight);
    const double column = std::max(kWaveWidth, row);
    // kMinWidth wins even over a narrower maxWidth. With a column of 100 the content needs 12 + 40
    // + 12 + 100 + 12 = 176.
    const double width = std::min(std::max(kMinWidth, kVoiceBubblePadX + kVoiceBubbleButton +
                                                          kVoiceBubbleButtonGap + column + kVoiceBubblePadX),
                                  std::max(kMinWidth, maxWidth));
    // The taller of button and column decides: with a row of 16 the column is 24 + 4 + 16 = 44,
    // which beats 40 and gives 60 in all.
    const double height = kVoiceBubblePadY +
                          std::max(kVoiceBubbleButton, kWaveHeight + kWaveGap + rowHeight) + kVoiceBubblePadY;
    m_size = QSizeF(std::ceil(width), std::ceil(height));
    return m_size;
}

void VoiceBubbleView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool onDark = m_in.palette.isDarkOutgoing;
    const QColor accent = accentColor();

    const QRectF button = buttonRect();
    p.setPen(Qt::NoPen);
    p.setBrush(buttonColor());
    p.drawEllipse(button);
    const QRectF glyph(button.center().x() - kVoiceBubbleGlyph / 2,
                       button.center().y() - kVoiceBubbleGlyph / 2, kVoiceBubbleGlyph, kVoiceBubbleGlyph);
    // On the dark outgoing bubble the button is white, so the glyph takes the bubble's colour to
    // stay visible.
    paintMediaGlyph(p, m_playing ? MediaGlyph::Pause : MediaGlyph::Play, glyph,
                    onDark ? m_in.palette.bubbleColor : QColor(Qt::white));

    const QRectF wave = waveRect();
    const QColor unplayed = voiceBubbleWithOpacity(accent, kUnplayedOpacity);
    for (const VoiceWaveBar &bar : voiceWaveBars(wave.size(), progress(), m_playing, ripplePhase())) {
        p.setPen(QPen(bar.played ? accent : unplayed, kVoiceBubbleBarWidth, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(bar.line.translated(wave.topLeft()));
    }

    const QFont font = pixelFont(kLengthPx);
    const QFontMetricsF metrics(font);
    const double rowTop = wave.bottom() + kWaveGap;
    const double rowHeight = std::max(metrics.height(), BubbleMeta::kHeight);
    const QString length = lengthText();
    p.setFont(font);
    p.setPen(voiceBubbleWithOpacity(m_in.palette.textColor, kLengthOpacity));
    // drawText takes a baseline. This centres the text in the row: height 16, ascent 12 and
    // descent 4 put it 12 below the row's top.
    p.drawText(QPointF(wave.left(), rowTop + (rowHeight + metrics.ascent() - metrics.descent()) / 2), length);
    // Only own messages carry a delivery status; for the others the time stands alone.
    const std::optional<MessageStatus> status =
        m_in.message->isMe ? std::optional<MessageStatus>(m_in.message->status) : std::nullopt;
    const BubbleMeta meta{QString(), bubbleTime(m_in.message), status, m_in.palette.timeColor,
                          m_in.palette.readMarkColor};
    const double metaLeft = wave.left() + metrics.horizontalAdvance(length) + kVoiceBubbleTimeGap;
    meta.paint(p, QPointF(metaLeft + meta.width(), rowTop + (rowHeight + BubbleMeta::kHeight) / 2));
}

// ---- playing --------------------------------------------------------------------------------------

QString VoiceBubbleView::voiceUrl() const
{
    return voicePlaybackUrl(m_in.message->mediaUrl);
}

void VoiceBubbleView::tap()
{
    spawn(kVoiceBubbleArea, togglePlay());
}

// Creates the player at the first play and keeps it for later ones, so bubbles that are never
// tapped cost none. m_player stays null when there is no audio service, and the caller has to
// check.
void VoiceBubbleView::ensurePlayer()
{
    if (m_player) {
        return;
    }
    NIMBREL_CHECK(hasPlatform(), return );
    AudioPlayerService *audio = platform().find<AudioPlayerService>();
    if (!audio) {
        return;
    }
    m_player = audio->createPlayer();
    connect(m_player.get(), &AudioController::playingChanged, this, &VoiceBubbleView::onPlayingChanged);
    connect(m_player.get(), &AudioController::positionChanged, this, [this](qint64 position) {
        m_position = position;
        update();
    });
    connect(m_player.get(), &AudioController::completed, this, &VoiceBubbleView::onCompleted);
    connect(m_player.get(), &AudioController::failed, this, &VoiceBubbleView::onFailed);
}

QCoro::Task<> VoiceBubbleView::togglePlay()
{
    // Taps during a fetch are ignored, so one bubble never runs two fetches at once.
    if (m_fetching) {
        co_return;
    }
    const QString id = m_in.message->id;
    // Another note is playing: it stops first (its bubble hears of it through its own player).
    if (g_activeId && *g_activeId != id) {
        if (g_activePlayer) {
            g_activePlayer->stop();
        }
        g_activePlayer.clear();
        g_activeId.reset();
    }
    // Pausing keeps m_position and the active id, so the bars stay where they were.
    if (m_playing) {
        if (m_player) {
            m_player->pause();
        }
        setPlaying(false);
        co_return;
    }
    ensurePlayer();
    if (!m_player) {
        onFailed(notAvailableError(Component::AudioPlayer));
        co_return;
    }
    // Claimed before the fetch, so that a tap on another bubble meanwhile takes the claim over and
    // is noticed after the wait.
    g_activePlayer = m_player.get();
    g_activeId = id;

    const QString address = voiceUrl();
    log(kVoiceBubbleArea,
        u"toggle play, url="_s + address + u" mediaUrl="_s + m_in.message->mediaUrl.value_or(QString()));
    std::optional<QString> local;
    const QString own = m_in.message->mediaUrl.value_or(QString());
    // The file is played directly only if the path is absolute, passes the check against this
    // message and exists now; otherwise the note goes through the fetch below.
    if (own.startsWith(u'/') && isTrustedLocalPath(own, m_in.message) && QFileInfo(own).isFile()) {
        // The user's own note not uploaded yet: its recording is here.
        local = own;
    } else {
        const QPointer<VoiceBubbleView> self(this);
        m_fetching = true;
        QCoro::Task<std::optional<QString>> fetching = ensureLocalVoice(address, id);
        local = co_await fetching;
        // Comes before m_fetching is written, because the bubble may have been destroyed during
        // the wait.
        if (!self) {
            co_return;
        }
        m_fetching = false;
        // Another note started while this one was being fetched: the user has moved on.
        if (g_activeId != id || !m_player) {
            co_return;
        }
    }
    if (local) {
        log(kVoiceBubbleArea, u"playing local file: "_s + *local);
        // Kept in a member, so the mark on the file lasts beyond this coroutine, until another
        // local file replaces it or the bubble goes.
        m_playingInUse = FileInUse(*local);
        m_player->play(QUrl::fromLocalFile(*local));
    } else {
        log(kVoiceBubbleArea, u"streaming: "_s + address);
        // No local copy could be had, so the player reads the address itself.
        m_player->play(QUrl(address));
    }
    // Takes the player's actual state. If it starts only later, playingChanged brings the change,
    // and setPlaying ignores a repeat.
    setPlaying(m_player->isPlaying());
}

void VoiceBubbleView::onPlayingChanged(bool playing)
{
    setPlaying(playing);
}

void VoiceBubbleView::onCompleted()
{
    // Back to the start, so the bars show as unplayed and the text returns to the full length.
    m_position = 0;
    setPlaying(false);
    m_wave->stop();
    m_wave->setValue(0);
    update();
}

// Reached from the player's signal and also from togglePlay when there is no player at all.
void VoiceBubbleView::onFailed(const QString &error)
{
    log(kVoiceBubbleArea, u"Play error: "_s + error);
    setPlaying(false);
    // A bubble out of sight shows no message, but the signal below still goes out.
    if (isVisible()) {
        SnackBarHost::show(this, SnackBarOptions(nimbrel::tr(u"cd_play_failed_error"_s, {{u"error", error}}))
                                     .withBackground(AppTheme::current().colors.error));
    }
    Q_EMIT playFailed(error);
}

void VoiceBubbleView::setPlaying(bool playing)
{
    // The same state can arrive twice, from togglePlay and from the player; without this check the
    // second would restart the ripple from 0.
    if (playing == m_playing) {
        return;
    }
    // Set before the ripple is touched, because the handler of its finished signal reads this
    // flag.
    m_playing = playing;
    m_button->animateTo(playing ? 1 : 0);
    if (playing) {
        m_wave->setValue(0);
        m_wave->forward();
    } else {
        m_wave->stop();
    }
    update();
}

} // namespace nimbrel
