#include "features/conversation/widgets/message_list/message_list_placeholders.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_theme.h"
#include "core/widgets/animation_controller.h"
#include "core/widgets/follow_theme_and_language.h"
#include "features/conversation/widgets/conversation_colors.h"

#include <QLabel>
#include <QLinearGradient>
#include <QMovie>
#include <QPainter>
#include <QVBoxLayout>

#include <array>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

// From the bottom up: the width of each bar and whether it sits on the right.
struct Bar {
    int width;
    bool right;
};
constexpr std::array<Bar, 8> kMessageListPlaceholdersBars{{{180, false},
                                                           {110, true},
                                                           {230, false},
                                                           {150, false},
                                                           {90, true},
                                                           {200, false},
                                                           {130, true},
                                                           {170, false}}};

constexpr int kMessageListPlaceholdersTitleGap = 20; // px under the picture
constexpr int kMessageListPlaceholdersHintGap = 6;   // px under the title
constexpr int kMessageListPlaceholdersTitlePx = 17;
constexpr int kMessageListPlaceholdersSideMargin = 32; // px
constexpr int kMessageListPlaceholdersHintPx = 14;
const auto kWinkGif = u":/assets/icons/chat/wink_3bcb645d.gif"_s;

} // namespace

MessageListSkeleton::MessageListSkeleton(QWidget *parent)
    : QWidget(parent)
    , m_shimmer(new AnimationController(kShimmerPeriod, this))
{
    setObjectName(u"messageListSkeleton"_s);
    connect(m_shimmer, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    // The loop is made by hand: a finished sweep goes back to 0 and starts again. The visibility
    // test keeps a sweep that ends while hidden from starting another; showEvent() begins afresh.
    connect(m_shimmer, &AnimationController::finished, this, [this] {
        if (isVisible()) {
            m_shimmer->setValue(0);
            m_shimmer->forward();
        }
    });
}

// Stacks the bars upwards from the bottom inset. At a height of 600 the lowest bar starts at y =
// 600 - 16 - 36 = 548 and the next 42 px higher, at 506. All eight need 346 px with the inset; in
// a lower widget the topmost ones get a negative y and are cut off.
QList<QRect> MessageListSkeleton::barRects() const
{
    QList<QRect> rects;
    int bottom = height() - kVerticalInset;
    for (const Bar &bar : kMessageListPlaceholdersBars) {
        const int x = bar.right ? width() - kSideInset - bar.width : kSideInset;
        rects.append(QRect(x, bottom - kBarHeight, bar.width, kBarHeight));
        bottom -= kBarHeight + kBarSpacing;
    }
    return rects;
}

void MessageListSkeleton::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_shimmer->setValue(0);
    m_shimmer->forward();
}

void MessageListSkeleton::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_shimmer->stop();
}

void MessageListSkeleton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The sweep: a band of light moving left to right across the whole width.
    const double t = m_shimmer->value();
    // At width 400 the centre runs from -120 to 520 and the band reaches 120 px to either side, so
    // it spans -240 to 0 at the start and 400 to 640 at the end. It lies outside the widget at
    // both ends, which hides the jump when the sweep repeats.
    const double centre = -0.3 * width() + t * 1.6 * width();
    QLinearGradient shimmer(centre - width() * 0.3, 0, centre + width() * 0.3, 0);
    shimmer.setColorAt(0, QColor(0, 0, 0, 15));
    shimmer.setColorAt(0.5, QColor(255, 255, 255, 140));
    shimmer.setColorAt(1, QColor(0, 0, 0, 15));
    for (const QRect &bar : barRects()) {
        p.setBrush(QColor(0, 0, 0, 20));
        p.drawRoundedRect(bar, kBarRadius, kBarRadius);
        p.setBrush(shimmer);
        p.setOpacity(0.5);
        p.drawRoundedRect(bar, kBarRadius, kBarRadius);
        // Back to full opacity, or the grey base of the next bar would be drawn at half strength
        // too.
        p.setOpacity(1);
    }
}

EmptyChatView::EmptyChatView(QWidget *parent)
    : QWidget(parent)
    , m_movie(new QMovie(kWinkGif, {}, this))
    , m_picture(new QLabel(this))
    , m_title(new QLabel(this))
    , m_hint(new QLabel(this))
{
    setObjectName(u"emptyChatView"_s);
    setAttribute(Qt::WA_TranslucentBackground);
    m_movie->setScaledSize(QSize(kPictureSize, kPictureSize));
    m_picture->setFixedSize(kPictureSize, kPictureSize);
    m_picture->setMovie(m_movie);
    m_title->setObjectName(u"emptyChatTitle"_s);
    m_hint->setObjectName(u"emptyChatHint"_s);
    QFont title = font();
    title.setPixelSize(kMessageListPlaceholdersTitlePx);
    title.setWeight(QFont::DemiBold);
    m_title->setFont(title);
    QFont hint = font();
    hint.setPixelSize(kMessageListPlaceholdersHintPx);
    m_hint->setFont(hint);
    m_title->setStyleSheet(u"color: %1;"_s.arg(AppTheme::current().secondaryText.name()));
    m_hint->setStyleSheet(u"color: %1;"_s.arg(QColor::fromRgb(kEmptyHintGrey).name()));
    m_hint->setWordWrap(true);
    m_hint->setAlignment(Qt::AlignCenter);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMessageListPlaceholdersSideMargin, 0, kMessageListPlaceholdersSideMargin, 0);
    layout->addStretch();
    layout->addWidget(m_picture, 0, Qt::AlignHCenter);
    layout->addSpacing(kMessageListPlaceholdersTitleGap);
    layout->addWidget(m_title, 0, Qt::AlignHCenter);
    layout->addSpacing(kMessageListPlaceholdersHintGap);
    // Added without an alignment so that it gets the full width between the margins, which its
    // word wrap needs. The stretches above and below centre the whole group.
    layout->addWidget(m_hint);
    layout->addStretch();
    followThemeAndLanguage(this, [this] { retranslate(); });
}

void EmptyChatView::setChatType(ChatType type)
{
    m_type = type;
    retranslate();
}

QString EmptyChatView::title() const
{
    return m_title->text();
}

QString EmptyChatView::hint() const
{
    return m_hint->text();
}

// Sets both texts from m_type, so it serves a language change and setChatType() alike. The switch
// has no default: a chat type added without a case would keep the hint shown before.
void EmptyChatView::retranslate()
{
    m_title->setText(nimbrel::tr(u"no_messages"_s));
    switch (m_type) {
    case ChatType::Group:
        m_hint->setText(nimbrel::tr(u"cd_empty_group_hint"_s));
        break;
    case ChatType::Channel:
        m_hint->setText(nimbrel::tr(u"cd_empty_channel_hint"_s));
        break;
    case ChatType::Private:
        m_hint->setText(nimbrel::tr(u"cd_empty_private_hint"_s));
        break;
    }
}

void EmptyChatView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_movie->start();
}

void EmptyChatView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_movie->stop();
}

} // namespace nimbrel
