/*
 * Checks the FAQ page through its own accessors and through widgets found by object name. init()
 * starts the shared ProfileScreens and switches the account to English before a test opens a page,
 * as the search words are tied to a language. The tests then type, click or open an answer and
 * read the result back, polling with waitUntil where the page answers later.
 */
#include "profile_screens.h"
#include "support/screenshots.h"
#include "support/test_main.h"
#include "support/test_server.h"

#include <core/i18n/app_localizations.h>
#include <core/i18n/language_notifier.h>
#include <core/state/provider_container.h>
#include <core/widgets/modal_route.h>
#include <core/widgets/snack_bar_host.h>
#include <features/settings/pages/faq_page.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace nimbrel;
using namespace nimbrel::test;
using namespace Qt::StringLiterals;

namespace {

constexpr auto kFaqPageWait = std::chrono::milliseconds(3000);

} // namespace

// The FAQ screen: the search narrows the cards and their counts, the clear button brings all back,
// a new language rebuilds the texts and the search, the answer sheet's two answers.
class TestFaqPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void theSearchNarrowsTheCardsAndTheirCounts();
    void noMatchShowsTheEmptyStateUntilCleared();
    void aNewLanguageRebuildsTheSearch();
    void theAnswersOfTheSheet();
    void screenshots();

private:
    // Goes through the account's languageProvider and blocks until the coroutine has finished, so
    // the change is made when this returns.
    void setLanguage(AppLanguage language)
    {
        QCoro::Task<bool> setting = m_s.account->container().read(languageProvider).setLanguage(language);
        QCoro::waitFor(setting);
    }
    FAQPage *open(Presentation presentation = Presentation::Embedded)
    {
        return m_s.open(new FAQPage(presentation), QSize(480, 860));
    }

    ProfileScreens m_s;
};

void TestFaqPage::init()
{
    QVERIFY(m_s.start());
    setLanguage(AppLanguage::en);
}

void TestFaqPage::cleanup()
{
    m_s.stop();
    // The current language is static state that outlives the account; it is put back to one fixed
    // value so that a test does not leave its own language behind.
    AppLocalizations::setCurrent(AppLanguage::zhCN);
}

void TestFaqPage::theSearchNarrowsTheCardsAndTheirCounts()
{
    FAQPage *page = open();
    QCOMPARE(page->cardCounts(), (QStringList{u"4"_s, u"3"_s, u"5"_s, u"4"_s, u"4"_s, u"4"_s}));
    QVERIFY(!page->clearButton()->isVisible());
    QTest::keyClicks(page->searchField(), u"delete"_s);
    QVERIFY(page->clearButton()->isVisible());
    QVERIFY(!page->showsEmptyState());
    int shown = 0;
    for (const QString &count : page->cardCounts()) {
        shown += count.toInt();
    }
    // The six counts above add up to 4+3+5+4+4+4 = 24 questions, so a sum below 24 proves that the
    // search dropped some, and one above 0 that it kept some.
    QVERIFY(shown > 0 && shown < 24);
    QCOMPARE(page->cardCounts().size(), page->shownCategories().size());
}

void TestFaqPage::noMatchShowsTheEmptyStateUntilCleared()
{
    FAQPage *page = open();
    page->searchField()->setText(u"zzqx"_s);
    QVERIFY(page->showsEmptyState());
    QVERIFY(page->findChild<QWidget *>(u"faqEmpty"_s)->isVisible());
    QTest::mouseClick(page->clearButton(), Qt::LeftButton);
    QVERIFY(page->searchField()->text().isEmpty());
    QCOMPARE(page->shownCategories().size(), 6);
}

void TestFaqPage::aNewLanguageRebuildsTheSearch()
{
    FAQPage *page = open();
    // This Chinese word matches nothing in the English texts. The field is not touched again, so
    // the results after the switch come from the same search over the rebuilt texts.
    page->searchField()->setText(u"设备"_s);
    QVERIFY(page->showsEmptyState());
    setLanguage(AppLanguage::zhCN);
    QVERIFY(TestServer::waitUntil([page] { return !page->showsEmptyState(); }, kFaqPageWait));
    QCOMPARE(page->shownCategories().first().title,
             *AppLocalizations::lookup(u"zh_CN", u"st_faq_cat_privacy"_s));
}

void TestFaqPage::theAnswersOfTheSheet()
{
    FAQPage *page = open();
    const FaqItem item = page->shownCategories().first().items.first();
    page->showAnswer(item);
    auto *notHelpful = m_s.window->findChild<QPushButton *>(u"faqNotHelpful"_s);
    QVERIFY(notHelpful);
    notHelpful->click();
    // The first sheet has to be gone before the second opens, or findChild() could return a button
    // of the old one by its name.
    QVERIFY(TestServer::waitUntil([this] { return m_s.window->findChildren<ModalRoute *>().isEmpty(); },
                                  kFaqPageWait));
    // Gives an unwanted message the time to show before its absence is checked; a missing host
    // counts as no message too.
    QTest::qWait(50);
    SnackBarHost *bars = SnackBarHost::of(page);
    QVERIFY(!bars || !bars->currentOptions());

    page->showAnswer(item);
    auto *helpful = m_s.window->findChild<QPushButton *>(u"faqHelpful"_s);
    QVERIFY(helpful);
    helpful->click();
    QVERIFY(TestServer::waitUntil(
        [page] {
            SnackBarHost *host = SnackBarHost::of(page);
            return host && host->currentOptions() &&
                   host->currentOptions()->message == nimbrel::tr(u"thank_you_feedback"_s);
        },
        kFaqPageWait));
}

void TestFaqPage::screenshots()
{
    open(Presentation::Standalone);
    QTest::qWait(100);
    QVERIFY(saveScreenshot(*m_s.window, u"settings_faq_light"_s));
    ThemeService::instance().setThemeMode(ThemeMode::Dark);
    QTest::qWait(100);
    QVERIFY(saveScreenshot(*m_s.window, u"settings_faq_dark"_s));
    // The theme service is one instance for the process, so the dark theme would carry over to
    // what runs next.
    ThemeService::instance().setThemeMode(ThemeMode::Light);
}

NIMBREL_TEST_MAIN(TestFaqPage)
#include "tst_faq_page.moc"
