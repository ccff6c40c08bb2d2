#include "support/source_tree.h"
#include "support/test_main.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

// Two rules of the code base that a compiler cannot check.
//
// Containers: product code that cannot work without the provider container (or the platform layer)
// says so with NIMBREL_CHECK, which aborts under the tests; a quiet `if (!hasProviderContainer())`
// would hide a widget built in the wrong place behind a screen that does nothing. The few places
// where running without one is a real case (a screen shown while signed out, shut-down) are listed
// below, each with its reason.
//
// Colours: every colour a screen draws with comes from the theme or from a named constant of its
// feature, kept in a file whose name ends in "_colors" with the reason it does not follow the
// theme (drawn over photos, a brand's own mark). A hex literal anywhere else is a colour nobody
// can find when the theme changes.

using namespace Qt::StringLiterals;

namespace {

struct Allowed {
    const char16_t *path; // a file, or every file starting so when it ends with '/' or '.'
    const char16_t *reason;
};

// Where a plain check of the container or platform stays.
const Allowed kContainerChecks[] = {
    {u"src/core/state/provider_container.", u"defines hasProviderContainer()"},
    {u"src/core/platform/plugin_registry.", u"defines hasPlatform()"},
    {u"src/features/announcement/pages/announcement_list_page.cpp",
     u"unregisters its live-update handlers when it goes, which may be after the container at shut-down"},
    {u"src/core/services/call_service.cpp",
     u"the service is disposed with the container, after the shut-down removed it as the process's"},
};

// Where hex literals are not colours or are the theme's own.
const Allowed kHexLiterals[] = {
    {u"src/core/theme/", u"the theme"},
    {u"src/core/services/storage/store_layout.cpp", u"the database's application id"},
    {u"src/core/services/storage/record_layout.h", u"the largest 24-bit length of a record field"},
    {u"src/core/utils/image_downscale.cpp", u"masks of packed pixel channels"},
    {u"src/core/avatar/avatar_palette.", u"the colours an id hashes to, the same on every client"},
};

bool listed(const QString &path, const char16_t *entry)
{
    const QString e = QString::fromUtf16(entry);
    return e.endsWith(u'/') || e.endsWith(u'.') ? path.startsWith(e) : path == e;
}

template <typename List> bool allowedBy(const QString &path, const List &list)
{
    for (const auto &entry : list) {
        if (listed(path, entry.path)) {
            return true;
        }
    }
    return false;
}

const QRegularExpression kContainerCall(u"\\b(hasProviderContainer|hasPlatform)\\s*\\(\\s*\\)"_s);
const QRegularExpression kCheckedCall(
    u"NIMBREL_CHECK\\s*\\(\\s*!?\\s*(?:nimbrel::)?(hasProviderContainer|hasPlatform)\\s*\\(\\s*\\)"_s);
// "#1C1C1E", "#fff", "#801C1C1E" in a string, and 0xRRGGBB / 0xAARRGGBB numbers.
const QRegularExpression kHexColour(
    u"(?<![\\w&#])#(?:[0-9A-Fa-f]{8}|[0-9A-Fa-f]{6}|[0-9A-Fa-f]{3})(?!\\w)|\\b0[xX](?:[0-9A-Fa-f]{8}|[0-9A-Fa-f]{6})(?!\\w)"_s);

// The line without its "//" comment; a "//" inside a string ("https://") stays.
QString withoutComment(const QString &line)
{
    const qsizetype at = line.indexOf(u"//"_s);
    if (at < 0) {
        return line;
    }
    return line.left(at).count(u'"') % 2 == 0 ? line.left(at) : line;
}

struct Found {
    QStringList containerChecks;
    QStringList hexLiterals;
};

void scan(const QString &text, const QString &label, bool checkContainers, bool checkHex, Found &found)
{
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString code = withoutComment(lines[i]);
        if (code.trimmed().startsWith(u"#include"_s)) {
            continue;
        }
        const QString where = u"%1:%2: "_s.arg(label).arg(i + 1) + lines[i].trimmed();
        if (checkContainers && code.contains(kContainerCall) && !code.contains(kCheckedCall)) {
            found.containerChecks << where;
        }
        if (checkHex && code.contains(kHexColour)) {
            found.hexLiterals << where;
        }
    }
}

} // namespace

class TestThemeAndContainerRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void detects_data();
    void detects();
    void sourcesFollowTheRules();
};

void TestThemeAndContainerRules::detects_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("container");
    QTest::addColumn<bool>("hex");
    QTest::newRow("checked") << u"    NIMBREL_CHECK(hasProviderContainer(), return);"_s << false << false;
    QTest::newRow("checked platform")
        << u"NIMBREL_CHECK(nimbrel::hasPlatform(), return {});"_s << false << false;
    QTest::newRow("quiet guard") << u"    if (!hasProviderContainer()) {"_s << true << false;
    QTest::newRow("quiet platform") << u"    if (hasPlatform() && ready) {"_s << true << false;
    QTest::newRow("in a comment") << u"    // if (!hasProviderContainer()) return;"_s << false << false;
    QTest::newRow("string colour") << u"    QColor(u\"#1C1C1E\"_s)"_s << false << true;
    QTest::newRow("short colour") << u"    setStyleSheet(u\"color: #fff;\"_s);"_s << false << true;
    QTest::newRow("argb number") << u"    return QColor::fromRgba(0xFF07C160);"_s << false << true;
    QTest::newRow("rgb number") << u"    {u\"icon.svg\", 0x3B82F6},"_s << false << true;
    QTest::newRow("include") << u"#include \"core/theme/app_theme.h\""_s << false << false;
    QTest::newRow("other hex") << u"    constexpr quint64 kSeed = 0x9E3779B97F4A7C15;"_s << false << false;
    QTest::newRow("code point") << u"    if (c >= 0x1F600 && c <= 0x1F64F)"_s << false << false;
    QTest::newRow("anchor") << u"    const QString link = u\"page#section\"_s;"_s << false << false;
    QTest::newRow("entity") << u"    u\"&#x27;\"_s"_s << false << false;
}

void TestThemeAndContainerRules::detects()
{
    QFETCH(QString, code);
    QFETCH(bool, container);
    QFETCH(bool, hex);
    Found found;
    scan(code, u"sample.cpp"_s, true, true, found);
    QCOMPARE(!found.containerChecks.isEmpty(), container);
    QCOMPARE(!found.hexLiterals.isEmpty(), hex);
}

void TestThemeAndContainerRules::sourcesFollowTheRules()
{
    const QString root = nimbrel::test::sourcePath(u"src"_s);
    QVERIFY(!root.isEmpty());
    const QString base = root.chopped(3); // the source tree, ending with '/'
    Found found;
    QDirIterator it(root, {u"*.cpp"_s, u"*.h"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = path.mid(base.size());
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(relative));
        const QString stem = QFileInfo(relative).completeBaseName();
        scan(QString::fromUtf8(file.readAll()), relative, !allowedBy(relative, kContainerChecks),
             !allowedBy(relative, kHexLiterals) && !stem.endsWith(u"_colors"_s), found);
    }
    QStringList report;
    if (!found.containerChecks.isEmpty()) {
        report << u"A quiet check of the container (use NIMBREL_CHECK, or list the file with its reason):"_s
               << found.containerChecks;
    }
    if (!found.hexLiterals.isEmpty()) {
        report << u"A colour outside the theme and the features' *_colors files:"_s << found.hexLiterals;
    }
    QVERIFY2(report.isEmpty(), qPrintable(u"\n"_s + report.join(u'\n')));
}

NIMBREL_TEST_MAIN(TestThemeAndContainerRules)
#include "tst_theme_and_container_rules.moc"
