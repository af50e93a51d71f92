/*
 * Helpers for tests that work on process-wide numbering state: the source pool, the store of named
 * counters and the application settings. prepareTestCase() runs once and registers the test types;
 * resetNumbering() then goes before each test, since those singletons outlive a test function. The
 * builders below it make configurations, requests and text objects, which a test passes to the
 * pool, a source or a document. FakeSource stands at the far end of that path and counts up in
 * memory without any file or device.
 */
#pragma once

#include "document/markdocument.h"
#include "numbering/inumbersource.h"
#include "numbering/namedsourcestore.h"
#include "numbering/numbersourcepool.h"
#include "objects/marktext.h"
#include "settings/appsettings.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QtTest>

namespace NumberingTest {

// A source of a test type whose behaviour each test sets.
class FakeSource : public INumberSource
{
public:
    explicit FakeSource(const QString& id, bool failStart = false)
        : m_id(id)
        , m_failStart(failStart)
    {
    }
    QString typeName() const override { return QStringLiteral("fake"); }
    QString logicalId() const override { return m_id; }
    bool start(QString* error) override
    {
        // Counted before the failure check, so a refused start is included too.
        ++starts;
        if (m_failStart) {
            if (error)
                *error = QStringLiteral("启动失败");
            setState(State::Error, QStringLiteral("启动失败"));
            return false;
        }
        setState(State::Running, QString());
        return true;
    }
    void stop() override { setState(State::Stopped, QString()); }
    // Hands out one number per item whatever the state is, so a test can call it without start().
    // With next at 1, a request of two items gives values 1 and 2, texts "1" and "2", and leaves
    // next at 3; an empty request succeeds with empty lists.
    NumberingResult nextValue(const NumberingRequest& request) override
    {
        NumberingResult r;
        r.ok = true;
        for (qsizetype i = 0; i < request.items.size(); ++i) {
            // The value goes in before the increment below, which keeps both lists on the same
            // number.
            r.values << next;
            r.texts << QString::number(next++);
        }
        return r;
    }
    // Leaves next as it is, so repeated peeks agree with the following nextValue(). The
    // configuration is ignored: the text is the plain number.
    bool peekValue(QString* text, qint64* value, const NumberingConfig*) override
    {
        if (text)
            *text = QString::number(next);
        if (value)
            *value = next;
        return true;
    }

    int starts = 0;
    qint64 next = 1;

private:
    QString m_id;
    bool m_failStart;
};

// Registers the "fake" type (params "failStart": start fails) and the "broken"
// type (the factory fails).
inline void registerTestFactories()
{
    auto* pool = NumberingSourcePool::instance();
    pool->registerFactory(QStringLiteral("fake"), [](const SourceConfig& c, QString*) {
        return std::shared_ptr<INumberSource>(
            std::make_shared<FakeSource>(c.logicalId, c.params.value(QStringLiteral("failStart")).toBool()));
    });
    pool->registerFactory(QStringLiteral("broken"), [](const SourceConfig&, QString* error) {
        if (error)
            *error = QStringLiteral("工厂失败");
        return std::shared_ptr<INumberSource>();
    });
}

inline SourceConfig sourceConfig(const QString& id, const QString& type, const QJsonObject& params = {})
{
    SourceConfig c;
    c.logicalId = id;
    c.type = type;
    c.params = params;
    return c;
}

// Once per test program: the per-user folders of the test mode, the test
// source types.
inline void prepareTestCase()
{
    // Has to come before any code asks for a path, because a location fetched earlier would still
    // be the user's real folder.
    QStandardPaths::setTestModeEnabled(true);
    registerTestFactories();
}

// Back to a pool with only "local", no named counters, no files, no settings.
inline void resetNumbering()
{
    auto* pool = NumberingSourcePool::instance();
    // The flag lives in the singleton and would otherwise carry over from one test to the next.
    pool->markingInProgress = false;
    auto* store = NamedSourceStore::instance();
    for (const QString& name : store->names())
        store->remove(name, true, nullptr);
    for (const QString& id : pool->allLogicalIds()) {
        if (id != QLatin1String("local"))
            pool->removeRuntimeSource(id, nullptr);
    }
    AppSettings::instance()->setNumberSourceConfigs(QJsonObject());
    QDir dir(store->sourceDir());
    // Hidden is needed for names that begin with a dot, such as ".vts", which a plain file listing
    // leaves out on Unix.
    for (const QString& f : dir.entryList(QDir::Files | QDir::Hidden))
        dir.remove(f);
}

// A numbered configuration: enabled, on the source, counting from start.
inline NumberingConfig numbered(const QString& source = QStringLiteral("local"), qint64 start = 1, qint64 step = 1,
                                const QString& format = QStringLiteral("{n:raw}"))
{
    NumberingConfig c;
    c.enabled = true;
    c.sourceLogicalId = source;
    c.startValue = start;
    c.step = step;
    c.format = format;
    return c;
}

inline quint64 addText(MarkDocument& doc, const NumberingConfig& config, const QString& name = QString())
{
    auto t = std::make_unique<MarkText>();
    t->setNumberingConfig(config);
    t->setName(name);
    return doc.addObject(std::move(t));
}

// One item per configuration, for objects 1, 2, 3, ...
inline NumberingRequest request(const QList<NumberingConfig>& configs)
{
    NumberingRequest r;
    quint64 id = 1;
    for (const NumberingConfig& c : configs)
        r.items.append(NumberingItem{id++, c});
    return r;
}

// Null when the object is of another type.
inline MarkText* text(MarkDocument& doc, quint64 id)
{
    return dynamic_cast<MarkText*>(doc.findById(id));
}

// The id must belong to a text object, as the pointer is used without a check.
inline const NumberingConfig& configOf(MarkDocument& doc, quint64 id)
{
    return text(doc, id)->numberingConfig();
}

// A failing check here returns from this helper alone; the calling test goes on with the failure
// recorded.
inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// A file that can't be opened, bad JSON and a JSON array all give an empty object, so a test that
// expects a key to be absent should first know that the file was written.
inline QJsonObject readJson(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(f.readAll()).object();
}

} // namespace NumberingTest
