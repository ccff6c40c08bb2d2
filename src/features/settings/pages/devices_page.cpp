/*
 * Shows the account's signed-in devices as one scrolling list and lets the user end one session,
 * end the other sessions, or log out here. State changes end in rebuild(), which turns the
 * devices, the current device and the app version into flat entries; the model is reset with them
 * and the delegate binds a painted row to each. Taps go the other way, from the row through the
 * delegate's callback to the page, which starts a coroutine where the server is involved. The
 * coroutines test a weak pointer after waiting and before touching the page again, since it may
 * have been closed meanwhile.
 */
#include "features/settings/pages/devices_page.h"

#include "core/i18n/app_localizations.h"
#include "core/platform/plugin_registry.h"
#include "core/platform/system_services.h"
#include "core/router/navigator.h"
#include "core/router/router.h"
#include "core/services/alert_feedback.h"
#include "core/services/api/api_client.h"
#include "core/services/api/api_path.h"
#include "core/services/api/auth_service.h"
#include "core/services/device_service.h"
#include "core/state/account_session.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/check.h"
#include "core/utils/clock.h"
#include "core/utils/json.h"
#include "core/utils/log.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/lazy_list_view.h"
#include "core/widgets/progress_spinner.h"
#include "core/widgets/snack_bar_host.h"
#include "features/settings/utils/device_rules.h"
#include "features/settings/utils/settings_colors.h"
#include "features/settings/widgets/logout_confirm_card.h"
#include "features/settings/widgets/settings_confirm_dialog.h"
#include "features/settings/widgets/settings_icons.h"
#include "shared/navigation/app_navigation.h"
#include "shared/widgets/circle_icon_button.h"
#include "shared/widgets/qq_refresh_control.h"

#include <QAbstractButton>
#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <functional>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kDevicesPageArea = u"Devices";
const QString kDevicesPageDevicesPath = u"/user/devices"_s;
// apiPath() puts the device id in place of %1, and gives no path when it cannot.
const QString kDevicePath = u"/user/devices/%1"_s;
const QString kDevicesPageTerminateOthersPath = u"/user/devices/terminate-others"_s;
const QString kDevicesPageLoginLocation = u"/login"_s;
const QString kDevicesPageSeparator = u" · "_s;

constexpr int kDevicesPageTitleBarHeight = 56;
constexpr int kDevicesPageTitlePx = 17;
constexpr int kDevicesPageBackButton = 34;
constexpr int kDevicesPageBackIcon = 18;
constexpr int kDevicesPageLoadingSpinner = 28;
constexpr int kCardInset = 16;
constexpr int kDevicesPageCardRadius = 12;
constexpr int kDevicesPageRowPadding = 14;
constexpr int kDevicesPageIconBox = 36;
constexpr int kDevicesPageIconSize = 20;
constexpr int kDevicesPageIconGap = 12;
// The row heights are read both by DevicesRow::heightFor() and by
// DevicesDelegate::estimatedHeight(). A kind given another height in one needs the same change in
// the other, or the list's estimate drifts from the real row.
constexpr int kDeviceRowHeight = 66;
constexpr int kPlainRowHeight = 52;
constexpr int kDevicesPageHeaderHeight = 38;
constexpr int kGapHeight = 10;
constexpr int kHintTop = 6;
constexpr int kHintBottom = 4;
constexpr int kTitleRowPx = 16;
constexpr int kDevicesPageSubtitlePx = 13;
constexpr int kHeaderPx = 13;
constexpr int kDevicesPageHintPx = 12;
constexpr int kDevicesPageBadgePx = 12;
constexpr int kDevicesPageBadgeHeight = 22;
constexpr int kBadgeDot = 6;
constexpr int kCloseButton = 28;
constexpr int kDevicesPageCloseIcon = 14;
constexpr int kDevicesPageRowSpinner = 16;
constexpr double kDevicesPageHairline = 0.5;
constexpr double kIconFillAlpha = 0.14;
constexpr double kDevicesPageBadgeFillAlpha = 0.14;

using EntryKind = DevicesEntry::Kind;

// True for lines drawn on a card; Header, Hint and Gap lie directly on the page background. bind()
// uses it to choose the cursor.
bool isCardRow(EntryKind kind)
{
    return kind != EntryKind::Header && kind != EntryKind::Hint && kind != EntryKind::Gap;
}

// Without a default label the compiler can warn when a new DeviceIcon has no case here. Devices
// leaves the switch and shares the final return with a value outside the enum.
SettingsIcon devicesPageIconOf(DeviceIcon icon)
{
    switch (icon) {
    case DeviceIcon::Phone:
        return SettingsIcon::Phone;
    case DeviceIcon::Globe:
        return SettingsIcon::Globe;
    case DeviceIcon::Computer:
        return SettingsIcon::Computer;
    case DeviceIcon::Devices:
        break;
    }
    return SettingsIcon::Devices;
}

// Takes the colour by value, so the caller's stays as it was, and replaces the alpha rather than
// scaling it: 0.14 gives about 36 of 255 whatever the colour had before.
QColor devicesPageWithAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// The fonts of the rows and their metrics, made once: every frame of a scroll paints a dozen rows.
struct RowFonts {
    QFont title = pixelFont(kTitleRowPx, QFont::Medium);
    QFont subtitle = pixelFont(kDevicesPageSubtitlePx);
    QFont header = pixelFont(kHeaderPx, QFont::Medium);
    QFont hint = pixelFont(kDevicesPageHintPx);
    QFont badge = pixelFont(kDevicesPageBadgePx, QFont::Medium);
    // Members are initialised in the order they are declared, so each metrics object must stay
    // below the font it measures.
    QFontMetrics titleMetrics{title};
    QFontMetrics subtitleMetrics{subtitle};
    QFontMetrics hintMetrics{hint};
    QFontMetrics badgeMetrics{badge};
};

// Built on the first call and then shared by the rows. That call has to come after the application
// object exists, because fonts and metrics need it; here it comes from measuring or painting a
// row.
const RowFonts &rowFonts()
{
    static const RowFonts fonts;
    return fonts;
}

void showSnack(const QWidget *context, const QString &text, SnackBarKind kind = SnackBarKind::Normal)
{
    SnackBarHost::show(context, SnackBarOptions(text).withKind(kind));
}

// The small round button that ends one session.
class CloseSessionButton : public QAbstractButton {
public:
    explicit CloseSessionButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFixedSize(kCloseButton, kCloseButton);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = AppTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(theme.inputFill);
        p.drawEllipse(QRectF(rect()));
        const QRectF icon((width() - kDevicesPageCloseIcon) / 2.0, (height() - kDevicesPageCloseIcon) / 2.0,
                          kDevicesPageCloseIcon, kDevicesPageCloseIcon);
        // The cross takes the stronger text colour while the button is held down. Colours are read
        // at paint time, so a new theme needs a repaint and nothing else.
        paintSettingsIcon(p, SettingsIcon::Close, icon, isDown() ? theme.textColor : theme.secondaryText);
    }
};

} // namespace

// Holds the lines of the page in display order. The delegate reads whole entries through entry(),
// which does no range check, so the row must come from a valid index of this model; data() serves
// just the title.
class DevicesModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override
    {
        // A flat list has no children, so a valid parent must report zero rows.
        return parent.isValid() ? 0 : int(m_entries.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid()) {
            return {};
        }
        return m_entries[index.row()].title;
    }
    const DevicesEntry &entry(int row) const { return m_entries[row]; }

    void setEntries(const QList<DevicesEntry> &entries)
    {
        // The entries are swapped between the two reset calls, so the view never pairs old indexes
        // with new entries. After a reset the indexes handed out earlier are void, and the view
        // has to bind its rows again.
        beginResetModel();
        m_entries = entries;
        endResetModel();
    }

private:
    QList<DevicesEntry> m_entries;
};

namespace {

// Every line of the list: painted from its entry, a close button on session rows.
class DevicesRow : public QWidget {
public:
    // Receives the row's own m_entry by reference. The next bind() overwrites that entry, so a
    // handler that works on after returning has to copy what it needs.
    std::function<void(const DevicesEntry &)> onTap;
    // Points at the page's flag instead of copying it, so sizing, title and painting read the
    // present value. The flag must live as long as the row; null counts as not logging out.
    const bool *loggingOut = nullptr;

    explicit DevicesRow(QWidget *parent)
        : QWidget(parent)
        , m_close(new CloseSessionButton(this))
        , m_spinner(new ProgressSpinner(kDevicesPageRowSpinner, this))
    {
        m_spinner->setColor(QColor::fromRgb(settings_colors::kDangerRed));
        m_spinner->setObjectName(u"logoutSpinner"_s);
        // The close button does the same as a tap on its row. It is a child widget that consumes
        // its own left clicks, so one click does not reach onTap twice.
        QObject::connect(m_close, &QAbstractButton::clicked, this, [this] {
            if (onTap) {
                onTap(m_entry);
            }
        });
    }

    // The width is left to the list; only the height, taken for the row's present width, means
    // anything here.
    QSize sizeHint() const override { return {0, heightFor(width())}; }

    void bind(const DevicesEntry &entry)
    {
        // The entry is stored first because heightFor(), titleText() and place() below work from
        // the row's state. A row widget is created without knowing its kind, so names, visibility,
        // cursor and height are all set again on every bind, or traces of the earlier entry would
        // stay.
        m_entry = entry;
        const bool session = entry.kind == EntryKind::Session;
        const QString id = QString::number(entry.device.id);
        switch (entry.kind) {
        case EntryKind::Session:
            setObjectName(u"deviceSessionRow_"_s + id);
            break;
        case EntryKind::Header:
        case EntryKind::Hint:
            setObjectName(u"devices"_s + (entry.kind == EntryKind::Header ? u"Header_"_s : u"Hint_"_s) +
                          entry.title);
            break;
        default:
            setObjectName(u"devicesRow_"_s + QString::number(int(entry.kind)));
            break;
        }
        m_close->setObjectName(u"deviceSessionClose_"_s + id);
        m_close->setVisible(session);
        const bool spinning = entry.kind == EntryKind::Logout && loggingOut && *loggingOut;
        m_spinner->setVisible(spinning);
        // Current and NoOthers look like other card rows but keep the arrow, since the page's tap
        // handler does nothing for them.
        setCursor(isCardRow(entry.kind) && entry.kind != EntryKind::Current &&
                          entry.kind != EntryKind::NoOthers
                      ? Qt::PointingHandCursor
                      : Qt::ArrowCursor);
        // The texts are painted and not held in labels, so these properties are how they can be
        // read from outside the row. The title goes through titleText() and therefore follows the
        // logout state.
        setProperty("titleText", titleText());
        setProperty("subtitleText", entry.subtitle);
        setProperty("trailingText", entry.trailing);
        // The height is fixed before place(), which centres the button and the spinner by
        // height(). place() is called directly as well, because an unchanged size brings no resize
        // event.
        setFixedHeight(heightFor(width()));
        place();
        updateGeometry();
        update();
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // A hint is the one kind whose height depends on its width, as its text wraps. Comparing
        // first ends the cycle: setFixedHeight() causes another resize event, which then finds the
        // height already right.
        if (m_entry.kind == EntryKind::Hint && height() != heightFor(width())) {
            setFixedHeight(heightFor(width()));
            updateGeometry();
        }
        place();
    }
    // Accepting the press makes this row receive the matching release; QWidget would otherwise
    // ignore it and pass it on to the parent.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A tap counts only if the left button is released inside the row, so dragging off it
        // cancels. Rows with nothing to do report the tap too, and the page ignores those kinds.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap) {
            onTap(m_entry);
        }
    }

    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = AppTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        switch (m_entry.kind) {
        case EntryKind::Gap:
            return;
        case EntryKind::Header:
            paintHeader(p, theme);
            return;
        case EntryKind::Hint:
            p.setFont(rowFonts().hint);
            p.setPen(theme.secondaryText);
            p.drawText(hintRect(width()), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_entry.title);
            return;
        default:
            break;
        }
        // From here on the row lies on a card. The background goes first, as the icon, texts,
        // trailing part and divider are painted over it.
        paintCard(p, theme);
        const QColor accent = accentColor(theme);
        const QRectF iconBox(kCardInset + kDevicesPageRowPadding, (height() - kDevicesPageIconBox) / 2.0,
                             kDevicesPageIconBox, kDevicesPageIconBox);
        p.setPen(Qt::NoPen);
        p.setBrush(devicesPageWithAlpha(accent, kIconFillAlpha));
        p.drawRoundedRect(iconBox, kDevicesPageIconBox / 4.0, kDevicesPageIconBox / 4.0);
        const QRectF icon(iconBox.center().x() - kDevicesPageIconSize / 2.0,
                          iconBox.center().y() - kDevicesPageIconSize / 2.0, kDevicesPageIconSize,
                          kDevicesPageIconSize);
        paintSettingsIcon(p, iconFor(), icon, accent);

        // The text starts at 16 (card inset) + 14 (padding) + 36 (icon box) + 12 (gap) = 78 px. In
        // a session row 400 px wide it ends at 400 - 16 - 14 - 40 = 330, where 40 is the close
        // button with its gap, which leaves 252 px before the text is elided.
        const int x = int(iconBox.right()) + kDevicesPageIconGap;
        const int right = width() - kCardInset - kDevicesPageRowPadding - trailingWidth();
        const RowFonts &fonts = rowFonts();
        const QFont &titleFont = fonts.title;
        const QFont &subtitleFont = fonts.subtitle;
        const QFontMetrics &titleMetrics = fonts.titleMetrics;
        const QFontMetrics &subtitleMetrics = fonts.subtitleMetrics;
        const bool twoLines = !m_entry.subtitle.isEmpty();
        // Title and subtitle are centred as one block with 2 px between them. With line heights of
        // 20 and 16 in a 66 px row the block is 38 px, so the title starts at y = 14 and the
        // subtitle at 14 + 20 + 2 = 36. Without a subtitle the title alone is centred.
        const int block = titleMetrics.height() + (twoLines ? 2 + subtitleMetrics.height() : 0);
        int y = (height() - block) / 2;
        p.setFont(titleFont);
        p.setPen(titleColor(theme));
        // In a very narrow row the trailing part can reach past the start of the text; the width
        // is then zero, not negative.
        const int textWidth = std::max(0, right - x);
        p.drawText(QRect(x, y, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   titleMetrics.elidedText(titleText(), Qt::ElideRight, textWidth));
        if (twoLines) {
            y += titleMetrics.height() + 2;
            p.setFont(subtitleFont);
            p.setPen(theme.secondaryText);
            p.drawText(QRect(x, y, textWidth, subtitleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       subtitleMetrics.elidedText(m_entry.subtitle, Qt::ElideRight, textWidth));
        }
        paintTrailing(p, theme);
        // The divider starts under the text, not under the icon, and runs to the card's edge. The
        // last row of a card goes without, so a single-row card has none.
        if (!m_entry.lastInCard) {
            QPen pen(theme.divider);
            pen.setWidthF(kDevicesPageHairline);
            p.setPen(pen);
            p.drawLine(QPointF(x, height() - kDevicesPageHairline),
                       QPointF(width() - kCardInset, height() - kDevicesPageHairline));
        }
    }

private:
    // The rectangle for both measuring and painting a hint, so the text wraps the same way in
    // each. Its height of 10000 is just room to spare: the text is aligned to the top and only the
    // width limits it.
    static QRect hintRect(int width)
    {
        return QRect(kCardInset + kDevicesPageRowPadding, kHintTop,
                     std::max(0, width - 2 * (kCardInset + kDevicesPageRowPadding)), 10000);
    }

    // The exact height of the bound entry at a given width; only Hint makes use of the width.
    int heightFor(int width) const
    {
        switch (m_entry.kind) {
        case EntryKind::Gap:
            return kGapHeight;
        case EntryKind::Header:
            return kDevicesPageHeaderHeight;
        case EntryKind::Hint: {
            // A row not laid out yet may have almost no width, which would wrap the hint into a
            // very tall column. Measuring for at least 200 px leaves 200 - 2 * 30 = 140 px for
            // text; resizeEvent() corrects the height once the real width is known. A text 30 px
            // high gives 6 + 30 + 4 = 40.
            const QRect bounds = rowFonts().hintMetrics.boundingRect(
                hintRect(std::max(width, 200)), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                m_entry.title);
            return kHintTop + bounds.height() + kHintBottom;
        }
        case EntryKind::Current:
        case EntryKind::Session:
            return kDeviceRowHeight;
        default:
            return kPlainRowHeight;
        }
    }

    // The logout row changes its title while the flag is set, without needing a different entry.
    QString titleText() const
    {
        if (m_entry.kind == EntryKind::Logout && loggingOut && *loggingOut) {
            return nimbrel::tr(u"logging_out"_s);
        }
        return m_entry.title;
    }

    SettingsIcon iconFor() const
    {
        switch (m_entry.kind) {
        case EntryKind::Current:
            return SettingsIcon::Computer;
        case EntryKind::Session:
            // The device type text is first sorted into a kind, then into an icon of the device
            // rules, and last into an icon of the settings set.
            return devicesPageIconOf(deviceKindIcon(deviceKindOf(m_entry.device.deviceType)));
        case EntryKind::Link:
            return SettingsIcon::QrScanner;
        case EntryKind::TerminateAll:
            return SettingsIcon::Sweep;
        case EntryKind::Logout:
            return SettingsIcon::Logout;
        default:
            return SettingsIcon::Devices;
        }
    }

    // Colours the icon and, at low alpha, the box behind it. titleColor() is separate because
    // Current, Session and Link have a coloured icon but an ordinary title.
    QColor accentColor(const AppTheme &theme) const
    {
        switch (m_entry.kind) {
        case EntryKind::TerminateAll:
            return QColor::fromRgb(settings_colors::kTileOrange);
        case EntryKind::Logout:
            return QColor::fromRgb(settings_colors::kDangerRed);
        case EntryKind::Current:
            return QColor::fromRgb(settings_colors::kSwitchGreen);
        case EntryKind::NoOthers:
            return theme.secondaryText;
        default:
            return AppTheme::current().brand();
        }
    }

    QColor titleColor(const AppTheme &theme) const
    {
        switch (m_entry.kind) {
        case EntryKind::TerminateAll:
            return QColor::fromRgb(settings_colors::kTileOrange);
        case EntryKind::Logout:
            return QColor::fromRgb(settings_colors::kDangerRed);
        case EntryKind::NoOthers:
            return theme.secondaryText;
        default:
            return theme.textColor;
        }
    }

    // Adds up what paintTrailing() draws: 8 px margin, 6 px dot, 6 px gap, the text and 8 px
    // margin; the 16 stands for both margins. A text 36 px wide gives 6 + 6 + 36 + 16 = 64.
    int badgeWidth() const
    {
        return kBadgeDot + 6 + rowFonts().badgeMetrics.horizontalAdvance(m_entry.trailing) + 16;
    }

    // The room kept free at the right so that title and subtitle stop before the trailing part. It
    // has to agree with what paintTrailing() draws and where place() puts the button and spinner,
    // otherwise they overlap the text.
    int trailingWidth() const
    {
        switch (m_entry.kind) {
        case EntryKind::Current:
            return badgeWidth() + kDevicesPageIconGap;
        case EntryKind::Session:
            return kCloseButton + kDevicesPageIconGap;
        case EntryKind::Link:
            return kDevicesPageIconSize;
        case EntryKind::Logout:
            // Room for the spinner is taken only while it shows, 16 + 12 = 28 px; the rest of the
            // time the title may use the whole width.
            return loggingOut && *loggingOut ? kDevicesPageRowSpinner + kDevicesPageIconGap : 0;
        default:
            return 0;
        }
    }

    void paintHeader(QPainter &p, const AppTheme &theme) const
    {
        p.setFont(rowFonts().header);
        p.setPen(theme.secondaryText);
        // Title and count share one rectangle, one aligned left and the other right, and both rest
        // 6 px above the row's bottom edge. The upper case exists only in the painting; the entry
        // keeps its own spelling.
        const QRect text(kCardInset + kDevicesPageRowPadding, 0,
                         width() - 2 * (kCardInset + kDevicesPageRowPadding), height() - 6);
        p.drawText(text, Qt::AlignLeft | Qt::AlignBottom, m_entry.title.toUpper());
        if (!m_entry.trailing.isEmpty()) {
            p.drawText(text, Qt::AlignRight | Qt::AlignBottom, m_entry.trailing);
        }
    }

    void paintCard(QPainter &p, const AppTheme &theme) const
    {
        const QRectF card(kCardInset, 0, width() - 2 * kCardInset, height());
        QPainterPath path;
        // Each row paints its own slice of the card and rounds just the corners at the card's
        // ends. With a radius of 0 the curve collapses into its corner point, so neighbouring rows
        // meet with square edges and read as one card.
        const double top = m_entry.firstInCard ? kDevicesPageCardRadius : 0;
        const double bottom = m_entry.lastInCard ? kDevicesPageCardRadius : 0;
        path.moveTo(card.left() + top, card.top());
        path.lineTo(card.right() - top, card.top());
        path.quadTo(card.topRight(), QPointF(card.right(), card.top() + top));
        path.lineTo(card.right(), card.bottom() - bottom);
        path.quadTo(card.bottomRight(), QPointF(card.right() - bottom, card.bottom()));
        path.lineTo(card.left() + bottom, card.bottom());
        path.quadTo(card.bottomLeft(), QPointF(card.left(), card.bottom() - bottom));
        path.lineTo(card.left(), card.top() + top);
        path.quadTo(card.topLeft(), QPointF(card.left() + top, card.top()));
        p.fillPath(path, theme.card.background);
    }

    void paintTrailing(QPainter &p, const AppTheme &theme) const
    {
        // Only the badge of Current and the arrow of Link are painted here. The close button and
        // the logout spinner are child widgets, placed by place() against this same right edge.
        const int right = width() - kCardInset - kDevicesPageRowPadding;
        if (m_entry.kind == EntryKind::Current) {
            const int w = badgeWidth();
            const QRectF badge(right - w, (height() - kDevicesPageBadgeHeight) / 2.0, w,
                               kDevicesPageBadgeHeight);
            const QColor green = QColor::fromRgb(settings_colors::kSwitchGreen);
            p.setPen(Qt::NoPen);
            p.setBrush(devicesPageWithAlpha(green, kDevicesPageBadgeFillAlpha));
            p.drawRoundedRect(badge, kDevicesPageBadgeHeight / 2.0, kDevicesPageBadgeHeight / 2.0);
            p.setBrush(green);
            p.drawEllipse(
                QRectF(badge.left() + 8, badge.center().y() - kBadgeDot / 2.0, kBadgeDot, kBadgeDot));
            p.setPen(green);
            p.setFont(rowFonts().badge);
            // The text starts 8 + 6 + 6 = 20 px into the badge, after the margin, dot and gap that
            // badgeWidth() counted.
            p.drawText(badge.adjusted(8 + kBadgeDot + 6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                       m_entry.trailing);
        } else if (m_entry.kind == EntryKind::Link) {
            QPen pen(theme.secondaryText, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            p.setPen(pen);
            const double cx = right - kDevicesPageIconSize / 2.0;
            const double cy = height() / 2.0;
            p.drawPolyline(QList<QPointF>{{cx - 2, cy - 5}, {cx + 3, cy}, {cx - 2, cy + 5}});
        }
    }

    // Positions both children whether they are visible or not. They share the right edge and never
    // show together, since one belongs to Session and the other to Logout.
    void place()
    {
        const int right = width() - kCardInset - kDevicesPageRowPadding;
        m_close->move(right - kCloseButton, (height() - kCloseButton) / 2);
        m_spinner->setGeometry(right - kDevicesPageRowSpinner, (height() - kDevicesPageRowSpinner) / 2,
                               kDevicesPageRowSpinner, kDevicesPageRowSpinner);
    }

    DevicesEntry m_entry;
    CloseSessionButton *m_close;
    ProgressSpinner *m_spinner;
};

// Connects the list to the rows: it gives each new row the tap handler and the logout flag, and
// fills rows from the model. It keeps plain pointers to the model and the page's flag and owns
// neither, so both must stay valid while the list uses it.
class DevicesDelegate : public LazyListDelegate {
public:
    DevicesDelegate(DevicesModel *model, const bool *loggingOut,
                    std::function<void(const DevicesEntry &)> onTap)
        : m_model(model)
        , m_loggingOut(loggingOut)
        , m_onTap(std::move(onTap))
    {
    }
    // The row number goes unused: one widget class draws each kind, and bindRow() decides what it
    // shows.
    QWidget *createRow(int, QWidget *parent) override
    {
        auto *row = new DevicesRow(parent);
        row->onTap = m_onTap;
        row->loggingOut = m_loggingOut;
        return row;
    }
    void bindRow(QWidget *row, const QModelIndex &index) override
    {
        static_cast<DevicesRow *>(row)->bind(m_model->entry(index.row()));
    }
    // Tells the height without building a row. A hint gets the plain 52 px here, a mere estimate,
    // because its true height is known only after its text has been wrapped in bind().
    int estimatedHeight(const QModelIndex &index, int) const override
    {
        switch (m_model->entry(index.row()).kind) {
        case EntryKind::Gap:
            return kGapHeight;
        case EntryKind::Header:
            return kDevicesPageHeaderHeight;
        case EntryKind::Current:
        case EntryKind::Session:
            return kDeviceRowHeight;
        default:
            return kPlainRowHeight;
        }
    }

private:
    DevicesModel *m_model;
    const bool *m_loggingOut;
    std::function<void(const DevicesEntry &)> m_onTap;
};

// The pull-to-refresh's reload: the page may be gone by the time the refresh runs.
QCoro::Task<> reloadPage(QPointer<DevicesPage> page)
{
    // This covers a page that went before the reload began; loadDevices() makes its own check
    // after the request.
    if (page) {
        QCoro::Task<> reload = page->loadDevices();
        co_await reload;
    }
}

} // namespace

DevicesPage::DevicesPage(Presentation presentation, QWidget *parent)
    : QWidget(parent)
    , m_presentation(presentation)
{
    setObjectName(u"devicesPage"_s);

    // Only a standalone page has its own title bar and back button. Code that runs for both
    // presentations has to test m_titleBar first, as applyTheme() does.
    if (presentation == Presentation::Standalone) {
        m_titleBar = new QWidget(this);
        m_titleBar->setObjectName(u"devicesTitleBar"_s);
        m_titleBar->setFixedHeight(kDevicesPageTitleBarHeight);
        m_titleBar->setAutoFillBackground(true);
        m_back = new CircleIconButton(Glyph::Back, kDevicesPageBackButton, kDevicesPageBackIcon, m_titleBar);
        m_back->setObjectName(u"devicesBackButton"_s);
        m_title = new QLabel(m_titleBar);
        m_title->setObjectName(u"devicesTitle"_s);
        m_title->setAlignment(Qt::AlignCenter);
        auto *bar = new QHBoxLayout(m_titleBar);
        bar->setContentsMargins(kCardInset / 2, 0, kCardInset / 2, 0);
        bar->addWidget(m_back);
        bar->addWidget(m_title, 1);
        // An empty space as wide as the back button, on the other side, keeps the title centred in
        // the whole bar.
        bar->addSpacing(kDevicesPageBackButton);
        connect(m_back, &QAbstractButton::clicked, this, &DevicesPage::goBack);
    }

    // Created without a parent; adding it to the stack below hands over its ownership.
    m_loadingView = new QWidget;
    m_loadingView->setObjectName(u"devicesLoading"_s);
    auto *loading = new QVBoxLayout(m_loadingView);
    loading->addStretch();
    loading->addWidget(new ProgressSpinner(kDevicesPageLoadingSpinner, m_loadingView), 0, Qt::AlignHCenter);
    loading->addStretch();

    m_model = new DevicesModel(this);
    m_list = new LazyListView;
    m_list->setObjectName(u"devicesList"_s);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->viewport()->setAutoFillBackground(false);
    // The rows read m_loggingOut through this pointer, so the flag must stay a member of the page
    // and not become a local copy.
    m_list->setDelegate(
        std::make_unique<DevicesDelegate>(m_model, &m_loggingOut, [this](const DevicesEntry &entry) {
            switch (entry.kind) {
            case EntryKind::Session:
                // terminateDevice() takes the device by value, so the coroutine keeps its own copy
                // when the row is bound to another entry while the dialog is open.
                spawn(kDevicesPageArea, terminateDevice(entry.device));
                break;
            case EntryKind::Link:
                showScanHint();
                break;
            case EntryKind::TerminateAll:
                spawn(kDevicesPageArea, terminateAllOtherDevices());
                break;
            case EntryKind::Logout:
                // Keeps a second confirmation from opening while a logout runs; performLogout()
                // tests the flag again for a dialog that was already open.
                if (!m_loggingOut) {
                    spawn(kDevicesPageArea, showLogoutConfirm());
                }
                break;
            default:
                break;
            }
        }));
    m_list->setModel(m_model);
    m_refresh = new QQRefreshControl(m_list, [this] { return reloadPage(QPointer<DevicesPage>(this)); });
    m_refresh->setObjectName(u"devicesRefresh"_s);

    m_stack = new QStackedWidget(this);
    m_stack->addWidget(m_loadingView);
    m_stack->addWidget(m_refresh);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (m_titleBar) {
        column->addWidget(m_titleBar);
    }
    column->addWidget(m_stack, 1);

    m_version = providerContainer().watch(appVersionProvider, [this] { rebuild(); });
    // Both reads start on a later turn of the event loop, after the constructor has finished. The
    // call is tied to this page, so it is dropped if the page is deleted first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            spawn(kDevicesPageArea, readComputerName());
            spawn(kDevicesPageArea, loadDevices());
        },
        Qt::QueuedConnection);
    // The entries hold translated text, so a new language needs rebuild(), not just a repaint.
    followThemeAndLanguage(this, [this] {
        applyTheme();
        rebuild();
    });
}

DevicesPage::~DevicesPage() = default;

// Describes this machine from local knowledge alone, for use when the server has not given a
// current device or has given it without a name. Without the platform service the type comes from
// DeviceService, and until the computer's name is read a translated general name takes its place.
DeviceInfo DevicesPage::thisComputer() const
{
    DeviceInfo device;
    const auto *info = platform().find<DeviceInfoService>();
    device.deviceType = info ? info->platform() : DeviceService::instance().deviceType();
    device.deviceName = m_computerName.isEmpty() ? nimbrel::tr(u"st_device_desktop"_s) : m_computerName;
    device.isCurrent = true;
    device.lastActive = clock().now();
    return device;
}

QCoro::Task<> DevicesPage::readComputerName()
{
    auto *info = platform().find<DeviceInfoService>();
    if (!info) {
        co_return;
    }
    const QPointer<DevicesPage> self(this);
    QCoro::Task<QString> reading = info->computerName();
    const QString name = co_await reading;
    // An empty name is dropped, so the translated general name stays in use.
    if (self && !name.isEmpty()) {
        m_computerName = name;
        rebuild();
    }
}

QCoro::Task<> DevicesPage::loadDevices()
{
    // Without a provider container there is no API client to ask, so the load ends before anything
    // changes.
    NIMBREL_CHECK(hasProviderContainer(), co_return );
    const QPointer<DevicesPage> self(this);
    QCoro::Task<ApiResponse<Json>> request =
        providerContainer().read(apiClientProvider).get(kDevicesPageDevicesPath);
    const ApiResponse<Json> reply = co_await request;
    if (!self) {
        co_return;
    }
    // Cleared on failure too, so the spinner gives way to a list in any case: the devices loaded
    // before, or just this computer. It is not set again for a reload, so a pull to refresh leaves
    // the list in view.
    m_loading = false;
    if (reply.isSuccess() && reply.data) {
        std::optional<QList<DeviceInfo>> devices = devicesFromData(*reply.data, clock().now());
        // No value means the reply could not be read; m_devices and m_current then keep what they
        // had.
        if (devices) {
            m_devices = std::move(*devices);
            const auto current = std::find_if(m_devices.cbegin(), m_devices.cend(),
                                              [](const DeviceInfo &d) { return d.isCurrent; });
            if (current != m_devices.cend()) {
                m_current = *current;
            } else if (!m_devices.isEmpty()) {
                m_current = m_devices.first();
            } else {
                m_current = thisComputer();
            }
        } else {
            log(kDevicesPageArea, u"device list unreadable: a session of the wrong shape"_s);
        }
    }
    rebuild();
}

// Asks first, then ends one session on the server and takes it out of the local list. The list
// changes only after the server has agreed, so a refused or failed request leaves the row where it
// was.
QCoro::Task<> DevicesPage::terminateDevice(DeviceInfo device)
{
    alertFeedback().haptic(HapticKind::Medium);
    const QPointer<DevicesPage> self(this);
    // The name is worked out before the dialog opens, and is the same title the session's row
    // shows.
    const QString name = sessionTitle(device);
    QCoro::Task<bool> asking =
        askToConfirm(this, {.name = u"terminateDevice"_s,
                            .title = nimbrel::tr(u"terminate_device_session"_s),
                            .message = nimbrel::tr(u"st_confirm_terminate_named"_s, {{u"name"_s, name}}),
                            .action = nimbrel::tr(u"terminate"_s),
                            .actionColor = QColor::fromRgb(settings_colors::kDangerRed)});
    const bool yes = co_await asking;
    if (!self || !yes) {
        co_return;
    }
    const std::optional<QString> path = apiPath(kDevicePath, {device.deviceId});
    if (!path) {
        log(kDevicesPageArea, u"a session without a device id cannot be ended"_s);
        co_return;
    }
    QCoro::Task<ApiResponse<Json>> request = providerContainer().read(apiClientProvider).del(*path);
    const ApiResponse<Json> reply = co_await request;
    if (!self) {
        co_return;
    }
    if (reply.isSuccess()) {
        // Matches by device id rather than by position, as a refresh may have replaced or
        // reordered the list while the dialog or the request was open. No reload is needed after
        // this.
        m_devices.removeIf([&](const DeviceInfo &d) { return d.deviceId == device.deviceId; });
        rebuild();
        showSnack(this, nimbrel::tr(u"device_session_terminated"_s));
    } else if (reply.code == -1) {
        // Only code -1 shows the user an error with the reply's message; other refusals go to the
        // log.
        showSnack(
            this,
            nimbrel::tr(u"st_operation_failed_detail"_s, {{u"error"_s, reply.message.value_or(QString())}}),
            SnackBarKind::Error);
    } else {
        log(kDevicesPageArea, u"ending a session refused (code %1)"_s.arg(reply.code));
    }
}

QCoro::Task<> DevicesPage::terminateAllOtherDevices()
{
    alertFeedback().haptic(HapticKind::Medium);
    const QPointer<DevicesPage> self(this);
    QCoro::Task<bool> asking =
        askToConfirm(this, {.name = u"terminateAll"_s,
                            .title = nimbrel::tr(u"terminate_all_other_devices"_s),
                            .message = nimbrel::tr(u"confirm_terminate_all"_s),
                            .action = nimbrel::tr(u"terminate_all"_s),
                            .actionColor = QColor::fromRgb(settings_colors::kDangerRed)});
    const bool yes = co_await asking;
    if (!self || !yes) {
        co_return;
    }
    QCoro::Task<ApiResponse<Json>> request =
        providerContainer().read(apiClientProvider).post(kDevicesPageTerminateOthersPath);
    const ApiResponse<Json> reply = co_await request;
    if (!self) {
        co_return;
    }
    if (reply.isSuccess()) {
        // Mirrors the server's result locally by keeping just the devices marked as current.
        // rebuild() then finds no others, so the row for ending them disappears and the NoOthers
        // line takes the place of the sessions.
        m_devices.removeIf([](const DeviceInfo &d) { return !d.isCurrent; });
        rebuild();
        showSnack(this, nimbrel::tr(u"all_devices_terminated"_s));
    } else if (reply.code == -1) {
        showSnack(this, nimbrel::tr(u"operation_failed"_s) + u": "_s + reply.message.value_or(QString()),
                  SnackBarKind::Error);
    } else {
        log(kDevicesPageArea, u"ending the other sessions refused (code %1)"_s.arg(reply.code));
    }
}

QCoro::Task<> DevicesPage::showLogoutConfirm()
{
    alertFeedback().haptic(HapticKind::Medium);
    const QPointer<DevicesPage> self(this);
    QCoro::Task<bool> asking = askToLogOut(this);
    const bool yes = co_await asking;
    if (self && yes) {
        QCoro::Task<> logout = performLogout();
        co_await logout;
    }
}

// Runs the sign-out once. The flag is set before the first wait, so another call meanwhile returns
// at once. After success it stays set, and the logout row keeps its busy look until the router has
// left the page.
QCoro::Task<> DevicesPage::performLogout()
{
    if (m_loggingOut) {
        co_return;
    }
    NIMBREL_CHECK(hasProviderContainer(), co_return );
    m_loggingOut = true;
    // Binds the logout row again so that its spinner appears; the title and the reserved width
    // read the flag themselves.
    rebuild();
    alertFeedback().haptic(HapticKind::Medium);
    const QPointer<DevicesPage> self(this);
    ProviderContainer &container = providerContainer();
    try {
        // The conversation and contact lists go first, so nothing of this account shows while the
        // sign-out runs.
        for (const SignOutStep &step : signOutSteps()) {
            // Only these two steps are run here, in the order signOutSteps() lists them, and
            // before the first wait.
            if (step.order == SignOutOrder::ChatList || step.order == SignOutOrder::ContactList) {
                step.run(container);
            }
        }
        QCoro::Task<> logout = container.read(authServiceProvider).logout();
        co_await logout;
    } catch (const std::exception &error) {
        // Failure makes the page usable again: the flag is cleared before rebuild(), which binds
        // the logout row from it, and the user may retry. If the page has gone there is nothing to
        // restore or show.
        if (self) {
            m_loggingOut = false;
            rebuild();
            SnackBarHost::show(this,
                               SnackBarOptions(nimbrel::tr(u"st_logout_failed"_s,
                                                           {{u"error"_s, QString::fromUtf8(error.what())}}))
                                   .withKind(SnackBarKind::Error));
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    // A page outside a router stays where it is.
    if (Router *router = AppNavigation::routerOf(this)) {
        router->go(kDevicesPageLoginLocation);
    }
}

void DevicesPage::showScanHint()
{
    alertFeedback().haptic(HapticKind::Selection);
    showSnack(this, nimbrel::tr(u"st_scan_on_phone_hint"_s));
}

QString DevicesPage::versionText() const
{
    const QString name = nimbrel::tr(u"app_name"_s);
    // Until the version has been read, or if reading fails, the subtitle shows the app name alone,
    // with no space left hanging. The watch on appVersionProvider rebuilds the list when that
    // state changes.
    if (m_version && m_version->state().phase == AppVersionState::Phase::Ready && m_version->state().value) {
        return name + u' ' + m_version->state().value->version;
    }
    return name;
}

void DevicesPage::rebuild()
{
    // Several callbacks lead here, so a call without a model is simply ignored.
    if (!m_model) {
        return;
    }
    m_stack->setCurrentWidget(m_loading ? m_loadingView : static_cast<QWidget *>(m_refresh));
    // Until a load has set m_current, the local description stands in, made afresh each time so
    // that a computer name read later appears.
    const DeviceInfo current = m_current.value_or(thisComputer());
    QList<DeviceInfo> others;
    for (const DeviceInfo &device : m_devices) {
        if (!device.isCurrent) {
            others.append(device);
        }
    }
    const QDateTime now = clock().now();

    QList<DevicesEntry> entries;
    // The fixed lines number 13 when there are other devices and 12 when there are none, so 16
    // extra places avoid growing the list while it is filled.
    entries.reserve(others.size() + 16);
    const auto header = [&](const QString &key, const QString &trailing = {}) {
        entries.append({.kind = EntryKind::Header, .title = nimbrel::tr(key), .trailing = trailing});
    };
    const auto hint = [&](const QString &key) {
        entries.append({.kind = EntryKind::Hint, .title = nimbrel::tr(key)});
    };
    // Adds a card of one row: being both first and last, it gets four rounded corners and no
    // divider.
    const auto single = [&](DevicesEntry entry) {
        entry.firstInCard = true;
        entry.lastInCard = true;
        entries.append(std::move(entry));
    };

    header(u"current_device"_s);
    // The system's text is empty on this platform, so it is left out with its separator.
    QString subtitle = versionText();
    if (!current.ip.isEmpty()) {
        subtitle += kDevicesPageSeparator + current.ip;
    }
    single({.kind = EntryKind::Current,
            .title = current.deviceName.isEmpty() ? thisComputer().deviceName : current.deviceName,
            .subtitle = subtitle,
            .trailing = nimbrel::tr(u"online"_s),
            .device = current});

    header(u"link_new_device"_s);
    single({.kind = EntryKind::Link,
            .title = nimbrel::tr(u"scan_qr_code"_s),
            .subtitle = nimbrel::tr(u"login_to_other_device"_s)});
    hint(u"scan_qr_code_hint"_s);

    // The count leaves out the device marked as current, which has its own card above.
    header(u"active_sessions"_s, QString::number(others.size()) + u' ' + nimbrel::tr(u"devices_count"_s));
    if (others.isEmpty()) {
        single({.kind = EntryKind::NoOthers, .title = nimbrel::tr(u"no_other_devices"_s)});
    }
    // The sessions form one card. Of three, the first rounds the top, the second nothing and the
    // third the bottom; a lone session has i == 0 == size - 1 and rounds both.
    for (qsizetype i = 0; i < others.size(); ++i) {
        const DeviceInfo &device = others[i];
        const QString address = device.ip.isEmpty() ? nimbrel::tr(u"st_unknown_ip"_s) : device.ip;
        entries.append({.kind = EntryKind::Session,
                        .title = sessionTitle(device),
                        .subtitle = address + kDevicesPageSeparator + lastActiveText(device.lastActive, now),
                        .device = device,
                        .firstInCard = i == 0,
                        .lastInCard = i == others.size() - 1});
    }
    hint(u"suspicious_device_hint"_s);

    // With nobody else signed in there is nothing to end, so the action goes along with its gap.
    if (!others.isEmpty()) {
        entries.append({.kind = EntryKind::Gap});
        single({.kind = EntryKind::TerminateAll, .title = nimbrel::tr(u"terminate_all_other_devices"_s)});
    }
    entries.append({.kind = EntryKind::Gap});
    single({.kind = EntryKind::Logout, .title = nimbrel::tr(u"logout"_s)});
    hint(u"logout_hint"_s);
    entries.append({.kind = EntryKind::Gap});

    m_entries = entries;
    m_model->setEntries(entries);
}

void DevicesPage::goBack()
{
    // Looks upwards for the nearest Navigator and stops there even if it cannot pop, so an outer
    // navigator never loses a page through this button.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *navigator = qobject_cast<Navigator *>(w)) {
            if (navigator->canPop()) {
                navigator->maybePop();
            }
            return;
        }
    }
}

void DevicesPage::applyTheme()
{
    const AppTheme &theme = AppTheme::current();
    // The window colour of the palette is painted only when the widget fills its own background,
    // so the two settings belong together.
    setAutoFillBackground(true);
    QPalette page = palette();
    page.setColor(QPalette::Window, theme.groupedBackground);
    setPalette(page);
    if (m_titleBar) {
        QPalette bar = m_titleBar->palette();
        bar.setColor(QPalette::Window, theme.colors.background);
        m_titleBar->setPalette(bar);
        // The title is set here and not in the constructor because this runs again on a change of
        // language.
        m_title->setText(nimbrel::tr(u"devices"_s));
        m_title->setFont(pixelFont(kDevicesPageTitlePx, QFont::DemiBold));
        QPalette title = m_title->palette();
        title.setColor(QPalette::WindowText, theme.textColor);
        m_title->setPalette(title);
    }
    // The rows read the theme as they paint, so new colours reach them through a repaint.
    m_list->viewport()->update();
}

} // namespace nimbrel
