#include "features/settings/panels/desktop_about_panel.h"

#include "core/i18n/app_localizations.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/widgets/follow_theme_and_language.h"
#include "features/settings/providers/app_version_provider.h"
#include "shared/widgets/desktop/desktop_panel_title_bar.h"
#include "shared/widgets/label_style.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace nimbrel {
namespace {

constexpr int kMarkSide = 100;
constexpr double kDesktopAboutPanelMarkRadius = 24;
constexpr double kMarkFillOpacity = 0.10;
constexpr int kInfoIconSize = 48;
constexpr double kInfoStroke = 4;
constexpr int kMarkToName = 20;
constexpr int kNameToVersion = 8;
constexpr int kVersionToCopyright = 32;
constexpr int kDesktopAboutPanelNameSize = 24;
constexpr int kDesktopAboutPanelNameWeight = 700;
constexpr int kCopyrightSize = 12;
constexpr double kFaintOpacity = 0.6;

// The rounded square with the information sign.
class AboutMark : public QWidget {
public:
    explicit AboutMark(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setFixedSize(kMarkSide, kMarkSide);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Read from the current theme at each paint, so the widget holds no colour that could go
        // stale.
        const QColor brand = AppTheme::current().brand();
        QColor fill = brand;
        fill.setAlphaF(float(kMarkFillOpacity));
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), kDesktopAboutPanelMarkRadius, kDesktopAboutPanelMarkRadius);
        painter.fillPath(tile, fill);

        // An "i" in a circle, drawn to fit a square of the icon size.
        const QRectF icon((kMarkSide - kInfoIconSize) / 2.0, (kMarkSide - kInfoIconSize) / 2.0, kInfoIconSize,
                          kInfoIconSize);
        // 48 / 12 gives an inset of 4, so the circle is 40 across. The pen is centred on that
        // outline and adds 2 outside it, which keeps the stroke within the 48 square.
        const double inset = kInfoIconSize / 12.0;
        painter.setPen(QPen(brand, kInfoStroke, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(icon.adjusted(inset, inset, -inset, -inset));
        const QPointF c = icon.center();
        // The sign is laid out on a 24-unit grid, here 2 pixels a unit. With the centre at 50, the
        // stem runs from y 48 to 60 and the dot sits at y 40 with radius 2.4.
        const double unit = kInfoIconSize / 24.0;
        painter.drawLine(QPointF(c.x(), c.y() - unit), QPointF(c.x(), c.y() + 5 * unit));
        // The dot is filled without an outline; the 4-wide pen would otherwise enlarge it.
        painter.setPen(Qt::NoPen);
        painter.setBrush(brand);
        painter.drawEllipse(QPointF(c.x(), c.y() - 5 * unit), kInfoStroke * 0.6, kInfoStroke * 0.6);
    }
};

} // namespace

DesktopAboutPanel::DesktopAboutPanel(QWidget *parent)
    : QWidget(parent)
    , m_titleBar(new DesktopPanelTitleBar(QString(), this))
    , m_mark(new AboutMark(this))
    , m_name(new QLabel(this))
    , m_version(new QLabel(this))
    , m_versionGap(new QWidget(this))
    , m_copyright(new QLabel(this))
{
    setObjectName(QStringLiteral("desktopAboutPanel"));
    setAutoFillBackground(true);
    m_name->setObjectName(QStringLiteral("aboutAppName"));
    m_version->setObjectName(QStringLiteral("aboutVersion"));
    m_copyright->setObjectName(QStringLiteral("aboutCopyright"));
    for (QLabel *label : {m_name, m_version, m_copyright}) {
        label->setAlignment(Qt::AlignCenter);
    }
    m_copyright->setWordWrap(true);
    // The gap is a widget rather than layout spacing because updateVersion() has to hide it.
    m_versionGap->setFixedHeight(kNameToVersion);

    auto *body = new QVBoxLayout;
    body->setSpacing(0);
    // This stretch and the equal one at the end share the spare height, which centres the column.
    body->addStretch(1);
    body->addWidget(m_mark, 0, Qt::AlignHCenter);
    body->addSpacing(kMarkToName);
    body->addWidget(m_name);
    body->addWidget(m_versionGap);
    body->addWidget(m_version);
    body->addSpacing(kVersionToCopyright);
    body->addWidget(m_copyright);
    body->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_titleBar);
    layout->addLayout(body, 1);

    m_appVersion = providerContainer().watch(appVersionProvider, [this] { updateVersion(); });
    followThemeAndLanguage(this, [this] {
        retranslate();
        applyTheme();
    });
    updateVersion();
}

DesktopAboutPanel::~DesktopAboutPanel() = default;

QString DesktopAboutPanel::versionText() const
{
    // isHidden() reflects the explicit setVisible() call, whereas isVisible() would also be false
    // while the panel itself is not on screen.
    return m_version->isHidden() ? QString() : m_version->text();
}

void DesktopAboutPanel::updateVersion()
{
    QString text;
    // Text stays empty unless the watch is set, the phase is Ready and a value is present. Version
    // 1.4.0 with build 27 reads "v1.4.0+27".
    if (m_appVersion) {
        const AppVersionState &state = m_appVersion->state();
        if (state.phase == AppVersionState::Phase::Ready && state.value) {
            text = QStringLiteral("v") + state.value->version + QLatin1Char('+') + state.value->buildNumber;
        }
    }
    m_version->setText(text);
    // An empty line takes no space: neither the text nor the gap above it.
    m_version->setVisible(!text.isEmpty());
    m_versionGap->setVisible(!text.isEmpty());
}

void DesktopAboutPanel::retranslate()
{
    m_titleBar->setTitle(nimbrel::tr(QStringLiteral("about")));
    m_name->setText(nimbrel::tr(QStringLiteral("app_name")));
    m_copyright->setText(nimbrel::tr(QStringLiteral("copyright")));
}

void DesktopAboutPanel::applyTheme()
{
    const AppTheme &theme = AppTheme::current();
    m_titleBar->applyTheme();
    styleLabel(m_name, kDesktopAboutPanelNameSize, kDesktopAboutPanelNameWeight, theme.textColor);
    styleLabel(m_version, theme.text(TextRole::BodySmall), theme.secondaryText);
    QColor faint = theme.secondaryText;
    // Scales the alpha the theme colour already has instead of replacing it: 0.8 becomes 0.48.
    faint.setAlphaF(float(faint.alphaF() * kFaintOpacity));
    styleLabel(m_copyright, kCopyrightSize, QFont::Normal, faint);
}

} // namespace nimbrel
