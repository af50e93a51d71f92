/*
 * Registers font files with the running process and copies newly imported ones into the
 * application's font folder. An import copies first, then registers the copy to learn its family
 * name, renames it after that family and registers it again at the new path. Both the bulk load
 * and the import end in remember, which fills two process-wide lists: the file paths that later
 * loads skip and the families offered to callers.
 */
#include "fonts/appfontloader.h"

#include "fonts/fontpaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>

namespace {

const QStringList kFontSuffixes = {QStringLiteral("ttf"), QStringLiteral("otf")};
constexpr int kMaxNumberedNames = 9999;

// Built on first use and kept until the process ends. The entries are compared as plain text, so
// paths must be spelled as QDir::filePath of the fonts folder gives them.
QStringList& loadedFiles()
{
    static QStringList files;
    return files;
}

QStringList& loadedFamiliesCache()
{
    static QStringList families;
    return families;
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// Replaces characters that Windows forbids in file names, so "A/B: C" becomes "A_B_ C". A blank
// family gives an empty result, and the import then keeps the current file name.
QString familyFileName(const QString& family)
{
    QString name = family.trimmed();
    for (QChar& ch : name) {
        if (QStringLiteral("\\/:*?\"<>|").contains(ch))
            ch = QLatin1Char('_');
    }
    return name;
}

// The first free "base_N.suffix" in the folder; empty when `keep` (the
// file being named) already is one of the candidates or nothing is free.
QString numberedName(const QDir& dir, const QString& base, const QString& suffix,
                     const QString& keep)
{
    for (int n = 1; n <= kMaxNumberedNames; ++n) {
        const QString candidate = dir.filePath(QStringLiteral("%1_%2.%3").arg(base).arg(n).arg(suffix));
        // Compared without regard to case, so a file that already carries a numbered name is not
        // moved on to the next number.
        if (QFileInfo(candidate).absoluteFilePath().compare(QFileInfo(keep).absoluteFilePath(),
                                                            Qt::CaseInsensitive) == 0)
            return {};
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
    return {};
}

} // namespace

QString AppFontLoader::fontsDir()
{
    return FontPaths::appFontsDir();
}

bool AppFontLoader::isFontFile(const QString& path)
{
    return kFontSuffixes.contains(QFileInfo(path).suffix().toLower());
}

int AppFontLoader::loadAll()
{
    const QDir dir(fontsDir());
    if (!dir.exists())
        return 0;
    int count = 0;
    for (const QString& name : FontPaths::filesWithSuffixes(dir.path(), kFontSuffixes)) {
        const QString path = dir.filePath(name);
        if (loadedFiles().contains(path))
            continue;
        const int id = QFontDatabase::addApplicationFont(path);
        // A file that fails to register is not remembered, so the next call tries it again.
        if (id < 0)
            continue;
        remember(id, path);
        ++count;
    }
    return count;
}

// The path and families are written only on success, the error text only on failure; each pointer
// may be null.
bool AppFontLoader::importFont(const QString& sourcePath, QString* destinationPath,
                               QStringList* families, QString* error)
{
    if (!isFontFile(sourcePath)) {
        setError(error, QStringLiteral("不是 TTF/OTF 字体文件"));
        return false;
    }
    const QFileInfo source(sourcePath);
    if (!source.exists()) {
        setError(error, QStringLiteral("文件不存在"));
        return false;
    }
    const QDir dir(fontsDir());
    if (!dir.exists() && !QDir().mkpath(dir.absolutePath())) {
        setError(error, QStringLiteral("无法创建字体目录：%1").arg(dir.absolutePath()));
        return false;
    }

    QString destination = dir.filePath(source.fileName());
    bool copiedHere = false;
    // A source that already lies in the folder is used in place. Otherwise an equal file of the
    // same name is reused, while a different one sends the copy to a numbered name, such as
    // a_1.ttf beside a.ttf.
    if (QFileInfo(destination).absoluteFilePath() != source.absoluteFilePath()) {
        if (QFileInfo::exists(destination) && !FontPaths::sameContent(destination, sourcePath)) {
            destination = numberedName(dir, source.completeBaseName(), source.suffix(), QString());
            if (destination.isEmpty()) {
                setError(error, QStringLiteral("目标字体已存在且无法覆盖：%1")
                                    .arg(dir.filePath(source.fileName())));
                return false;
            }
        }
        if (!QFileInfo::exists(destination)) {
            if (!QFile::copy(sourcePath, destination)) {
                setError(error, QStringLiteral("拷贝字体失败：%1").arg(destination));
                return false;
            }
            // Marks the file as created by this call; only such a file may be removed again below.
            copiedHere = true;
        }
    }

    int id = QFontDatabase::addApplicationFont(destination);
    if (id < 0) {
        setError(error, QStringLiteral("字体无法加载（文件可能损坏）"));
        return false;
    }

    QString finalPath = destination;
    QStringList idFamilies = QFontDatabase::applicationFontFamilies(id);
    const QString name = idFamilies.isEmpty() ? QString() : familyFileName(idFamilies.first());
    if (!name.isEmpty()) {
        const QString suffix = QFileInfo(destination).suffix().toLower();
        QString target = dir.filePath(name + QLatin1Char('.') + suffix);
        // A name that differs from the family name only in case is left alone.
        if (target.compare(destination, Qt::CaseInsensitive) != 0) {
            if (QFileInfo::exists(target)) {
                if (copiedHere && FontPaths::sameContent(target, destination)) {
                    // A repeated import: keep the file already there, drop our own copy.
                    if (QFile::remove(destination))
                        finalPath = target;
                    // An empty target skips the rename below. If the removal failed, the copy
                    // stays registered under its current name.
                    target.clear();
                } else if (copiedHere) {
                    target = numberedName(dir, name, suffix, destination);
                } else {
                    // A file that was in the folder already keeps its name.
                    target.clear();
                }
            }
            // A failed rename is no error: finalPath still names the file where it was registered.
            if (!target.isEmpty() && QFile::rename(destination, target))
                finalPath = target;
        }
    }

    if (finalPath != destination) {
        // The database refers to the file by path: register it where it now lives.
        QFontDatabase::removeApplicationFont(id);
        id = QFontDatabase::addApplicationFont(finalPath);
        if (id < 0) {
            setError(error, QStringLiteral("字体无法加载（文件可能损坏）"));
            return false;
        }
        idFamilies = QFontDatabase::applicationFontFamilies(id);
    }

    remember(id, finalPath);
    if (destinationPath)
        *destinationPath = finalPath;
    if (families)
        *families = idFamilies;
    return true;
}

QStringList AppFontLoader::loadedFamilies()
{
    return loadedFamiliesCache();
}

// Adds the path and the font's families once each, keeping the order in which they were first
// seen. The id must still be registered, since the families are read from the database here.
void AppFontLoader::remember(int id, const QString& path)
{
    if (!loadedFiles().contains(path))
        loadedFiles().append(path);
    for (const QString& family : QFontDatabase::applicationFontFamilies(id)) {
        if (!loadedFamiliesCache().contains(family))
            loadedFamiliesCache().append(family);
    }
}
