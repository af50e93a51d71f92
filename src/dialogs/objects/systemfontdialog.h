#pragma once

#include <QFont>
#include <QString>

class QFontDialog;

// The system font dialog behind the text dialog's choose button.
namespace SystemFontDialog {

// The font the dialog opens on for a text drawn in font: the family the
// system really draws it in (its substitute when the family is missing),
// the family's style that matches the font's weight and slant, and its
// size in points.
QFont startFont(const QFont& font);

// The style of family closest to like's weight, slant and width; of equal
// ones the first listed. An upright normal-width font finds "Book" in a
// family that lists "Oblique" first.
QString matchingStyle(const QString& family, const QFont& like);

// When the operator types or picks another family, the dialog takes the
// new family's style that matches the one shown so far, not whichever
// style the family happens to list first.
void keepStyleAcrossFamilies(QFontDialog* dialog);

} // namespace SystemFontDialog
