#include "numbering/numbersourcepool.h"

#include "numbering/builtinnumberingsources.h"
#include "numbering/localcountersource.h"
#include "numbering/namedsourcestore.h"
#include "settings/appsettings.h"

#include <QDebug>
#include <QRegularExpression>

#include <algorithm>

namespace {

const char* const kTag = "[NumberingSourcePool]";
const QLatin1String kLocal("local");

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

bool refuseWhileMarking(bool marking, const char* what, QString* error)
{
    if (marking)
        setError(error, QStringLiteral("打标进行中，无法%1数据源").arg(QString::fromUtf8(what)));
    return marking;
}

QString unknownSource(const QString& id)
{
    return QStringLiteral("数据源不存在：%1").arg(id);
}

} // namespace

QJsonObject SourceConfig::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("type"), type);
    o.insert(QStringLiteral("params"), params);
    return o;
}

SourceConfig SourceConfig::fromJson(const QString& logicalId, const QJsonObject& object)
{
    SourceConfig c;
    c.logicalId = logicalId;
    c.type = object.value(QStringLiteral("type")).toString();
    c.params = object.value(QStringLiteral("params")).toObject();
    return c;
}

NumberingSourcePool* NumberingSourcePool::instance()
{
    static NumberingSourcePool pool;
    return &pool;
}

NumberingSourcePool::NumberingSourcePool()
{
    SourceConfig local;
    local.logicalId = kLocal;
    local.type = kLocal;
    auto source = std::make_shared<LocalCounterSource>(kLocal);
    connectSourceSignals(source);
    source->start(nullptr);
    m_sources.insert(kLocal, source);
    m_configs.insert(kLocal, local);
}

NumberingSourcePool::~NumberingSourcePool()
{
    for (const auto& s : std::as_const(m_sources))
        s->stop();
    m_sources.clear();
    m_configs.clear();
    m_factories.clear();
}

bool NumberingSourcePool::registerFactory(const QString& type, SourceFactory factory)
{
    if (type.isEmpty() || !factory)
        return false;
    if (!m_factories.contains(type))
        m_factories.insert(type, std::move(factory));
    return true;
}

void NumberingSourcePool::unregisterFactory(const QString& type)
{
    m_factories.remove(type);
}

QStringList NumberingSourcePool::registeredTypes() const
{
    QStringList types = m_factories.keys();
    std::sort(types.begin(), types.end());
    return types;
}

bool NumberingSourcePool::isValidLogicalId(const QString& logicalId, QString* error) const
{
    if (logicalId.isEmpty()) {
        setError(error, QStringLiteral("logicalId 不能为空"));
        return false;
    }
    if (logicalId == kLocal) {
        setError(error, QStringLiteral("logicalId 'local' 为内置保留"));
        return false;
    }
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_-]+$"));
    if (allowed.match(logicalId).hasMatch())
        return true;
    setError(error, QStringLiteral("logicalId 只能包含字母、数字、_、-"));
    return false;
}

void NumberingSourcePool::initialize(QList<QString>* failedIds)
{
    BuiltinNumberingSources::registerAll();
    if (failedIds)
        failedIds->clear();
    const QJsonObject stored = AppSettings::instance()->numberSourceConfigs();
    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it) {
        const QString name = it.key();
        if (name.isEmpty() || name == kLocal || m_configs.contains(name) || !it->isObject())
            continue;
        const SourceConfig config = SourceConfig::fromJson(name, it->toObject());
        if (config.type == kLocal)
            continue;
        m_configs.insert(name, config);
        QString error;
        const std::shared_ptr<INumberSource> source = createFromFactory(config, &error);
        if (!source) {
            if (failedIds)
                failedIds->append(name);
            qWarning().noquote() << kTag << "创建源失败:" << name << error;
            continue;
        }
        connectSourceSignals(source);
        m_sources.insert(name, source);
        if (!source->start(&error)) {
            if (failedIds)
                failedIds->append(name);
            qWarning().noquote() << kTag << "启动源失败:" << name << error;
        }
    }
    qDebug().noquote() << kTag << "initialize 完成，源数：" << m_sources.size();
    emit sourcesChanged();
}

bool NumberingSourcePool::addSource(const SourceConfig& config, QString* error)
{
    if (refuseWhileMarking(markingInProgress, "添加", error) || !isValidLogicalId(config.logicalId, error))
        return false;
    if (m_configs.contains(config.logicalId)) {
        setError(error, QStringLiteral("logicalId 已存在：%1").arg(config.logicalId));
        return false;
    }
    if (config.type == kLocal) {
        if (!NamedSourceStore::instance()->create(config.logicalId, false, error))
            return false;
        emit sourcesChanged();
        return true;
    }
    m_configs.insert(config.logicalId, config);
    AppSettings::instance()->setNumberSourceConfig(config.logicalId, config.toJson());
    const std::shared_ptr<INumberSource> source = createFromFactory(config, error);
    bool started = false;
    if (source) {
        connectSourceSignals(source);
        m_sources.insert(config.logicalId, source);
        started = source->start(error);
    }
    emit sourcesChanged();
    return started;
}

std::shared_ptr<INumberSource> NumberingSourcePool::createStarted(const SourceConfig& config, QString* error) const
{
    const std::shared_ptr<INumberSource> source = createFromFactory(config, error);
    if (!source)
        return nullptr;
    if (source->state() != INumberSource::State::Running && !source->start(error)) {
        source->stop();
        return nullptr;
    }
    return source;
}

void NumberingSourcePool::install(const SourceConfig& config, const std::shared_ptr<INumberSource>& source)
{
    connectSourceSignals(source);
    m_sources.insert(config.logicalId, source);
    m_configs.insert(config.logicalId, config);
    AppSettings::instance()->setNumberSourceConfig(config.logicalId, config.toJson());
}

bool NumberingSourcePool::updateSource(const SourceConfig& config, QString* error)
{
    if (refuseWhileMarking(markingInProgress, "修改", error))
        return false;
    const QString& id = config.logicalId;
    if (id == kLocal) {
        setError(error, QStringLiteral("'local' 为内置源，不可修改"));
        return false;
    }
    if (!m_configs.contains(id)) {
        setError(error, unknownSource(id));
        return false;
    }
    const std::shared_ptr<INumberSource> old = m_sources.value(id);
    if (dynamic_cast<NamedCounterSource*>(old.get())) {
        if (config.type == kLocal)
            return true;
        // The counter stays until its successor runs; its file is kept.
        const std::shared_ptr<INumberSource> fresh = createStarted(config, error);
        if (!fresh)
            return false;
        NamedSourceStore::instance()->remove(id, false, nullptr);
        install(config, fresh);
        emit sourcesChanged();
        return true;
    }
    if (config.type == kLocal)
        return updateToNamedCounter(config, error);
    std::shared_ptr<INumberSource> fresh = createStarted(config, error);
    if (!fresh && old && old->typeName() == QLatin1String("serial") && old->state() == INumberSource::State::Running) {
        // A serial port opens for one owner only: the old source lets go
        // of it first, and takes it back when the new one cannot start.
        old->stop();
        fresh = createStarted(config, error);
        if (!fresh) {
            old->start(nullptr);
            return false;
        }
    }
    if (!fresh)
        return false;
    if (old) {
        m_sources.remove(id);
        old->stop();
    }
    install(config, fresh);
    emit sourcesChanged();
    return true;
}

bool NumberingSourcePool::updateToNamedCounter(const SourceConfig& config, QString* error)
{
    const QString& id = config.logicalId;
    // The store registers the counter under the same id, so the old entry
    // steps aside meanwhile; it keeps running until the counter is there.
    const std::shared_ptr<INumberSource> old = m_sources.take(id);
    const SourceConfig oldConfig = m_configs.take(id);
    NamedSourceStore* store = NamedSourceStore::instance();
    NamedCounterSource* counter =
        store->fileExists(id) ? store->ensureLoaded(id, error) : store->create(id, false, error);
    if (!counter) {
        m_configs.insert(id, oldConfig);
        if (old)
            m_sources.insert(id, old);
        return false;
    }
    if (old)
        old->stop();
    AppSettings::instance()->removeNumberSourceConfig(id);
    emit sourcesChanged();
    return true;
}

bool NumberingSourcePool::removeSource(const QString& logicalId, QString* error)
{
    if (refuseWhileMarking(markingInProgress, "删除", error))
        return false;
    if (logicalId == kLocal) {
        setError(error, QStringLiteral("'local' 为内置源，不可删除"));
        return false;
    }
    if (!m_configs.contains(logicalId)) {
        setError(error, unknownSource(logicalId));
        return false;
    }
    const std::shared_ptr<INumberSource> live = m_sources.value(logicalId);
    if (dynamic_cast<NamedCounterSource*>(live.get())) {
        if (!NamedSourceStore::instance()->remove(logicalId, true, error))
            return false;
    } else {
        if (live) {
            m_sources.remove(logicalId);
            live->stop();
        }
        m_configs.remove(logicalId);
    }
    AppSettings::instance()->removeNumberSourceConfig(logicalId);
    emit sourcesChanged();
    return true;
}

bool NumberingSourcePool::renameSource(const QString& oldId, const QString& newId, QString* error)
{
    if (refuseWhileMarking(markingInProgress, "重命名", error))
        return false;
    if (!dynamic_cast<NamedCounterSource*>(m_sources.value(oldId).get())) {
        setError(error, QStringLiteral("只有命名本地源支持重命名：%1").arg(oldId));
        return false;
    }
    if (!NamedSourceStore::instance()->rename(oldId, newId, error))
        return false;
    emit sourcesChanged();
    return true;
}

bool NumberingSourcePool::startSource(const QString& logicalId, QString* error)
{
    if (refuseWhileMarking(markingInProgress, "启停", error))
        return false;
    if (logicalId == kLocal) {
        const std::shared_ptr<INumberSource> local = m_sources.value(kLocal);
        return local && local->start(error);
    }
    if (!m_configs.contains(logicalId)) {
        setError(error, unknownSource(logicalId));
        return false;
    }
    std::shared_ptr<INumberSource> source = m_sources.value(logicalId);
    if (!source) {
        const SourceConfig config = m_configs.value(logicalId);
        if (config.type == kLocal)
            return NamedSourceStore::instance()->ensureLoaded(logicalId, error) != nullptr;
        QString reason;
        source = createFromFactory(config, &reason);
        if (!source) {
            setError(error, QStringLiteral("创建数据源实例失败：%1").arg(reason));
            return false;
        }
        connectSourceSignals(source);
        m_sources.insert(logicalId, source);
    }
    if (source->state() == INumberSource::State::Running)
        return true;
    return source->start(error);
}

void NumberingSourcePool::stopSource(const QString& logicalId)
{
    if (markingInProgress)
        return;
    if (const std::shared_ptr<INumberSource> source = m_sources.value(logicalId))
        source->stop();
}

bool NumberingSourcePool::addRuntimeSource(const SourceConfig& config, std::shared_ptr<INumberSource> source,
                                           QString* error)
{
    if (config.logicalId.isEmpty() || !source) {
        setError(error, QStringLiteral("无效的运行时数据源"));
        return false;
    }
    if (m_configs.contains(config.logicalId)) {
        setError(error, QStringLiteral("logicalId 已存在：%1").arg(config.logicalId));
        return false;
    }
    m_configs.insert(config.logicalId, config);
    connectSourceSignals(source);
    m_sources.insert(config.logicalId, std::move(source));
    emit sourcesChanged();
    return true;
}

bool NumberingSourcePool::removeRuntimeSource(const QString& logicalId, QString* error)
{
    if (logicalId.isEmpty())
        return false;
    if (logicalId == kLocal) {
        setError(error, QStringLiteral("内置 local 源不可删除"));
        return false;
    }
    if (const std::shared_ptr<INumberSource> source = m_sources.take(logicalId))
        source->stop();
    m_configs.remove(logicalId);
    emit sourcesChanged();
    return true;
}

std::shared_ptr<INumberSource> NumberingSourcePool::getSource(const QString& logicalId) const
{
    return m_sources.value(logicalId);
}

bool NumberingSourcePool::exists(const QString& logicalId) const
{
    return m_configs.contains(logicalId);
}

QList<SourceConfig> NumberingSourcePool::allSources() const
{
    QList<SourceConfig> out = m_configs.values();
    std::sort(out.begin(), out.end(), [](const SourceConfig& a, const SourceConfig& b) {
        const bool aLocal = a.logicalId == kLocal;
        const bool bLocal = b.logicalId == kLocal;
        if (aLocal != bLocal)
            return aLocal;
        return a.logicalId < b.logicalId;
    });
    return out;
}

QStringList NumberingSourcePool::allLogicalIds() const
{
    return m_configs.keys();
}

QHash<QString, INumberSource::State> NumberingSourcePool::allStates() const
{
    QHash<QString, INumberSource::State> states;
    for (auto it = m_configs.constBegin(); it != m_configs.constEnd(); ++it) {
        const std::shared_ptr<INumberSource> s = m_sources.value(it.key());
        states.insert(it.key(), s ? s->state() : INumberSource::State::Stopped);
    }
    return states;
}

void NumberingSourcePool::shutdown()
{
    for (const auto& s : std::as_const(m_sources))
        s->stop();
    m_sources.clear();
    m_configs.clear();
}

std::shared_ptr<INumberSource> NumberingSourcePool::createFromFactory(const SourceConfig& config,
                                                                      QString* error) const
{
    const auto it = m_factories.constFind(config.type);
    if (it == m_factories.constEnd()) {
        setError(error,
                 QStringLiteral("未注册的数据源类型：%1（请检查 NumberingSourcePool::initialize 是否调用过）")
                     .arg(config.type));
        return nullptr;
    }
    return (*it)(config, error);
}

void NumberingSourcePool::connectSourceSignals(const std::shared_ptr<INumberSource>& source)
{
    if (!source)
        return;
    const QString id = source->logicalId();
    connect(source.get(), &INumberSource::stateChanged, this,
            [this, id](INumberSource::State state, const QString& detail) { emit sourceStateChanged(id, state, detail); });
}
