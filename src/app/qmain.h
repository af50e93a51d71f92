#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// The program's entry: one of the two offline modes or the interactive
// application. Returns the process exit status.
int qMain(int argc, char** argv);

// Installed while EZD_LOG_FILE is present: every Qt message becomes one
// "[LEVEL] text" line of the text log.
void ezdLogMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

namespace Startup {

enum class Mode { Interactive, TextMetrics, DumpAiGuide };

// args without the program name. The first argument that names an offline
// mode decides; none starts the interactive mode.
Mode modeFor(const QStringList& args);

struct AiGuideExport
{
    QString folder = QStringLiteral("tarvex_ai_guide");
    QString language; // empty: every language
    bool split = false;
};

// The export's arguments; later ones replace earlier ones.
AiGuideExport aiGuideExportFor(const QStringList& args);

// "--reuse-existing" or "--quiet-existing": a second instance says nothing.
bool quietSecondInstance(const QStringList& args);

// The single-instance lock: per user, in the runtime folder.
QString lockFilePath();

} // namespace Startup
