#pragma once

#include <QString>
#include <QStringList>

// Finds manual files and guide documents for the UI language in force, with
// Chinese as the last resort. No state; safe on any thread.
namespace HelpResolver {

// Absolute path of the first existing fileName under the roots: every
// language folder (root/L, root/doc/L, root/manual/L) of every root before
// any neutral folder (root, root/doc, root/manual). Empty when none exists.
QString findManual(const QString& fileName, const QStringList& roots);
// Resource path of the guide document name + ".md", per language first.
QString findAiGuideResource(const QString& name);

} // namespace HelpResolver
