#pragma once

// What the tests of the profile screens share: alice signed in on the local server with time on a
// manual clock, fake platform services over folders of their own, and a window with an overlay
// (snack bars, dialogs) holding the screen under test.

#include "support/fake_credential_store.h"
#include "support/fake_platform.h"
#include "support/signed_in_account.h"

#include <core/services/api/auth_service.h>
#include <core/theme/theme_service.h>
#include <core/utils/json.h>
#include <core/widgets/overlay_host.h>

#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace nimbrel::test {

struct ProfileScreens {
    std::unique_ptr<SignedInAccount> account;
    std::unique_ptr<FakePlatform> platform;
    std::unique_ptr<QTemporaryDir> dirs;
    std::unique_ptr<QWidget> window;

    // In the light theme.
    bool start()
    {
        if (!ThemeService::instance().isAttached()) {
            ThemeService::instance().attachToApplication();
        }
        ThemeService::instance().setThemeMode(ThemeMode::Light);
        account = std::make_unique<SignedInAccount>(QStringLiteral("alice"));
        platform = std::make_unique<FakePlatform>();
        platform->add<FakeCredentialStore>();
        dirs = std::make_unique<QTemporaryDir>();
        const AppDirectories folders = AppDirectories::under(dirs->path());
        platform->registry().setDirectories(folders);
        return account->isReady() && folders.ensureCreated();
    }

    void stop()
    {
        window.reset();
        account->server()->releaseHanging();
        platform.reset();
        account.reset();
        dirs.reset();
    }

    const std::optional<User> &user() const
    {
        return account->container().read(authServiceProvider).state().user;
    }

    // Changes the user on the server ("phone" included) and reloads it into the sign-in state.
    bool setUserFields(const Json &changes)
    {
        if (!std::holds_alternative<QString>(
                account->server().backend().updateUser(account->uuid(), changes))) {
            return false;
        }
        QCoro::Task<> reloading = account->container().read(authServiceProvider).getCurrentUser();
        QCoro::waitFor(reloading);
        return true;
    }

    // A new window of `size` showing `page` alone.
    template <typename Page> Page *open(Page *page, QSize size = QSize(720, 900))
    {
        window = std::make_unique<QWidget>();
        window->resize(size);
        OverlayHost::install(window.get());
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        page->setParent(window.get());
        layout->addWidget(page);
        window->show();
        return page;
    }

    int count(QByteArrayView method, const QString &path) const
    {
        return int(account->server()->requestsTo(method, path).size());
    }

    Json lastBody(QByteArrayView method, const QString &path) const
    {
        const auto requests = account->server()->requestsTo(method, path);
        return requests.isEmpty() || !requests.last().json ? Json() : *requests.last().json;
    }
};

} // namespace nimbrel::test
