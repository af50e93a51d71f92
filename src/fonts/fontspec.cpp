/*
 * Creates, compares, stores and resolves font choices. A library font passes from makeShx() or
 * makeNuv() through ensureLibraryFile(), which has checkFontFile() load it before it is copied.
 * Reading a spec back from JSON does not touch the disk, so a stored file name is checked when
 * resolveFilePath() or isResolvable() is called. The one piece of shared state is a mutex-guarded
 * set of files already found usable.
 */
#include "fonts/fontspec.h"

#include "fonts/fontpaths.h"
#include "fonts/nuvfont.h"
#include "fonts/shxfont.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDateTime>
#include <QJsonValue>
#include <QMutex>
#include <QSet>

#include <cmath>
#include <limits>

namespace {

const QLatin1String kKindKey("kind");
const QLatin1String kFontKey("font");
const QLatin1String kFileKey("file");
const QLatin1String kPixelSizeKey("pixelSize");
const QLatin1String kKindSystem("system");
const QLatin1String kKindShx("shx");
const QLatin1String kKindNuv("nuv");

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// "pixelSize" as a whole number that fits an int; anything else is absent.
int readPixelSize(const QJsonValue& value)
{
    if (!value.isDouble())
        return FontSpec::kDefaultPixelSize;
    const double d = value.toDouble();
    if (!std::isfinite(d) || d != std::floor(d))
        return FontSpec::kDefaultPixelSize;
    // Whole numbers below 1 are raised to 1 instead of becoming the default: -5 gives 1, while
    // 12.5 has already given 32.
    if (d < 1.0)
        return 1;
    // Must come before the cast, because converting a double outside the int range is undefined;
    // 3000000000 gives 32.
    if (d > double(std::numeric_limits<int>::max()))
        return FontSpec::kDefaultPixelSize;
    return int(d);
}

// A failed import still returns a spec of the requested kind, with an empty fileName. Callers
// recognise failure by that or by isResolvable(), which is then false.
FontSpec makeLibrarySpec(qint32 kind, const QString& path, const QString& suffix, int emHeight,
                         QString* error)
{
    FontSpec spec;
    spec.kind = kind;
    spec.font = QFont();
    spec.font.setPixelSize(emHeight > 0 ? emHeight : 1);
    spec.fileName = FontSpec::ensureLibraryFile(path, suffix, error);
    return spec;
}

} // namespace

FontSpec::FontSpec()
{
    font.setPixelSize(kDefaultPixelSize);
}

FontSpec FontSpec::makeSystem(const QFont& f)
{
    FontSpec spec;
    spec.kind = kSystem;
    spec.font = f;
    // A QFont sized in points reports a pixel size of -1, so it takes the default of 32 pixels and
    // loses its point size.
    if (spec.font.pixelSize() <= 0)
        spec.font.setPixelSize(kDefaultPixelSize);
    return spec;
}

FontSpec FontSpec::makeShx(const QString& shxPath, int emHeight, QString* error)
{
    return makeLibrarySpec(kShx, shxPath, QStringLiteral("shx"), emHeight, error);
}

FontSpec FontSpec::makeNuv(const QString& stfPath, int emHeight, QString* error)
{
    return makeLibrarySpec(kNuv, stfPath, QStringLiteral("stf"), emHeight, error);
}

// The order matters: existence, suffix and content are checked before the folder is created, so a
// refused file leaves nothing behind. The result is a bare name, the form that fileName and
// FontPaths::libraryFilePath() work with.
QString FontSpec::ensureLibraryFile(const QString& sourcePath, const QString& expectedSuffix,
                                    QString* error)
{
    const QFileInfo source(sourcePath);
    if (!source.exists() || !source.isFile()) {
        setError(error, QStringLiteral("字库文件不存在：%1").arg(sourcePath));
        return {};
    }
    if (source.suffix().compare(expectedSuffix, Qt::CaseInsensitive) != 0) {
        setError(error, QStringLiteral("文件扩展名不符：期望 .%1，实际 .%2")
                            .arg(expectedSuffix, source.suffix()));
        return {};
    }
    // Any expected suffix other than "shx" is checked as a stroke font.
    const qint32 kind = expectedSuffix.compare(QLatin1String("shx"), Qt::CaseInsensitive) == 0 ? kShx : kNuv;
    if (!checkFontFile(sourcePath, kind, error))
        return {};
    const QString dir = FontPaths::libraryDir();
    if (!QDir().mkpath(dir)) {
        setError(error, QStringLiteral("无法创建字库目录：%1").arg(dir));
        return {};
    }
    const QString name = source.fileName();
    const QString destination = dir + QLatin1Char('/') + name;
    const QFileInfo destinationInfo(destination);
    // The source already is the library file, so there is nothing to copy and no need to hash it
    // against itself.
    if (destinationInfo.absoluteFilePath() == source.absoluteFilePath())
        return name;
    if (destinationInfo.exists()) {
        // Importing the same font again succeeds without a copy. Equal names with different
        // content are refused, since other specs may refer to the existing file by that name.
        if (FontPaths::sameContent(destination, sourcePath))
            return name;
        setError(error, QStringLiteral("字库目录中已存在同名但内容不同的文件：\n  %1\n\n请重命名源文件后再选。")
                            .arg(destination));
        return {};
    }
    // QFile::copy() does not overwrite, so a file that appears after the check above makes the
    // copy fail instead of being replaced.
    if (!QFile::copy(sourcePath, destination)) {
        setError(error, QStringLiteral("拷贝字库失败：%1 → %2").arg(sourcePath, destination));
        return {};
    }
    return name;
}

bool FontSpec::checkFontFile(const QString& path, qint32 kind, QString* error)
{
    // A fresh load, not the font caches: the file may have changed since. A
    // file found usable is not loaded again while its size and time stay the
    // same: an import asks for its font once for every text.
    const QFileInfo info(path);
    // The kind is part of the key, so a file accepted as an SHX font does not also count as a
    // stroke font. A new size or modification time gives a new key and so a new load.
    const QString key = QStringLiteral("%1|%2|%3|%4")
                            .arg(kind)
                            .arg(info.absoluteFilePath())
                            .arg(info.size())
                            .arg(info.lastModified().toMSecsSinceEpoch());
    static QMutex mutex;
    static QSet<QString> usableFiles;
    {
        // The lock is held for the lookup but not for the load below, so a slow font does not hold
        // up other threads. Two threads may load the same file at once; the second insert then
        // changes nothing.
        const QMutexLocker lock(&mutex);
        if (usableFiles.contains(key))
            return true;
    }
    bool usable = false;
    if (kind == kShx) {
        ShxFont font;
        usable = font.load(path) && !font.availableCodes().isEmpty();
    } else if (kind == kNuv) {
        NuvFont font;
        usable = font.load(path) && !font.glyphs.isEmpty();
    }
    // Failures are not remembered, so a bad file is loaded again on the next call. A kind that is
    // neither kShx nor kNuv also ends here.
    if (!usable) {
        setError(error, kind == kShx ? QStringLiteral("不是可用的 SHX 字库文件（无法读出字形）：%1").arg(path)
                                     : QStringLiteral("不是可用的单线字库文件（无法读出字形）：%1").arg(path));
        return false;
    }
    constexpr qsizetype kMaxRemembered = 256;
    const QMutexLocker lock(&mutex);
    // Keys of changed files would otherwise pile up. Emptying the set costs no more than loading
    // those fonts again.
    if (usableFiles.size() >= kMaxRemembered)
        usableFiles.clear();
    usableFiles.insert(key);
    return true;
}

QString FontSpec::displayName() const
{
    return kind == kSystem ? font.family() : fileName;
}

void FontSpec::setPixelSize(int pixelSize)
{
    if (pixelSize <= 0 || pixelSize == font.pixelSize())
        return;
    font.setPixelSize(pixelSize);
}

bool FontSpec::operator==(const FontSpec& other) const
{
    if (kind != other.kind)
        return false;
    if (kind == kSystem)
        return font == other.font;
    // For library fonts the pixel size is the one QFont property that counts; other differences,
    // such as weight, do not make two specs unequal.
    return fileName == other.fileName && font.pixelSize() == other.font.pixelSize();
}

QString FontSpec::resolveFilePath() const
{
    if (kind == kSystem || fileName.isEmpty())
        return {};
    return FontPaths::libraryFilePath(fileName);
}

bool FontSpec::isResolvable() const
{
    // A system font counts as resolvable without a lookup, as Qt substitutes another family when
    // the named one is not installed.
    if (kind == kSystem)
        return true;
    return !FontPaths::libraryFilePath(fileName).isEmpty();
}

QJsonObject FontSpec::toJson() const
{
    QJsonObject json;
    // A system font's size travels inside the font description, while library fonts store it under
    // its own key. An unknown kind gives an empty object, which fromJson() reads as a default
    // system font.
    switch (kind) {
    case kSystem:
        json.insert(kKindKey, kKindSystem);
        json.insert(kFontKey, font.toString());
        break;
    case kShx:
    case kNuv:
        json.insert(kKindKey, kind == kShx ? kKindShx : kKindNuv);
        json.insert(kFileKey, fileName);
        json.insert(kPixelSizeKey, font.pixelSize());
        break;
    default:
        break;
    }
    return json;
}

FontSpec FontSpec::fromJson(const QJsonObject& json)
{
    const QString kindText = json.value(kKindKey).toString();
    if (kindText == kKindShx || kindText == kKindNuv) {
        FontSpec spec;
        spec.kind = kindText == kKindShx ? kShx : kNuv;
        spec.font = QFont();
        spec.font.setPixelSize(readPixelSize(json.value(kPixelSizeKey)));
        // Taken as it stands, even when empty or naming an absent file, so a document keeps its
        // reference when the font is not in the library.
        spec.fileName = json.value(kFileKey).toString();
        return spec;
    }
    QFont f;
    const QString description = json.value(kFontKey).toString();
    if (!description.isEmpty()) {
        // fromString may change some fields before refusing a description.
        QFont parsed;
        if (parsed.fromString(description))
            f = parsed;
    }
    // Applies when no description was usable or when it gave the size in points.
    if (f.pixelSize() < 1)
        f.setPixelSize(kDefaultPixelSize);
    return makeSystem(f);
}

QVariant FontSpec::toVariant() const
{
    return QVariant(toJson().toVariantMap());
}

FontSpec FontSpec::fromVariant(const QVariant& value)
{
    // A value that does not convert to a map gives an empty one, and so the default system font at
    // 32 pixels.
    return fromJson(QJsonObject::fromVariantMap(value.toMap()));
}
