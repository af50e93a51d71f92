/*
 * Turns font names into files of the library folder and reads JSON stroke fonts into glyph tables
 * keyed by character code. scanAndRegister fills two static tables, base name to paths and path to
 * family name. filePathForFamily answers from these alone, so a scan has to come first and be
 * repeated when files change. findByName hands the resolved path to findOrLoad, which shares one
 * font per path; a scan leaves that font cache as it is.
 */
#include "fonts/nuvfont.h"

#include "fonts/shxfont.h"
#include "fonts/stfformat.h"
#include "fonts/strokefontconverter.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <cmath>

static_assert(NuvFont::kMaxGlyphPoints == ShxFont::kMaxGlyphPoints,
              "stroke and SHX glyphs share one point cap");

namespace {

// The registry reads at most this much from each end of a ".stf" file: the
// writers' sorted key order puts "_family" after every glyph.
constexpr qint64 kFamilyBlockBytes = 65536;

// Reads what follows the first two characters as hex, so a rest of 4e2d gives 0x4E2D (20013). An
// empty rest, a stray character or a value beyond 32 bits fails, and code is written only on
// success.
bool parseGlyphKey(const QString& key, quint32* code)
{
    if (!key.startsWith(QLatin1String(StfFormat::kGlyphKeyPrefix), Qt::CaseInsensitive))
        return false;
    bool ok = false;
    const uint value = QStringView(key).mid(2).toUInt(&ok, 16);
    if (!ok)
        return false;
    *code = value;
    return true;
}

QHash<QString, QString>& stfFamiliesByPath()
{
    static QHash<QString, QString> families;
    return families;
}

// Searches the end of the file first and its start only if that gave nothing. A file of 200000
// bytes is read from 134464 on, then from 0 to 65535; a name lying between the two windows is not
// found. A file without a result is registered by base name alone.
QString readFamily(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray key(StfFormat::kFamilyKey);
    const qint64 size = file.size();
    QByteArray tail;
    if (size <= kFamilyBlockBytes) {
        tail = file.read(kFamilyBlockBytes);
    } else {
        if (!file.seek(size - kFamilyBlockBytes))
            return QString();
        tail = file.read(kFamilyBlockBytes);
    }
    QString family = NuvFontCacheDetail::jsonStringField(tail, key);
    if (family.isEmpty() && size > kFamilyBlockBytes && file.seek(0)) {
        const QByteArray head = file.read(kFamilyBlockBytes);
        if (head != tail)
            family = NuvFontCacheDetail::jsonStringField(head, key);
    }
    return family;
}

bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Resolution state of one filePathForFamily call: the preferred suffix and
// every path that some step found ambiguous.
struct Selection
{
    QString preferredSuffix;
    QSet<QString> ambiguous;

    // Returns a path only when exactly one distinct candidate passes the suffix filter. With a.shx
    // and a.stf as candidates, no preferred suffix leaves two and gives an empty string, while
    // .stf leaves one. Tied candidates are remembered for the warning, but a later, looser step
    // may still find a single file.
    QString pick(const QStringList& candidates)
    {
        QStringList kept;
        for (const QString& path : candidates) {
            // The last step of filePathForFamily can offer one file twice, by base name and by
            // family; counted twice it would look ambiguous.
            if (kept.contains(path))
                continue;
            if (preferredSuffix.isEmpty() || path.endsWith(preferredSuffix, Qt::CaseInsensitive))
                kept.append(path);
        }
        if (kept.size() == 1)
            return kept.first();
        for (const QString& path : std::as_const(kept))
            ambiguous.insert(path);
        return QString();
    }
};

} // namespace

namespace NuvFontCacheDetail {

QString familyKey(const QString& name)
{
    // Longer phrases come first: removing "single line" before "single line font" would leave
    // "font" in the key. "Single Line Font Arc-7" becomes " arc-7" and then "arc7"; a name made of
    // stop words alone gives an empty key.
    static const char* const stops[] = {"single line font", "single-line font", "single line",
                                        "jcz", "ezcad"};
    QString lowered = name.toLower();
    for (const char* stop : stops)
        lowered.remove(QLatin1String(stop));
    QString key;
    key.reserve(lowered.size());
    for (const QChar c : std::as_const(lowered)) {
        const ushort u = c.unicode();
        const bool asciiAlnum = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
        if (asciiAlnum || (u > 127 && c.isLetterOrNumber()))
            key.append(c);
    }
    return key;
}

QString jsonStringField(const QByteArray& bytes, const QByteArray& key)
{
    const QByteArray quoted = '"' + key + '"';
    // Only the first occurrence of the quoted key is tried; when no colon and string follow it,
    // the result is empty even if the key appears again later.
    const qsizetype at = bytes.indexOf(quoted);
    if (at < 0)
        return QString();
    qsizetype p = at + quoted.size();
    const qsizetype n = bytes.size();
    while (p < n && isJsonSpace(bytes.at(p)))
        ++p;
    if (p >= n || bytes.at(p) != ':')
        return QString();
    ++p;
    while (p < n && isJsonSpace(bytes.at(p)))
        ++p;
    if (p >= n || bytes.at(p) != '"')
        return QString();
    const qsizetype start = ++p;
    while (p < n && bytes.at(p) != '"') {
        // A backslash takes the next byte with it, so an escaped quote does not end the value. A
        // backslash as the last byte moves p past n, which is why the check below is >= and not
        // ==.
        if (bytes.at(p) == '\\')
            ++p;
        ++p;
    }
    if (p >= n)
        return QString();
    // The slice still holds its escapes; wrapped in a small object it is decoded by the JSON
    // parser, which also rejects malformed text.
    const QByteArray wrapped = "{\"v\":\"" + bytes.mid(start, p - start) + "\"}";
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(wrapped, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return QString();
    return doc.object().value(QLatin1String("v")).toString().trimmed();
}

} // namespace NuvFontCacheDetail

bool NuvFont::load(const QString& path)
{
    glyphs.clear();
    glyphFlags.clear();
    loaded = false;
    span = 0.0;

    QByteArray bytes;
    if (!StfFormat::readCapped(path, StfFormat::kMaxFileBytes, &bytes))
        return false;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    bytes.clear();
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject root = doc.object();

    const double fileSpan = root.value(QLatin1String(StfFormat::kSpanKey)).toDouble(0.0);
    // 0 means that the file gives no usable span: the key is missing, not a number, or not
    // positive.
    span = (fileSpan > 0.0 && std::isfinite(fileSpan)) ? fileSpan : 0.0;

    const QJsonObject flagsByKey = root.value(QLatin1String(StfFormat::kStrokeFlagsKey)).toObject();

    for (auto it = root.constBegin(); it != root.constEnd(); ++it) {
        quint32 code = 0;
        if (!parseGlyphKey(it.key(), &code))
            continue;
        const QJsonArray strokes = it.value().toArray();
        const QJsonArray flagArray = flagsByKey.value(it.key()).toArray();
        QList<QPolygonF> polylines;
        QList<unsigned char> flags;
        qint64 glyphPoints = 0;
        // i counts strokes as stored, because flags are matched by that index. If the second of
        // three strokes is empty and the flags are 1, 0, 5, the two kept strokes get 1 and 5;
        // polylines and flags stay parallel.
        for (qsizetype i = 0; i < strokes.size() && glyphPoints <= kMaxGlyphPoints; ++i) {
            QPolygonF polyline;
            const QJsonArray points = strokes.at(i).toArray();
            for (const QJsonValue& pointValue : points) {
                const QJsonArray point = pointValue.toArray();
                if (point.size() < 2)
                    continue;
                // Point 200001 lifts the count above the cap and is not stored; the count stays
                // there, which ends the outer loop and makes the test after it refuse the glyph.
                if (++glyphPoints > kMaxGlyphPoints)
                    break;
                polyline.append(QPointF(point.at(0).toDouble(0.0), point.at(1).toDouble(0.0)));
            }
            if (polyline.isEmpty())
                continue;
            int flag = StfFormat::kPolylineFlag;
            // Clamped before the narrowing cast: 300 becomes 255 and -1 becomes 0, where a plain
            // cast would give 44 and 255.
            if (i < flagArray.size())
                flag = std::clamp(flagArray.at(i).toInt(StfFormat::kPolylineFlag), 0, 255);
            polylines.append(polyline);
            flags.append(static_cast<unsigned char>(flag));
        }
        if (glyphPoints > kMaxGlyphPoints) {
            qWarning().noquote() << "NuvFont: glyph" << it.key() << "has more than" << kMaxGlyphPoints
                                 << "points, left out:" << path;
            continue;
        }
        if (polylines.isEmpty())
            continue;
        // Keys that differ only in the case of their hex digits share a code; the later one
        // replaces the earlier in both tables.
        glyphs.insert(code, polylines);
        glyphFlags.insert(code, flags);
    }
    loaded = true;
    return true;
}

const QList<unsigned char>& NuvFont::strokeFlags(QChar c) const
{
    static const QList<unsigned char> none;
    const auto it = glyphFlags.constFind(c.unicode());
    return it == glyphFlags.constEnd() ? none : it.value();
}

QHash<QString, QSharedPointer<NuvFont>>& NuvFontCache::cache()
{
    static QHash<QString, QSharedPointer<NuvFont>> fonts;
    return fonts;
}

QHash<QString, QStringList>& NuvFontCache::registry()
{
    static QHash<QString, QStringList> byBaseName;
    return byBaseName;
}

void NuvFontCache::scanAndRegister()
{
    registry().clear();
    stfFamiliesByPath().clear();

    const QString folder = StrokeFontConverter::defaultFontDir();
    QDir dir(folder);
    if (!dir.exists())
        QDir().mkpath(folder);
    const QFileInfoList files =
        dir.entryInfoList({QStringLiteral("*.stf"), QStringLiteral("*.shx")}, QDir::Files);
    for (const QFileInfo& info : files) {
        const QString path = info.absoluteFilePath();
        registry()[info.completeBaseName()].append(path);
        if (info.suffix().compare(QLatin1String(StfFormat::kSuffix), Qt::CaseInsensitive) != 0)
            continue;
        const QString family = readFamily(path);
        if (!family.isEmpty())
            stfFamiliesByPath().insert(path, family);
    }
}

QSharedPointer<NuvFont> NuvFontCache::findOrLoad(const QString& path)
{
    if (path.isEmpty())
        return {};
    // The key is the path exactly as passed, so reload needs the same spelling. A font that failed
    // to load is not read again until then.
    auto& fonts = cache();
    const auto it = fonts.constFind(path);
    if (it != fonts.constEnd())
        return it.value();
    // Cached whatever load returns; callers check `loaded`.
    QSharedPointer<NuvFont> font = QSharedPointer<NuvFont>::create();
    font->load(path);
    fonts.insert(path, font);
    return font;
}

void NuvFontCache::reload(const QString& path)
{
    cache().remove(path);
}

// Tries ever looser matches and stops at the first that leaves one file: exact base name, base
// name without case, exact family, family without case, and last the reduced key over both tables.
// An ambiguous step does not end the search, since a family name may still settle it.
QString NuvFontCache::filePathForFamily(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QString();

    Selection selection;
    QString baseName = trimmed;
    const qsizetype dot = trimmed.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) {
        const QString ext = trimmed.mid(dot + 1).toLower();
        // Only these endings are cut off: "Plain 1.5" stays whole. A .jsf name asks for .stf,
        // because converted fonts are stored under that suffix and the scan lists no .jsf.
        if (ext == QLatin1String("shx") || ext == QLatin1String("stf") || ext == QLatin1String("jsf")) {
            selection.preferredSuffix = ext == QLatin1String("shx") ? QStringLiteral(".shx")
                                                                    : QStringLiteral(".stf");
            baseName = trimmed.left(dot).trimmed();
        }
    }
    if (baseName.isEmpty())
        return QString();

    const auto& byBaseName = registry();
    const auto& families = stfFamiliesByPath();
    QString found = selection.pick(byBaseName.value(baseName));

    if (found.isEmpty()) {
        QStringList candidates;
        for (auto it = byBaseName.constBegin(); it != byBaseName.constEnd(); ++it) {
            if (it.key().compare(baseName, Qt::CaseInsensitive) == 0)
                candidates += it.value();
        }
        found = selection.pick(candidates);
    }
    if (found.isEmpty()) {
        QStringList candidates;
        for (auto it = families.constBegin(); it != families.constEnd(); ++it) {
            if (it.value() == baseName)
                candidates.append(it.key());
        }
        found = selection.pick(candidates);
        if (found.isEmpty()) {
            candidates.clear();
            for (auto it = families.constBegin(); it != families.constEnd(); ++it) {
                if (it.value().compare(baseName, Qt::CaseInsensitive) == 0)
                    candidates.append(it.key());
            }
            found = selection.pick(candidates);
        }
    }
    if (found.isEmpty()) {
        const QString key = NuvFontCacheDetail::familyKey(baseName);
        // An empty key would equal that of every other name made of stop words and punctuation, so
        // unrelated files would match.
        if (!key.isEmpty()) {
            QStringList candidates;
            for (auto it = byBaseName.constBegin(); it != byBaseName.constEnd(); ++it) {
                if (NuvFontCacheDetail::familyKey(it.key()) == key)
                    candidates += it.value();
            }
            for (auto it = families.constBegin(); it != families.constEnd(); ++it) {
                if (NuvFontCacheDetail::familyKey(it.value()) == key)
                    candidates.append(it.key());
            }
            found = selection.pick(candidates);
        }
    }
    if (!found.isEmpty())
        return found;

    if (!selection.ambiguous.isEmpty()) {
        QStringList names;
        for (const QString& path : std::as_const(selection.ambiguous))
            names.append(QFileInfo(path).fileName());
        std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
        qWarning().noquote() << "NuvFontCache: 字体名匹配到多个字库，拒绝猜测：" << name << "->"
                             << names.join(QStringLiteral("、"));
    }
    return QString();
}

bool NuvFontCache::isNuvFamily(const QString& name)
{
    // The file is not opened, and .shx files count as well; an ambiguous name gives false after
    // the warning.
    return !filePathForFamily(name).isEmpty();
}

QSharedPointer<NuvFont> NuvFontCache::findByName(const QString& name)
{
    const QString path = filePathForFamily(name);
    if (path.isEmpty())
        return {};
    return findOrLoad(path);
}
