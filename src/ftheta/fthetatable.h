#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// One field-correction table: the measured calibration grid of a scan field,
// its error statistics, the chosen algorithm with its fitted data and the
// 256 x 256 lookup table of 20-bit galvo codes built from the grid.
// Lengths in mm, centred on the origin, x to the right, y downwards.
//
// The members are plain public data: the field-size dialog, the correctors
// and the controller link read and write them directly. The table carries no
// lock: it is changed on the GUI thread only, and the controller rebuilds the
// lookup cells only while no job reads them.
class FThetaTable
{
public:
    static constexpr quint32 kDaCentre = 524288; // 0x80000, centre of the 20-bit range
    static constexpr quint32 kDaMax = 1048575;
    static constexpr int kLutNodesPerAxis = 256;
    static constexpr int kLutCells = kLutNodesPerAxis * kLutNodesPerAxis;
    static constexpr int kMinGridNodes = 3;
    static constexpr int kMaxGridNodes = 15;
    // A ".ftheta" file larger than this is refused before it is read.
    static constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;

    struct MeasurePoint
    {
        int col = 0; // 0 = leftmost node (smallest x)
        int row = 0; // 0 = node row at the smallest y
        double theoX = 0.0; // nominal position
        double theoY = 0.0;
        double realX = 0.0; // where the mark of the node was measured to land
        double realY = 0.0;
        bool filled = false;
    };

    // One lookup node: the 20-bit codes the galvo must receive.
    struct Cell
    {
        quint32 daX = kDaCentre;
        quint32 daY = kDaCentre;
    };

    FThetaTable();

    // The folder of correction tables, created when missing.
    static QString defaultDir();
    // File names (no folder) of the "*.ftheta" files in defaultDir(), sorted.
    static QStringList listFiles();
    // The file name up to its first dot.
    static QString nameFromPath(const QString& path);
    static QString generateId();

    // Rebuilds the nominal grid: node (col, row) at index row * gridCols + col,
    // unmeasured, real = nominal. Counts are clamped to 3..15.
    void initMeasureGrid(int cols, int rows, double width, double height);
    void resetAllToTheory();
    // Adopts a new field size and re-anchors only the four corner nodes.
    void setFieldSize(double width, double height);
    // Scales every nominal and real position to a new field size.
    void rescaleToField(double width, double height);
    // New node counts, with the four corner errors spread bilinearly over them.
    void resizeMeasureGrid(int cols, int rows);
    void updateStatistics();

    // What the file reader requires of a table, and the builds with it: a
    // finite field size above 0 and, for a grid the correctors index as
    // row * gridCols + col, leastNodes..15 nodes a side and exactly
    // cols × rows nodes (the reader asks for at least 3 a side). error, when
    // given, receives the reason and is untouched on success.
    static bool checkFieldSize(double width, double height, QString* error = nullptr);
    static bool checkGridShape(double width, double height, int cols, int rows, qsizetype nodes, int leastNodes,
                               QString* error = nullptr);

    void setAlgorithmData(const QString& key, const QVariant& value);
    QVariant algorithmDataValue(const QString& key, const QVariant& defaultValue = QVariant()) const;
    void clearAlgorithmData();

    // The ".ftheta" file. Loading refuses a file it cannot trust (no regular
    // file, too large, wrong format or version, invalid field size, node
    // counts or node list) and then leaves the table unchanged. error, when
    // given, receives the failure text and is untouched on success.
    bool saveToFile(const QString& path, QString* error = nullptr) const;
    bool loadFromFile(const QString& path, QString* error = nullptr);

    QString id;
    QString name;
    QDateTime created;
    QDateTime modified;
    double fieldWidth = 100.0;
    double fieldHeight = 100.0;
    double correctionRatio = 0.7; // share of the field, per axis, the grid spans
    int gridCols = 5;
    int gridRows = 5;
    int rotationDeg = 0; // recorded with the table only
    bool swapXY = false; // recorded with the table only
    double rmsError = 0.0;
    double maxError = 0.0;
    QDateTime lutGeneratedAt; // invalid = never built
    QString correctionAlgorithmId;
    QVariantMap algorithmData;
    QList<Cell> lut;
    QList<MeasurePoint> measures; // row by row
    bool lutDirty = true;

    // Numbers a build parsed out of algorithmData, so that lookups, which run
    // for every converted point, need not convert variants. They count only
    // while algorithmData is still the very map they were read from: storing,
    // clearing, loading or assigning the map parts it from them (a write
    // detaches the shared map), and lookups then read the map afresh.
    struct ParsedData
    {
        QString algorithmId;   // whose layout the numbers follow
        QVariantMap source;    // shares the data of the map they came from
        QList<double> numbers;
    };
    ParsedData parsedData;

    // Keeps `numbers` as parsed by `algorithmId` from the current algorithmData.
    void setParsedAlgorithmData(QLatin1String algorithmId, const QList<double>& numbers)
    {
        parsedData = ParsedData{algorithmId, algorithmData, numbers};
    }
    // The numbers `algorithmId` parsed from the current algorithmData; null
    // when they are gone or belong to other data.
    const QList<double>* parsedAlgorithmData(QLatin1String algorithmId) const
    {
        if (algorithmData.isEmpty() || !parsedData.source.isSharedWith(algorithmData)
            || parsedData.algorithmId != algorithmId)
            return nullptr;
        return &parsedData.numbers;
    }
};
