/*
 * Reads and writes one JSON object per counter file and finds a folder that can hold such files.
 * The functions keep no state between calls, and error texts go through setError, which accepts a
 * null target. write stores exactly the object it is given, so a caller that wants the record from
 * meta() inserts it first.
 */
#include "numbering/counterfile.h"

#include "platform/apppaths.h"
#include "platform/hostinfo.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace

namespace CounterFile {

QString sanitizeName(const QString& name)
{
    QString out = name;
    for (QChar c : {u'\\', u'/', u':', u'*', u'?', u'"', u'<', u'>', u'|'})
        out.replace(c, QLatin1Char('_'));
    // Trimming comes after the replacement: " A/B:1 " gives "A_B_1", and a name of blanks alone
    // ends up empty.
    return out.trimmed();
}

bool ensureFolder(const QString& folderName, const char* tag, QString* dir, QString* error)
{
    const QString candidate = AppPaths::dataPath(folderName);
    QDir().mkpath(candidate);
    // Creating a file shows both that the folder exists and that it takes writes, so mkpath's own
    // result is not needed.
    QFile probe(candidate + QLatin1String("/.write_test"));
    if (probe.open(QIODevice::WriteOnly)) {
        probe.close();
        probe.remove();
        *dir = candidate;
        return true;
    }
    const QString fallback = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
                                             + QLatin1Char('/') + folderName);
    QDir().mkpath(fallback);
    *dir = fallback;
    qWarning().noquote() << tag << "exe 目录不可写，回退到" << fallback;
    // The text is set here even when the result is true, so callers must go by the result.
    setError(error, QStringLiteral("exe 目录不可写，已回退到 %1").arg(fallback));
    return QDir(fallback).exists();
}

QJsonObject meta()
{
    QJsonObject m;
    m.insert(QStringLiteral("updatedAt"), QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")));
    m.insert(QStringLiteral("host"), HostInfo::computerName());
    m.insert(QStringLiteral("app"), QStringLiteral("TARVEX"));
    return m;
}

bool write(const QString& path, const QJsonObject& object, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        setError(error, file.errorString());
        return false;
    }
    // A failed write needs no check here: QSaveFile remembers it and commit then returns false.
    file.write(QJsonDocument(object).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        setError(error, file.errorString());
        return false;
    }
    return true;
}

bool readObject(const QString& path, QJsonObject* object, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        setError(error, file.errorString());
        return false;
    }
    if (file.size() > kMaxFileSize) {
        setError(error, QStringLiteral("文件过大：%1").arg(path));
        return false;
    }
    // The read has its own bound, so a file that grows after the size test still cannot fill the
    // memory.
    const QByteArray bytes = file.read(kMaxFileSize + 1);
    file.close();
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        setError(error, parseError.errorString());
        return false;
    }
    if (!doc.isObject()) {
        setError(error, QStringLiteral("文件内容不是 JSON 对象"));
        return false;
    }
    if (object)
        *object = doc.object();
    return true;
}

} // namespace CounterFile
