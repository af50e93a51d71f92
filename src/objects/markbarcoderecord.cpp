// The barcode's keys in the document record and in undo snapshots. Both forms
// carry the same keys; values are read directly into the members (no setter
// runs, the linked text is not refreshed) and damaged values are repaired.

#include "document/markpathjson.h"
#include "objects/markbarcode.h"

#include <QJsonArray>
#include <QJsonValue>

#include <climits>
#include <cmath>

namespace {

// These strings are the stored form itself: changing one makes existing records read as if the key
// were missing, so the member silently takes its fallback. The writers and readers below share the
// constants, which keeps both forms on the same spelling.
const QString kText = QStringLiteral("text");
const QString kSymbology = QStringLiteral("symbology");
const QString kScale = QStringLiteral("scale");
const QString kShowHrt = QStringLiteral("showHrt");
const QString kHrtMode = QStringLiteral("hrtMode");
const QString kHrtTextId = QStringLiteral("hrtTextId");
const QString kHrtSmallText = QStringLiteral("hrtSmallText");
const QString kHrtBoldText = QStringLiteral("hrtBoldText");
const QString kHrtEanGuard = QStringLiteral("hrtEanGuard");
const QString kHrtTextGap = QStringLiteral("hrtTextGap");
const QString kIsBitmap = QStringLiteral("isBitmap");
const QString kBarHeight = QStringLiteral("barHeightMM");
const QString kLongSide = QStringLiteral("longSideMM");
const QString kSourceLongSide = QStringLiteral("sourceLongSidePx");
const QString kModuleWidth = QStringLiteral("moduleWidthMM");
const QString kOneDFixedWidth = QStringLiteral("oneDFixedWidth");
const QString kOneDTotalWidth = QStringLiteral("oneDTotalWidthMM");
const QString kTwoDFixedLongSide = QStringLiteral("twoDFixedLongSide");
const QString kDotStyle = QStringLiteral("dotStyle");
const QString kDotSize = QStringLiteral("dotSizePercent");
const QString kNumbering = QStringLiteral("numbering");
const QString kFallbackPath = QStringLiteral("fallbackPath");
const QString kFallbackActive = QStringLiteral("fallbackActive");

// Used for a missing key and, for several members, for an unusable value: a scale of 0 or -3
// becomes 2, a non-finite long side becomes 20 mm.
constexpr int kDefaultScale = 2;
constexpr double kDefaultBarHeight = 10.0;
constexpr double kDefaultLongSide = 20.0;
constexpr int kDefaultSourceLongSide = 512;
constexpr double kDefaultModuleWidth = 0.25;
constexpr double kDefaultTotalWidth = 30.0;
constexpr double kDefaultDotSize = 80.0;

// A record number, or the fallback for a missing key, another type or a
// non-finite value.
double number(const QJsonObject& json, const QString& key, double fallback)
{
    const QJsonValue v = json.value(key);
    // The text "12" is not converted to a number; it gives the fallback.
    if (!v.isDouble())
        return fallback;
    const double d = v.toDouble();
    return std::isfinite(d) ? d : fallback;
}

// A record integer brought into lo..hi; saturates instead of failing on
// values beyond the integer range.
int integer(const QJsonObject& json, const QString& key, int fallback, int lo, int hi)
{
    // Truncation goes toward zero: 2.9 gives 2 and -2.9 gives -2. number() has already removed
    // NaN, which has no place in a range.
    const double d = std::trunc(number(json, key, fallback));
    // Clamping happens while the value is still a double, because converting an out-of-range
    // double to int is undefined. With the full int range as limits, 1e12 becomes 2147483647.
    return int(qBound(double(lo), d, double(hi)));
}

// Accepts a JSON boolean alone: 1, "true" or null give the fallback instead of being converted.
bool flag(const QJsonObject& json, const QString& key, bool fallback)
{
    const QJsonValue v = json.value(key);
    return v.isBool() ? v.toBool() : fallback;
}

double finiteOr(double v, double fallback)
{
    return std::isfinite(v) ? v : fallback;
}

// The two ends are treated differently: a height below the minimum is replaced by 10 mm, while one
// above the maximum is cut to the maximum. Finiteness is settled first because NaN compares false
// and would slip past the minimum test.
double barHeightOr(double v)
{
    v = finiteOr(v, kDefaultBarHeight);
    if (v < MarkBarcode::kBarHeightMin)
        return kDefaultBarHeight;
    return qMin(v, MarkBarcode::kBarHeightMax);
}

// There is no upper limit here, so a large finite value is kept as it stands. One below the
// minimum becomes 20 mm, not the minimum.
double longSideOr(double v)
{
    v = finiteOr(v, kDefaultLongSide);
    return v < MarkBarcode::kLongSideMin ? kDefaultLongSide : v;
}

// Unlike the two helpers above, a gap that is too small moves up to the lower limit; 1.0 stands in
// for a non-finite one.
double textGapOr(double v)
{
    return qBound(BarcodeGenerator::kTextGapMin, finiteOr(v, 1.0), BarcodeGenerator::kTextGapMax);
}

} // namespace

// Works out the module width for data that lacks the key: aspect times bar height is the total
// width, and dividing by the module count gives one module. An aspect of 3, a height of 10 mm and
// 120 modules give 30 / 120 = 0.25 mm, before the clamp. Text, symbology and a repaired bar height
// must be in place before the call.
void MarkBarcode::deriveModuleWidth()
{
    // Set first so that the default remains when nothing can be derived: a 2D symbology, no
    // modules or a near-zero aspect.
    m_moduleWidthMM = kDefaultModuleWidth;
    // Asks ensureMetrics() to measure the content just read; m_widthModules and m_aspect could
    // otherwise still describe the previous content.
    m_metricsStale = true;
    ensureMetrics();
    if (!is2DSymbology(m_symbology) && m_widthModules >= 1 && m_aspect > 1e-6) {
        const double m = m_aspect * m_barHeightMM / m_widthModules;
        if (std::isfinite(m) && m > 0)
            m_moduleWidthMM = m;
    }
    m_moduleWidthMM = qBound(kModuleWidthMin, m_moduleWidthMM, kModuleWidthMax);
}

void MarkBarcode::serializeExtra(QJsonObject& json) const
{
    json.insert(kText, m_text);
    json.insert(kSymbology, m_symbology);
    json.insert(kScale, m_scaleFactor);
    // Derived from the mode, not a state of its own. The readers consult it when hrtMode is
    // absent.
    json.insert(kShowHrt, showHrt());
    json.insert(kHrtMode, int(m_hrtMode));
    // Written as text because a JSON number held as a double is exact only up to 2^53, and a
    // 64-bit id can be larger.
    json.insert(kHrtTextId, QString::number(m_customHrtTextId));
    json.insert(kHrtSmallText, m_hrtSmallText);
    json.insert(kHrtBoldText, m_hrtBoldText);
    json.insert(kHrtEanGuard, m_hrtEanGuard);
    json.insert(kHrtTextGap, m_hrtTextGap);
    json.insert(kIsBitmap, m_isBitmap);
    json.insert(kBarHeight, m_barHeightMM);
    // Writes into the same object rather than a nested one, so its keys must differ from the ones
    // used here. The numbering below gets an object of its own and has no such restriction.
    m_scan.writeJson(json);
    json.insert(kLongSide, m_longSideMM);
    json.insert(kSourceLongSide, m_sourceLongSidePx);
    json.insert(kModuleWidth, m_moduleWidthMM);
    json.insert(kOneDFixedWidth, m_oneDFixedWidth);
    json.insert(kOneDTotalWidth, m_oneDTotalWidthMM);
    json.insert(kTwoDFixedLongSide, m_twoDFixedLongSide);
    json.insert(kDotStyle, m_dotStyle);
    json.insert(kDotSize, m_dotSizePercent);
    QJsonObject numbering;
    m_numbering.serialize(numbering);
    json.insert(kNumbering, numbering);
    json.insert(kFallbackPath, MarkPathJson::toJson(m_fallbackPath));
    json.insert(kFallbackActive, m_fallbackActive);
}

// Reads a first group raw, repairs it, then reads the members that may depend on it.
// deriveModuleWidth() uses the bar height, so it has to run after barHeightOr().
void MarkBarcode::deserializeExtra(const QJsonObject& json)
{
    m_text = json.value(kText).toString();
    m_symbology = integer(json, kSymbology, 0, INT_MIN, INT_MAX);
    m_scaleFactor = integer(json, kScale, kDefaultScale, INT_MIN, INT_MAX);
    // hrtMode wins when both keys exist. The mask drops bits outside HrtBoth, so a damaged number
    // cannot set unknown flags; a record with showHrt alone maps to the built-in text or to none.
    if (json.contains(kHrtMode))
        m_hrtMode = HrtMode(integer(json, kHrtMode, 0, INT_MIN, INT_MAX) & HrtBoth);
    else
        m_hrtMode = flag(json, kShowHrt, false) ? HrtBuiltIn : HrtNone;
    const QJsonValue textId = json.value(kHrtTextId);
    // toULongLong() gives 0 for text that is not a number or does not fit 64 bits, so a damaged id
    // ends up the same as a missing one.
    m_customHrtTextId = textId.isString() ? textId.toString().toULongLong() : 0;
    m_hrtSmallText = flag(json, kHrtSmallText, false);
    m_hrtBoldText = flag(json, kHrtBoldText, false);
    m_hrtEanGuard = flag(json, kHrtEanGuard, false);
    m_hrtTextGap = textGapOr(number(json, kHrtTextGap, 1.0));
    m_isBitmap = flag(json, kIsBitmap, false);
    m_barHeightMM = number(json, kBarHeight, kDefaultBarHeight);
    m_scan.readJson(json);
    m_longSideMM = number(json, kLongSide, kDefaultLongSide);
    m_sourceLongSidePx = integer(json, kSourceLongSide, kDefaultSourceLongSide, INT_MIN, INT_MAX);

    if (m_scaleFactor < 1)
        m_scaleFactor = kDefaultScale;
    m_longSideMM = longSideOr(m_longSideMM);
    m_barHeightMM = barHeightOr(m_barHeightMM);
    m_sourceLongSidePx = qBound(kSourceLongSideMin, m_sourceLongSidePx, kSourceLongSideMax);

    // Deriving is reserved for records without the key: a width that is present but not a number
    // becomes 0.25 mm and is not measured.
    if (json.contains(kModuleWidth)) {
        m_moduleWidthMM = qBound(kModuleWidthMin, number(json, kModuleWidth, kDefaultModuleWidth),
                                 kModuleWidthMax);
    } else {
        deriveModuleWidth();
    }
    m_oneDFixedWidth = flag(json, kOneDFixedWidth, false);
    m_oneDTotalWidthMM =
        qBound(kTotalWidthMin, number(json, kOneDTotalWidth, kDefaultTotalWidth), kTotalWidthMax);
    // Missing means true here, while the other flags of this record fall back to false.
    m_twoDFixedLongSide = flag(json, kTwoDFixedLongSide, true);
    makeStale(StalePath | StaleMarkPath | StaleSource | StaleMarkImage);

    // An out-of-range style goes to the nearer end: 7 becomes 1 and -3 becomes 0.
    m_dotStyle = integer(json, kDotStyle, 0, 0, 1);
    m_dotSizePercent = qBound(kDotSizeMin, number(json, kDotSize, kDefaultDotSize), kDotSizeMax);
    m_fallbackPath = MarkPathJson::fromJson(json.value(kFallbackPath).toArray());
    // A record that claims an active fallback but yields an empty path loads as inactive. The
    // in-use state is not stored and starts from this repaired flag.
    m_fallbackActive = flag(json, kFallbackActive, false) && !m_fallbackPath.isEmpty();
    m_fallbackInUse = m_fallbackActive;
    m_numbering.deserialize(json.value(kNumbering).toObject());
    m_metricsStale = true; // a derived module width measured with default dot settings
}

QVariantMap MarkBarcode::captureExtra() const
{
    QVariantMap map;
    map.insert(kText, m_text);
    map.insert(kSymbology, m_symbology);
    map.insert(kScale, m_scaleFactor);
    map.insert(kShowHrt, showHrt());
    map.insert(kHrtMode, int(m_hrtMode));
    // A QVariant carries all 64 bits, so the id needs no text form here.
    map.insert(kHrtTextId, QVariant::fromValue<quint64>(m_customHrtTextId));
    map.insert(kHrtSmallText, m_hrtSmallText);
    map.insert(kHrtBoldText, m_hrtBoldText);
    map.insert(kHrtEanGuard, m_hrtEanGuard);
    map.insert(kHrtTextGap, m_hrtTextGap);
    map.insert(kIsBitmap, m_isBitmap);
    map.insert(kDotStyle, m_dotStyle);
    map.insert(kDotSize, m_dotSizePercent);
    map.insert(kBarHeight, m_barHeightMM);
    m_scan.writeVariant(map);
    map.insert(kLongSide, m_longSideMM);
    map.insert(kNumbering, m_numbering.toVariant());
    map.insert(kModuleWidth, m_moduleWidthMM);
    map.insert(kSourceLongSide, m_sourceLongSidePx);
    map.insert(kOneDFixedWidth, m_oneDFixedWidth);
    map.insert(kOneDTotalWidth, m_oneDTotalWidthMM);
    map.insert(kTwoDFixedLongSide, m_twoDFixedLongSide);
    // The path goes through its JSON form, so the record and the snapshot share one encoding;
    // restoreExtra() turns the list back into a QJsonArray.
    map.insert(kFallbackPath, MarkPathJson::toJson(m_fallbackPath).toVariantList());
    map.insert(kFallbackActive, m_fallbackActive);
    return map;
}

void MarkBarcode::restoreExtra(const QVariantMap& map)
{
    // The fallback covers a missing key only. A present value that does not convert gives
    // QVariant's own default: an unreadable scale becomes 0 and is then replaced by 2 below.
    const auto value = [&map](const QString& key, const QVariant& fallback) {
        const auto it = map.constFind(key);
        return it == map.constEnd() ? fallback : *it;
    };
    m_text = value(kText, QString()).toString();
    m_symbology = value(kSymbology, 0).toInt();
    m_scaleFactor = value(kScale, kDefaultScale).toInt();
    if (map.contains(kHrtMode))
        m_hrtMode = HrtMode(map.value(kHrtMode).toInt() & HrtBoth);
    else
        m_hrtMode = value(kShowHrt, false).toBool() ? HrtBuiltIn : HrtNone;
    m_customHrtTextId = value(kHrtTextId, 0).toULongLong();
    m_hrtSmallText = value(kHrtSmallText, false).toBool();
    m_hrtBoldText = value(kHrtBoldText, false).toBool();
    m_hrtEanGuard = value(kHrtEanGuard, false).toBool();
    m_hrtTextGap = textGapOr(value(kHrtTextGap, 1.0).toDouble());
    m_isBitmap = value(kIsBitmap, false).toBool();
    m_barHeightMM = value(kBarHeight, kDefaultBarHeight).toDouble();
    m_scan.readVariant(map);
    m_longSideMM = value(kLongSide, kDefaultLongSide).toDouble();
    m_sourceLongSidePx = value(kSourceLongSide, kDefaultSourceLongSide).toInt();

    if (m_scaleFactor < 1)
        m_scaleFactor = kDefaultScale;
    m_longSideMM = longSideOr(m_longSideMM);
    m_barHeightMM = barHeightOr(m_barHeightMM);
    m_dotStyle = qBound(0, value(kDotStyle, 0).toInt(), 1);
    m_dotSizePercent =
        qBound(kDotSizeMin, finiteOr(value(kDotSize, kDefaultDotSize).toDouble(), kDefaultDotSize),
               kDotSizeMax);
    m_sourceLongSidePx = qBound(kSourceLongSideMin, m_sourceLongSidePx, kSourceLongSideMax);
    // Without the key the current numbering is kept, whereas deserializeExtra() passes on an empty
    // object.
    if (map.contains(kNumbering))
        m_numbering.fromVariant(map.value(kNumbering).toMap());
    m_fallbackPath =
        MarkPathJson::fromJson(QJsonArray::fromVariantList(value(kFallbackPath, QVariantList()).toList()));
    m_fallbackActive = value(kFallbackActive, false).toBool() && !m_fallbackPath.isEmpty();
    m_fallbackInUse = m_fallbackActive;
    makeStale(StaleAll);

    if (map.contains(kModuleWidth)) {
        m_moduleWidthMM = qBound(kModuleWidthMin,
                                 finiteOr(map.value(kModuleWidth).toDouble(), kDefaultModuleWidth),
                                 kModuleWidthMax);
    } else {
        deriveModuleWidth();
    }
    m_oneDFixedWidth = value(kOneDFixedWidth, false).toBool();
    m_oneDTotalWidthMM = qBound(kTotalWidthMin,
                                finiteOr(value(kOneDTotalWidth, kDefaultTotalWidth).toDouble(),
                                         kDefaultTotalWidth),
                                kTotalWidthMax);
    m_twoDFixedLongSide = value(kTwoDFixedLongSide, true).toBool();

    // The notifications come after the members have their restored values, so a handler that reads
    // the barcode does not meet a mix of old and new settings.
    markDirty();
    markFillDirty();
    onGeometryChanged();
}
