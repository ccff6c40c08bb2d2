#include "core/widgets/follow_theme_and_language.h"

#include "core/i18n/app_language.h"
#include "core/i18n/language_notifier.h"
#include "core/state/provider_container.h"
#include "core/state/subscription.h"
#include "core/theme/theme_service.h"
#include "core/utils/check.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

#include <utility>

namespace nimbrel {
namespace {

// Lives as a child of the screen, so the language subscription ends with it.
class ThemeAndLanguageFollower : public QObject {
public:
    ThemeAndLanguageFollower(QWidget *screen, std::function<void()> refresh)
        : QObject(screen)
        , m_refresh(std::move(refresh))
    {
        connect(&ThemeService::instance(), &ThemeService::themeChanged, this, [this] { m_refresh(); });
        screen->installEventFilter(this);
        NIMBREL_CHECK(hasProviderContainer(), return );
        m_language =
            providerContainer().listen(languageProvider, [this](const AppLanguage &) { m_refresh(); });
    }

protected:
    // Moving a screen under the application's style sheet polishes its widgets again, which puts
    // back the fonts and colours they had when first polished (a screen built before it is placed,
    // as the navigator and modal routes do). Styling once more after the move keeps its own.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ParentChange) {
            QMetaObject::invokeMethod(
                this, [this] { m_refresh(); }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_refresh;
    Subscription m_language;
};

} // namespace

void followThemeAndLanguage(QWidget *screen, std::function<void()> retranslateAndRestyle)
{
    retranslateAndRestyle();
    new ThemeAndLanguageFollower(screen, std::move(retranslateAndRestyle));
}

} // namespace nimbrel
