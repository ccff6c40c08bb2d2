/*
 * Makes file names from outside usable as plain local names, and answers two questions about
 * paths: would the desktop run this file, and does it lie in a given folder. safeFileBaseName
 * works on the text alone, while desktopWouldExecute and isInsideFolder also look at the file
 * system. The functions share no changing state and can be called in any order.
 */
#include "core/utils/safe_file_name.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSet>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr qsizetype kMaxNameBytes = 255;

bool isUnsafeCharacter(char32_t c)
{
    // Control characters, and the direction overrides that make "gpj.exe" read as "exe.jpg".
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C;
}

// Shortens the name to the byte limit, cutting the part before the extension on a whole code point.
QString fitLength(const QString &name)
{
    // The limit counts UTF-8 bytes, not QString units, so a name of 100 three-byte characters is
    // already too long.
    if (name.toUtf8().size() <= kMaxNameBytes) {
        return name;
    }
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot at the start marks a hidden file, not an extension, and a tail of more than 16 units,
    // dot included, is treated as part of the stem. This bound keeps the budget below well above
    // zero.
    const QString extension = dot > 0 && name.size() - dot <= 16 ? name.mid(dot) : QString();
    QString stem = name.left(name.size() - extension.size());
    const qsizetype budget = kMaxNameBytes - extension.toUtf8().size();
    while (!stem.isEmpty() && stem.toUtf8().size() > budget) {
        // A character outside the BMP takes two UTF-16 units, and removing just one would leave
        // half a surrogate pair. With 300 ASCII letters before ".jpg", the budget is 251 and the
        // stem is cut to 251.
        stem.chop(stem.back().isLowSurrogate() && stem.size() > 1 ? 2 : 1);
    }
    return stem + extension;
}

// Lower case and without the dot, to match how desktopWouldExecute prepares the suffix.
const QSet<QString> &executableSuffixes()
{
    static const QSet<QString> suffixes{
        u"desktop"_s, u"appimage"_s, u"sh"_s,  u"bash"_s,   u"zsh"_s, u"ksh"_s,     u"csh"_s,
        u"fish"_s,    u"py"_s,       u"pyw"_s, u"pl"_s,     u"rb"_s,  u"php"_s,     u"jar"_s,
        u"run"_s,     u"bin"_s,      u"exe"_s, u"msi"_s,    u"bat"_s, u"cmd"_s,     u"com"_s,
        u"ps1"_s,     u"vbs"_s,      u"out"_s, u"x86_64"_s, u"elf"_s, u"command"_s,
    };
    return suffixes;
}

// Judges by the first bytes, whatever the name says. A file that cannot be opened counts as no
// match.
bool looksLikeProgram(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray head = file.read(4);
    return head.startsWith("\x7F"
                           "ELF") ||
           head.startsWith("#!");
}

bool mimeIsExecutable(const QString &path)
{
    static const QStringList kinds{
        u"application/x-executable"_s,
        u"application/x-sharedlib"_s,
        u"application/x-shellscript"_s,
        u"application/x-desktop"_s,
        u"application/x-ms-dos-executable"_s,
        u"application/x-msdownload"_s,
        u"application/x-appimage"_s,
        u"application/vnd.appimage"_s,
        u"application/x-java-archive"_s,
        u"application/x-perl"_s,
        u"text/x-python"_s,
        u"text/x-python3"_s,
        u"application/x-ruby"_s,
        u"application/x-php"_s,
    };
    // The lookup may use both name and content, and inherits also accepts types derived from a
    // listed one.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    for (const QString &kind : kinds) {
        if (type.inherits(kind)) {
            return true;
        }
    }
    return false;
}

} // namespace

QString safeFileBaseName(const QString &name, const QString &fallback)
{
    QString base = name;
    const qsizetype cut = std::max(base.lastIndexOf(u'/'), base.lastIndexOf(u'\\'));
    if (cut >= 0) {
        base = base.mid(cut + 1);
    }
    QString clean;
    clean.reserve(base.size());
    // Walks whole code points, so characters outside the BMP are tested and copied as one.
    for (const char32_t c : base.toUcs4()) {
        if (!isUnsafeCharacter(c)) {
            clean.append(QString::fromUcs4(&c, 1));
        }
    }
    // Trimming comes after the filter, because removing a control character can expose blanks at
    // either end. The checks for an empty name, "." and ".." must see the final text: "-.."
    // becomes ".." here and yields the fallback.
    clean = clean.trimmed();
    while (clean.startsWith(u'-') || clean.startsWith(u' ')) {
        clean.remove(0, 1);
    }
    if (clean.isEmpty() || clean == u"."_s || clean == u".."_s) {
        return fallback;
    }
    return fitLength(clean);
}

bool desktopWouldExecute(const QString &path)
{
    // The tests run from cheap to costly: name, permission bits, then reading the file. One match
    // is enough, so a harmless extension does not hide an executable bit.
    const QFileInfo info(path);
    if (executableSuffixes().contains(info.suffix().toLower())) {
        return true;
    }
    if (info.exists() && (info.permissions() & (QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                                QFileDevice::ExeOther | QFileDevice::ExeUser))) {
        return true;
    }
    return looksLikeProgram(path) || mimeIsExecutable(path);
}

bool isInsideFolder(const QString &path, const QString &folder)
{
    // canonicalFilePath is empty for a folder that does not exist, so nothing counts as inside it.
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty() || path.isEmpty()) {
        return false;
    }
    const QFileInfo info(path);
    QString resolved = info.canonicalFilePath();
    if (resolved.isEmpty()) {
        // Not there yet: its folder must exist and be inside, and the name must be a plain one.
        const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
        const QString name = info.fileName();
        if (parent.isEmpty() || name.isEmpty() || name == u"."_s || name == u".."_s) {
            return false;
        }
        resolved = parent + u'/' + name;
    }
    // The added slash stops "/data/files2" from matching the folder "/data/files". The root "/"
    // already ends in one, and there the last test is what excludes the folder itself.
    return resolved.startsWith(root == u"/"_s ? root : root + u'/') && resolved != root;
}

} // namespace nimbrel
