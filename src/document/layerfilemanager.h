#pragma once

#include <QFileInfo>
#include <QList>
#include <QString>

class MarkDocument;

// Layer-parameter files (".sly"): the 256 layer blocks of a document and
// nothing else, kept in the folder "nuvlayer" of the data folder. The file
// "default.sly" there is applied to every new document. Static functions
// only; no state.
class LayerFileManager
{
public:
    static QString layerDir();
    static QString defaultFilePath();
    // The "*.sly" regular files of the layer folder, sorted by name.
    static QList<QFileInfo> listFiles();

    // Replaces all 256 blocks of the document; a failure leaves it unchanged.
    static bool loadIntoDocument(const QString& path, MarkDocument* document,
                                 QString* error = nullptr);
    // Writes through a temporary file: the old file stays until the new one
    // is complete. The document is not changed.
    static bool saveFromDocument(const QString& path, MarkDocument* document,
                                 QString* error = nullptr);
    // Loads "default.sly"; false without a document or without the file.
    static bool applyDefaults(MarkDocument* document);
    // Start-up: creates the layer folder and, when missing, a default file
    // with a fresh document's blocks. Failures are not reported.
    static void ensureInitialized();
};
