/*
 * Shows an animated picture and two centred lines of text over a gradient. The rail index is fixed
 * at construction and selects the texts through localisation keys. The constructor sets neither
 * text nor label colours: both come from the callback given to followThemeAndLanguage(), which
 * refreshes them together.
 */
#include "features/home/widgets/desktop_empty_state.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_theme.h"
#include "core/widgets/follow_theme_and_language.h"
#include "shared/widgets/label_style.h"
#include "shared/widgets/page_gradient_background.h"

#include <QLabel>
#include <QMovie>
#include <QVBoxLayout>

namespace nimbrel {
namespace {

const QString kDesktopEmptyStatePicture = QStringLiteral(":/assets/icons/chat/wink_3bcb645d.gif");
constexpr int kPictureSide = 100;
constexpr int kPictureToTitle = 20;
constexpr int kTitleToSubtitle = 8;
constexpr double kSubtitleOpacity = 0.7;

// Yields the middle part of a localisation key; an index outside 1 to 3, negative ones included,
// counts as chat.
QString wordFor(qint64 navIndex)
{
    switch (navIndex) {
    case 1:
        return QStringLiteral("contact");
    case 2:
        return QStringLiteral("moment");
    case 3:
        return QStringLiteral("settings");
    default:
        return QStringLiteral("chat");
    }
}

} // namespace

DesktopEmptyState::DesktopEmptyState(qint64 navIndex, QWidget *parent)
    : QWidget(parent)
    , m_navIndex(navIndex)
{
    setObjectName(QStringLiteral("desktopEmptyState"));
    m_background = PageGradientBackground::layer(this, AppTheme::current().isDark());

    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("emptyStatePicture"));
    m_picture->setFixedSize(kPictureSide, kPictureSide);
    m_picture->setAlignment(Qt::AlignCenter);
    // QLabel does not own its movie, so the movie is parented to this widget.
    m_movie = new QMovie(kDesktopEmptyStatePicture, QByteArray(), this);
    // If the animation cannot be read, the label stays empty but keeps its fixed size, so the
    // texts do not shift.
    if (m_movie->isValid()) {
        m_movie->setScaledSize(QSize(kPictureSide, kPictureSide));
        m_picture->setMovie(m_movie);
        m_movie->start();
    }

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("emptyStateTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_subtitle = new QLabel(this);
    m_subtitle->setObjectName(QStringLiteral("emptyStateSubtitle"));
    m_subtitle->setAlignment(Qt::AlignCenter);
    m_subtitle->setWordWrap(true);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    // Equal stretches above and below keep the group vertically centred.
    layout->addStretch(1);
    layout->addWidget(m_picture, 0, Qt::AlignHCenter);
    layout->addSpacing(kPictureToTitle);
    layout->addWidget(m_title);
    layout->addSpacing(kTitleToSubtitle);
    layout->addWidget(m_subtitle);
    layout->addStretch(1);

    // Registered last because the callback uses the background and both labels, which must exist
    // by then.
    followThemeAndLanguage(this, [this] {
        retranslate();
        applyTheme();
    });
}

// For example, index 1 with "sub" gives "desk_empty_contact_sub".
QString DesktopEmptyState::textKey(qint64 navIndex, const QString &part)
{
    return QStringLiteral("desk_empty_") + wordFor(navIndex) + QLatin1Char('_') + part;
}

QString DesktopEmptyState::title() const
{
    return m_title->text();
}

QString DesktopEmptyState::subtitle() const
{
    return m_subtitle->text();
}

void DesktopEmptyState::retranslate()
{
    m_title->setText(nimbrel::tr(textKey(m_navIndex, QStringLiteral("title"))));
    m_subtitle->setText(nimbrel::tr(textKey(m_navIndex, QStringLiteral("sub"))));
}

void DesktopEmptyState::applyTheme()
{
    const AppTheme &theme = AppTheme::current();
    m_background->setDark(theme.isDark());
    styleLabel(m_title, theme.text(TextRole::TitleSmall), theme.secondaryText);
    QColor faint = theme.secondaryText;
    // Scales the colour's own alpha instead of replacing it: an alpha of 0.6 becomes 0.42.
    faint.setAlphaF(float(faint.alphaF() * kSubtitleOpacity));
    styleLabel(m_subtitle, theme.text(TextRole::LabelSmall), faint);
}

} // namespace nimbrel
