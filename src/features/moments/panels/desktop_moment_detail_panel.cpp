/*
 * Puts a moment's detail page under a title bar in one column without margins. The page gets the
 * moment once, at construction; theme and language changes come in later through one callback that
 * refreshes the title bar.
 */
#include "features/moments/panels/desktop_moment_detail_panel.h"

#include "core/i18n/app_localizations.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/presentation.h"
#include "features/moments/pages/moment_detail_page.h"
#include "shared/widgets/desktop/desktop_panel_title_bar.h"

#include <QVBoxLayout>

namespace nimbrel {

DesktopMomentDetailPanel::DesktopMomentDetailPanel(const Moment &moment, QWidget *parent)
    : QWidget(parent)
    , m_titleBar(new DesktopPanelTitleBar(nimbrel::tr(QStringLiteral("moment_detail")), this))
{
    setObjectName(QStringLiteral("desktopMomentDetailPanel"));
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_titleBar);
    // Stretch 1 gives the page the height left under the title bar, and the layout makes this
    // panel its parent.
    layout->addWidget(new MomentDetailPage(moment, /*focusComment=*/false, Presentation::Embedded), 1);
    followThemeAndLanguage(this, [this] {
        retranslate();
        applyTheme();
    });
}

void DesktopMomentDetailPanel::retranslate()
{
    m_titleBar->setTitle(nimbrel::tr(QStringLiteral("moment_detail")));
}

void DesktopMomentDetailPanel::applyTheme()
{
    m_titleBar->applyTheme();
}

} // namespace nimbrel
