/*
 * Opens a SettingsProfileCard in a ProfileScreens session and checks it from outside. User changes
 * go in through setUserFields and are read back from the card's getters; mouse clicks go in on the
 * card and its buttons and are read back from desktopProfileProvider in the account's container.
 * The session is started and stopped around each data row.
 */
#include "profile_screens.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/theme/app_theme.h>
#include <features/settings/widgets/settings_profile_card.h>
#include <shared/navigation/desktop_state.h>

#include <QAbstractButton>
#include <QTest>

using namespace nimbrel;
using namespace nimbrel::test;
using namespace Qt::StringLiterals;

// The settings column's profile card on the signed-in user: it follows the sign-in state, shows the
// add-reaction placeholder without an emoji status, and its buttons set the desktop panel.
class TestSettingsProfileCard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A failed start fails the test here, and Qt Test then skips the test body, which would
    // otherwise use a session that is not running.
    void init() { QVERIFY(m_s.start()); }
    void cleanup() { m_s.stop(); }
    void theCardFollowsTheUser_data();
    void theCardFollowsTheUser();
    void theButtonsSetTheirPanel();

private:
    ProfileScreens m_s;
};

void TestSettingsProfileCard::theCardFollowsTheUser_data()
{
    QTest::addColumn<QString>("changes");
    QTest::addColumn<bool>("status");
    QTest::addColumn<bool>("primaryName");
    QTest::newRow("empty emoji status: the placeholder")
        << uR"({"emoji_avatar": "", "nickname_color": "bg:1,name:3"})"_s << false << false;
    // No colour is sent in this row, so the primary text colour is expected.
    QTest::newRow("an emoji status") << uR"({"emoji_avatar": "😀"})"_s << true << true;
    QTest::newRow("a colour that names no palette colour")
        << uR"({"nickname_color": "purple"})"_s << false << true;
}

void TestSettingsProfileCard::theCardFollowsTheUser()
{
    QFETCH(QString, changes);
    QFETCH(bool, status);
    QFETCH(bool, primaryName);
    // The card is opened before the fields change, so the checks below prove that an open card
    // updates, not merely that a new one starts out right.
    auto *card = m_s.open(new SettingsProfileCard(Presentation::Embedded));
    QVERIFY(m_s.setUserFields(parseJson(changes.toUtf8()).value()));
    QCOMPARE(card->showsEmojiStatus(), status);
    // Two booleans are compared: a false in the row demands a colour different from the primary
    // one, without fixing which.
    QCOMPARE(card->nameColor() == AppTheme::current().textColor, primaryName);
    QCOMPARE(card->handle(), m_s.user()->username);
    QVERIFY(card->phoneLine().endsWith(u"@"_s + m_s.user()->username));
}

void TestSettingsProfileCard::theButtonsSetTheirPanel()
{
    auto *card = m_s.open(new SettingsProfileCard(Presentation::Embedded));
    ProviderContainer &container = m_s.account->container();
    QTest::mouseClick(card->qrButton(), Qt::LeftButton);
    QCOMPARE(container.read(desktopProfileProvider).state().type, DesktopPanelType::settingsQrCode);
    QCOMPARE(container.read(desktopProfileProvider).state().id, u"qrcode"_s);
    QTest::mouseClick(card->editButton(), Qt::LeftButton);
    QCOMPARE(container.read(desktopProfileProvider).state().type, DesktopPanelType::settingsProfile);
    QCOMPARE(container.read(desktopProfileProvider).state().id, u"profile"_s);
    // The edit click has already left settingsProfile in the state. Closing the panel first makes
    // sure the last comparison can pass only through the click on the card.
    closeDesktopPanel(container);
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, card->height() - 4));
    QCOMPARE(container.read(desktopProfileProvider).state().type, DesktopPanelType::settingsProfile);
}

NIMBREL_TEST_MAIN(TestSettingsProfileCard)
#include "tst_settings_profile_card.moc"
