#pragma once

#include <QList>
#include <QPainterPath>
#include <QStringList>

#include <optional>

// Aperture macros of Gerber files: the statements of one %AM block (comments,
// variable definitions and primitives) drawn for the parameters an aperture
// definition hands them.
namespace GerberMacro {

// The outline around the flash point, in millimetres at unitMm per file unit,
// Y up as the file is; rings and cut-outs are holes under the odd-even rule.
// Nothing when a statement cannot be read (an unknown primitive, a missing
// or unreadable number) or the macro has over a thousand primitives, so that
// no part of a macro is drawn half.
std::optional<QPainterPath> outline(const QStringList& statements, const QList<double>& parameters, double unitMm);

} // namespace GerberMacro
