/*
 * Works out each item's value from the config copy inside the request and formats it. Neither
 * nextValue nor peekValue moves a position, so repeating a call with the same config gives the
 * same value.
 */
#include "numbering/localcountersource.h"

#include "numbering/numberingformat.h"
#include "numbering/numbersourcepool.h"

LocalCounterSource::LocalCounterSource(const QString& logicalId, QObject* parent)
    : INumberSource(parent)
    , m_logicalId(logicalId)
{
}

void LocalCounterSource::registerFactory()
{
    NumberingSourcePool::instance()->registerFactory(
        QStringLiteral("local"), [](const SourceConfig& config, QString*) -> std::shared_ptr<INumberSource> {
            // The source leaves the factory in the Stopped state; start is a separate call.
            return std::make_shared<LocalCounterSource>(config.logicalId);
        });
}

bool LocalCounterSource::start(QString*)
{
    setState(State::Running, QStringLiteral("本地计数器已启动"));
    return true;
}

void LocalCounterSource::stop()
{
    setState(State::Stopped, QStringLiteral("本地计数器已停止"));
}

NumberingResult LocalCounterSource::nextValue(const NumberingRequest& request)
{
    NumberingResult result;
    result.ok = true;
    result.texts.reserve(request.items.size());
    result.values.reserve(request.items.size());
    for (const NumberingItem& item : request.items) {
        // Nothing carries over between items: two items with equal configs get equal values.
        const qint64 v = Numbering::localValue(item.config);
        result.texts.append(Numbering::formatText(item.config, v, request.roundValues));
        result.values.append(v);
    }
    return result;
}

bool LocalCounterSource::peekValue(QString* text, qint64* value, const NumberingConfig* config)
{
    if (!config) {
        // Without a config the text is emptied, while *value keeps what the caller put there.
        if (text && !text->isNull())
            text->clear();
        return false;
    }
    const qint64 v = Numbering::localValue(*config);
    if (value)
        *value = v;
    // A peek has no round values to pass, unlike nextValue.
    if (text)
        *text = Numbering::formatText(*config, v, {});
    return true;
}
