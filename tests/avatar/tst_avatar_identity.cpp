/*
 * Registers ids, uuids and colour strings in the shared identity registry and reads them back
 * through canonicalId and nicknameColorOf. The change counter shows whether a call altered
 * anything. A uuid lookup goes to the canonical id first and from there to the colour, and one
 * case carries both results on into AvatarPalette. Since the registry keeps what earlier cases
 * stored, the counter is compared with a value read inside the case and not with a fixed total.
 */
#include "support/test_main.h"

#include <core/avatar/avatar_identity.h>
#include <core/avatar/avatar_palette.h>

using namespace Qt::StringLiterals;

using nimbrel::AvatarIdentity;
using nimbrel::AvatarPalette;
using OptText = std::optional<QString>;

// The registry is process-wide and never shrinks, so every case works on ids of its own (each row
// prefixes its ids with the row's name).
class TestAvatarIdentity : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void countsOnlyRegistrationsThatChangeSomething_data();
    void countsOnlyRegistrationsThatChangeSomething();
    void uuidResolvesToTheIdAndItsColour();
    void emptyColourRemovesAndAbsentColourKeeps();
    void lookupsOfNothing();
    void aRemappedUuidFollowsTheNewId();
};

void TestAvatarIdentity::countsOnlyRegistrationsThatChangeSomething_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<OptText>("uuid");
    QTest::addColumn<OptText>("color");
    QTest::addColumn<int>("firstChange");
    QTest::addColumn<int>("repeatChange");

    // An empty id outweighs the rest: the uuid and the colour are both usable here, yet nothing
    // may be counted.
    QTest::newRow("empty id with everything") << QString() << OptText(u"u"_s) << OptText(u"bg:1"_s) << 0 << 0;
    QTest::newRow("id alone") << u"a"_s << OptText() << OptText() << 0 << 0;
    QTest::newRow("uuid equal to id") << u"b"_s << OptText(u"b"_s) << OptText() << 0 << 0;
    QTest::newRow("empty uuid") << u"c"_s << OptText(u""_s) << OptText() << 0 << 0;
    QTest::newRow("new uuid") << u"d"_s << OptText(u"d-uuid"_s) << OptText() << 1 << 0;
    QTest::newRow("new colour") << u"e"_s << OptText() << OptText(u"bg:1"_s) << 1 << 0;
    // The counter goes up once per call that changes something, not once per stored value, so two
    // new values still give 1.
    QTest::newRow("uuid and colour together count once")
        << u"f"_s << OptText(u"f-uuid"_s) << OptText(u"name:2"_s) << 1 << 0;
    QTest::newRow("empty colour where none is stored") << u"g"_s << OptText() << OptText(u""_s) << 0 << 0;
}

void TestAvatarIdentity::countsOnlyRegistrationsThatChangeSomething()
{
    QFETCH(QString, id);
    QFETCH(OptText, uuid);
    QFETCH(OptText, color);
    QFETCH(int, firstChange);
    QFETCH(int, repeatChange);

    const QString prefix = QString::fromLatin1(QTest::currentDataTag()) + u'/';
    // Absent and empty texts pass through untouched. With a prefix, the row "empty uuid" would
    // register "empty uuid/" as a real uuid and count 1 where 0 is expected. In the row "new
    // uuid", "d-uuid" becomes "new uuid/d-uuid".
    auto scoped = [&](const OptText &t) { return t && !t->isEmpty() ? OptText(prefix + *t) : t; };
    const QString scopedId = id.isEmpty() ? id : prefix + id;
    // A uuid equal to the id stays equal after scoping; colours are not scoped.
    const OptText scopedUuid = scoped(uuid);

    const qint64 before = AvatarIdentity::changeCounter();
    AvatarIdentity::registerIdentity(scopedId, scopedUuid, color);
    QCOMPARE(AvatarIdentity::changeCounter() - before, qint64(firstChange));
    AvatarIdentity::registerIdentity(scopedId, scopedUuid, color);
    // Still measured from the first reading, so the expected value is the sum: for "new uuid", 1 +
    // 0 = 1 after both calls.
    QCOMPARE(AvatarIdentity::changeCounter() - before, qint64(firstChange + repeatChange));
}

void TestAvatarIdentity::uuidResolvesToTheIdAndItsColour()
{
    AvatarIdentity::registerIdentity(u"42"_s, u"u-1"_s, u"bg:2"_s);

    QCOMPARE(AvatarIdentity::canonicalId(u"u-1"_s), OptText(u"42"_s));
    QCOMPARE(AvatarIdentity::canonicalId(u"42"_s), OptText(u"42"_s));
    // An id that was never registered resolves to itself, not to an absent value.
    QCOMPARE(AvatarIdentity::canonicalId(u"unknown"_s), OptText(u"unknown"_s));
    QCOMPARE(AvatarIdentity::nicknameColorOf(u"u-1"_s), OptText(u"bg:2"_s));
    QCOMPARE(AvatarIdentity::nicknameColorOf(u"42"_s), OptText(u"bg:2"_s));

    // Looked up by either name, the colour string gives the same placeholder: pair 2's second colour.
    for (const QString &key : {u"u-1"_s, u"42"_s}) {
        // The dereference relies on canonicalId returning a value for a key that is present. "u-1"
        // becomes "42" here, so both rounds pass the same id and the same "bg:2".
        const auto pair = AvatarPalette::backgroundGradient(*AvatarIdentity::canonicalId(key),
                                                            AvatarIdentity::nicknameColorOf(key));
        QCOMPARE(pair.second, QColor::fromRgba(0xFFFF8008));
    }
}

void TestAvatarIdentity::emptyColourRemovesAndAbsentColourKeeps()
{
    AvatarIdentity::registerIdentity(u"77"_s, u"u-77"_s, u"name:4"_s);

    qint64 before = AvatarIdentity::changeCounter();
    // An absent colour means "leave it as it is", which differs from the empty text used further
    // down.
    AvatarIdentity::registerIdentity(u"77"_s, u"u-77"_s, std::nullopt);
    QCOMPARE(AvatarIdentity::changeCounter(), before);
    QCOMPARE(AvatarIdentity::nicknameColorOf(u"u-77"_s), OptText(u"name:4"_s));

    // Registering under the uuid stores the colour for the id it names.
    AvatarIdentity::registerIdentity(u"u-77"_s, std::nullopt, u"name:5"_s);
    QCOMPARE(AvatarIdentity::changeCounter(), before + 1);
    QCOMPARE(AvatarIdentity::nicknameColorOf(u"77"_s), OptText(u"name:5"_s));

    before = AvatarIdentity::changeCounter();
    // A colour that is present but empty erases the stored one, and that counts as a change. Where
    // none is stored, the same call counts 0, as the table above has it.
    AvatarIdentity::registerIdentity(u"77"_s, std::nullopt, u""_s);
    QCOMPARE(AvatarIdentity::changeCounter(), before + 1);
    QCOMPARE(AvatarIdentity::nicknameColorOf(u"77"_s), OptText());
    QCOMPARE(AvatarIdentity::nicknameColorOf(u"u-77"_s), OptText());
    // The uuid mapping is never removed.
    QCOMPARE(AvatarIdentity::canonicalId(u"u-77"_s), OptText(u"77"_s));
}

void TestAvatarIdentity::lookupsOfNothing()
{
    QCOMPARE(AvatarIdentity::canonicalId(std::nullopt), OptText());
    // Absent and empty stay distinct here: absent gives absent, empty gives empty text.
    // nicknameColorOf answers both with an absent value.
    QCOMPARE(AvatarIdentity::canonicalId(u""_s), OptText(u""_s));
    QCOMPARE(AvatarIdentity::nicknameColorOf(std::nullopt), OptText());
    QCOMPARE(AvatarIdentity::nicknameColorOf(u""_s), OptText());
}

void TestAvatarIdentity::aRemappedUuidFollowsTheNewId()
{
    AvatarIdentity::registerIdentity(u"conv-peer-1"_s, u"chat-9"_s, u"bg:1"_s);
    // The second registration takes "chat-9" over from "conv-peer-1". The colour is found through
    // the id the uuid names now, hence "bg:6" and not the earlier "bg:1".
    AvatarIdentity::registerIdentity(u"conv-peer-2"_s, u"chat-9"_s, u"bg:6"_s);
    QCOMPARE(AvatarIdentity::canonicalId(u"chat-9"_s), OptText(u"conv-peer-2"_s));
    QCOMPARE(AvatarIdentity::nicknameColorOf(u"chat-9"_s), OptText(u"bg:6"_s));
}

NIMBREL_TEST_MAIN(TestAvatarIdentity)
#include "tst_avatar_identity.moc"
