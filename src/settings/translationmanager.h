#pragma once

#include <QString>
#include <QStringList>

// The UI language: the setting "ui/language" (or a --lang override on the
// command line) resolved to "zh_CN" or "en_US", and the translators that go
// with it. The source texts are Chinese; English comes from tarvex_en_US.qm.
// GUI thread only.
namespace TranslationManager {

// "auto", "zh_CN", "en_US".
QStringList supportedSettings();
// Maps any text to one of the supported settings; unknown codes are "auto".
QString normalizeSetting(const QString& value);
// Menu text of a setting value.
QString displayName(const QString& setting);
// "zh_CN" or "en_US"; "auto" follows the system locale.
QString resolveLanguage(const QString& setting);
// The language installed at start-up, or before that the stored setting resolved.
QString effectiveLanguage();
// The language installed at start-up, empty before it. Unlike the rest it
// may be read on any thread: start-up installs it before any worker runs.
QString installedLanguage();
// The "translations" folder in the data folder.
QString translationDirectory();
// Resolves the language (override first) and installs its translators,
// replacing any installed earlier. Needs an application object.
void installForCurrentSettings();

} // namespace TranslationManager
