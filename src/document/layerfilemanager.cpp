/*
 * Reads and writes files holding a document's layer blocks: the magic, a version number, then the
 * blocks as raw bytes. ensureInitialized puts a default file in the layer folder, and
 * applyDefaults later loads it through loadIntoDocument, the same path as for any other file.
 * Functions that take an error pointer fill it on failure and return false.
 */
#include "document/layerfilemanager.h"

#include "document/markdocument.h"
#include "document/sectionio.h"
#include "platform/apppaths.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace {

// The explicit length makes the magic exactly eight bytes, without a terminating zero.
const SectionFileFormat kFormat{QByteArray("NUVLAYER", 8), 1,
                                QStringLiteral("不是有效的 NUVLAYER 文件"),
                                QStringLiteral("文件版本（%1）高于当前支持版本（%2）")};
constexpr qint64 kBlockBytes = MarkParams::kRunSize; // 256 blocks, slot 0 first
const char* const kFolderName = "nuvlayer";
const char* const kDefaultFileName = "default.sly";

// Returns false so that a caller can report and leave in one statement; a null error pointer just
// drops the text.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

QString LayerFileManager::layerDir()
{
    return AppPaths::dataPath(QLatin1String(kFolderName));
}

QString LayerFileManager::defaultFilePath()
{
    return layerDir() + QLatin1Char('/') + QLatin1String(kDefaultFileName);
}

QList<QFileInfo> LayerFileManager::listFiles()
{
    const QDir dir(layerDir());
    if (!dir.exists())
        return {};
    return dir.entryInfoList({QStringLiteral("*.sly")}, QDir::Files, QDir::Name);
}

bool LayerFileManager::loadIntoDocument(const QString& path, MarkDocument* document, QString* error)
{
    if (!document)
        return fail(error, QStringLiteral("文档为空"));
    QFile file(path);
    quint32 version = 0;
    if (!kFormat.openForReading(file, version, error))
        return false;
    SectionReader in(file);
    QByteArray blocks;
    // The blocks are read completely into a buffer before the document is touched, so a file that
    // ends early changes nothing.
    if (!in.readBytes(kBlockBytes, blocks))
        return fail(error, QStringLiteral("参数数据读取不完整"));
    document->loadParamsFromBytes(blocks);
    return true;
}

bool LayerFileManager::saveFromDocument(const QString& path, MarkDocument* document, QString* error)
{
    if (!document)
        return fail(error, QStringLiteral("文档为空"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(error, file.errorString());
    SectionWriter out(file);
    out.writeBytes(kFormat.magic);
    out.writeUInt32(kFormat.version);
    // The blocks are contiguous in slot order, so one run writes them all.
    out.writeBytes(reinterpret_cast<const char*>(&document->params(0)), kBlockBytes);
    // One check after the last write covers all of them. The message is taken before
    // cancelWriting, and the target file is replaced only by commit.
    if (!out.ok()) {
        const QString text = file.errorString();
        file.cancelWriting();
        return fail(error, text);
    }
    if (!file.commit())
        return fail(error, file.errorString());
    return true;
}

bool LayerFileManager::applyDefaults(MarkDocument* document)
{
    if (!document)
        return false;
    const QString path = defaultFilePath();
    // A missing default file is no error: the document keeps the blocks it has.
    if (!QFileInfo::exists(path))
        return false;
    return loadIntoDocument(path, document, nullptr);
}

void LayerFileManager::ensureInitialized()
{
    const QString dir = layerDir();
    if (!QDir(dir).exists() && !QDir().mkpath(dir)) {
        qWarning() << "[LayerFileManager] 无法创建图层参数目录" << dir;
        return;
    }
    const QString path = defaultFilePath();
    // An existing file is left alone, so a user's own defaults survive each start.
    if (QFileInfo::exists(path))
        return;
    // A new document has blank blocks with the default colours in its first 16 slots, and these
    // become the file's content.
    MarkDocument fresh;
    if (saveFromDocument(path, &fresh, nullptr))
        qInfo() << "[LayerFileManager] 已创建默认图层参数文件" << path;
    else
        qWarning() << "[LayerFileManager] 无法写入默认图层参数文件" << path;
}
