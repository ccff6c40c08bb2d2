/*
 * Exercises two steps behind identity verification without a server or a window: firstFormProblem,
 * which names the first thing wrong with a filled-in form, and RealNameInfo::fromJson, which turns
 * the server's JSON into a record or refuses it. Each test pairs a _data function that lays out
 * rows with a function that Qt Test runs once per row. Form rows expect a problem key or no value,
 * record rows expect the fields after defaults are filled in, and refused rows expect no record.
 */
#include "support/test_main.h"

#include <core/utils/json.h>
#include <features/real_name/models/real_name_info.h>
#include <features/real_name/utils/real_name_checks.h>

#include <QTest>

using namespace Qt::StringLiterals;
using namespace nimbrel;

// The verification form's own checks and the reading of the server's record.
class TestRealNameChecks : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void formChecksStopAtTheFirstProblem_data();
    void formChecksStopAtTheFirstProblem();
    void readsTheServersRecord_data();
    void readsTheServersRecord();
    void unreadableRecordsAreRefused_data();
    void unreadableRecordsAreRefused();
};

namespace {

// Position carries the meaning: the front of the card comes first, the back second.
const QStringList kTwoPhotos = {u"/uploads/image/f.jpg"_s, u"/uploads/image/b.jpg"_s};
// Weighted 7 9 10 5 8 4 2 1 6 3 7 9 10 5 8 4 2, the first 17 digits sum to 167; 167 mod 11 is 2,
// and remainder 2 calls for X. Rows that use this number can therefore fail only on the name or
// the photos.
const QString kValidWithX = u"11010519491231002X"_s;

} // namespace

void TestRealNameChecks::formChecksStopAtTheFirstProblem_data()
{
    QTest::addColumn<QString>("idType");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QStringList>("photos");
    // No value means the form is accepted; otherwise this is the key of the problem that must be
    // reported.
    QTest::addColumn<std::optional<QString>>("problem");

    const QString card = u"id_card"_s;
    const QString passport = u"passport"_s;
    const std::optional<QString> none;
    const std::optional<QString> badCard = u"rn_invalid_id_card"_s;
    const std::optional<QString> badPassport = u"rn_invalid_passport"_s;
    const std::optional<QString> badName = u"rn_invalid_name"_s;

    QTest::newRow("check character X typed as x")
        << card << u"Li Lei"_s << u"11010519491231002x"_s << kTwoPhotos << none;
    // Here the weighted sum is 176, which leaves remainder 0 and so calls for the check character
    // 1.
    QTest::newRow("check character a digit")
        << card << u"Li Lei"_s << u"440304199001010011"_s << kTwoPhotos << none;
    // The 22 characters typed shrink to 18 once the spaces are dropped, so spaces must go before
    // the length is judged.
    QTest::newRow("spaces inside the number")
        << card << u"Li Lei"_s << u"1101 0519 4912 3100 2X"_s << kTwoPhotos << none;
    // The same 17 digits as in kValidWithX. A last character of 1 belongs to remainder 0 and 0 to
    // remainder 1, so neither fits remainder 2.
    QTest::newRow("wrong check character")
        << card << u"Li Lei"_s << u"110105194912310021"_s << kTwoPhotos << badCard;
    QTest::newRow("digit instead of X")
        << card << u"Li Lei"_s << u"110105194912310020"_s << kTwoPhotos << badCard;
    QTest::newRow("17 digits") << card << u"Li Lei"_s << u"11010519491231002"_s << kTwoPhotos << badCard;
    // Still 18 characters long, so it is the place of the X that is refused.
    QTest::newRow("X in the middle") << card << u"Li Lei"_s << u"1101051949123100X2"_s << kTwoPhotos
                                     << badCard;
    // QChar::isDigit accepts these characters too, so the check has to compare against ASCII 0 to
    // 9.
    QTest::newRow("full-width digits")
        << card << u"Li Lei"_s << u"１１０１０５１９４９１２３１００２X"_s << kTwoPhotos << badCard;
    // The four length rows pin both ends of the range: 5 and 20 characters pass, 4 and 21 do not.
    // The empty second photo must not matter for a passport.
    QTest::newRow("passport of 4") << passport << u"Li Lei"_s << u"E123"_s << QStringList{u"p"_s, u""_s}
                                   << badPassport;
    QTest::newRow("passport of 5") << passport << u"Li Lei"_s << u"e1234"_s << QStringList{u"p"_s, u""_s}
                                   << none;
    QTest::newRow("passport of 20") << passport << u"Li Lei"_s << u"ABCDEFGHIJ0123456789"_s
                                    << QStringList{u"p"_s, u""_s} << none;
    QTest::newRow("passport of 21") << passport << u"Li Lei"_s << u"ABCDEFGHIJ01234567890"_s
                                    << QStringList{u"p"_s, u""_s} << badPassport;
    // Seven characters is within the length range, so the dash alone causes the refusal.
    QTest::newRow("passport with a dash")
        << passport << u"Li Lei"_s << u"E12-345"_s << QStringList{u"p"_s, u""_s} << badPassport;
    QTest::newRow("one character") << card << u"李"_s << kValidWithX << kTwoPhotos << badName;
    // Blanks around the name are dropped before counting, which leaves two characters, the fewest
    // allowed.
    QTest::newRow("two with blanks around") << card << u"  李雷  "_s << kValidWithX << kTwoPhotos << none;
    // One emoji takes two UTF-16 units, so QString::size() would report 2 and let it through; the
    // count has to be by code point.
    QTest::newRow("one emoji") << card << u"😀"_s << kValidWithX << kTwoPhotos << badName;
    QTest::newRow("only blanks") << card << u"    "_s << kValidWithX << kTwoPhotos << badName;
    // Name, number and photos are all wrong here, and the name's key has to win.
    QTest::newRow("name checked before the number") << card << u"A"_s << u"1"_s << QStringList{} << badName;
    QTest::newRow("card without its back") << card << u"Li Lei"_s << kValidWithX << QStringList{u"f"_s, u""_s}
                                           << std::optional<QString>(u"rn_need_photos"_s);
    // The first photo is the passport's page; a photo in the second place does not stand in for
    // it.
    QTest::newRow("passport needs its page only")
        << passport << u"Li Lei"_s << u"E12345678"_s << QStringList{u""_s, u"b"_s}
        << std::optional<QString>(u"rn_need_photos"_s);
}

void TestRealNameChecks::formChecksStopAtTheFirstProblem()
{
    QFETCH(QString, idType);
    QFETCH(QString, name);
    QFETCH(QString, number);
    QFETCH(QStringList, photos);
    QFETCH(std::optional<QString>, problem);

    QCOMPARE(firstFormProblem({idType, name, number, photos}), problem);
}

void TestRealNameChecks::readsTheServersRecord_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("required");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("idType");

    QTest::newRow("empty object") << QByteArray("{}") << false << -1 << u"id_card"_s;
    QTest::newRow("status missing") << QByteArray(R"({"required": true})") << true << -1 << u"id_card"_s;
    // Only a JSON true switches the requirement on. The text "true" and the number 1 read as false
    // without spoiling the rest of the record.
    QTest::newRow("required as text")
        << QByteArray(R"({"required": "true", "status": 0})") << false << 0 << u"id_card"_s;
    QTest::newRow("required as a number")
        << QByteArray(R"({"required": 1, "status": 1})") << false << 1 << u"id_card"_s;
    QTest::newRow("nulls are absent") << QByteArray(R"({"required": null, "status": null, "id_type": null})")
                                      << false << -1 << u"id_card"_s;
    // The fraction is cut off, not rounded: 2.7 gives 2, not 3.
    QTest::newRow("status as a decimal")
        << QByteArray(R"({"status": 2.7, "id_type": "passport"})") << false << 2 << u"passport"_s;
}

void TestRealNameChecks::readsTheServersRecord()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, required);
    QFETCH(int, status);
    QFETCH(QString, idType);

    const std::optional<RealNameInfo> info = RealNameInfo::fromJson(Json::parse(json.toStdString()));
    QVERIFY(info);
    QCOMPARE(info->required, required);
    QCOMPARE(info->status, status);
    QCOMPARE(info->idType, idType);
    // None of the rows carries a real_name, so its absence must yield an empty name and not a
    // refusal.
    QCOMPARE(info->realName, QString());
}

// Unlike a missing or null field, a status or name of the wrong type makes the whole record
// unusable. The last row has a valid status, so the numeric name is what gets it refused.
void TestRealNameChecks::unreadableRecordsAreRefused_data()
{
    QTest::addColumn<QByteArray>("json");

    QTest::newRow("not an object") << QByteArray("[1]");
    QTest::newRow("status as text") << QByteArray(R"({"status": "1"})");
    QTest::newRow("name as a number") << QByteArray(R"({"status": 1, "real_name": 5})");
}

void TestRealNameChecks::unreadableRecordsAreRefused()
{
    QFETCH(QByteArray, json);
    QVERIFY(!RealNameInfo::fromJson(Json::parse(json.toStdString())));
}

NIMBREL_TEST_MAIN(TestRealNameChecks)
#include "tst_real_name_checks.moc"
