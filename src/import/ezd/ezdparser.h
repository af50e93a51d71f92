#pragma once

#include "document/markparams.h"
#include "import/importgeometry.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>

// One pen of an EZD file's pen table: the laser settings of the objects that
// name its number.
struct EzdPen
{
    int index = 0;
    QString name;
    int color = 0; // stored only
    int loopCount = 1;
    double speed = 0;       // mm/s
    double power = 0;       // %
    double frequencyHz = 0; // Hz
    double laserOnDelay = 0;  // us
    double endDelay = 0;      // us, at the end of the pen's marking
    double cornerDelay = 0;   // us
    double laserOffDelay = 0; // us
    double jumpSpeed = 0;     // mm/s
    bool enabled = true; // stored only
    bool valid = false;  // set for every pen read from a file
};

// Reader of ".ezd" files: the Huffman-coded object stream becomes an
// ImportGeometry (Y down), the pen table comes along for the layers.
// Stateless between calls; never throws for bad input.
class EzdParser
{
public:
    struct Result
    {
        bool ok = false;
        QString error;
        QString warning; // one note per line, whether or not ok
        ImportGeometry geometry; // filled only when ok
        QList<EzdPen> pens;      // position n is pen n
        double maxEndTcUs = 0;   // the pens' largest end delay, us
    };

    static Result parseFile(const QString& path);
    // The same reading of a file's bytes already in memory; `sourceName`
    // only names them in the log lines and the source dump.
    static Result parseContent(const QByteArray& data, const QString& sourceName = QString());
    static bool looksLikeEzd(const QByteArray& data);
    static LaserParams toLaserParams(const EzdPen& pen, const LaserParams& base);

private:
    static void parseBytes(const QByteArray& file, const QString& path, const QElapsedTimer& timer, qint64 readMs,
                           Result& result);
};
