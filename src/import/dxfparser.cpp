#include "import/dxfparser.h"

#include "import/dxfparserentities.h"
#include "import/readerfile.h"
#include "import/readerpaths.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QMap>
#include <QStringList>
#include <QStringView>

#include <cmath>

using namespace DxfEntities;

namespace {

// Millimetres per drawing unit by the value of "$INSUNITS" (index = code);
// 0 and unknown codes mean millimetres.
constexpr double kUnitFactors[] = {1,         25.4, 304.8,  1609344, 1,     10,    1000, 1000000,
                                   0.0000254, 0.0254, 914.4, 0.0000001, 0.000001, 0.001, 100};
// "$INSUNITS" takes its value from a code-70 pair among the next pairs.
constexpr int kUnitValueReach = 9;

struct Reader
{
    const QList<GroupPair>* pairs = nullptr;
    int index = 0;

    bool atEnd() const { return index >= pairs->size(); }
    const GroupPair& current() const { return pairs->at(index); }
    bool at(int code, QLatin1String value) const
    {
        return !atEnd() && current().code == code && current().value == value;
    }
    GroupPair next() { return pairs->at(index++); }
};

struct RawEntity
{
    QString type;
    QList<GroupPair> pairs;
    int layerIndex = 0;
    QString layerName;
};

QList<GroupPair> readUntilNextEntity(Reader& r)
{
    QList<GroupPair> out;
    while (!r.atEnd() && r.current().code != 0)
        out.append(r.next());
    return out;
}

// Lines taken two at a time; a pair whose code line is no 32-bit integer is
// dropped without resynchronising. A line ends at CR LF, CR or LF.
QList<GroupPair> readPairs(const QString& text)
{
    // Walked in place: a list of every line of a large file would cost far
    // more than the file, and so would a copy with the line ends made one.
    QList<GroupPair> pairs;
    pairs.reserve(text.size() / 24);
    const QStringView all(text);
    const qsizetype size = all.size();
    const char16_t* data = all.utf16();
    qsizetype pos = 0;
    const auto nextLine = [&](QStringView* line) {
        if (pos > size)
            return false;
        qsizetype end = pos;
        while (end < size && data[end] != u'\n' && data[end] != u'\r')
            ++end;
        *line = all.sliced(pos, end - pos);
        pos = end + 1;
        if (end < size && data[end] == u'\r' && end + 1 < size && data[end + 1] == u'\n')
            ++pos;
        return true;
    };
    QStringView codeLine, valueLine;
    while (nextLine(&codeLine) && nextLine(&valueLine)) {
        int code = 0;
        if (toInt(codeLine, &code))
            pairs.append({code, valueLine.toString()});
    }
    return pairs;
}

double unitFactor(const QList<GroupPair>& pairs)
{
    for (int i = 0; i + 1 < pairs.size(); ++i) {
        if (pairs.at(i).code != 9 || pairs.at(i).value != QLatin1String("$INSUNITS"))
            continue;
        for (int j = i + 1; j < pairs.size() && j <= i + kUnitValueReach; ++j) {
            if (pairs.at(j).code == 70) {
                const int code = getInt({pairs.at(j)}, 70, 0);
                return code >= 0 && code < int(std::size(kUnitFactors)) ? kUnitFactors[code] : 1.0;
            }
        }
        return 1.0;
    }
    return 1.0;
}

// The index of the first pair of the body of the first section of that name,
// or -1.
int findSection(const QList<GroupPair>& pairs, QLatin1String name)
{
    Reader r{&pairs, 0};
    while (!r.atEnd()) {
        if (!r.at(0, QLatin1String("SECTION"))) {
            r.next();
            continue;
        }
        r.next();
        if (!r.atEnd() && r.current().code == 2 && r.next().value == name)
            return r.index;
    }
    return -1;
}

// The VERTEX and SEQEND records after a POLYLINE join it, behind markers.
void completePolyline(Reader& r, QList<GroupPair>& pairs)
{
    while (r.at(0, QLatin1String("VERTEX"))) {
        r.next();
        pairs.append({100, QStringLiteral("VERTEX")});
        pairs.append(readUntilNextEntity(r));
    }
    if (r.at(0, QLatin1String("SEQEND"))) {
        r.next();
        readUntilNextEntity(r);
        pairs.append({100, QStringLiteral("SEQEND")});
    }
}

Entity readEntity(Reader& r)
{
    Entity e;
    e.first = r.next().value;
    e.second = readUntilNextEntity(r);
    if (e.first == QLatin1String("POLYLINE"))
        completePolyline(r, e.second);
    return e;
}

BlockMap readBlocks(const QList<GroupPair>& pairs)
{
    BlockMap blocks;
    const int begin = findSection(pairs, QLatin1String("BLOCKS"));
    if (begin < 0)
        return blocks;
    Reader r{&pairs, begin};
    while (!r.atEnd()) {
        if (r.current().code != 0) {
            r.next();
        } else if (r.at(0, QLatin1String("ENDSEC"))) {
            break;
        } else if (r.at(0, QLatin1String("BLOCK"))) {
            r.next();
            const QList<GroupPair> own = readUntilNextEntity(r);
            BlockDef def;
            def.basePoint = QPointF(getReal(own, 10, 0), getReal(own, 20, 0));
            const QString name = getString(own, 2, QString());
            while (!r.atEnd() && r.current().code == 0 && !r.at(0, QLatin1String("ENDBLK"))
                   && !r.at(0, QLatin1String("ENDSEC")))
                def.entities.append(readEntity(r));
            if (!name.isEmpty())
                blocks.insert(name, def);
            if (r.at(0, QLatin1String("ENDBLK"))) {
                r.next();
                readUntilNextEntity(r);
            }
        } else {
            r.next();
            readUntilNextEntity(r);
        }
    }
    return blocks;
}

// Layers are numbered in order of first appearance, every entity type counted.
QList<RawEntity> readEntities(const QList<GroupPair>& pairs, QStringList* layerNames)
{
    QList<RawEntity> entities;
    const int begin = findSection(pairs, QLatin1String("ENTITIES"));
    if (begin < 0)
        return entities;
    QHash<QString, int> layers;
    Reader r{&pairs, begin};
    while (!r.atEnd()) {
        if (r.current().code != 0) {
            r.next();
            continue;
        }
        if (r.at(0, QLatin1String("ENDSEC")))
            break;
        const Entity e = readEntity(r);
        RawEntity raw;
        raw.type = e.first;
        raw.pairs = e.second;
        raw.layerName = getString(raw.pairs, 8, QStringLiteral("0"));
        const auto it = layers.constFind(raw.layerName);
        if (it == layers.constEnd()) {
            raw.layerIndex = int(layers.size());
            layers.insert(raw.layerName, raw.layerIndex);
            layerNames->append(raw.layerName);
        } else {
            raw.layerIndex = *it;
        }
        entities.append(raw);
    }
    return entities;
}

QString tooManyPoints()
{
    return QStringLiteral("DXF 文件的图形点数超过上限（%1 个），无法导入").arg(ReaderPaths::kMaxFilePoints);
}

} // namespace

QString DxfParser::decode(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    const QString text = QString::fromUtf8(bytes);
    if (!text.isEmpty() && text.contains(QChar(QChar::ReplacementCharacter)))
        return QString::fromLatin1(bytes);
    return text;
}

ReaderResult DxfParser::parseFile(const QString& path)
{
    ReaderResult result;
    QByteArray bytes;
    if (!ReaderFile::readAll(path, &bytes, &result.error))
        return result;
    return parseContent(decode(bytes));
}

ReaderResult DxfParser::parseContent(const QString& text)
{
    ReaderResult result;
    const QList<GroupPair> pairs = readPairs(text);
    if (pairs.isEmpty()) {
        result.error = QStringLiteral("DXF 内容为空");
        return result;
    }
    const double factor = unitFactor(pairs);
    const BlockMap blocks = readBlocks(pairs);
    ImportGeometry g;
    const QList<RawEntity> entities = readEntities(pairs, &g.layerNames);
    g.elements.reserve(entities.size());
    QList<QPainterPath> scenePaths; // joined once at the end
    scenePaths.reserve(entities.size());
    if (entities.isEmpty()) {
        result.error = QStringLiteral("DXF 文件不含 ENTITIES 段或段内无实体");
        return result;
    }

    ReaderPaths::PointBudget budget;
    const ReaderPaths::TextOutlineReuse reuse;
    QTransform toScene = ReaderPaths::flipY();
    if (std::abs(factor - 1) > 1e-9)
        toScene = QTransform::fromScale(factor, factor) * toScene;
    for (const RawEntity& raw : entities) {
        if (raw.type == QLatin1String("HATCH")) {
            ++g.fillCount;
            continue;
        }
        if (raw.type == QLatin1String("INSERT"))
            ++g.blockCount;
        const QPainterPath local = buildLocalPath(raw.type, raw.pairs, blocks, 0, budget);
        if (budget.exceeded()) {
            result.error = tooManyPoints();
            return result;
        }
        const bool isText = raw.type == QLatin1String("TEXT") || raw.type == QLatin1String("MTEXT");
        if (local.isEmpty()) {
            // Without a GUI application a text has no outline; counted all
            // the same, so that a caller learns the file's texts are missing.
            if (isText && !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
                ++g.textCount;
            continue;
        }
        const QPainterPath scenePath = toScene.map(local);
        if (!ReaderPaths::hasFiniteBounds(scenePath))
            continue;
        ImportGeometry::Element e = ReaderPaths::centredElement(scenePath);
        const bool circle = raw.type == QLatin1String("CIRCLE");
        e.type = circle ? ImportGeometry::Element::Circle : ImportGeometry::Element::Polyline;
        e.layerIndex = raw.layerIndex;
        e.layerName = raw.layerName;
        if (circle)
            ++g.circleCount;
        else if (raw.type == QLatin1String("ARC"))
            ++g.arcCount;
        else if (isText)
            ++g.textCount;
        else
            ++g.polylineCount;
        g.elements.append(std::move(e));
        // One after another, not united: a union would close or erase open
        // centre lines and takes long on large drawings.
        scenePaths.append(scenePath);
    }
    if (g.elements.isEmpty()) {
        result.error = QStringLiteral("DXF 文件中无可导入的几何（共 %1 个实体，%2 个填充被忽略）")
                           .arg(entities.size())
                           .arg(g.fillCount);
        return result;
    }
    g.combinedPath = ReaderPaths::joinedPaths(scenePaths);
    scenePaths.clear();
    g.bounds = g.combinedPath.boundingRect();
    g.format = QStringLiteral("DXF");
    result.geometry = std::move(g);
    result.ok = true;
    return result;
}
