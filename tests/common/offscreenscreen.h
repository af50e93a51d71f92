#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

// The offscreen platform takes its screen from a configuration file: before
// the application object exists, this points it at one screen of the size
// "WxH" (nothing happens for another form). The folder must outlive the
// application object's start.
inline void useOffscreenScreen(const QByteArray& size, const QTemporaryDir& dir)
{
    const QList<QByteArray> parts = size.split('x');
    if (parts.size() != 2 || !dir.isValid())
        return;
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": )" + parts[0] + R"(, "height": )" + parts[1]
               + R"(, "logicalDpi": 96}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
}
