/*
 * Builds, reshapes, saves and loads the measured grid of a field correction, with the lookup cells
 * kept centred until a build elsewhere fills them. Nodes sit row by row, so the methods find one
 * at row * gridCols + col and must keep measures, gridCols and gridRows in step. Changes to grid,
 * field size or algorithm values set lutDirty to mark the cells as out of date. Loading runs each
 * check on local values first and writes to the members only after the last one has passed.
 */
#include "ftheta/fthetatable.h"

#include "platform/apppaths.h"
#include "platform/regularfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSaveFile>
#include <algorithm>
#include <cmath>

namespace {

const char* const kFolderName = "corrections";
const QString kFormat = QStringLiteral("TARVEX-FTHETA");
constexpr int kVersion = 1;
constexpr double kMinRatio = 0.3;
constexpr double kMaxRatio = 1.0;
// A file without "correctionRatio" predates the ratio: its grid spans the field.
constexpr double kRatioWhenAbsent = 1.0;
constexpr double kDefaultRatio = 0.7;
constexpr double kDefaultFieldSize = 100.0;
constexpr int kDefaultGridNodes = 5;

// Returns false in each case, so a caller can store the reason and leave with one return
// statement; a null error just drops the text.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// ISODate text holds whole seconds, so the milliseconds of a time are lost on a save and load.
QString dateText(const QDateTime& t)
{
    return t.toLocalTime().toString(Qt::ISODate);
}

// A missing or unreadable value gives an invalid QDateTime; for lutGeneratedAt that means never
// built.
QDateTime dateFrom(const QJsonValue& v)
{
    return QDateTime::fromString(v.toString(), Qt::ISODate);
}

// The size constructor default-constructs all 65536 cells, and a default Cell holds kDaCentre on
// both axes.
QList<FThetaTable::Cell> centredLut()
{
    return QList<FThetaTable::Cell>(FThetaTable::kLutCells);
}

struct Offset
{
    double dx = 0.0;
    double dy = 0.0;
};

// Measured minus nominal position. An index outside the list gives a zero offset, so
// resizeMeasureGrid also works on a table whose grid is still empty.
Offset errorAt(const QList<FThetaTable::MeasurePoint>& measures, qsizetype index)
{
    if (index < 0 || index >= measures.size())
        return {};
    const FThetaTable::MeasurePoint& p = measures.at(index);
    return {p.realX - p.theoX, p.realY - p.theoY};
}

QJsonObject measureToJson(const FThetaTable::MeasurePoint& p)
{
    return QJsonObject{{"col", p.col},       {"row", p.row},     {"theoX", p.theoX},
                       {"theoY", p.theoY},   {"realX", p.realX}, {"realY", p.realY},
                       {"filled", p.filled}};
}

// A missing or wrongly typed entry falls back to 0 or false, and a value that is no object gives a
// default, unfilled point.
FThetaTable::MeasurePoint measureFromJson(const QJsonValue& v)
{
    const QJsonObject o = v.toObject();
    FThetaTable::MeasurePoint p;
    p.col = o.value("col").toInt(0);
    p.row = o.value("row").toInt(0);
    p.theoX = o.value("theoX").toDouble(0.0);
    p.theoY = o.value("theoY").toDouble(0.0);
    p.realX = o.value("realX").toDouble(0.0);
    p.realY = o.value("realY").toDouble(0.0);
    p.filled = o.value("filled").toBool(false);
    return p;
}

// NaN and infinity are refused by isfinite, since infinity alone would pass the comparison with 0.
bool validFieldSize(double v)
{
    return std::isfinite(v) && v > 0.0;
}

} // namespace

bool FThetaTable::checkFieldSize(double width, double height, QString* error)
{
    if (!validFieldSize(width) || !validFieldSize(height))
        return fail(error, QCoreApplication::translate("FThetaTable", "幅面尺寸无效"));
    return true;
}

// Checks run from field size to side counts to node total, and the first failure sets the text. A
// 5 x 5 grid needs exactly 25 nodes; 24 or 26 are refused.
bool FThetaTable::checkGridShape(double width, double height, int cols, int rows, qsizetype nodes,
                                 int leastNodes, QString* error)
{
    if (!checkFieldSize(width, height, error))
        return false;
    const auto validCount = [leastNodes](int n) { return n >= leastNodes && n <= kMaxGridNodes; };
    if (!validCount(cols) || !validCount(rows))
        return fail(error, QCoreApplication::translate("FThetaTable", "网格行列数无效"));
    if (nodes != qsizetype(cols) * rows)
        return fail(error, QCoreApplication::translate("FThetaTable", "测量点数与网格不符"));
    return true;
}

// The member order in the class matters: created is declared before modified, so it already has
// its value when modified copies it. The node list starts empty although gridCols and gridRows say
// 5, until initMeasureGrid or a load fills it.
FThetaTable::FThetaTable()
    : id(generateId()),
      created(QDateTime::currentDateTime()),
      modified(created),
      lut(centredLut())
{
}

QString FThetaTable::defaultDir()
{
    const QString dir = AppPaths::dataPath(QLatin1String(kFolderName));
    QDir().mkpath(dir);
    return dir;
}

QStringList FThetaTable::listFiles()
{
    return QDir(defaultDir()).entryList({QStringLiteral("*.ftheta")}, QDir::Files, QDir::Name);
}

QString FThetaTable::nameFromPath(const QString& path)
{
    return QFileInfo(path).baseName();
}

// The random 32-bit number is written as eight hex digits padded with zeros, so 255 gives
// "ftheta-000000ff".
QString FThetaTable::generateId()
{
    return QStringLiteral("ftheta-%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

// Uses the current correctionRatio, so that must be set before the call. All earlier measurements
// are discarded.
void FThetaTable::initMeasureGrid(int cols, int rows, double width, double height)
{
    fieldWidth = width;
    fieldHeight = height;
    gridCols = std::clamp(cols, kMinGridNodes, kMaxGridNodes);
    gridRows = std::clamp(rows, kMinGridNodes, kMaxGridNodes);
    measures.clear();
    measures.reserve(gridCols * gridRows);
    const double spanX = width * correctionRatio;
    const double spanY = height * correctionRatio;
    for (int row = 0; row < gridRows; ++row) {
        for (int col = 0; col < gridCols; ++col) {
            MeasurePoint p;
            p.col = col;
            p.row = row;
            // Spreads the nodes evenly around the origin: 5 columns on a 100 mm field at ratio 0.7
            // span 70 mm and land at -35, -17.5, 0, 17.5 and 35. The clamp to at least 3 nodes
            // keeps the divisor above zero.
            p.theoX = p.realX = col * spanX / (gridCols - 1) - spanX / 2;
            p.theoY = p.realY = row * spanY / (gridRows - 1) - spanY / 2;
            measures.append(p);
        }
    }
    lutDirty = true;
}

void FThetaTable::resetAllToTheory()
{
    initMeasureGrid(gridCols, gridRows, fieldWidth, fieldHeight);
}

// The corners become filled with zero error, while the other nodes keep their old positions;
// rescaleToField is the method that moves the whole grid. An unchanged size returns early, so
// measured corners survive a repeated call.
void FThetaTable::setFieldSize(double width, double height)
{
    if (!(width > 0.0) || !(height > 0.0))
        return;
    if (width == fieldWidth && height == fieldHeight)
        return;
    fieldWidth = width;
    fieldHeight = height;
    // Half the grid span, the distance of a corner from the centre: a 200 x 100 mm field at ratio
    // 0.7 gives 70 and 35.
    const double hx = width * correctionRatio / 2;
    const double hy = height * correctionRatio / 2;
    const auto anchor = [this](int col, int row, double x, double y) {
        const qsizetype index = qsizetype(row) * gridCols + col;
        // With an empty or short node list the corner is skipped, and only the field size changes.
        if (index < 0 || index >= measures.size())
            return;
        MeasurePoint& p = measures[index];
        p.theoX = p.realX = x;
        p.theoY = p.realY = y;
        p.filled = true;
    };
    anchor(0, 0, -hx, -hy);
    anchor(gridCols - 1, 0, hx, -hy);
    anchor(0, gridRows - 1, -hx, hy);
    anchor(gridCols - 1, gridRows - 1, hx, hy);
    lutDirty = true;
}

// Errors scale along with the positions: going from 100 to 200 mm turns an error of 0.2 mm into
// 0.4 mm. The filled flags stay as they are. A size that is not above zero, old or new, changes
// nothing, which also rules out a division by zero.
void FThetaTable::rescaleToField(double width, double height)
{
    if (!(fieldWidth > 0.0) || !(fieldHeight > 0.0) || !(width > 0.0) || !(height > 0.0))
        return;
    const double sx = width / fieldWidth;
    const double sy = height / fieldHeight;
    for (MeasurePoint& p : measures) {
        p.theoX *= sx;
        p.realX *= sx;
        p.theoY *= sy;
        p.realY *= sy;
    }
    fieldWidth = width;
    fieldHeight = height;
    lutDirty = true;
}

void FThetaTable::resizeMeasureGrid(int cols, int rows)
{
    cols = std::clamp(cols, kMinGridNodes, kMaxGridNodes);
    rows = std::clamp(rows, kMinGridNodes, kMaxGridNodes);
    if (cols == gridCols && rows == gridRows)
        return;
    // The corner errors must be read with the old counts and before initMeasureGrid, which clears
    // the nodes. In a 5 x 5 grid the corners are 0, 4, 20 and 24. Errors of the other nodes are
    // not carried over.
    const qsizetype lastRow = qsizetype(gridRows - 1) * gridCols;
    const Offset topLeft = errorAt(measures, 0);
    const Offset topRight = errorAt(measures, gridCols - 1);
    const Offset bottomLeft = errorAt(measures, lastRow);
    const Offset bottomRight = errorAt(measures, lastRow + gridCols - 1);

    initMeasureGrid(cols, rows, fieldWidth, fieldHeight);
    for (MeasurePoint& p : measures) {
        // u and v run from 0 to 1 across the new grid. If only the top left corner is off, by 0.2
        // mm in x, the centre node of a 3 x 3 grid gets 0.5 * 0.5 * 0.2 = 0.05 mm.
        const double u = double(p.col) / (gridCols - 1);
        const double v = double(p.row) / (gridRows - 1);
        p.realX = p.theoX + (1 - v) * ((1 - u) * topLeft.dx + u * topRight.dx)
                  + v * ((1 - u) * bottomLeft.dx + u * bottomRight.dx);
        p.realY = p.theoY + (1 - v) * ((1 - u) * topLeft.dy + u * topRight.dy)
                  + v * ((1 - u) * bottomLeft.dy + u * bottomRight.dy);
        // Interpolated nodes count as filled from here on, so updateStatistics includes them.
        p.filled = true;
    }
    lutDirty = true;
}

// No other method of the class calls this, so rmsError and maxError keep their values through grid
// changes until it runs. Errors of 0.3 and 0.4 mm give an rms of about 0.354 and a maximum of 0.4;
// without filled nodes both become 0.
void FThetaTable::updateStatistics()
{
    double sum = 0.0;
    double largest = 0.0;
    int count = 0;
    for (const MeasurePoint& p : measures) {
        // An unfilled node from initMeasureGrid has zero error and would pull the rms down.
        if (!p.filled)
            continue;
        const double e = std::hypot(p.realX - p.theoX, p.realY - p.theoY);
        sum += e * e;
        largest = std::max(largest, e);
        ++count;
    }
    rmsError = count > 0 ? std::sqrt(sum / count) : 0.0;
    maxError = largest;
}

// Replaces a value already stored under the key and marks the cells dirty even if the value is the
// same. An empty key is ignored.
void FThetaTable::setAlgorithmData(const QString& key, const QVariant& value)
{
    if (key.isEmpty())
        return;
    algorithmData.insert(key, value);
    lutDirty = true;
}

QVariant FThetaTable::algorithmDataValue(const QString& key, const QVariant& defaultValue) const
{
    return algorithmData.value(key, defaultValue);
}

void FThetaTable::clearAlgorithmData()
{
    algorithmData.clear();
}

// The lookup cells are not written; a loaded table starts with centred ones.
bool FThetaTable::saveToFile(const QString& path, QString* error) const
{
    QJsonArray nodes;
    int filledCount = 0;
    for (const MeasurePoint& p : measures) {
        // List order must be kept, because loading takes a node's index from its place in the
        // array.
        nodes.append(measureToJson(p));
        if (p.filled)
            ++filledCount;
    }
    // The save time goes into the file only: the method is const, so the modified member keeps its
    // old value until the file is loaded.
    QJsonObject root{
        {"format", kFormat},
        {"version", kVersion},
        {"id", id},
        {"name", name},
        {"created", dateText(created)},
        {"modified", dateText(QDateTime::currentDateTime())},
        {"fieldSize", QJsonObject{{"w", fieldWidth}, {"h", fieldHeight}}},
        {"gridSize", kLutNodesPerAxis},
        {"correctionRatio", correctionRatio},
        {"galvo", QJsonObject{{"rotationDeg", rotationDeg}, {"swapXY", swapXY}}},
        {"measureGrid", QJsonObject{{"cols", gridCols}, {"rows", gridRows}}},
        {"statistics", QJsonObject{{"rms", rmsError},
                                   {"max", maxError},
                                   {"filled", filledCount},
                                   {"total", int(measures.size())}}},
        {"correctionAlgorithmId",
         correctionAlgorithmId.isEmpty() ? QStringLiteral("bilinear") : correctionAlgorithmId},
        {"measures", nodes},
    };
    if (!algorithmData.isEmpty())
        root.insert("algorithmData", QJsonObject::fromVariantMap(algorithmData));
    if (lutGeneratedAt.isValid())
        root.insert("lutGeneratedAt", dateText(lutGeneratedAt));

    const QByteArray text = QJsonDocument(root).toJson(QJsonDocument::Indented);
    // QSaveFile writes to a temporary file and replaces the target in commit(), so a failed save
    // leaves the previous file in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(error, file.errorString());
    if (file.write(text) != text.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return fail(error, reason);
    }
    if (!file.commit())
        return fail(error, file.errorString());
    return true;
}

bool FThetaTable::loadFromFile(const QString& path, QString* error)
{
    if (RegularFile::existsButNotRegular(path))
        return fail(error, RegularFile::notRegularText());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, file.errorString());
    if (file.size() > kMaxFileBytes)
        return fail(error, QCoreApplication::translate("FThetaTable", "文件过大（上限 64 MiB）"));
    const QByteArray bytes = file.readAll();
    // readAll() reports no error of its own; a read cut short shows only as a byte count below the
    // file size.
    if (bytes.size() != file.size())
        return fail(error, file.errorString());
    file.close();

    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return fail(error, parseError.errorString());
    if (!doc.isObject())
        return fail(error, QCoreApplication::translate("FThetaTable", "文件格式错误：不是 JSON 对象"));
    const QJsonObject root = doc.object();
    if (root.value("format") != QJsonValue(kFormat))
        return fail(error, QCoreApplication::translate("FThetaTable", "不是有效的 F-Theta 校正文件"));
    // A missing or non-integer version reads as 0 and is refused below.
    const int version = root.value("version").toInt(0);
    if (version != kVersion)
        return fail(error, QCoreApplication::translate("FThetaTable", "版本不支持：%1").arg(version));

    // The correctors index the node list as row * gridCols + col, so a file
    // whose sizes or node list cannot serve that is refused here, before
    // anything changes.
    const QJsonObject fieldSize = root.value("fieldSize").toObject();
    const double width = fieldSize.value("w").toDouble(kDefaultFieldSize);
    const double height = fieldSize.value("h").toDouble(kDefaultFieldSize);
    const QJsonObject grid = root.value("measureGrid").toObject();
    // toInt falls back to 5 for a missing count and also for a fraction such as 4.5; the node
    // total must then match that 5.
    const int cols = grid.value("cols").toInt(kDefaultGridNodes);
    const int rows = grid.value("rows").toInt(kDefaultGridNodes);
    const QJsonArray nodes = root.value("measures").toArray();
    if (!checkGridShape(width, height, cols, rows, nodes.size(), kMinGridNodes, error))
        return false;

    // Nothing below can fail, so the table is either replaced as a whole or left alone.
    id = root.value("id").toString();
    name = root.value("name").toString();
    created = dateFrom(root.value("created"));
    modified = dateFrom(root.value("modified"));
    fieldWidth = width;
    fieldHeight = height;
    const QJsonValue ratio = root.value("correctionRatio");
    // Three cases: no entry gives 1.0, an entry that is no number gives 0.7, and a number is
    // clamped, so 0.1 becomes 0.3.
    correctionRatio = ratio.isUndefined()
                          ? kRatioWhenAbsent
                          : std::clamp(ratio.toDouble(kDefaultRatio), kMinRatio, kMaxRatio);
    const QJsonObject galvo = root.value("galvo").toObject();
    rotationDeg = galvo.value("rotationDeg").toInt(0);
    swapXY = galvo.value("swapXY").toBool(false);
    gridCols = cols;
    gridRows = rows;
    const QJsonObject statistics = root.value("statistics").toObject();
    rmsError = statistics.value("rms").toDouble(0.0);
    maxError = statistics.value("max").toDouble(0.0);
    correctionAlgorithmId = root.value("correctionAlgorithmId").toString(QStringLiteral("bilinear"));
    algorithmData = root.value("algorithmData").toObject().toVariantMap();
    lutGeneratedAt = dateFrom(root.value("lutGeneratedAt"));
    measures.clear();
    measures.reserve(nodes.size());
    for (const QJsonValue& v : nodes)
        measures.append(measureFromJson(v));

    // Cells of the table held before must not outlive its grid, so they are centred again and
    // flagged for a rebuild.
    lut = centredLut();
    lutDirty = true;
    return true;
}
