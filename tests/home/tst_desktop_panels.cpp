/*
 * Checks the table of right-hand panels through its three lookups: the list of registered types,
 * the key made from a panel's info, and the registration that holds the title key. The key decides
 * whether a showing screen may stay, so the rows pin its exact text. No home page is built; the
 * functions are called directly with plain values.
 */
#include "support/test_main.h"

#include <core/models/moment.h>
#include <shared/navigation/desktop_panel_registry.h>

#include <QList>

using namespace Qt::StringLiterals;

using nimbrel::DesktopPanelType;
using nimbrel::DesktopProfileInfo;

// The macro has to stand outside any namespace. It lets the info travel through addColumn and
// QFETCH.
Q_DECLARE_METATYPE(nimbrel::DesktopProfileInfo)

// The right-hand panels the features register: every panel value has its screen, and its key says
// when the home may keep a showing screen.
class TestDesktopPanels : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyPanelValueHasOneRegistration();
    void keys_data();
    void keys();
    void framedPanelsHaveTheirTitle_data();
    void framedPanelsHaveTheirTitle();
};

void TestDesktopPanels::everyPanelValueHasOneRegistration()
{
    QList<DesktopPanelType> expected;
    // Starts at 1 because value 0 stands for no panel and must have no registration. Comparing
    // whole lists also fixes the order, which has to follow the enum, and rules out gaps and
    // duplicates.
    for (int index = 1; index < nimbrel::kDesktopPanelTypeCount; ++index) {
        expected << DesktopPanelType(index);
    }
    QCOMPARE(nimbrel::registeredDesktopPanelTypes(), expected);
    QVERIFY(!nimbrel::desktopPanelRegistration(DesktopPanelType::none));
}

void TestDesktopPanels::keys_data()
{
    QTest::addColumn<DesktopProfileInfo>("info");
    QTest::addColumn<QString>("key");

    QTest::newRow("closed") << DesktopProfileInfo::closed() << QString();
    // Panels about a subject append its id to a fixed prefix, so another subject gives another key
    // and with it a new screen.
    QTest::newRow("user profile, by subject")
        << DesktopProfileInfo{.type = DesktopPanelType::userProfile, .id = u"uuid-bob"_s}
        << u"user_profile_uuid-bob"_s;
    QTest::newRow("group profile, by subject")
        << DesktopProfileInfo{.type = DesktopPanelType::groupProfile, .id = u"g1"_s} << u"group_profile_g1"_s;
    QTest::newRow("channel edit, by subject")
        << DesktopProfileInfo{.type = DesktopPanelType::channelEdit, .id = u"c9"_s} << u"channel_edit_c9"_s;
    // An id is user data and may contain "%2". Filling it in with chained arg() calls could treat
    // that as a placeholder, so the row demands the text unchanged.
    QTest::newRow("an id that looks like a placeholder stays as it is")
        << DesktopProfileInfo{.type = DesktopPanelType::groupEdit, .id = u"%2"_s} << u"group_edit_%2"_s;
    QTest::newRow("search, one screen whatever the id")
        << DesktopProfileInfo{.type = DesktopPanelType::search, .id = u"anything"_s} << u"search_panel"_s;
    // The detail screen needs the post itself, not only its id. Without it there is no key, just
    // as for a closed panel.
    QTest::newRow("moment detail without its post")
        << DesktopProfileInfo{.type = DesktopPanelType::momentDetail, .id = u"m1"_s} << QString();
    QTest::newRow("moment detail with its post")
        << DesktopProfileInfo{.type = DesktopPanelType::momentDetail,
                              .id = u"m1"_s,
                              .moment = nimbrel::Moment{.id = u"m1"_s}}
        << u"moment_detail_m1"_s;
    QTest::newRow("devices") << DesktopProfileInfo{.type = DesktopPanelType::settingsDevices,
                                                   .id = u"devices"_s}
                             << u"settings_devices"_s;
    QTest::newRow("announcements") << DesktopProfileInfo{.type = DesktopPanelType::announcements,
                                                         .id = u"announcements"_s}
                                   << u"announcements"_s;
}

void TestDesktopPanels::keys()
{
    QFETCH(DesktopProfileInfo, info);
    QFETCH(QString, key);
    QCOMPARE(nimbrel::desktopPanelKey(info), key);
}

// An empty title key means that the panel draws its own title and gets no frame title from
// outside.
void TestDesktopPanels::framedPanelsHaveTheirTitle_data()
{
    QTest::addColumn<DesktopPanelType>("type");
    QTest::addColumn<QString>("titleKey");

    QTest::newRow("profile settings") << DesktopPanelType::settingsProfile << u"profile"_s;
    QTest::newRow("privacy") << DesktopPanelType::settingsPrivacy << u"ui_privacy_security"_s;
    QTest::newRow("wallet") << DesktopPanelType::settingsWallet << u"ui_wallet"_s;
    QTest::newRow("group edit") << DesktopPanelType::groupEdit << u"ui_edit_group"_s;
    QTest::newRow("about draws its own title") << DesktopPanelType::settingsAbout << QString();
    QTest::newRow("user profile draws its own title") << DesktopPanelType::userProfile << QString();
}

void TestDesktopPanels::framedPanelsHaveTheirTitle()
{
    QFETCH(DesktopPanelType, type);
    QFETCH(QString, titleKey);
    const nimbrel::DesktopPanelRegistration *registration = nimbrel::desktopPanelRegistration(type);
    // Stops the test on a missing registration before the next line dereferences it.
    QVERIFY(registration);
    QCOMPARE(registration->titleKey, titleKey);
}

NIMBREL_TEST_MAIN(TestDesktopPanels)
#include "tst_desktop_panels.moc"
