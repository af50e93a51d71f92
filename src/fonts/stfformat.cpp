/*
 * Builds the keys, numbers and stroke arrays of a stroke font document, and reads and writes its
 * bytes, reporting failure through the return value.
 */
#include "fonts/stfformat.h"

#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

#include <cmath>

QString StfFormat::glyphKey(quint32 code)
{
    return QStringLiteral("U+%1").arg(code, 4, 16, QLatin1Char('0')).toUpper();
}

// For example, 0.12346 at 4 decimals is scaled to 1234.6, rounded to 1235 and returned as 0.1235.
double StfFormat::roundTo(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

QJsonArray StfFormat::strokesToJson(const QList<QPolygonF>& strokes, int decimals)
{
    QJsonArray glyph;
    for (const QPolygonF& stroke : strokes) {
        QJsonArray points;
        for (const QPointF& p : stroke)
            points.append(QJsonArray{roundTo(p.x(), decimals), roundTo(p.y(), decimals)});
        glyph.append(points);
    }
    return glyph;
}

// The size is checked before anything is read, and a short read fails as well. *data changes only
// on success, and data may be null.
bool StfFormat::readCapped(const QString& path, qint64 maxBytes, QByteArray* data)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    if (file.size() > maxBytes)
        return false;
    const QByteArray bytes = file.read(file.size());
    if (bytes.size() != file.size())
        return false;
    if (data)
        *data = bytes;
    return true;
}

QByteArray StfFormat::toJsonText(const QJsonObject& document)
{
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

bool StfFormat::writeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        // Discards the temporary file, so the target is not replaced.
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
