/*
 * Writes the document first and lets the counter stores follow; a null document or a failed write
 * returns before either store is called.
 */
#include "numbering/documentsave.h"

#include "document/markdocument.h"
#include "numbering/namedsourcestore.h"
#include "numbering/vtsstore.h"

bool DocumentSave::save(MarkDocument* doc, const QString& path, QString* error, Path which)
{
    if (!doc || !doc->saveToFile(path, error))
        return false;
    if (which == Path::Take)
        doc->setFilePath(path);
    VtsStore::instance()->saveAll(doc, path);
    NamedSourceStore::instance()->saveAll();
    return true;
}
