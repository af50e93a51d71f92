#pragma once

#include "cardsimulator.h"

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>

// Reading the card simulator's job records in tests.
namespace CardSimRecords {

// One object per line of a ".jsonl" record; empty when the file is missing.
inline QList<QJsonObject> readJsonLines(const QString& path)
{
    QList<QJsonObject> lines;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return lines;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().trimmed();
        if (!line.isEmpty())
            lines << QJsonDocument::fromJson(line).object();
    }
    return lines;
}

// A simulator on a free port that records every job into dir, running
// packetsPerSecond (0: as fast as it can).
inline CardSimConfig recordingConfig(const QString& dir, int packetsPerSecond)
{
    CardSimConfig config;
    config.port = 0;
    config.packetsPerSecond = packetsPerSecond;
    config.recordDir = dir;
    return config;
}

} // namespace CardSimRecords
