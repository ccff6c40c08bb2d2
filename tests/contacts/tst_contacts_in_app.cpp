/*
 * Starts the complete application once against the harness's own server, then checks the contacts
 * tab and the search for a new contact in it. Both tests share that one application, its manual
 * clock and the global provider container, so they run in declaration order and the second finds
 * the screen as the first left it. Each waits through settle, reads the widgets' state, and writes
 * screenshots along the way.
 */
#include "support/app_harness.h"
#include "support/manual_clock.h"
#include "support/screenshots.h"
#include "support/test_main.h"

#include <core/state/provider_container.h>
#include <core/theme/theme_service.h>
#include <features/contacts/pages/contacts_page.h>
#include <features/contacts/pages/new_contact_page.h>
#include <features/contacts/widgets/contact_list_view.h>
#include <shared/navigation/desktop_state.h>
#include <support/server/demo_data.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace nimbrel;
using namespace nimbrel::test;
using namespace std::chrono_literals;

// The contacts tab and the new-contact search in the whole application, signed in as a demo user
// of the local server, as `scripts/run` shows them.
class TestContactsInApp : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void contactsTabListsTheDemoContacts();
    void addButtonFindsAndSelectsAPublicGroup();

private:
    bool settle(const std::function<bool()> &condition) { return settleApp(*m_clock, condition); }
    template <class T> T *find(const QString &name = {}) const { return m_app->view().findChild<T *>(name); }

    ManualClock *m_clock = nullptr;
    AppHarness *m_app = nullptr;
};

void TestContactsInApp::initTestCase()
{
    // Both stay until the process ends, with the application they serve.
    m_clock = new ScopedManualClock();
    m_app = &AppHarness::create();
    m_app->view().resize(1100, 720);
    // The data and the stored session must be in place before start, which is what brings the
    // application up at /home already signed in.
    server::seedDemoData(m_app->server().backend());
    m_app->storeSession(u"alice"_s);
    m_app->start();
    QVERIFY(settle([this] { return m_app->location() == u"/home"_s; }));
}

void TestContactsInApp::contactsTabListsTheDemoContacts()
{
    providerContainer().read(desktopNavIndexProvider).set(qint64(DesktopNavEntry::Contacts));
    ContactsPage *page = nullptr;
    // The page is looked up anew on each try, since it may not exist until the tab has changed,
    // and its sections fill later still.
    QVERIFY(settle([&] {
        page = find<ContactsPage>();
        return page && page->isVisible() && page->sections().size() == 6;
    }));
    QStringList letters;
    for (const ContactSection &s : page->sections()) {
        letters.append(QString(s.letter));
    }
    QCOMPARE(letters, (QStringList{u"B"_s, u"C"_s, u"D"_s, u"E"_s, u"L"_s, u"N"_s}));
    // The official account carries its badge once the settings have arrived.
    const QString official = m_app->server().userId(u"nimbrel"_s);
    // Row names carry the backend's id for a user, while userId returns the key that user() takes,
    // hence the detour.
    const QString officialRow = u"contactRow_"_s + m_app->server().backend().user(official)->id;
    QVERIFY(settle([&] {
        auto *row = page->list()->viewport()->findChild<QWidget *>(officialRow, Qt::FindDirectChildrenOnly);
        return row && row->property("official").toBool();
    }));
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        ThemeService::instance().setThemeMode(mode);
        QVERIFY(settle([] { return true; }));
        QVERIFY(saveScreenshot(m_app->view(),
                               u"app_contacts_"_s + (mode == ThemeMode::Dark ? u"dark"_s : u"light"_s)));
    }
    // The theme service outlives this test, and the next one takes a screenshot too.
    ThemeService::instance().setThemeMode(ThemeMode::Light);
}

void TestContactsInApp::addButtonFindsAndSelectsAPublicGroup()
{
    // The button is on the contacts tab that the previous test opened; this test does not select
    // the tab itself.
    auto *add = find<QAbstractButton>(u"contactsAddButton"_s);
    QVERIFY(add);
    add->click();
    NewContactPage *search = nullptr;
    QVERIFY(settle([&] {
        search = find<NewContactPage>();
        return search && search->isVisible();
    }));
    search->searchField()->setText(u"trails"_s);
    // Typing alone starts no search: the debounce runs on the manual clock, so it has to be moved
    // on by hand. Checking shownQuery then ties the results to this text.
    m_clock->advance(NewContactPage::kDebounce);
    QVERIFY(settle([&] { return search->shownQuery() == u"trails" && search->results().size() == 1; }));
    QVERIFY(saveScreenshot(m_app->view(), u"app_new_contact_search"_s));

    const SearchResult group = search->results().first();
    QCOMPARE(group.type, u"group"_s);
    QWidget *row = nullptr;
    QVERIFY(settle([&] {
        row = search->resultList()->viewport()->findChild<QWidget *>(u"searchResultRow_"_s + group.id,
                                                                     Qt::FindDirectChildrenOnly);
        return row && row->isVisible();
    }));
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    ProviderContainer &c = providerContainer();
    // Nothing is awaited after the click, so the selection and the closed panel must both be there
    // as soon as it returns.
    QCOMPARE(c.read(selectedChatIdProvider).state(), std::optional<QString>(group.id));
    QVERIFY(c.read(desktopProfileProvider).state().isClosed());
}

NIMBREL_TEST_MAIN(TestContactsInApp)
#include "tst_contacts_in_app.moc"
