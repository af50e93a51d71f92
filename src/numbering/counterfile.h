#pragma once

#include <QJsonObject>
#include <QString>

// The ".vts" counter files: one JSON object per file, written atomically as
// indented JSON with sorted keys, each with a "meta" record of the last write.
namespace CounterFile {

constexpr const char* kExtension = ".vts";
// Counter files are a few hundred bytes; anything far larger is not one.
constexpr qint64 kMaxFileSize = 1024 * 1024;

// A file's base name made into a counter name: the characters that file
// systems refuse become "_", white space at both ends goes.
QString sanitizeName(const QString& name);

// Establishes the counter folder folderName: beside the executable when a
// probe file can be created there, else under the per-user data folder
// (logged as a warning with tag). *dir gets the folder; the result says
// whether it exists.
bool ensureFolder(const QString& folderName, const char* tag, QString* dir, QString* error);

// "updatedAt", "host" and "app" of a write made now.
QJsonObject meta();

// Replaces the file with the object (old file untouched on any failure);
// false with the file's error text.
bool write(const QString& path, const QJsonObject& object, QString* error);

// Reads the file's one JSON object; false with the file's or the parser's
// error text.
bool readObject(const QString& path, QJsonObject* object, QString* error);

} // namespace CounterFile
