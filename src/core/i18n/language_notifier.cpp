/*
 * Keeps the interface language as notifier state and ties it to the preference store. Construction
 * restores the language from the stored code, and later changes come in through setLanguage. Both
 * paths end in apply, the one place that touches the global AppLocalizations and the notifier
 * state.
 */
#include "core/i18n/language_notifier.h"

#include "core/i18n/app_localizations.h"
#include "core/platform/platform_service.h"
#include "core/platform/plugin_registry.h"
#include "core/platform/preference_store.h"
#include "core/utils/async.h"
#include "core/utils/log.h"

using namespace Qt::StringLiterals;

// Writing the language that is already in effect must not tell the watchers again.
static_assert(std::equality_comparable<nimbrel::AppLanguage>);

namespace nimbrel {

LanguageNotifier::LanguageNotifier()
    : Notifier<AppLanguage>(AppLanguage::zhCN)
{
    loadLanguage();
}

QString LanguageNotifier::preferenceKey()
{
    return u"app_language"_s;
}

void LanguageNotifier::loadLanguage()
{
    PreferenceStore *prefs = platformService<PreferenceStore>();
    if (!prefs) {
        log(u"I18n", u"preference store not available; keeping the default language"_s);
        return;
    }
    const PrefRead<QString> stored = prefs->getString(preferenceKey());
    if (stored.wrongType) {
        log(u"I18n", u"stored language is unreadable; keeping the default language"_s);
        return;
    }
    // Only a choice that was never stored leads to the system language. That result is not written
    // back, so the system is asked again at each start until setLanguage stores something.
    apply(stored.has() ? AppLanguage::fromCode(*stored.value) : AppLanguage::fromSystem());
}

void LanguageNotifier::apply(AppLanguage language)
{
    // After disposal neither the global texts nor the state change, though setLanguage still goes
    // on to store the choice.
    if (isDisposed()) {
        return;
    }
    AppLocalizations::setCurrent(language);
    setState(language);
}

QCoro::Task<bool> LanguageNotifier::setLanguage(AppLanguage language)
{
    apply(language);
    PreferenceStore *prefs = platformService<PreferenceStore>();
    if (!prefs) {
        log(u"I18n", u"preference store not available; the language is not stored"_s);
        co_return false;
    }
    const QString code = language.code();
    auto setStringTask = prefs->setString(preferenceKey(), code);
    const bool stored = co_await setStringTask;
    if (!stored) {
        log(u"I18n", u"storing the language \"%1\" failed"_s.arg(code));
    }
    co_return stored;
}

} // namespace nimbrel
