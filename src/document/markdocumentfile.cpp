// The document file (".nuv"): magic, version, then three length-prefixed
// sections (compact JSON metadata, compact JSON array of object records, the
// 256 raw layer blocks). Integers are big-endian.

#include "commands/commandexecutor.h"
#include "document/markdocument.h"
#include "document/markobject.h"
#include "document/parallelruns.h"
#include "document/recordarray.h"
#include "document/sectionio.h"
#include "platform/fileaccess.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QMutex>
#include <QSaveFile>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>
#include <vector>

namespace {

const SectionFileFormat kFormat{
    QByteArray("TARVEX\0\0", 8), 1, QStringLiteral("不是有效的 TARVEX 文件"),
    QStringLiteral("文件格式版本 (%1) 高于当前软件支持的版本 (%2)，请升级软件。")};
constexpr quint32 kMaxMetadataBytes = 4194304;     // 4 MiB
constexpr quint32 kMaxObjectDataBytes = 1073741824; // 1 GiB
constexpr quint32 kParamDataBytes = MarkParams::kRunSize;
constexpr qint64 kWriteBackStepBytes = 4 << 20;
constexpr std::size_t kParamCopyParts = 4;

const QLatin1String kAppVersion("appVersion");
const QLatin1String kEndTcUs("endTcUs");
const QLatin1String kIdCounter("idCounter");
const QLatin1String kObjectCount("objectCount");

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// Handing tens of megabytes of pages back to the system takes milliseconds:
// a section buffer that large is let go on a pool thread, so the load does
// not wait for it.
constexpr qsizetype kReleaseAsideBytes = 4 << 20;

void releaseAside(QByteArray& bytes)
{
    if (bytes.size() < kReleaseAsideBytes) {
        bytes.clear();
        return;
    }
    QThreadPool::globalInstance()->start([held = std::exchange(bytes, QByteArray())]() mutable { held = QByteArray(); });
}

// Types the file format knows whose class may not be part of this build.
bool isKnownRecordType(int type)
{
    switch (MarkObjectType(type)) {
    case MarkObjectType::Text:
    case MarkObjectType::Shape:
    case MarkObjectType::Image:
    case MarkObjectType::Barcode:
    case MarkObjectType::Group:
    case MarkObjectType::IO:
    case MarkObjectType::Timer:
        return true;
    default:
        return false;
    }
}

// An empty section is an empty document; any other text must parse. The
// offset is the parser's, in bytes from the start of the section.
bool parseSection(const QByteArray& bytes, QJsonDocument& out, qsizetype& offset)
{
    out = QJsonDocument();
    if (bytes.isEmpty())
        return true;
    QJsonParseError parseError;
    out = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error == QJsonParseError::NoError)
        return true;
    offset = parseError.offset;
    return false;
}

double readEndTcUs(const QJsonObject& meta)
{
    double v = meta.value(kEndTcUs).toDouble(0.0); // a string reads as 0
    if (v > DocumentMarkParams::kMaxEndTcUs)
        v = DocumentMarkParams::kMaxEndTcUs;
    if (!(v > 0.0))
        v = 0.0;
    return v;
}

quint64 readIdCounter(const QJsonObject& meta)
{
    bool ok = false;
    const quint64 v = meta.value(kIdCounter).toString().toULongLong(&ok, 10);
    return ok ? v : 0;
}

} // namespace

bool MarkDocument::saveToFile(const QString& path, QString* error) const
{
    QJsonObject meta;
    meta[kAppVersion] = m_appVersion;
    meta[kEndTcUs] = m_documentParams.endTcUs;
    meta[kIdCounter] = QString::number(m_idCounter);
    meta[kObjectCount] = qint32(m_objects.size());
    const QByteArray metaBytes = QJsonDocument(meta).toJson(QJsonDocument::Compact);

    // A section beyond the reader's limit would give a file that cannot be
    // opened again; refusing keeps the previous file instead.
    if (quint64(metaBytes.size()) > kMaxMetadataBytes)
        return fail(error, QStringLiteral("元数据段大小异常"));

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(error, file.errorString());
    SectionWriter out(file);
    out.writeBytes(kFormat.magic);
    out.writeUInt32(kFormat.version);
    out.writeUInt32(quint32(metaBytes.size()));
    out.writeBytes(metaBytes);
    // The object section is written as its records are converted; its
    // length goes in front once it is known.
    const qint64 objectLengthAt = file.pos();
    out.writeUInt32(0);
    // The disk is set writing every few megabytes, while later records are
    // still being converted, so the commit's wait for it is shorter.
    qint64 sinceWriteBack = 0;
    const qint64 objectSize = RecordArray::write(m_objects, [&](const char* data, qint64 length) {
        out.writeBytes(data, length);
        sinceWriteBack += length;
        if (out.ok() && sinceWriteBack >= kWriteBackStepBytes) {
            startWriteBack(file);
            sinceWriteBack = 0;
        }
        return out.ok();
    });
    if (out.ok() && quint64(objectSize) > kMaxObjectDataBytes) {
        file.cancelWriting();
        return fail(error, QStringLiteral("对象段大小异常"));
    }
    bool placed = out.ok() && file.seek(objectLengthAt);
    if (placed) {
        out.writeUInt32(quint32(objectSize));
        placed = out.ok() && file.seek(objectLengthAt + 4 + objectSize);
    }
    if (placed) {
        startWriteBack(file);
        out.writeUInt32(kParamDataBytes);
        out.writeBytes(reinterpret_cast<const char*>(m_params.get()), kParamDataBytes);
    }
    if (!placed || !out.ok()) {
        const QString text = file.errorString();
        file.cancelWriting();
        return fail(error, text);
    }
    if (!file.commit())
        return fail(error, file.errorString());
    return true;
}

bool MarkDocument::loadFromFile(const QString& path, QString* error)
{
    // Phase 1: read and check everything; the document is not touched.
    QFile file(path);
    quint32 version = 0;
    if (!kFormat.openForReading(file, version, error))
        return false;
    SectionReader in(file);

    const quint32 metaLength = in.readUInt32();
    if (metaLength > kMaxMetadataBytes)
        return fail(error, QStringLiteral("元数据段大小异常"));
    QByteArray metaBytes;
    if (!in.readBytes(metaLength, metaBytes))
        return fail(error, QStringLiteral("元数据读取失败"));

    const quint32 objectLength = in.readUInt32();
    if (objectLength > kMaxObjectDataBytes)
        return fail(error, QStringLiteral("对象段大小异常"));
    QByteArray objectBytes;
    if (!in.readBytes(objectLength, objectBytes))
        return fail(error, QStringLiteral("对象数据读取失败"));

    const quint32 paramLength = in.readUInt32();
    if (paramLength != kParamDataBytes)
        return fail(error, QStringLiteral("参数段大小不匹配"));
    QByteArray paramBytes;
    if (!in.readBytes(kParamDataBytes, paramBytes))
        return fail(error, QStringLiteral("参数数据读取失败"));
    file.close();

    // A section that does not parse is refused: loading it as empty would let
    // the next save overwrite the user's file with nothing.
    QJsonDocument metaDocument;
    qsizetype offset = 0;
    if (!parseSection(metaBytes, metaDocument, offset))
        return fail(error, QStringLiteral("元数据解析失败 (偏移 %1)").arg(offset));
    metaBytes.clear();
    ObjectList loaded;
    std::vector<RecordArray::Unmade> unmade;
    // What the steps after the reading need of each object is noted while
    // the threads hold it, instead of visiting every object again.
    QMutex notedMutex;
    std::vector<std::pair<std::size_t, MarkObject*>> mayOverflow; // rare
    std::atomic<bool> anyMarkOrder{false};
    const RecordArray::Filled note = [&](std::size_t index, MarkObject& object) {
        if (object.markOrder() != 0)
            anyMarkOrder.store(true, std::memory_order_relaxed);
        if (object.transformMayOverflow()) {
            const QMutexLocker lock(&notedMutex);
            mayOverflow.emplace_back(index, &object);
        }
    };
    if (!objectBytes.isEmpty() && !RecordArray::readObjects(objectBytes, loaded, unmade, note)) {
        // Not a plain array of objects: the whole text goes to the parser,
        // which refuses it or takes it as it is.
        QJsonDocument objectDocument;
        if (!parseSection(objectBytes, objectDocument, offset))
            return fail(error, QStringLiteral("对象数据解析失败 (偏移 %1)").arg(offset));
        std::vector<QJsonObject> records;
        {
            const QJsonArray array = objectDocument.array();
            objectDocument = QJsonDocument();
            records.reserve(std::size_t(array.size()));
            for (const QJsonValue value : array)
                records.push_back(value.toObject());
        }
        mayOverflow.clear();
        anyMarkOrder.store(false);
        RecordArray::makeObjects(records, loaded, unmade, note);
    }
    releaseAside(objectBytes);
    const QJsonObject meta = metaDocument.object();
    const QJsonValue appVersion = meta.value(kAppVersion);

    // Phase 2: replace the content; nothing can fail from here on.
    emit documentAboutToReset();
    m_pendingRebuilds.clear();
    m_rebuildTimer->stop();
    destroyObjectsAside();
    m_idCounter = 0;
    // Every slot's block comes from the file: 16 MiB written once, in parts
    // on a few threads.
    {
        char* const to = reinterpret_cast<char*>(m_params.get());
        const char* const from = paramBytes.constData();
        ParallelRuns::forEachRun(
            kParamCopyParts,
            [&](std::size_t part) {
                const std::size_t begin = kParamDataBytes * part / kParamCopyParts;
                const std::size_t end = kParamDataBytes * (part + 1) / kParamCopyParts;
                std::memcpy(to + begin, from + begin, end - begin);
            },
            int(kParamCopyParts));
    }
    releaseAside(paramBytes);

    m_formatVersion = qint32(version);
    m_appVersion = appVersion.isString() ? appVersion.toString() : QString();
    m_documentParams.endTcUs = readEndTcUs(meta);
    m_idCounter = readIdCounter(meta);
    m_taskCount.store(0);
    emit taskCountChanged(0);

    for (const RecordArray::Unmade& record : unmade) {
        if (isKnownRecordType(record.type)) {
            qWarning() << "[MarkDocument] 载入：此版本无法创建类型" << record.type << "的对象，跳过。id="
                       << record.id;
        }
    }
    loaded.erase(std::remove(loaded.begin(), loaded.end(), nullptr), loaded.end());
    adoptLoadedObjects(std::move(loaded));
    resolveLinks();
    // In file order, groups last: their outline is made of their repaired
    // children.
    std::sort(mayOverflow.begin(), mayOverflow.end());
    for (const bool groups : {false, true}) {
        for (const auto& [index, object] : mayOverflow) {
            if ((object->type() == MarkObjectType::Group) == groups)
                object->repairOverflowingTransform();
        }
    }

    m_filePath = path;
    if (m_modified) {
        m_modified = false;
        emit modifiedChanged(false);
    }
    m_currentLayer = 0;
    emit currentLayerChanged(0);
    releaseLock();
    if (!m_editable) {
        m_editable = true;
        emit editableChanged(true);
    }

    // Files written before mark orders existed carry 0 everywhere.
    if (!anyMarkOrder.load()) {
        int order = 0;
        for (const auto& object : m_objects)
            object->setMarkOrder(order++);
    }

    emit documentReset();
    emit documentParamsChanged();
    m_executor->clearHistory();
    m_executor->clearSelection();
    qInfo() << "[MarkDocument] 已载入" << path << "对象数" << m_objects.size();
    return true;
}
