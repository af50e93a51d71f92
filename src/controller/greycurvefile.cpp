/*
 * Reads and writes grey curves as text, one "x,y" pair per line, and expands them into the
 * 256-entry power table. loadArray chains loadPoints and toGreyArray, and powerByte does the final
 * rounding and limiting of each entry. Loading skips lines it cannot parse but fails as a whole on
 * a size or count limit, leaving the caller's data untouched.
 */
#include "controller/greycurvefile.h"

#include "platform/regularfile.h"

#include <QFile>
#include <QSaveFile>
#include <QTextStream>
#include <cmath>

namespace {

// A decimal number; "nan" and "inf", which the string conversion would
// accept, are not.
bool parseNumber(const QString& text, double& value)
{
    // value is written even when the result is false, so callers must test the result first.
    bool ok = false;
    value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value);
}

QString whole(double v)
{
    // + 0.0 turns a rounded -0 into 0.
    return QString::number(std::round(v) + 0.0, 'f', 0);
}

} // namespace

// Worked in double so any interpolated value converts safely, NaN giving 0
// (no power).
quint8 GreyCurveFile::powerByte(double v)
{
    const double r = std::round(v);
    if (!(r > 0.0))
        return 0;
    if (r >= 255.0)
        return 255;
    return quint8(r);
}

GreyCurveFile::GreyArray GreyCurveFile::toGreyArray(const QList<QPointF>& p)
{
    GreyArray array{};
    const qsizetype m = p.size();
    if (m < 2) {
        for (int k = 0; k < int(array.size()); ++k)
            array[size_t(k)] = quint8(255 - k);
        return array;
    }
    qsizetype j = 0;
    for (int k = 0; k < int(array.size()); ++k) {
        const double x = k;
        // j only moves forward, which is why the points must be in ascending x. Stopping at m - 2
        // keeps j + 1 valid and lets the last segment extend beyond the last point.
        while (j < m - 2 && p.at(j + 1).x() <= x)
            ++j;
        const double x0 = p.at(j).x();
        const double y0 = p.at(j).y();
        const double x1 = p.at(j + 1).x();
        const double y1 = p.at(j + 1).y();
        // Points sharing an x would divide by zero, so the left one's y is taken. Between (0, 255)
        // and (100, 55), level 50 gives 255 + 0.5 * -200 = 155.
        const double v = (x1 - x0 < 1e-9) ? y0 : y0 + (x - x0) / (x1 - x0) * (y1 - y0);
        array[size_t(k)] = powerByte(v);
    }
    return array;
}

QList<QPointF> GreyCurveFile::defaultCurve(int count)
{
    // n counts the intervals, at least 1 so the division below holds. A count of 3 gives (0, 255),
    // (127.5, 127.5) and (255, 0).
    const int n = count < 2 ? 1 : count - 1;
    QList<QPointF> points;
    points.reserve(n + 1);
    for (int i = 0; i <= n; ++i)
        points.append(QPointF(i * 255.0 / n, 255.0 - i * 255.0 / n));
    return points;
}

bool GreyCurveFile::loadPoints(const QString& path, QList<QPointF>& points)
{
    // Tested before opening, because opening something like a named pipe can block.
    if (RegularFile::existsButNotRegular(path))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    if (file.size() > kMaxFileBytes)
        return false;
    // Asking for one byte more than the limit tells an oversized file from one that just fits.
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (bytes.size() > kMaxFileBytes) // a file that grew while it was read
        return false;
    const QString text = QString::fromUtf8(bytes);

    QList<QPointF> read;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList parts = line.split(QLatin1Char(','));
        double x = 0.0;
        double y = 0.0;
        if (parts.size() != 2 || !parseNumber(parts.at(0), x) || !parseNumber(parts.at(1), y))
            continue;
        // Point 65537 fails the whole load rather than cutting the curve short.
        if (read.size() >= kMaxPoints)
            return false;
        read.append(QPointF(x, y));
    }
    if (read.size() < 2)
        return false;
    points = read;
    return true;
}

bool GreyCurveFile::loadArray(const QString& path, GreyArray& array)
{
    QList<QPointF> points;
    if (!loadPoints(path, points))
        return false;
    array = toGreyArray(points);
    return true;
}

bool GreyCurveFile::savePoints(const QString& path, const QList<QPointF>& points, quint16 laserType,
                               const QString& laserName)
{
    // QSaveFile writes to a temporary file, and the target changes only at commit.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream out(&file);
    out << "# GRY v1\n"
        << "# laserType=" << laserType << '\n'
        << "# laserName=" << laserName << '\n'
        << "# interpolate=linear\n"
        << "# points=" << points.size() << '\n';
    // Fractions are lost here: a point at 127.5 is saved as 128 and loads back as 128.
    for (const QPointF& p : points)
        out << whole(p.x()) << ',' << whole(p.y()) << '\n';
    // Flushing first brings errors from still buffered text into the status checked next.
    out.flush();
    if (out.status() != QTextStream::Ok) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
