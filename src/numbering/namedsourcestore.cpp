/*
 * Keeps the named counters, each backed by one file in the source folder and entered under its
 * name both in m_sources and in the number source pool. Counters come from files through readFile
 * or are made by create, and all enter through registerSource and leave through unregisterSource,
 * which keep the map and the pool in step. The file name, not the name stored inside, decides what
 * a counter is called. Positions reach the disk through save, so the order of saving,
 * unregistering and touching files matters throughout.
 */
#include "numbering/namedsourcestore.h"

#include "document/jsonvalues.h"
#include "numbering/counterfile.h"
#include "numbering/numbersourcepool.h"
#include "settings/appsettings.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

namespace {

const char* const kTag = "[NamedSourceStore]";

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

QString alreadyInPool(const QString& name)
{
    return QStringLiteral("已存在同名数据源：%1（请先删除或换个名字）").arg(name);
}

} // namespace

NamedSourceStore* NamedSourceStore::instance()
{
    static NamedSourceStore store;
    return &store;
}

bool NamedSourceStore::ensureDir(QString* error)
{
    // The path is remembered but the folder is tested on each call, so one deleted while the
    // program runs goes through ensureFolder again.
    if (!m_dirPath.isEmpty() && QDir(m_dirPath).exists())
        return true;
    return CounterFile::ensureFolder(QLatin1String(kFolderName), kTag, &m_dirPath, error);
}

QString NamedSourceStore::sourceDir()
{
    ensureDir(nullptr);
    return m_dirPath;
}

QString NamedSourceStore::sanitizeName(const QString& name) const
{
    return CounterFile::sanitizeName(name);
}

QString NamedSourceStore::filePathFor(const QString& name)
{
    const QString dir = sourceDir();
    // An empty path stands for no folder or no name; fileExists and ensureLoaded treat it as a
    // missing file.
    if (dir.isEmpty() || name.isEmpty())
        return QString();
    return dir + QLatin1Char('/') + name + QLatin1String(CounterFile::kExtension);
}

bool NamedSourceStore::fileExists(const QString& name)
{
    const QString path = filePathFor(name);
    return !path.isEmpty() && QFileInfo(path).isFile();
}

NamedCounterSource* NamedSourceStore::byName(const QString& name) const
{
    const auto it = m_sources.constFind(name);
    // The pointer is borrowed. Removing the counter, overwriting it through create or rescanning
    // drops the store's hold on it, so look it up again after those calls.
    return it == m_sources.constEnd() ? nullptr : it->get();
}

QStringList NamedSourceStore::names() const
{
    return m_sources.keys();
}

QList<NamedCounterSource*> NamedSourceStore::sources() const
{
    QList<NamedCounterSource*> out;
    out.reserve(m_sources.size());
    for (const auto& s : m_sources)
        out.append(s.get());
    return out;
}

NamedCounterSource* NamedSourceStore::create(const QString& name, bool overwrite, QString* error)
{
    const QString n = name.trimmed();
    NumberingSourcePool* pool = NumberingSourcePool::instance();
    // The name is checked before the folder, so a refused name creates nothing on disk.
    if (!pool->isValidLogicalId(n, error) || !ensureDir(error))
        return nullptr;
    // A name the pool knows but this store does not belongs to another source, which overwrite
    // must not replace.
    if (pool->exists(n) && !m_sources.contains(n)) {
        setError(error, alreadyInPool(n));
        return nullptr;
    }
    const QString path = m_dirPath + QLatin1Char('/') + n + QLatin1String(CounterFile::kExtension);
    // File and map are tested separately: a file may exist without being loaded, and a loaded
    // counter may have lost its file.
    if (QFileInfo::exists(path) && !overwrite) {
        setError(error, QStringLiteral("源文件已存在：%1").arg(path));
        return nullptr;
    }
    if (m_sources.contains(n) && !overwrite) {
        setError(error, QStringLiteral("数据源已存在：%1").arg(n));
        return nullptr;
    }
    // The new file replaces the old one in one step, so a failed save leaves
    // the old counter and its file in place.
    auto counter = std::make_shared<NamedCounterSource>(n, path, QString(), 0, false);
    // save is called directly because a new counter is not dirty and persist would write nothing.
    // It has no position yet, so the file gets no "next".
    if (!counter->save(error))
        return nullptr;
    // The old counter shares this path; saving it on the way out would overwrite the file just
    // written.
    if (m_sources.contains(n))
        unregisterSource(n, Leave::Discard);
    registerSource(counter);
    // Looked up again so that a registration refused by the pool comes back as null.
    return byName(n);
}

bool NamedSourceStore::remove(const QString& name, bool deleteFile, QString* error)
{
    if (name.isEmpty()) {
        setError(error, QStringLiteral("源名为空"));
        return false;
    }
    if (name == QLatin1String(NumberingConfig::kLocalSource)) {
        setError(error, QStringLiteral("'local' 为内置源，不可删除"));
        return false;
    }
    const QString path = filePathFor(name);
    if (m_sources.contains(name)) {
        // When the file stays, an unsaved position is written first, so loading it later resumes
        // at the right value.
        unregisterSource(name, deleteFile ? Leave::Discard : Leave::SaveFirst);
        if (deleteFile && !path.isEmpty())
            QFile::remove(path);
        return true;
    }
    // Covers a file that is present but not loaded, such as one loadAll skipped. Without
    // deleteFile there is nothing to change and the call succeeds.
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        if (deleteFile)
            QFile::remove(path);
        return true;
    }
    setError(error, QStringLiteral("数据源不存在：%1").arg(name));
    return false;
}

bool NamedSourceStore::rename(const QString& oldName, const QString& newName, QString* error)
{
    const QString from = oldName.trimmed();
    const QString to = newName.trimmed();
    // This shared pointer keeps the counter alive while it is out of both the map and the pool
    // further down.
    const std::shared_ptr<NamedCounterSource> counter = m_sources.value(from);
    if (!counter) {
        setError(error, QStringLiteral("数据源不存在：%1").arg(from));
        return false;
    }
    NumberingSourcePool* pool = NumberingSourcePool::instance();
    if (!pool->isValidLogicalId(to, error))
        return false;
    // Must come before the test for an existing target, which would find the counter's own entry
    // and refuse.
    if (from == to)
        return true;
    const QString newPath = filePathFor(to);
    if (m_sources.contains(to) || QFileInfo::exists(newPath)) {
        setError(error, QStringLiteral("目标已存在：%1").arg(newPath));
        return false;
    }
    if (pool->exists(to)) {
        setError(error, alreadyInPool(to));
        return false;
    }
    // The file moves before anything in memory changes, so a failure here leaves the counter
    // registered under its old name.
    if (!QFile::rename(counter->filePath(), newPath)) {
        setError(error, QStringLiteral("重命名文件失败：%1").arg(counter->filePath()));
        return false;
    }
    // Saving under the old name now would bring the old file back.
    unregisterSource(from, Leave::Discard);
    // registerSource takes the key from the counter's logicalId, so the new name has to be set
    // first.
    counter->renameTo(to, newPath);
    registerSource(counter);
    QString saveError;
    // A failed save does not undo the rename: the file has already moved and its name outranks the
    // one inside. The counter stays dirty, so saveAll tries again.
    if (!counter->save(&saveError))
        qWarning().noquote() << kTag << "保存失败:" << newPath << saveError;
    return true;
}

NamedCounterSource* NamedSourceStore::ensureLoaded(const QString& name, QString* error)
{
    if (NamedCounterSource* held = byName(name))
        return held;
    const QString path = filePathFor(name);
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        setError(error, QStringLiteral("源文件不存在：%1").arg(path));
        return nullptr;
    }
    QString derived, id;
    qint64 next = 0;
    bool initialized = false;
    if (!readFile(path, &derived, &id, &next, &initialized, error))
        return nullptr;
    // readFile cleans the base name, so the result can differ from the name asked for. Registering
    // it then would enter a counter the caller did not request.
    if (derived != name) {
        setError(error, QStringLiteral("文件名与源名不一致：%1").arg(path));
        return nullptr;
    }
    registerSource(std::make_shared<NamedCounterSource>(derived, path, id, next, initialized));
    return byName(name);
}

bool NamedSourceStore::readFile(const QString& path, QString* name, QString* id, qint64* next, bool* initialized,
                                QString* error)
{
    QJsonObject top;
    if (!CounterFile::readObject(path, &top, error))
        return false;
    // The out parameters are filled only after the last check, so a failed read leaves them
    // untouched. Each may be null.
    if (top.value(QStringLiteral("schema")).toString() != QLatin1String(NamedCounterSource::kSchema)) {
        setError(error, QStringLiteral("schema 不匹配"));
        return false;
    }
    const QString derived = CounterFile::sanitizeName(QFileInfo(path).completeBaseName());
    if (derived.isEmpty()) {
        setError(error, QStringLiteral("文件名为空"));
        return false;
    }
    const QJsonValue stored = top.value(QStringLiteral("name"));
    if (stored.isString() && !stored.toString().isEmpty() && stored.toString() != derived)
        qWarning().noquote() << kTag << "文件内 name 与文件名不一致，以文件名为准：" << path << stored.toString()
                             << "->" << derived;
    const QJsonValue n = top.value(QStringLiteral("next"));
    // A number or a string counts as a stored position. Anything else, a missing key included,
    // gives an uninitialised counter whose first value is the asking object's start value.
    const bool hasNext = n.isDouble() || n.isString();
    if (name)
        *name = derived;
    if (id)
        *id = top.value(QStringLiteral("id")).toString();
    if (next)
        *next = hasNext ? JsonValues::counter64(n, 0) : 0;
    if (initialized)
        *initialized = hasNext;
    return true;
}

int NamedSourceStore::loadAll()
{
    QString dirError;
    if (!ensureDir(&dirError)) {
        qWarning().noquote() << kTag << "目录不可用:" << dirError;
        return 0;
    }
    NumberingSourcePool* pool = NumberingSourcePool::instance();
    // Sorting by name fixes which file wins when two cleaned names are equal: the first is
    // registered and the later one skipped.
    const QStringList files =
        QDir(m_dirPath).entryList({QStringLiteral("*") + QLatin1String(CounterFile::kExtension)}, QDir::Files,
                                  QDir::Name);
    int count = 0;
    for (const QString& file : files) {
        const QString path = m_dirPath + QLatin1Char('/') + file;
        QString name, id, error;
        qint64 next = 0;
        bool initialized = false;
        if (!readFile(path, &name, &id, &next, &initialized, &error)) {
            qWarning().noquote() << kTag << "跳过损坏文件:" << path << error;
            continue;
        }
        if (name == QLatin1String(NumberingConfig::kLocalSource)) {
            qWarning().noquote() << kTag << "文件名 local 为保留名，跳过:" << path;
            continue;
        }
        if (m_sources.contains(name)) {
            qWarning().noquote() << kTag << "同名源已加载，跳过:" << path;
            continue;
        }
        // Counters of this store were ruled out just above, so a hit here is a source of another
        // origin, which keeps its name.
        if (pool->exists(name)) {
            qWarning().noquote() << kTag << "与已有数据源重名，跳过:" << path;
            continue;
        }
        registerSource(std::make_shared<NamedCounterSource>(name, path, id, next, initialized));
        ++count;
    }
    qInfo().noquote() << kTag << "已加载" << count << "个命名源，目录:" << m_dirPath;
    return count;
}

int NamedSourceStore::rescan()
{
    // A rescan replaces the counter objects, which must not happen under a running job; the caller
    // gets the number held now.
    if (NumberingSourcePool::instance()->markingInProgress) {
        qWarning().noquote() << kTag << "打标进行中，跳过重新扫描";
        return m_sources.size();
    }
    // loadAll rebuilds the counters from their files alone, so an unsaved position would fall back
    // to an older value.
    saveAll();
    // The loop runs over a copy of the names because unregisterSource removes entries from
    // m_sources.
    const QStringList held = m_sources.keys();
    for (const QString& name : held)
        unregisterSource(name);
    return loadAll();
}

void NamedSourceStore::saveAll()
{
    int written = 0;
    for (const auto& counter : std::as_const(m_sources)) {
        if (!counter->isDirty())
            continue;
        QString error;
        if (counter->save(&error))
            ++written;
        else
            qWarning().noquote() << kTag << "保存失败:" << counter->filePath() << error;
    }
    if (written > 0)
        qInfo().noquote() << kTag << "已写回" << written << "个命名源";
}

int NamedSourceStore::migrateLegacyConfigs()
{
    // A copy of the settings, so removing entries inside the loop does not disturb the iteration.
    const QJsonObject configs = AppSettings::instance()->numberSourceConfigs();
    int count = 0;
    for (auto it = configs.constBegin(); it != configs.constEnd(); ++it) {
        if (!it->isObject() || it->toObject().value(QStringLiteral("type")).toString() != QLatin1String("local"))
            continue;
        const QString k = it.key().trimmed();
        if (k.isEmpty() || k == QLatin1String(NumberingConfig::kLocalSource) || m_sources.contains(k))
            continue;
        // An existing file wins and keeps its position. Otherwise a new uninitialised counter is
        // made; nothing but the name is taken from the old entry.
        NamedCounterSource* counter = fileExists(k) ? ensureLoaded(k, nullptr) : create(k, false, nullptr);
        if (!counter)
            continue;
        // The old entry goes only once its counter exists, so one that failed is still there for
        // the next call.
        AppSettings::instance()->removeNumberSourceConfig(k);
        ++count;
    }
    if (count > 0)
        qInfo().noquote() << kTag << "从旧配置迁移" << count << "个命名源";
    return count;
}

void NamedSourceStore::registerSource(const std::shared_ptr<NamedCounterSource>& source)
{
    if (!source)
        return;
    SourceConfig config;
    config.logicalId = source->logicalId();
    config.type = QStringLiteral("local");
    QString error;
    // The pool comes first because it can refuse; a refused counter never enters m_sources, and
    // byName then returns null.
    if (!NumberingSourcePool::instance()->addRuntimeSource(config, source, &error)) {
        qWarning().noquote() << kTag << "注册源失败:" << config.logicalId << error;
        return;
    }
    // A counter registered again by rename is already running, so this emits no second state
    // change.
    source->start(nullptr);
    m_sources.insert(config.logicalId, source);
}

void NamedSourceStore::unregisterSource(const QString& name, Leave leave)
{
    const std::shared_ptr<NamedCounterSource> counter = m_sources.value(name);
    if (!counter)
        return;
    QString error;
    // Discard is for callers that have replaced, moved or are about to delete the file, where
    // writing now would undo their work.
    if (leave == Leave::SaveFirst && !counter->persist(&error))
        qWarning().noquote() << kTag << "保存失败:" << counter->filePath() << error;
    NumberingSourcePool::instance()->removeRuntimeSource(name, nullptr);
    m_sources.remove(name);
}
