// The text's keys in the object record of the document file and in undo
// snapshots.

#include "objects/marktext.h"

#include "document/jsonvalues.h"
#include "document/markpathjson.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QVariant>

#include <cmath>
#include <limits>

namespace {

// These strings are the format of saved documents and are shared by all four functions below.
// Renaming one makes existing files fall back to the default for that field.
const QLatin1String kText("text");
const QLatin1String kSourceBarcodeId("sourceBarcodeId");
const QLatin1String kFontSpec("fontSpec");
const QLatin1String kNuvCharWidth("nuvCharWidth");
const QLatin1String kNuvHeight("nuvHeight");
const QLatin1String kFallbackPath("fallbackPath");
const QLatin1String kFallbackActive("fallbackActive");
const QLatin1String kLayoutMode("layoutMode");
const QLatin1String kCharSpacing("charSpacing");
const QLatin1String kCharAngle("charAngle");
const QLatin1String kCharAngleAspect("charAngleAspect");
const QLatin1String kLineSpacing("lineSpacing");
const QLatin1String kTextAlign("textAlign");
const QLatin1String kPerCharFill("perCharFill");
const QLatin1String kCharSpacingMode("charSpacingMode");
const QLatin1String kArcDiameter("arcDiameter");
const QLatin1String kArcBaseAngle("arcBaseAngle");
const QLatin1String kArcLimitAngle("arcLimitAngle");
const QLatin1String kArcTotalAngle("arcTotalAngle");
const QLatin1String kIsBitmap("isBitmap");
const QLatin1String kLongSideMM("longSideMM");
const QLatin1String kSourceLongSidePx("sourceLongSidePx");
const QLatin1String kBitmapFill("bitmapFill");
// Holds the strict baseline alignment in every layout, not only on arcs.
const QLatin1String kArcBaselineAlign("arcBaselineAlign");
const QLatin1String kNumbering("numbering");

constexpr double kMinLongSide = 0.1;
constexpr double kDefaultLongSide = 20.0;
constexpr int kDefaultSourceLongSidePx = 512;

// A missing key and a value of another type both give the fallback; the string "5" isn't
// converted.
double jsonNumber(const QJsonObject& o, QLatin1String key, double fallback)
{
    const QJsonValue v = o.value(key);
    return v.isDouble() ? v.toDouble() : fallback;
}

bool jsonBool(const QJsonObject& o, QLatin1String key, bool fallback)
{
    const QJsonValue v = o.value(key);
    return v.isBool() ? v.toBool() : fallback;
}

qint32 jsonInt(const QJsonObject& o, QLatin1String key, qint32 fallback)
{
    return JsonValues::wholeInt32(o.value(key), fallback);
}

// Ids are written as decimal strings because JSON numbers lose 64-bit
// precision; anything but plain decimal digits that fit reads as 0.
quint64 jsonId(const QJsonObject& o, QLatin1String key)
{
    const QJsonValue v = o.value(key);
    if (!v.isString())
        return 0;
    const QString s = v.toString();
    if (s.isEmpty())
        return 0;
    // toULongLong alone would also accept a sign or surrounding blanks, as in "+5" or " 5", so the
    // digits are checked first.
    for (const QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    }
    bool ok = false;
    const quint64 id = s.toULongLong(&ok, 10);
    // A digit string above 18446744073709551615 passes the check above but overflows, and reads as
    // 0.
    return ok ? id : 0;
}

// Lets zero and negative values through, which spacings and angles may have.
double finiteOr(double v, double fallback)
{
    return std::isfinite(v) ? v : fallback;
}

// Zero, negative, NaN and infinite values all give the fallback. With a fallback of -1 this yields
// the "not set" state of the stroke metrics.
double positiveOr(double v, double fallback)
{
    return std::isfinite(v) && v > 0.0 ? v : fallback;
}

// The fallback covers only a missing key. A value that can't be converted reads as 0, which the
// callers then pass through their own range checks.
double variantNumber(const QVariantMap& m, QLatin1String key, double fallback)
{
    const auto it = m.constFind(key);
    return it == m.constEnd() ? fallback : it->toDouble();
}

} // namespace

// Writes the members as they are, without the geometry and image caches, which can be rebuilt from
// them. A key added here also has to be read in deserializeExtra, and carried by captureExtra and
// restoreExtra to survive undo.
void MarkText::serializeExtra(QJsonObject& json) const
{
    // The object's own text is saved, not text(), which would return the linked barcode's content.
    // The link is kept separately by its id.
    json[kText] = m_text;
    json[kSourceBarcodeId] = QString::number(m_sourceBarcodeId);
    json[kFontSpec] = m_fontSpec.toJson();
    json[kNuvCharWidth] = m_nuvCharWidth;
    json[kNuvHeight] = m_nuvHeight;
    json[kFallbackPath] = MarkPathJson::toJson(m_fallbackPath);
    json[kFallbackActive] = m_fallbackActive;
    // Enumerations are stored as numbers, so renumbering the enumerators would change the meaning
    // of saved files.
    json[kLayoutMode] = qint32(m_layoutMode);
    json[kCharSpacing] = m_charSpacing;
    json[kCharAngle] = m_charAngle;
    json[kCharAngleAspect] = m_charAngleAspect;
    json[kLineSpacing] = m_lineSpacing;
    json[kTextAlign] = m_textAlign;
    json[kPerCharFill] = m_perCharFill;
    json[kCharSpacingMode] = qint32(m_charSpacingMode);
    json[kArcDiameter] = m_arcDiameter;
    json[kArcBaseAngle] = m_arcBaseAngle;
    json[kArcLimitAngle] = m_arcLimitAngle;
    json[kArcTotalAngle] = m_arcTotalAngle;
    json[kIsBitmap] = m_isBitmap;
    // The scan settings write their keys straight into this object, next to the text's own, so the
    // names must not clash.
    m_scan.writeJson(json);
    json[kLongSideMM] = m_longSideMM;
    json[kSourceLongSidePx] = m_sourceLongSidePx;
    json[kBitmapFill] = m_bitmapFill;
    json[kArcBaselineAlign] = m_strictBaselineAlign;
    // The numbering keys get an object of their own and can't collide with the text's keys.
    QJsonObject numbering;
    m_numberingConfig.serialize(numbering);
    json[kNumbering] = numbering;
}

// Assigns the members directly instead of going through the setters. Missing or mistyped values of
// the text's own keys get defaults, so loading into a used object doesn't leave old values in
// those fields.
void MarkText::deserializeExtra(const QJsonObject& json)
{
    const QJsonValue text = json.value(kText);
    // Files may hold text longer than kMaxTextLength, so it is bounded here as in the setters.
    m_text = text.isString() ? boundedText(text.toString()) : QString();
    m_sourceBarcodeId = jsonId(json, kSourceBarcodeId);
    const QJsonValue font = json.value(kFontSpec);
    m_fontSpec = FontSpec::fromJson(font.isObject() ? font.toObject() : QJsonObject());
    // A missing key, 0 and negative numbers all end up as -1, the same rule setNuvMetrics follows.
    m_nuvCharWidth = positiveOr(jsonNumber(json, kNuvCharWidth, -1.0), -1.0);
    m_nuvHeight = positiveOr(jsonNumber(json, kNuvHeight, -1.0), -1.0);
    const QJsonValue path = json.value(kFallbackPath);
    m_fallbackPath = path.isArray() ? MarkPathJson::fromJson(path.toArray()) : QPainterPath();
    // The flag holds only together with a path: a record with the flag set but no usable path
    // loads as inactive.
    m_fallbackActive = jsonBool(json, kFallbackActive, false) && !m_fallbackPath.isEmpty();
    m_layoutMode = LayoutMode(jsonInt(json, kLayoutMode, Horizontal));
    m_charSpacing = finiteOr(jsonNumber(json, kCharSpacing, 0.0), 0.0);
    m_charAngle = finiteOr(jsonNumber(json, kCharAngle, 0.0), 0.0);
    // An aspect of 0 would cancel the slant, so values that aren't positive become 1.
    m_charAngleAspect = positiveOr(jsonNumber(json, kCharAngleAspect, 1.0), 1.0);
    m_lineSpacing = finiteOr(jsonNumber(json, kLineSpacing, 2.0), 2.0);
    m_textAlign = jsonInt(json, kTextAlign, 1);
    m_perCharFill = jsonBool(json, kPerCharFill, false);
    m_charSpacingMode = CharSpacingMode(jsonInt(json, kCharSpacingMode, Advance));
    m_arcDiameter = finiteOr(jsonNumber(json, kArcDiameter, 100.0), 100.0);
    m_arcBaseAngle = finiteOr(jsonNumber(json, kArcBaseAngle, 90.0), 90.0);
    m_arcLimitAngle = jsonBool(json, kArcLimitAngle, false);
    m_arcTotalAngle = finiteOr(jsonNumber(json, kArcTotalAngle, 90.0), 90.0);
    m_isBitmap = jsonBool(json, kIsBitmap, false);
    m_scan.readJson(json);
    m_longSideMM = jsonNumber(json, kLongSideMM, kDefaultLongSide);
    m_sourceLongSidePx = jsonInt(json, kSourceLongSidePx, kDefaultSourceLongSidePx);
    m_bitmapFill = jsonBool(json, kBitmapFill, true);

    if (!std::isfinite(m_longSideMM) || m_longSideMM < kMinLongSide)
        m_longSideMM = kDefaultLongSide;
    // The direct assignments above have marked nothing stale, so geometry and images built from
    // the former values must be dropped here.
    invalidateAllCaches();

    m_strictBaselineAlign = jsonBool(json, kArcBaselineAlign, true);
    const QJsonValue numbering = json.value(kNumbering);
    // Starts from a fresh configuration, so settings from before the load can't linger when the
    // record has no numbering object.
    m_numberingConfig = NumberingConfig();
    m_numberingConfig.deserialize(numbering.isObject() ? numbering.toObject() : QJsonObject());
}

// The undo counterpart of serializeExtra, under the same keys. The values stay in memory as typed
// variants and don't go through JSON text.
QVariantMap MarkText::captureExtra() const
{
    QVariantMap m;
    m.insert(kText, m_text);
    // A variant holds all 64 bits, so the id needs no decimal string here.
    m.insert(kSourceBarcodeId, QVariant::fromValue<quint64>(m_sourceBarcodeId));
    m.insert(kFontSpec, m_fontSpec.toVariant());
    m.insert(kNuvCharWidth, m_nuvCharWidth);
    m.insert(kNuvHeight, m_nuvHeight);
    // The path takes its JSON form, converted to a plain variant list; restoreExtra turns it back
    // the same way.
    m.insert(kFallbackPath, MarkPathJson::toJson(m_fallbackPath).toVariantList());
    m.insert(kFallbackActive, m_fallbackActive);
    m.insert(kLayoutMode, int(m_layoutMode));
    m.insert(kCharSpacing, m_charSpacing);
    m.insert(kCharAngle, m_charAngle);
    m.insert(kCharAngleAspect, m_charAngleAspect);
    m.insert(kLineSpacing, m_lineSpacing);
    m.insert(kTextAlign, int(m_textAlign));
    m.insert(kPerCharFill, m_perCharFill);
    m.insert(kCharSpacingMode, int(m_charSpacingMode));
    m.insert(kArcDiameter, m_arcDiameter);
    m.insert(kArcBaseAngle, m_arcBaseAngle);
    m.insert(kArcLimitAngle, m_arcLimitAngle);
    m.insert(kArcTotalAngle, m_arcTotalAngle);
    m.insert(kIsBitmap, m_isBitmap);
    m_scan.writeVariant(m);
    m.insert(kLongSideMM, m_longSideMM);
    m.insert(kSourceLongSidePx, int(m_sourceLongSidePx));
    m.insert(kBitmapFill, m_bitmapFill);
    m.insert(kArcBaselineAlign, m_strictBaselineAlign);
    m.insert(kNumbering, m_numberingConfig.toVariant());
    return m;
}

// Applies the same bounds and defaults as deserializeExtra, so a snapshot can't bring in values
// that loading would refuse for those fields.
void MarkText::restoreExtra(const QVariantMap& m)
{
    m_text = boundedText(m.value(kText).toString());
    // A missing id reads as 0, the value of a text without a link.
    m_sourceBarcodeId = m.value(kSourceBarcodeId, QVariant::fromValue<quint64>(0)).toULongLong();
    m_fontSpec = FontSpec::fromVariant(m.value(kFontSpec));
    m_nuvCharWidth = positiveOr(variantNumber(m, kNuvCharWidth, -1.0), -1.0);
    m_nuvHeight = positiveOr(variantNumber(m, kNuvHeight, -1.0), -1.0);
    m_fallbackPath = MarkPathJson::fromJson(QJsonArray::fromVariantList(m.value(kFallbackPath).toList()));
    // As in loading, the flag is dropped when the snapshot holds no path.
    m_fallbackActive = m.value(kFallbackActive, false).toBool() && !m_fallbackPath.isEmpty();
    m_layoutMode = LayoutMode(m.value(kLayoutMode, int(Horizontal)).toInt());
    m_charSpacing = finiteOr(variantNumber(m, kCharSpacing, 0.0), 0.0);
    m_charAngle = finiteOr(variantNumber(m, kCharAngle, 0.0), 0.0);
    m_charAngleAspect = positiveOr(variantNumber(m, kCharAngleAspect, 1.0), 1.0);
    m_lineSpacing = finiteOr(variantNumber(m, kLineSpacing, 2.0), 2.0);
    m_textAlign = m.value(kTextAlign, 1).toInt();
    m_perCharFill = m.value(kPerCharFill, false).toBool();
    m_charSpacingMode = CharSpacingMode(m.value(kCharSpacingMode, int(Advance)).toInt());
    m_arcDiameter = finiteOr(variantNumber(m, kArcDiameter, 100.0), 100.0);
    m_arcBaseAngle = finiteOr(variantNumber(m, kArcBaseAngle, 90.0), 90.0);
    m_arcLimitAngle = m.value(kArcLimitAngle, false).toBool();
    m_arcTotalAngle = finiteOr(variantNumber(m, kArcTotalAngle, 90.0), 90.0);
    m_isBitmap = m.value(kIsBitmap, false).toBool();
    m_scan.readVariant(m);
    m_longSideMM = variantNumber(m, kLongSideMM, kDefaultLongSide);
    if (!std::isfinite(m_longSideMM) || m_longSideMM < kMinLongSide)
        m_longSideMM = kDefaultLongSide;
    m_sourceLongSidePx = m.value(kSourceLongSidePx, kDefaultSourceLongSidePx).toInt();
    m_bitmapFill = m.value(kBitmapFill, true).toBool();

    invalidateAllCaches();
    // Loading doesn't make this call; restoring does it in addition to dropping the caches.
    markDirty();

    m_strictBaselineAlign = m.value(kArcBaselineAlign, true).toBool();
    const auto numbering = m.constFind(kNumbering);
    // A snapshot without this key keeps the current numbering, whereas deserializeExtra resets it
    // to defaults.
    if (numbering != m.constEnd())
        m_numberingConfig.fromVariant(numbering->toMap());
}
