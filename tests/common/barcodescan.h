#pragma once

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

// What a scanner reads off a job the card simulator recorded.
namespace BarcodeScan {

// The barcodes in the picture of the record ("job-….jsonl", its ".svg"
// beside it) as zbarimg reads them, "type:content" sorted. Rendered as a
// part looks: marks take a 0.05 mm spot, jumps leave no trace.
inline QStringList scannedBarcodes(const QString& record)
{
    const QString rsvg = QStandardPaths::findExecutable(QStringLiteral("rsvg-convert"));
    const QString zbar = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (rsvg.isEmpty() || zbar.isEmpty())
        return {QStringLiteral("rsvg-convert or zbarimg missing: run scripts/packages.sh")};
    const QString base = record.left(record.size() - int(qstrlen(".jsonl")));
    const QString css = base + QStringLiteral(".css");
    const QString png = base + QStringLiteral(".png");
    QFile sheet(css);
    if (!sheet.open(QIODevice::WriteOnly))
        return {};
    sheet.write("#jumps { display: none; }\n#marks { stroke-width: 0.05; }\n");
    sheet.close();
    QProcess render;
    render.start(rsvg, {QStringLiteral("-s"), css, QStringLiteral("-d"), QStringLiteral("300"), QStringLiteral("-p"),
                        QStringLiteral("300"), QStringLiteral("-b"), QStringLiteral("white"), QStringLiteral("-o"),
                        png, base + QStringLiteral(".svg")});
    if (!render.waitForFinished(30000) || render.exitCode() != 0)
        return {QStringLiteral("rsvg-convert failed")};
    QProcess read;
    read.start(zbar, {QStringLiteral("-q"), png});
    if (!read.waitForFinished(30000))
        return {QStringLiteral("zbarimg failed")};
    QStringList found = QString::fromUtf8(read.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    found.sort();
    return found;
}

// The content of the one code of this type ("QR-Code", "CODE-128") in the
// record; "?" when there is none, the whole scan when there are more.
inline QString scannedCode(const QStringList& scans, const QString& type)
{
    const QString head = type + QLatin1Char(':');
    const QStringList of = scans.filter(QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(head)));
    if (of.size() == 1)
        return of.first().mid(head.size());
    return of.isEmpty() ? QStringLiteral("?") : of.join(QLatin1Char(' '));
}

} // namespace BarcodeScan
