#pragma once

#include "fonts/fontspec.h"

#include <QString>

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
