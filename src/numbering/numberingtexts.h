#pragma once

#include <QString>
#include <QStringList>

// The numbering core words its errors and state details in Chinese, and
// those words are a peer's contract: they go out unchanged over the RPC line
// and from the SDK, whatever the window's language. The window shows them in
// its own language through shown().
namespace NumberingTexts {

// The translation context of the core's texts.
inline constexpr char kContext[] = "NumberingText";

// A core text in the UI language: the text it was made from is translated
// and its filled-in parts put back (parts that are core texts themselves
// translated too). A text the core did not make comes back unchanged.
QString shown(const QString& text);

// Every text the core makes, as written in the sources (with %1…).
QStringList templates();

} // namespace NumberingTexts
