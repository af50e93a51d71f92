#pragma once

#include "numbering/externalnumbersource.h"
#include "numbering/numbersourcepool.h"

#include <memory>

// Type "csv": one value per non-blank line of a CSV or text file, or one
// column of it. The file is loaded whole at every start; a path that is no
// regular file (a FIFO would block the start) is refused unopened.
class CsvNumberSource : public ExternalLineSource
{
    Q_OBJECT
public:
    // Files above this are refused rather than loaded into memory.
    static constexpr qint64 kMaxFileBytes = 64LL * 1024 * 1024;

    explicit CsvNumberSource(QObject* parent = nullptr);

    void setConfig(const SourceConfig& config);
    // A started source, or an empty pointer with the start's reason.
    static std::shared_ptr<INumberSource> create(const SourceConfig& config, QString* error);
    static void registerFactory();

    QString typeName() const override { return QStringLiteral("csv"); }
    QString logicalId() const override { return m_logicalId; }
    // The rows live here, so a restart can be taken back.
    bool canRewind() const override { return true; }

protected:
    bool doOpen(QString* error) override;
    void doClose() override;
    bool readLine(QString& line, QString* error) override;
    QVariant devicePosition() const override;
    void setDevicePosition(const QVariant& position) override;
    QVariant lightened(const QVariant& device) const override;

private:
    QString m_logicalId;
    QString m_filePath;
    QString m_delimiter = QStringLiteral(",");
    int m_valueColumn = -1;
    bool m_hasHeader = false;
    bool m_loop = false;
    QStringList m_lines;
    int m_nextIndex = 0;
};
