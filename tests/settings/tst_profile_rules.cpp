/*
 * Runs the functions of ProfileRules against tables of inputs and expected results; no slot here
 * opens a screen. Each slot ending in _data fills a table, and Qt Test then calls the slot of the
 * same name once per row, where QFETCH reads the columns back. Column names and types have to
 * agree between the two slots, because a mismatch shows up only at run time. Most rows sit on the
 * edge of a rule, so a moved limit fails the row that names it.
 */
#include "support/test_main.h"

#include <core/services/api/user.h>
#include <core/utils/json.h>
#include <features/settings/utils/profile_rules.h>

#include <QTest>

using namespace Qt::StringLiterals;
using namespace nimbrel;

// The profile screens' rules: phone lines, the number pattern, the field filters, the code cooldown,
// the colour choice and the QR text.
class TestProfileRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void profilePhoneLine_data();
    void profilePhoneLine();
    void bindingPageMask_data();
    void bindingPageMask();
    void mobileNumbers_data();
    void mobileNumbers();
    void fieldFilters_data();
    void fieldFilters();
    void cooldown_data();
    void cooldown();
    void nicknameColor_data();
    void nicknameColor();
    void qrText_data();
    void qrText();
};

// The line has three bands: absent or empty gives the caller's fallback text, up to 10 characters
// pass through unchanged, and from 11 on only the first three and last four characters stay
// readable.
void TestProfileRules::profilePhoneLine_data()
{
    QTest::addColumn<std::optional<QString>>("phone");
    QTest::addColumn<QString>("shown");
    QTest::newRow("none") << std::optional<QString>() << u"no phone"_s;
    QTest::newRow("empty") << std::optional<QString>(u""_s) << u"no phone"_s;
    QTest::newRow("10 characters as they are") << std::optional<QString>(u"1381234567"_s) << u"1381234567"_s;
    QTest::newRow("11 characters masked") << std::optional<QString>(u"13812345678"_s) << u"+86 138****5678"_s;
    // The stars are a fixed four, not one per hidden character: 138 and 8901 stay, and the seven
    // characters between them still become four stars.
    QTest::newRow("14 characters, four stars")
        << std::optional<QString>(u"13812345678901"_s) << u"+86 138****8901"_s;
    // The text is 14 characters long, so it is masked, and its first three characters are the +86
    // itself. Putting the usual prefix in front would show the country code twice.
    QTest::newRow("14 with +86: no second prefix")
        << std::optional<QString>(u"+8613812345678"_s) << u"+86****5678"_s;
}

void TestProfileRules::profilePhoneLine()
{
    QFETCH(std::optional<QString>, phone);
    QFETCH(QString, shown);
    QCOMPARE(ProfileRules::formatPhone(phone, u"no phone"_s), shown);
}

// Here masking starts at 7 characters, not at 11 as in formatPhone, so 1381234567 is masked by
// maskPhone but left whole by the other. Seven is the shortest length at which a head of three and
// a tail of four do not overlap.
void TestProfileRules::bindingPageMask_data()
{
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("shown");
    QTest::newRow("6 as they are") << u"138123"_s << u"138123"_s;
    QTest::newRow("7 masked") << u"1381234"_s << u"+86 138****1234"_s;
    QTest::newRow("10 masked") << u"1381234567"_s << u"+86 138****4567"_s;
    QTest::newRow("11 masked") << u"13812345678"_s << u"+86 138****5678"_s;
    QTest::newRow("with +86") << u"+8613812345678"_s << u"+86****5678"_s;
}

void TestProfileRules::bindingPageMask()
{
    QFETCH(QString, phone);
    QFETCH(QString, shown);
    QCOMPARE(ProfileRules::maskPhone(phone), shown);
}

// A valid number is exactly 11 ASCII digits, a 1 first and then no 0, 1 or 2 in second place.
void TestProfileRules::mobileNumbers_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("valid");
    QTest::newRow("13x") << u"13812345678"_s << true;
    QTest::newRow("19x") << u"19912345678"_s << true;
    QTest::newRow("second digit 0") << u"10812345678"_s << false;
    QTest::newRow("second digit 1") << u"11812345678"_s << false;
    QTest::newRow("second digit 2") << u"12812345678"_s << false;
    QTest::newRow("10 digits") << u"1381234567"_s << false;
    QTest::newRow("12 digits") << u"138123456789"_s << false;
    // This has the right length of 11 characters, so only the script of its digits rejects it. A
    // check built on QChar::isDigit would let it through, as that accepts decimal digits of other
    // scripts.
    QTest::newRow("Arabic-Indic digits") << u"13٨١٢٣٤٥٦٧٨"_s << false;
    // The check strips nothing itself: 11 good digits with two spaces between them still fail.
    // Text has to go through keepDigits first.
    QTest::newRow("spaces") << u"138 1234 5678"_s << false;
}

void TestProfileRules::mobileNumbers()
{
    QFETCH(QString, number);
    QFETCH(bool, valid);
    QCOMPARE(ProfileRules::isMobileNumber(number), valid);
}

// Each typed text goes through both filters, so a row shows side by side what a username keeps and
// what a phone field keeps.
void TestProfileRules::fieldFilters_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("phone");
    QTest::newRow("pasted number") << u"138-1234 5678"_s << u"13812345678"_s << u"13812345678"_s;
    // The username filter keeps ASCII letters, digits and the underscore; the space, the dot, the
    // Ü and the exclamation mark are dropped.
    QTest::newRow("name with signs") << u"Al ice.Ü_9!"_s << u"Alice_9"_s << u"9"_s;
    // Filtering comes before cutting. The text holds 15 digits, 0123456789 and then 98765, and the
    // first 11 of them are kept. Cutting the raw text to 11 characters first would leave just one
    // digit, the 0.
    QTest::newRow("cut at 20 / 11") << u"abcdefghij0123456789xyz98765"_s << u"abcdefghij0123456789"_s
                                    << u"01234567899"_s;
}

void TestProfileRules::fieldFilters()
{
    QFETCH(QString, typed);
    QFETCH(QString, username);
    QFETCH(QString, phone);
    QCOMPARE(ProfileRules::filterUsername(typed), username);
    QCOMPARE(ProfileRules::keepDigits(typed, ProfileRules::kPhoneDigits), phone);
}

// Only an integer under "cooldown" is taken over; a missing, wrongly shaped or wrongly typed value
// falls back to 60 seconds.
void TestProfileRules::cooldown_data()
{
    QTest::addColumn<std::optional<Json>>("data");
    QTest::addColumn<int>("seconds");
    QTest::newRow("no data") << std::optional<Json>() << 60;
    QTest::newRow("data not an object") << std::optional<Json>(Json::array()) << 60;
    QTest::newRow("no cooldown") << std::optional<Json>(Json::object()) << 60;
    QTest::newRow("text") << std::optional<Json>(Json{{"cooldown", "30"}}) << 60;
    // 30.0 is stored as a floating-point value, so it counts as the wrong type even though it is a
    // whole number.
    QTest::newRow("decimal") << std::optional<Json>(Json{{"cooldown", 30.0}}) << 60;
    QTest::newRow("30") << std::optional<Json>(Json{{"cooldown", 30}}) << 30;
    // Zero is a real answer and must not be mistaken for a missing value, which would turn it into
    // 60.
    QTest::newRow("0") << std::optional<Json>(Json{{"cooldown", 0}}) << 0;
}

void TestProfileRules::cooldown()
{
    QFETCH(std::optional<Json>, data);
    QFETCH(int, seconds);
    QCOMPARE(ProfileRules::cooldownSeconds(data), seconds);
}

// The stored text is split at commas into bg and name parts. The background is held within 0 to 7
// and the name colour within 0 to 11, and whatever is absent or unreadable becomes 0.
void TestProfileRules::nicknameColor_data()
{
    QTest::addColumn<std::optional<QString>>("stored");
    QTest::addColumn<int>("background");
    QTest::addColumn<int>("name");
    QTest::newRow("absent") << std::optional<QString>() << 0 << 0;
    QTest::newRow("empty") << std::optional<QString>(u""_s) << 0 << 0;
    QTest::newRow("both") << std::optional<QString>(u"bg:3,name:10"_s) << 3 << 10;
    QTest::newRow("clamped") << std::optional<QString>(u"bg:9,name:-2"_s) << 7 << 0;
    QTest::newRow("name alone") << std::optional<QString>(u"name:5"_s) << 0 << 5;
    QTest::newRow("not a number") << std::optional<QString>(u"bg:x,name:3"_s) << 0 << 3;
    QTest::newRow("a later part wins") << std::optional<QString>(u"bg:2,bg:5"_s) << 5 << 0;
    // The second part replaces the first even though it cannot be read, so the result is 0 and not
    // the earlier 2.
    QTest::newRow("a later bad part wins too") << std::optional<QString>(u"bg:2,bg:x"_s) << 0 << 0;
    QTest::newRow("leading space matches nothing") << std::optional<QString>(u" bg:4"_s) << 0 << 0;
    QTest::newRow("case matters") << std::optional<QString>(u"BG:4,Name:2"_s) << 0 << 0;
    // 99999999999 does not fit a 32-bit int. It must still end at the upper limits, whereas a
    // plain QString::toInt would fail and give 0.
    QTest::newRow("huge") << std::optional<QString>(u"bg:99999999999,name:99999999999"_s) << 7 << 11;
}

void TestProfileRules::nicknameColor()
{
    QFETCH(std::optional<QString>, stored);
    QFETCH(int, background);
    QFETCH(int, name);
    const ProfileRules::ColorChoice choice = ProfileRules::parseNicknameColor(stored);
    QCOMPARE(choice.background, background);
    QCOMPARE(choice.name, name);
    // This is the way back from numbers to text. It yields the very text that the "both" row
    // parses, so writing and reading agree on the format; the check does not depend on the row.
    QCOMPARE(ProfileRules::nicknameColorText(3, 10), u"bg:3,name:10"_s);
}

void TestProfileRules::qrText_data()
{
    QTest::addColumn<std::optional<User>>("user");
    QTest::addColumn<QString>("text");
    User alice;
    alice.id = u"7"_s;
    alice.uuid = u"u-1"_s;
    alice.username = u"alice"_s;
    User nameless = alice;
    nameless.username.clear();
    User noUuid = alice;
    noUuid.uuid.clear();
    QTest::newRow("user") << std::optional<User>(alice) << u"nimbrel://user/u-1?u=alice"_s;
    QTest::newRow("no username") << std::optional<User>(nameless) << u"nimbrel://user/u-1?u="_s;
    // The id 7 takes the place of an empty uuid, while the username part stays as it was.
    QTest::newRow("no uuid: the id") << std::optional<User>(noUuid) << u"nimbrel://user/7?u=alice"_s;
    // Without a user both values are empty, but the fixed frame of the text is still produced.
    QTest::newRow("signed out") << std::optional<User>() << u"nimbrel://user/?u="_s;
}

void TestProfileRules::qrText()
{
    QFETCH(std::optional<User>, user);
    QFETCH(QString, text);
    QCOMPARE(ProfileRules::qrText(user), text);
}

NIMBREL_TEST_MAIN(TestProfileRules)
#include "tst_profile_rules.moc"
