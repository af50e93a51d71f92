#pragma once

#include "fonts/fontspec.h"
#include "objects/marktext.h"

#include <QFont>
#include <QJsonObject>
#include <QJsonValue>
#include <QRectF>
#include <QString>

// The vocabulary the remote text methods share for fonts, text layout and
// text geometry. Lengths in millimetres, angles in degrees. Failures come back
// through the out-parameters with the message and the remote error code
// (4 invalid argument, 9 unusable font file); callers preset the code to 4.
// GUI thread only: the measuring lays text out.

// Largest pixel size a remote caller may ask for: sizes are read as doubles,
// and a text laid out at a far larger em height is of no use on any field.
constexpr int kRpcMaxTextPixelSize = 100000;

// Content a client sends is refused above the length a text keeps, rather
// than cut: true and the message when `text` is longer than
// MarkText::kMaxTextLength. Texts and barcodes answer it alike (code 4).
bool textTooLong(const QString& text, QString* error);

// {"x","y","w","h"}, y growing downwards.
QJsonObject textBoundsJson(const QRectF& rect);

// Every layout property of the text as one object; {} for a null text.
QJsonObject textInfoJson(const MarkText* text);

// A spacing mode given as 0/1 or "advance"/"bounds"/"bbox"/"0"/"1" (names
// trimmed, any case); false and *out untouched otherwise.
bool textJsonSpacingMode(const QJsonValue& value, MarkText::CharSpacingMode* out);
// A layout mode given as 0..2 or "horizontal"/"h"/"vertical"/"v"/"arc"/"0".."2".
bool textJsonLayoutMode(const QJsonValue& value, MarkText::LayoutMode* out);

// Applies the layout keys present in params, in a fixed order, each through
// the text's own setter; the first invalid key ends the call with its
// message, the keys before it stay applied. Only for texts outside a
// document: nothing here is undoable.
bool applyTextLayoutJson(MarkText& text, const QJsonObject& params, QString* error);

// The family, weight ("bold") and style ("italic") of a "font" object, no
// size set; a missing family is defaultFamily. An empty family becomes the
// name of the family the platform draws instead: a font description without
// a family does not survive the document's undo and redo.
QFont textJsonSystemFont(const QJsonObject& font, const QString& defaultFamily);

// The font choice of a request: "font", "sizeMM"/"sizeMode", "fontSpec",
// "isShx"/"shxPath", "isNuv"/"nuvPath". SHX and stroke font files are copied
// into the font library when needed. errorCode is written only on failure.
bool makeTextFontSpec(const QJsonObject& params, FontSpec* out, QString* error, int* errorCode);

// What the font readers would refuse anyway, refused before a client's file
// is copied into the font library: a path that is not a regular file, or a
// file larger than the reader of that kind (FontSpec::kShx or kNuv) loads.
bool checkRpcFontFile(const QString& path, qint32 kind, QString* error);

// Lays the request's "text" out in its font and layout on a transient text
// that belongs to no document and reports the size.
bool measureTextJson(const QJsonObject& params, QJsonObject* out, QString* error, int* errorCode);
