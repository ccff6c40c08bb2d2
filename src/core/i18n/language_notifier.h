#pragma once

#include "core/i18n/app_language.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"

#include <QCoroTask>

#include <memory>

namespace nimbrel {

class Ref;

// The interface language. It starts as simplified Chinese and at once restores the stored choice
// ("app_language" in the preference store), or, when none is stored, the language of the system.
// Every change sets AppLocalizations::current() before the watchers hear of it.
class LanguageNotifier : public Notifier<AppLanguage> {
    Q_OBJECT
public:
    LanguageNotifier();

    // Makes `language` the interface language at once, then stores the choice; false when storing
    // failed (the language stays in effect for this run).
    QCoro::Task<bool> setLanguage(AppLanguage language);

    // The preference key of the stored choice.
    static QString preferenceKey();

private:
    void loadLanguage();
    void apply(AppLanguage language);
};

inline const Provider<LanguageNotifier>
    languageProvider([](Ref &) { return std::make_unique<LanguageNotifier>(); }, "language");

} // namespace nimbrel
