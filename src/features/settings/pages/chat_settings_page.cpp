/*
 * Builds the page on which chat switches, background, bubble colours and font size are changed,
 * and keeps its controls in step with three watched notifiers. A user's change goes straight to a
 * notifier's setter as a spawned task; when a notifier changes, its watch calls `rebuild`, which
 * writes the state back into the switches and the slider and repaints the two picker rows. Words,
 * fonts and colours of the page's own labels come separately, from `applyTheme`. `rebuild` uses
 * the rows and the slider without testing them, so they must exist before it first runs; the
 * constructor calls it itself as its last step.
 */
#include "features/settings/pages/chat_settings_page.h"

#include "core/i18n/app_localizations.h"
#include "core/router/navigator.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/log.h"
#include "core/widgets/follow_theme_and_language.h"
#include "features/settings/utils/chat_look_rules.h"
#include "features/settings/widgets/chat_look_sheets.h"
#include "features/settings/widgets/chat_settings_parts.h"
#include "shared/widgets/circle_icon_button.h"
#include "shared/widgets/glyph_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kChatSettingsPageArea = u"ChatSettings";
constexpr int kChatSettingsPageTitleBarHeight = 52;
constexpr int kChatSettingsPageTitleSize = 17;
constexpr int kChatSettingsPageBackButton = 34;
constexpr int kChatSettingsPageBackIcon = 18;
constexpr int kChatSettingsPageCardMarginX = 16;
constexpr int kChatSettingsPageBottomPadding = 24;
constexpr int kChatSettingsPageRowHeight = 64;
constexpr int kChatSettingsPageRowPadX = 16;
constexpr int kRowTitleSize = 16;
constexpr int kRowSubtitleSize = 13;
constexpr int kChatSettingsPageSwatchSide = 28;
constexpr double kSwatchRadius = 6;
constexpr int kChatSettingsPageDot = 16;
constexpr int kChatSettingsPageDotGap = 6;
constexpr int kChatSettingsPageChevron = 16;
constexpr int kChatSettingsPageTrailingGap = 10;
constexpr int kChatSettingsPageSmallTextSize = 12;
constexpr int kLargeTextSize = 20;
constexpr int kFontLabelSize = 16;

// A settings row that opens a picker: a title, a secondary label and, at the end, what the row
// shows (`paintTrailing`) and a chevron.
class PickerRow : public QWidget {
public:
    // `trailingWidth` is the room kept free for what `paintTrailing` draws. The text is cut off
    // before that room, so the number must match what the callback really paints. The two keys are
    // stored untranslated and looked up at paint time, so a repaint is enough after a change of
    // language.
    PickerRow(QString titleKey, QString subtitleKey,
              std::function<void(QPainter &, const QRectF &)> paintTrailing, int trailingWidth,
              std::function<void()> onTap, QWidget *parent)
        : QWidget(parent)
        , m_titleKey(std::move(titleKey))
        , m_subtitleKey(std::move(subtitleKey))
        , m_paintTrailing(std::move(paintTrailing))
        , m_trailingWidth(trailingWidth)
        , m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(kChatSettingsPageRowHeight);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Acting on the release lets the user change their mind: Qt sends the release to the
        // widget that was pressed, even when the pointer has left it, and the `rect()` test then
        // drops the tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
            m_onTap();
        }
    }

    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = AppTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QFont title = font();
        title.setPixelSize(kRowTitleSize);
        QFont subtitle = font();
        subtitle.setPixelSize(kRowSubtitleSize);
        const QFontMetricsF tm(title);
        const QFontMetricsF sm(subtitle);
        // Centres the two lines, with the gap of 2 between them, as one block. With line heights
        // of 19 and 16 the top lies at (64 - 19 - 2 - 16) / 2 = 13.5.
        const double top = (height() - tm.height() - 2 - sm.height()) / 2;
        // The x where the text must end, counted back from the right edge: padding, chevron, gap,
        // trailing box, gap. In a row 400 wide with a trailing box of 28 this is 400 - 16 - 16 -
        // 10 - 28 - 10 = 320, while the box itself starts at 330.
        const double right = width() - kChatSettingsPageRowPadX - kChatSettingsPageChevron -
                             kChatSettingsPageTrailingGap - m_trailingWidth - kChatSettingsPageTrailingGap;
        p.setFont(title);
        p.setPen(theme.textColor);
        p.drawText(QRectF(kChatSettingsPageRowPadX, top, right - kChatSettingsPageRowPadX, tm.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, nimbrel::tr(m_titleKey));
        p.setFont(subtitle);
        p.setPen(theme.secondaryText);
        p.drawText(QRectF(kChatSettingsPageRowPadX, top + tm.height() + 2, right - kChatSettingsPageRowPadX,
                          sm.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, nimbrel::tr(m_subtitleKey));
        const QRectF trailing(width() - kChatSettingsPageRowPadX - kChatSettingsPageChevron -
                                  kChatSettingsPageTrailingGap - m_trailingWidth,
                              0, m_trailingWidth, height());
        // The callback gets the painter as the subtitle left it and may change its pen and brush.
        // Nothing after it relies on them, because the chevron is given its own colour.
        m_paintTrailing(p, trailing);
        paintGlyph(p, Glyph::Forward,
                   QRectF(width() - kChatSettingsPageRowPadX - kChatSettingsPageChevron,
                          (height() - kChatSettingsPageChevron) / 2.0, kChatSettingsPageChevron,
                          kChatSettingsPageChevron),
                   theme.secondaryText);
    }

private:
    QString m_titleKey;
    QString m_subtitleKey;
    // Called on each paint without a test, so it must not be empty: calling an empty
    // `std::function` throws. `m_onTap`, in contrast, is tested before use and may be empty.
    std::function<void(QPainter &, const QRectF &)> m_paintTrailing;
    int m_trailingWidth;
    std::function<void()> m_onTap;
};

// Sets size and colour on copies of the label's own font and palette, so their other attributes,
// such as the weight, are kept. Returns the same label so that calls can be chained.
QLabel *styled(QLabel *label, int size, const QColor &color)
{
    QFont font = label->font();
    font.setPixelSize(size);
    label->setFont(font);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}

} // namespace

ChatSettingsPage::ChatSettingsPage(Presentation presentation, QWidget *parent)
    : QWidget(parent)
    , m_presentation(presentation)
{
    setObjectName(u"chatSettingsPage"_s);
    setAutoFillBackground(true);
    ProviderContainer &c = providerContainer();
    // The watches are kept as members because the controls read their state later: `rebuild` takes
    // the settings from `m_settings`, and the two picker rows read `m_background` and `m_colors`
    // while painting. Each of these readers falls back to default values if its watch is empty.
    m_settings = c.watch(messageSettingsProvider, [this] { rebuild(); });
    m_colors = c.watch(bubbleColorProvider, [this] { rebuild(); });
    m_background = c.watch(chatBackgroundProvider, [this] { rebuild(); });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // When embedded, no bar is made and `m_titleBar` stays null, which is what `applyTheme` tests
    // before it styles the title.
    if (presentation == Presentation::Standalone) {
        m_titleBar = new QWidget(this);
        m_titleBar->setFixedHeight(kChatSettingsPageTitleBarHeight);
        auto *back = new CircleIconButton(Glyph::Back, kChatSettingsPageBackButton, kChatSettingsPageBackIcon,
                                          m_titleBar);
        back->setObjectName(u"chatSettingsBackButton"_s);
        connect(back, &QAbstractButton::clicked, this, [this] {
            // Looks for the nearest `Navigator` among the ancestors at the time of the click, so
            // the page needs no pointer to it and may be reparented after construction. Without
            // such an ancestor the click does nothing.
            for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
                if (auto *navigator = qobject_cast<Navigator *>(w)) {
                    navigator->maybePop();
                    return;
                }
            }
        });
        auto *title = new QLabel(m_titleBar);
        title->setObjectName(u"chatSettingsTitle"_s);
        title->setAlignment(Qt::AlignCenter);
        m_labels.append(title);
        auto *bar = new QHBoxLayout(m_titleBar);
        bar->setContentsMargins(8, 0, 8, 0);
        bar->addWidget(back);
        bar->addWidget(title, 1);
        // An empty space as wide as the back button balances it on the other side, so the title is
        // centred on the whole bar and not on what the button leaves over.
        bar->addSpacing(kChatSettingsPageBackButton);
        column->addWidget(m_titleBar);
    }

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(u"chatSettingsScroll"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget;
    auto *sections = new QVBoxLayout(body);
    sections->setContentsMargins(kChatSettingsPageCardMarginX, 0, kChatSettingsPageCardMarginX,
                                 kChatSettingsPageBottomPadding);
    sections->setSpacing(0);
    scroll->setWidget(body);
    scroll->viewport()->setAutoFillBackground(false);
    // Has to come after `setWidget`, which turns the automatic background fill on for the widget
    // it receives. With the viewport and the body both unfilled, the page's own background colour
    // shows between the cards.
    body->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    // Makes one switch and ties it to a setter of the settings notifier, given as a pointer to a
    // member function. The inner lambda copies that pointer because it outlives this call. `title`
    // is the untranslated key, by which `rebuild` finds the tile again.
    const auto addSwitch = [this](SettingsCard *card, const QString &title, const QString &subtitle,
                                  QCoro::Task<> (MessageSettingsNotifier::*setter)(bool)) {
        auto *tile = new SwitchTile(title, subtitle, card);
        connect(tile, &SwitchTile::toggled, this, [this, setter](bool on) {
            if (m_settings) {
                spawn(kChatSettingsPageArea, ((*m_settings).*setter)(on));
            }
        });
        m_switches.append(tile);
        card->addRow(tile);
    };

    sections->addWidget(new SectionHeader(u"messages"_s, body));
    auto *messages = new SettingsCard(body);
    addSwitch(messages, u"message_preview"_s, u"show_message_in_notification"_s,
              &MessageSettingsNotifier::setShowPreview);
    addSwitch(messages, u"link_preview"_s, u"show_link_preview_in_message"_s,
              &MessageSettingsNotifier::setShowLinkPreview);
    sections->addWidget(messages);

    sections->addWidget(new SectionHeader(u"appearance"_s, body));
    auto *appearance = new SettingsCard(body);
    m_backgroundRow = new PickerRow(
        u"chat_background"_s, u"custom_chat_background"_s,
        [this](QPainter &p, const QRectF &box) {
            // The box is as tall as the row and exactly as wide as the swatch, so only the
            // vertical position is worked out: in a row 64 high the swatch runs from 32 - 14 = 18
            // to 46.
            const QRectF swatch(box.right() - kChatSettingsPageSwatchSide,
                                box.center().y() - kChatSettingsPageSwatchSide / 2.0,
                                kChatSettingsPageSwatchSide, kChatSettingsPageSwatchSide);
            // Read at paint time rather than captured, so `rebuild` only has to ask the row for a
            // repaint to show a newly chosen background.
            const ChatBackground background =
                m_background ? m_background->state() : ChatBackground::defaultValue();
            QPainterPath shape;
            shape.addRoundedRect(swatch, kSwatchRadius, kSwatchRadius);
            p.fillPath(shape, chatBackgroundSwatch(background, swatch));
            p.setPen(QPen(AppTheme::current().divider, 0.5));
            p.drawPath(shape);
        },
        kChatSettingsPageSwatchSide,
        [this] {
            log(kChatSettingsPageArea, u"点击聊天背景"_s);
            openBackgroundPicker();
        },
        appearance);
    m_backgroundRow->setObjectName(u"chatBackgroundRow"_s);
    appearance->addRow(m_backgroundRow);
    m_bubbleRow = new PickerRow(
        u"bubble_color"_s, u"default"_s,
        [this](QPainter &p, const QRectF &box) {
            // Incoming colour on the left, outgoing on the right. The width passed below is 2 * 16
            // + 6 = 38, which the dots fill exactly: 0 to 16 and 22 to 38 from the left edge of
            // the box.
            const BubbleColors colors = m_colors ? m_colors->state() : BubbleColors{};
            const double y = box.center().y() - kChatSettingsPageDot / 2.0;
            p.setPen(QPen(AppTheme::current().divider, 0.5));
            p.setBrush(colors.incoming);
            p.drawEllipse(QRectF(box.left(), y, kChatSettingsPageDot, kChatSettingsPageDot));
            p.setBrush(colors.outgoing);
            p.drawEllipse(QRectF(box.left() + kChatSettingsPageDot + kChatSettingsPageDotGap, y,
                                 kChatSettingsPageDot, kChatSettingsPageDot));
        },
        2 * kChatSettingsPageDot + kChatSettingsPageDotGap,
        [this] {
            log(kChatSettingsPageArea, u"点击气泡颜色"_s);
            openBubbleColorPicker();
        },
        appearance);
    m_bubbleRow->setObjectName(u"bubbleColorRow"_s);
    appearance->addRow(m_bubbleRow);

    auto *font = new QWidget(appearance);
    font->setObjectName(u"fontSizeBlock"_s);
    auto *fontColumn = new QVBoxLayout(font);
    fontColumn->setContentsMargins(kChatSettingsPageRowPadX, 12, kChatSettingsPageRowPadX, 12);
    // The labels are created without text; `applyTheme` finds them by object name and gives them
    // their words, sizes and colours. A renamed label would therefore stay blank.
    auto *fontLabel = new QLabel(font);
    fontLabel->setObjectName(u"fontSizeLabel"_s);
    m_labels.append(fontLabel);
    fontColumn->addWidget(fontLabel);
    auto *fontRow = new QHBoxLayout;
    auto *small = new QLabel(font);
    small->setObjectName(u"fontSizeSmall"_s);
    auto *large = new QLabel(font);
    large->setObjectName(u"fontSizeLarge"_s);
    m_labels.append(small);
    m_labels.append(large);
    // The slider counts stops (0 to 6); each stop is 2 points from 12.
    m_fontSlider = new QSlider(Qt::Horizontal, font);
    m_fontSlider->setObjectName(u"fontSizeSlider"_s);
    m_fontSlider->setRange(0, (kMaxFontSize - kMinFontSize) / kFontSizeStep);
    m_fontSlider->setSingleStep(1);
    m_fontSlider->setPageStep(1);
    m_fontSlider->setTickPosition(QSlider::TicksBelow);
    m_fontSlider->setTickInterval(1);
    // With tracking on, `valueChanged` comes for every stop passed during a drag and not just on
    // release, so the size is applied while the handle moves.
    m_fontSlider->setTracking(true);
    connect(m_fontSlider, &QSlider::valueChanged, this, [this](int stop) {
        if (m_settings) {
            // Turns the stop back into a size: stop 3 gives 12 + 3 * 2 = 18.
            spawn(kChatSettingsPageArea,
                  m_settings->setFontSize(double(kMinFontSize + stop * kFontSizeStep)));
        }
    });
    fontRow->addWidget(small);
    fontRow->addWidget(m_fontSlider, 1);
    fontRow->addWidget(large);
    fontColumn->addLayout(fontRow);
    appearance->addRow(font);
    sections->addWidget(appearance);

    sections->addWidget(new SectionHeader(u"media"_s, body));
    auto *media = new SettingsCard(body);
    addSwitch(media, u"auto_download_images"_s, {}, &MessageSettingsNotifier::setAutoDownloadImages);
    addSwitch(media, u"auto_download_videos"_s, {}, &MessageSettingsNotifier::setAutoDownloadVideos);
    addSwitch(media, u"auto_play_gif"_s, {}, &MessageSettingsNotifier::setAutoPlayGif);
    sections->addWidget(media);
    sections->addStretch();

    followThemeAndLanguage(this, [this] { applyTheme(); });
    rebuild();
}

ChatSettingsPage::~ChatSettingsPage() = default;

// Finds the tile by its object name, built from the untranslated key. Returns null for a key
// without a tile, so callers have to test the result.
SwitchTile *ChatSettingsPage::switchTile(const QString &titleKey) const
{
    return findChild<SwitchTile *>(u"switchTile_"_s + titleKey);
}

ModalRoute *ChatSettingsPage::openBackgroundPicker()
{
    return BackgroundPickerSheet::open(this);
}

ModalRoute *ChatSettingsPage::openBubbleColorPicker()
{
    return BubbleColorPickerSheet::open(this);
}

// Copies the notifiers' state into the controls and saves nothing itself. Runs after a change in
// any of the three watched notifiers, so it must be cheap and repeatable.
void ChatSettingsPage::rebuild()
{
    const MessageSettings settings = m_settings ? m_settings->state() : MessageSettings{};
    // The keys must equal those passed to `addSwitch` in the constructor. A key that matches no
    // tile is skipped silently, and its switch would stop following the settings.
    const std::pair<const char16_t *, bool> values[] = {
        {u"message_preview", settings.showPreview},
        {u"link_preview", settings.showLinkPreview},
        {u"auto_download_images", settings.autoDownloadImages},
        {u"auto_download_videos", settings.autoDownloadVideos},
        {u"auto_play_gif", settings.autoPlayGif},
    };
    for (const auto &[key, on] : values) {
        if (SwitchTile *tile = switchTile(QString::fromUtf16(key))) {
            tile->setValue(on);
        }
    }
    // While the user holds the handle, the slider is ahead of the settings, and an answer to an
    // earlier stop would pull it back under the pointer.
    if (!m_fontSlider->isSliderDown()) {
        // Without the blocker, `setValue` would emit `valueChanged`, and the value just read from
        // the settings would be sent back to them as if the user had chosen it.
        const QSignalBlocker quiet(m_fontSlider);
        // The reverse of the sum in the slider's handler, rounded to the nearest stop: 18 gives
        // stop 3. A size outside the range is clamped for display, so 30 gives 9 and is shown as
        // 6; the stored size stays as it is because signals are blocked.
        const int stop = int(std::lround((settings.fontSize - kMinFontSize) / kFontSizeStep));
        m_fontSlider->setValue(std::clamp(stop, m_fontSlider->minimum(), m_fontSlider->maximum()));
    }
    // The picker rows hold no copy of the background or the colours, so a repaint is all they need
    // to show the new state.
    m_backgroundRow->update();
    m_bubbleRow->update();
}

void ChatSettingsPage::applyTheme()
{
    const AppTheme &theme = AppTheme::current();
    QPalette page = palette();
    // Takes effect through the automatic background fill switched on in the constructor, which
    // paints the page with this palette role.
    page.setColor(QPalette::Window, theme.groupedBackground);
    setPalette(page);
    if (m_titleBar) {
        auto *title = m_titleBar->findChild<QLabel *>(u"chatSettingsTitle"_s);
        title->setText(nimbrel::tr(u"chat_settings"_s));
        // The weight is set on a copy taken after `styled` has applied the size, so that setting
        // this font again keeps the new size.
        QFont font = styled(title, kChatSettingsPageTitleSize, theme.textColor)->font();
        font.setWeight(QFont::DemiBold);
        title->setFont(font);
    }
    if (auto *label = findChild<QLabel *>(u"fontSizeLabel"_s)) {
        styled(label, kFontLabelSize, theme.textColor)->setText(nimbrel::tr(u"font_size"_s));
    }
    if (auto *small = findChild<QLabel *>(u"fontSizeSmall"_s)) {
        styled(small, kChatSettingsPageSmallTextSize, theme.secondaryText)->setText(nimbrel::tr(u"small"_s));
    }
    if (auto *large = findChild<QLabel *>(u"fontSizeLarge"_s)) {
        styled(large, kLargeTextSize, theme.secondaryText)->setText(nimbrel::tr(u"large"_s));
    }
    update();
}

} // namespace nimbrel
