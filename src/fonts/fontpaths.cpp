/*
 * Finds the two font folders and answers questions about their files: which path a name resolves
 * to, whether two files match, which files carry given suffixes. A name is resolved in stages,
 * first its text, then the file's existence, then its canonical path, and failing a stage gives an
 * empty string. Nothing is cached between calls.
 */
#include "fonts/fontpaths.h"

#include "platform/apppaths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QByteArray sha256Of(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return hash.result();
}

} // namespace

QString FontPaths::libraryDir()
{
    return AppPaths::dataPath(QStringLiteral("nuvfont"));
}

QString FontPaths::appFontsDir()
{
    return AppPaths::dataPath(QStringLiteral("fonts"));
}

bool FontPaths::isBareFileName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // Backslashes are refused on each platform, not just where they separate folders.
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
           && !name.contains(QChar(0));
}

QString FontPaths::libraryFilePath(const QString& fileName)
{
    if (!isBareFileName(fileName))
        return {};
    const QString dir = libraryDir();
    const QString path = dir + QLatin1Char('/') + fileName;
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return {};
    // A symbolic link inside the folder must not lead out of it.
    const QString canonicalDir = QFileInfo(dir).canonicalFilePath();
    const QString canonicalFile = info.canonicalFilePath();
    // The added slash makes the prefix end at a folder boundary: ".../nuvfont2/a.shx" starts with
    // ".../nuvfont" but not with ".../nuvfont/".
    if (canonicalDir.isEmpty() || canonicalFile.isEmpty()
        || !canonicalFile.startsWith(canonicalDir + QLatin1Char('/')))
        return {};
    return path;
}

bool FontPaths::sameContent(const QString& a, const QString& b)
{
    // An unreadable file gives no digest, and two missing digests prove nothing.
    const QByteArray first = sha256Of(a);
    return !first.isEmpty() && first == sha256Of(b);
}

QStringList FontPaths::filesWithSuffixes(const QString& dir, const QStringList& suffixes)
{
    QStringList result;
    const QStringList names = QDir(dir).entryList(QDir::Files, QDir::Name);
    for (const QString& name : names) {
        // suffix() is the part after the last dot, so "a.b.TTF" gives "TTF" and matches "ttf".
        const QString suffix = QFileInfo(name).suffix();
        for (const QString& wanted : suffixes) {
            if (suffix.compare(wanted, Qt::CaseInsensitive) == 0) {
                result.append(name);
                // Stops a name from being listed twice when two wanted suffixes differ only in
                // case.
                break;
            }
        }
    }
    return result;
}
