#pragma once

#include "fonts/fontspec.h"

#include <QString>

class CommandExecutor;
class MarkBarcode;
class MarkText;

// What the text dialog shows and returns: the text and its layout values.
struct TextEditValues
{
    QString text;
    FontSpec fontSpec;
    int layoutMode = 0;
    double charSpacing = 0.0;
    int charSpacingMode = 0;
    double lineSpacing = 0.0;
    int textAlign = 0;
    bool perCharFill = false;
    double arcDiameter = 0.0;
    double arcBaseAngle = 0.0;
    bool arcLimitAngle = false;
    double arcTotalAngle = 0.0;
    bool strictBaselineAlign = false;

    static TextEditValues of(const MarkText& text);
    // Doubles compare fuzzily (as 1 + value), everything else exactly.
    bool operator==(const TextEditValues& other) const;
    bool operator!=(const TextEditValues& other) const { return !(*this == other); }
};

// What the barcode dialog shows and returns.
struct BarcodeEditValues
{
    QString text;
    int symbology = 0;
    int scale = 1;
    bool showHrt = false;
    bool isBitmap = false;
    int dotStyle = 0;
    double dotSizePercent = 100.0;
    double moduleWidthMM = 0.0;
    double barHeightMM = 0.0;
    bool oneDFixedWidth = false;
    double oneDTotalWidthMM = 0.0;
    bool twoDFixedLongSide = false;
    double longSideMM = 0.0;
    bool hrtSmallText = false;
    bool hrtBoldText = false;
    bool hrtEanGuard = false;
    double hrtTextGap = 0.0;
    int hrtMode = 0;

    static BarcodeEditValues of(const MarkBarcode& barcode);
    // Whether applying these values would change the barcode: show-HRT is
    // compared with bit 0 of its HRT mode, the sizes fuzzily (as 1 + value).
    bool differsFrom(const MarkBarcode& barcode) const;
    // Sets everything but the HRT mode, which has a command of its own.
    void applyTo(MarkBarcode& barcode) const;
};

// Applies an accepted text dialog to the text as one undo step with this
// text; unchanged values open no step (an empty one would still drop the
// redo history). True when something changed.
bool applyTextEdit(CommandExecutor* executor, quint64 id, const TextEditValues& values, const QString& undoText);

// Applies an accepted barcode dialog: the values as one step with this text
// when they differ from the barcode's, then the HRT mode, which is a step of
// its own. Both through the executor, so the editable flag and the locks
// hold as for every edit.
void applyBarcodeEdit(CommandExecutor* executor, quint64 id, const BarcodeEditValues& values,
                      const QString& undoText);
