/*
 * Loads the non-blank lines of a text file into memory and hands them to the base class one at a
 * time, whole or cut to one column. setConfig must come before doOpen, which takes the path and
 * the header flag from it. After that m_lines and m_nextIndex hold the reading state;
 * devicePosition and setDevicePosition save and restore the two together.
 */
#include "numbering/csvnumbersource.h"

#include "platform/regularfile.h"

#include <QFile>
#include <QTextStream>

#include <limits>

namespace {

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

QString delimiterFrom(const QString& raw)
{
    // A backslash followed by the letter t is taken for a tab. Other texts are used as they stand,
    // so a delimiter may be several characters long.
    if (raw == QLatin1String("\\t") || raw == QLatin1String("TAB"))
        return QStringLiteral("\t");
    if (raw.isEmpty())
        return QStringLiteral(",");
    return raw;
}

} // namespace

CsvNumberSource::CsvNumberSource(QObject* parent)
    : ExternalLineSource(parent)
{
}

void CsvNumberSource::setConfig(const SourceConfig& config)
{
    const QJsonObject& p = config.params;
    m_logicalId = config.logicalId;
    m_filePath = stringParam(p, "filePath", QString());
    m_delimiter = delimiterFrom(stringParam(p, "delimiter", QStringLiteral(",")));
    // Bounded before it is narrowed to int: -5 becomes -1, the whole line, and 5000000000 becomes
    // the largest int instead of wrapping round to some real column.
    const qint64 column = intParam(p, "valueColumn", -1);
    m_valueColumn = column > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                               : int(qMax<qint64>(column, -1));
    const QJsonValue header = p.value(QStringLiteral("hasHeader"));
    m_hasHeader = header.isBool() && header.toBool();
    const QJsonValue loop = p.value(QStringLiteral("loop"));
    m_loop = loop.isBool() && loop.toBool();
}

std::shared_ptr<INumberSource> CsvNumberSource::create(const SourceConfig& config, QString* error)
{
    return createStarted<CsvNumberSource>(config, error);
}

void CsvNumberSource::registerFactory()
{
    NumberingSourcePool::instance()->registerFactory(QStringLiteral("csv"), &CsvNumberSource::create);
}

bool CsvNumberSource::doOpen(QString* error)
{
    // The rows are appended below, so without this a second open would add the file to the rows
    // already held.
    doClose();
    if (m_filePath.isEmpty()) {
        setError(error, QStringLiteral("CSV 路径未配置"));
        return false;
    }
    const QString cannotOpen = QStringLiteral("打开 CSV 失败：%1\n%2");
    if (RegularFile::existsButNotRegular(m_filePath)) {
        setError(error, cannotOpen.arg(m_filePath, RegularFile::notRegularText()));
        return false;
    }
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        setError(error, cannotOpen.arg(m_filePath, file.errorString()));
        return false;
    }
    if (file.size() > kMaxFileBytes) {
        setError(error, QStringLiteral("CSV 文件过大（上限 64 MiB）"));
        return false;
    }
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    bool first = true;
    QString line;
    while (in.readLineInto(&line)) {
        // Only the very first line can be the header, even when it is blank; a file with nothing
        // else counts as empty.
        const bool header = first && m_hasHeader;
        first = false;
        if (!header && !line.trimmed().isEmpty())
            m_lines.append(line);
    }
    if (m_lines.isEmpty()) {
        setError(error, QStringLiteral("CSV 文件为空"));
        return false;
    }
    return true;
}

void CsvNumberSource::doClose()
{
    m_lines.clear();
    m_nextIndex = 0;
}

// The row reached, and the rows it counts in. Once the file has been read
// again those rows are the ones loaded now (the file may have changed: the
// position is kept, in the file as it reads now); only a read that failed
// leaves the earlier rows to go back to.
QVariant CsvNumberSource::devicePosition() const
{
    return QVariantList{m_nextIndex, m_lines};
}

QVariant CsvNumberSource::lightened(const QVariant& device) const
{
    // Without loaded rows the saved copy is the only one to go back to, so it stays.
    if (m_lines.isEmpty())
        return device;
    return QVariantList{device.toList().value(0)};
}

void CsvNumberSource::setDevicePosition(const QVariant& position)
{
    const QVariantList parts = position.toList();
    if (parts.size() > 1)
        m_lines = parts.at(1).toStringList();
    // Bounded after the rows are in place: index 8 over 5 rows becomes 5, the end, where readLine
    // loops or reports.
    m_nextIndex = qBound(0, parts.value(0).toInt(), int(m_lines.size()));
}

bool CsvNumberSource::readLine(QString& line, QString* error)
{
    if (m_lines.isEmpty()) {
        setError(error, QStringLiteral("CSV 未加载"));
        return false;
    }
    QString taken;
    if (m_nextIndex < m_lines.size()) {
        taken = m_lines.at(m_nextIndex++);
    } else if (m_loop) {
        taken = m_lines.constFirst();
        // Row 0 is being handed out, so row 1 follows; with a single row that is the end again and
        // the next call loops once more.
        m_nextIndex = 1;
    } else {
        setError(error, QStringLiteral("CSV 已读完（共 %1 行）").arg(m_lines.size()));
        return false;
    }
    if (m_valueColumn < 0) {
        line = taken;
        return true;
    }
    // Empty fields are kept so that columns do not shift: in "a,,c" column 2 is "c". A row too
    // short gives an empty value and still counts as read.
    const QStringList fields = taken.split(m_delimiter, Qt::KeepEmptyParts, Qt::CaseSensitive);
    line = m_valueColumn < fields.size() ? fields.at(m_valueColumn) : QString();
    return true;
}
