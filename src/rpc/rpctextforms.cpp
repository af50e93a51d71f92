/*
 * Translates between the JSON of the text methods and the font and layout of a MarkText. A font
 * spec is put together from the parameters in a local and handed out only once complete, whereas
 * layout settings go straight into the text they are given. Measuring joins the two: it checks the
 * content, builds the spec, fills a temporary text and reports the box of its path, without
 * needing a document. A refused spec or measurement returns false with a message and an error
 * code, and the caller may pass null for either.
 */
#include "rpc/rpctextforms.h"

#include "fonts/fontpaths.h"
#include "fonts/stfformat.h"
#include "rpc/rpcparams.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr int kInvalidArgument = 4;
constexpr int kUnusableFontFile = 9;

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// Returns false so that a bool function can refuse in a single return statement.
bool fail(QString* error, int* errorCode, const QString& text, int code)
{
    setError(error, text);
    if (errorCode)
        *errorCode = code;
    return false;
}

// A value that is no string gives an empty name, which matches none of the mode names and is
// therefore refused by the callers. " Vertical " becomes "vertical".
QString normalisedName(const QJsonValue& value)
{
    return value.isString() ? value.toString().trimmed().toLower() : QString();
}

// A number, or -1 for a fraction, an out-of-range number or any other type.
int enumNumber(const QJsonValue& value)
{
    return value.toInt(-1);
}

// Expects the mode already trimmed and in lower case; "Cap" as typed would not match.
bool capHeightMode(const QString& mode)
{
    return mode == QLatin1String("cap") || mode == QLatin1String("capheight")
        || mode == QLatin1String("cap_height");
}

bool emHeightMode(const QString& mode)
{
    return mode == QLatin1String("em") || mode == QLatin1String("emheight");
}

// Shared by the two size checks of makeTextFontSpec, so both refuse with the same words.
const QString kPixelSizeTooLarge = QStringLiteral("pixelSize must be <= %1").arg(kRpcMaxTextPixelSize);

} // namespace

// True means refused, the opposite of the other checks here. The size counts UTF-16 units, so a
// character outside the basic plane, such as an emoji, counts as two. A text of exactly the
// maximum length passes.
bool textTooLong(const QString& text, QString* error)
{
    if (text.size() <= MarkText::kMaxTextLength)
        return false;
    setError(error, QStringLiteral("text too long (max %1 characters)").arg(MarkText::kMaxTextLength));
    return true;
}

QJsonObject textBoundsJson(const QRectF& rect)
{
    return QJsonObject{{QStringLiteral("x"), rect.x()},
                       {QStringLiteral("y"), rect.y()},
                       {QStringLiteral("w"), rect.width()},
                       {QStringLiteral("h"), rect.height()}};
}

QJsonObject textInfoJson(const MarkText* text)
{
    if (!text)
        return {};
    const FontSpec& spec = text->fontSpec();
    // Used twice below: "fallbackActive" is reported as true only when there is also a path to
    // fall back to, whatever the text's own flag says.
    const bool hasFallback = !text->fallbackPath().isEmpty();
    // Bold starts above weight 500, so a medium font (500) is not bold and a demi-bold one (600)
    // is. Oblique counts as italic, since any style but normal does. Modes go out as their
    // numbers, which textJsonSpacingMode and textJsonLayoutMode take back.
    return QJsonObject{
        {QStringLiteral("id"), qint64(text->id())},
        {QStringLiteral("name"), text->name()},
        {QStringLiteral("text"), text->text()},
        {QStringLiteral("fontKind"), spec.kind},
        {QStringLiteral("family"), spec.font.family()},
        {QStringLiteral("pixelSize"), spec.font.pixelSize()},
        {QStringLiteral("bold"), spec.font.weight() > 500},
        {QStringLiteral("italic"), spec.font.style() != QFont::StyleNormal},
        {QStringLiteral("capHeight"), MarkText::capHeightOf(spec.font)},
        {QStringLiteral("charSpacing"), text->charSpacing()},
        {QStringLiteral("charAngle"), text->charAngle()},
        {QStringLiteral("charAngleAspect"), text->charAngleAspect()},
        {QStringLiteral("charSpacingMode"), qint32(text->charSpacingMode())},
        {QStringLiteral("lineSpacing"), text->lineSpacing()},
        {QStringLiteral("layoutMode"), qint32(text->layoutMode())},
        {QStringLiteral("textAlign"), text->textAlign()},
        {QStringLiteral("strictBaselineAlign"), text->strictBaselineAlign()},
        {QStringLiteral("perCharFill"), text->perCharFill()},
        {QStringLiteral("isBitmap"), text->isBitmap()},
        {QStringLiteral("longSide"), text->longSideMM()},
        {QStringLiteral("arcDiameter"), text->arcDiameter()},
        {QStringLiteral("arcBaseAngle"), text->arcBaseAngle()},
        {QStringLiteral("arcTotalAngle"), text->arcTotalAngle()},
        {QStringLiteral("arcLimitAngle"), text->arcLimitAngle()},
        {QStringLiteral("hasFallbackPath"), hasFallback},
        {QStringLiteral("fallbackActive"), text->fallbackActive() && hasFallback},
        {QStringLiteral("fallbackInUse"), text->isFallbackInUse()},
        {QStringLiteral("bounds"), textBoundsJson(text->localBounds())},
        {QStringLiteral("worldBounds"), textBoundsJson(text->worldBounds())},
    };
}

// Takes the mode as a number, a name or a digit in a string. The output is written only on
// success, so callers may pass an uninitialised variable as long as they check the result.
bool textJsonSpacingMode(const QJsonValue& value, MarkText::CharSpacingMode* out)
{
    // -1 is no mode, so whatever is not recognised below fails the final test.
    int mode = -1;
    if (value.isDouble()) {
        mode = enumNumber(value);
    } else {
        const QString name = normalisedName(value);
        if (name == QLatin1String("advance") || name == QLatin1String("0"))
            mode = MarkText::Advance;
        else if (name == QLatin1String("bounds") || name == QLatin1String("bbox") || name == QLatin1String("1"))
            mode = MarkText::Bounds;
    }
    // Needed for numbers above all, which skip the table of names: 7 arrives here unchanged, and
    // 1.5 has become -1.
    if (mode != MarkText::Advance && mode != MarkText::Bounds)
        return false;
    *out = MarkText::CharSpacingMode(mode);
    return true;
}

// Works like textJsonSpacingMode, with the short names "h" and "v" in addition.
bool textJsonLayoutMode(const QJsonValue& value, MarkText::LayoutMode* out)
{
    int mode = -1;
    if (value.isDouble()) {
        mode = enumNumber(value);
    } else {
        const QString name = normalisedName(value);
        if (name == QLatin1String("horizontal") || name == QLatin1String("h") || name == QLatin1String("0"))
            mode = MarkText::Horizontal;
        else if (name == QLatin1String("vertical") || name == QLatin1String("v") || name == QLatin1String("1"))
            mode = MarkText::Vertical;
        else if (name == QLatin1String("arc") || name == QLatin1String("2"))
            mode = MarkText::Arc;
    }
    // A range test, which relies on Horizontal being the lowest and Arc the highest value with no
    // gaps between them.
    if (mode < MarkText::Horizontal || mode > MarkText::Arc)
        return false;
    *out = MarkText::LayoutMode(mode);
    return true;
}

// Sets only the keys that are present; the others keep what the text has. Types are all checked
// before the first setter, but values are checked one by one as they are set: with {"charSpacing":
// 2, "lineSpacing": -1} the spacing is already 2 when the call returns false. A caller that wants
// all or nothing passes a temporary text, as measureTextJson does.
bool applyTextLayoutJson(MarkText& text, const QJsonObject& params, QString* error)
{
    auto present = [&](const char* key) { return params.contains(QLatin1String(key)); };
    auto number = [&](const char* key) { return RpcParams::number(params, QLatin1String(key)); };
    // After the type check below, a present switch is a real boolean, so the fallback has no
    // effect on it.
    auto flag = [&](const char* key, bool fallback) {
        return RpcParams::boolean(params, QLatin1String(key), fallback);
    };
    auto refuse = [&](const char* message) {
        setError(error, QString::fromLatin1(message));
        return false;
    };

    // A string "2" would otherwise be read as 0 and set.
    using K = RpcParams::Kind;
    // The two modes pass here as any number or string; whether the value names a mode is decided
    // further down.
    const QString wrong = RpcParams::wrongKind(
        params, {{"charSpacing", K::Number}, {"charSpacingMode", K::Word}, {"lineSpacing", K::Number},
                 {"layoutMode", K::Word}, {"textAlign", K::Integer}, {"strictBaselineAlign", K::Switch},
                 {"perCharFill", K::Switch}, {"arcDiameter", K::Number}, {"arcBaseAngle", K::Number},
                 {"arcTotalAngle", K::Number}, {"arcLimitAngle", K::Switch}});
    if (!wrong.isEmpty()) {
        setError(error, QStringLiteral("Invalid parameter: %1").arg(wrong));
        return false;
    }
    if (present("charSpacing")) {
        const double v = number("charSpacing");
        if (!std::isfinite(v))
            return refuse("charSpacing must be finite");
        text.setCharSpacing(v);
    }
    if (present("charSpacingMode")) {
        MarkText::CharSpacingMode mode;
        if (!textJsonSpacingMode(params.value(QLatin1String("charSpacingMode")), &mode))
            return refuse("charSpacingMode must be advance|bounds|0|1");
        text.setCharSpacingMode(mode);
    }
    if (present("lineSpacing")) {
        const double v = number("lineSpacing");
        // Finiteness is tested separately because NaN < 0.0 is false and infinity is not negative,
        // so the comparison alone would accept both. 0 is allowed.
        if (!std::isfinite(v) || v < 0.0)
            return refuse("lineSpacing must be >= 0");
        text.setLineSpacing(v);
    }
    if (present("layoutMode")) {
        MarkText::LayoutMode mode;
        if (!textJsonLayoutMode(params.value(QLatin1String("layoutMode")), &mode))
            return refuse("layoutMode must be horizontal|vertical|arc|0|1|2");
        text.setLayoutMode(mode);
    }
    if (present("textAlign")) {
        // The fallback -1 lies outside 0..2, so a value that could not be read would be refused,
        // not taken as alignment 0.
        const int align = RpcParams::integer(params, QStringLiteral("textAlign"), -1);
        if (align < 0 || align > 2)
            return refuse("textAlign must be 0|1|2");
        text.setTextAlign(align);
    }
    if (present("strictBaselineAlign"))
        text.setStrictBaselineAlign(flag("strictBaselineAlign", true));
    if (present("perCharFill"))
        text.setPerCharFill(flag("perCharFill", false));
    if (present("arcDiameter")) {
        const double v = number("arcDiameter");
        // Strictly positive: 0 is refused here, though it is accepted for the line spacing.
        if (!std::isfinite(v) || v <= 0.0)
            return refuse("arcDiameter must be > 0");
        text.setArcDiameter(v);
    }
    if (present("arcBaseAngle")) {
        const double v = number("arcBaseAngle");
        if (!std::isfinite(v))
            return refuse("arcBaseAngle must be finite");
        text.setArcBaseAngle(v);
    }
    if (present("arcTotalAngle")) {
        const double v = number("arcTotalAngle");
        if (!std::isfinite(v))
            return refuse("arcTotalAngle must be finite");
        text.setArcTotalAngle(v);
    }
    if (present("arcLimitAngle"))
        text.setArcLimitAngle(flag("arcLimitAngle", false));
    return true;
}

// Run before a font file is loaded, so that a missing or oversized one is turned down by its file
// information alone. An absent path parameter arrives as an empty string and is refused as a file
// that does not exist.
bool checkRpcFontFile(const QString& path, qint32 kind, QString* error)
{
    const QFileInfo info(path);
    // A FIFO or a device would block the copy; the library says "missing".
    if (!info.exists() || !info.isFile()) {
        setError(error, QStringLiteral("字库文件不存在：%1").arg(path));
        return false;
    }
    // The limit depends on the kind of font. A file of exactly the limit passes.
    const qint64 limit = kind == FontSpec::kNuv ? StfFormat::kMaxFileBytes : FontPaths::kMaxFontFileBytes;
    if (info.size() > limit) {
        setError(error, QStringLiteral("字库文件过大：%1").arg(path));
        return false;
    }
    return true;
}

// Builds the font without a size, which the caller has to set. The default family applies only
// when "family" is absent or no string; a blank name, given or default, is replaced by the family
// the application's own font resolves to.
QFont textJsonSystemFont(const QJsonObject& font, const QString& defaultFamily)
{
    const QJsonValue familyValue = font.value(QLatin1String("family"));
    QString family = familyValue.isString() ? familyValue.toString() : defaultFamily;
    // Resolving a font needs a QGuiApplication, so without one the blank name is left as it is.
    if (family.trimmed().isEmpty() && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        family = QFontInfo(QFont()).family();
    QFont f(family);
    f.setWeight(RpcParams::boolean(font, QStringLiteral("bold")) ? QFont::Bold : QFont::Normal);
    f.setItalic(RpcParams::boolean(font, QStringLiteral("italic")));
    return f;
}

// Picks the font from one of three sources, in this order: a full "fontSpec", a font file flagged
// by "isShx" or "isNuv", or a system font described by "font". The output is written only at the
// very end, so a refusal leaves the caller's spec as it was.
bool makeTextFontSpec(const QJsonObject& params, FontSpec* out, QString* error, int* errorCode)
{
    // {"pixelSize": "200"} would make a text of the default size.
    using K = RpcParams::Kind;
    QString wrong = RpcParams::wrongKind(params, {{"font", K::Object}, {"sizeMM", K::Number}, {"sizeMode", K::String},
                                                  {"fontSpec", K::Object}, {"isShx", K::Switch},
                                                  {"shxPath", K::String}, {"isNuv", K::Switch},
                                                  {"nuvPath", K::String}});
    // Only looked into once "font" is known to be an object or absent; any other type would read
    // as an empty object and its contents would seem right.
    if (wrong.isEmpty())
        wrong = RpcParams::wrongKind(RpcParams::object(params, QStringLiteral("font")),
                                     {{"family", K::String}, {"pixelSize", K::Number}, {"bold", K::Switch},
                                      {"italic", K::Switch}});
    if (!wrong.isEmpty())
        return fail(error, errorCode, QStringLiteral("Invalid parameter: %1").arg(wrong), kInvalidArgument);
    const QJsonObject font = RpcParams::object(params, QStringLiteral("font"));
    const QJsonValue familyValue = font.value(QLatin1String("family"));
    const QString family = familyValue.isString() ? familyValue.toString() : QStringLiteral("Arial");
    double size = RpcParams::number(font, QStringLiteral("pixelSize"), FontSpec::kDefaultPixelSize);

    const bool hasSizeMM = params.contains(QLatin1String("sizeMM"));
    // A given "sizeMM" replaces the pixel size of "font".
    if (hasSizeMM) {
        const double sizeMM = RpcParams::number(params, QStringLiteral("sizeMM"));
        if (!std::isfinite(sizeMM) || sizeMM <= 0.0)
            return fail(error, errorCode, QStringLiteral("sizeMM must be > 0"), kInvalidArgument);
        const QJsonValue modeValue = params.value(QLatin1String("sizeMode"));
        // Without a mode the size is taken as the em height.
        const QString mode = modeValue.isString() ? modeValue.toString().trimmed().toLower()
                                                  : QStringLiteral("em");
        // The em height is used directly as the pixel size: 12.4 becomes 12 after rounding. A cap
        // height is first converted with the family's proportions, as capitals are lower than the
        // em square.
        if (capHeightMode(mode))
            size = MarkText::pixelSizeForCapHeightMM(sizeMM, family);
        else if (emHeightMode(mode))
            size = sizeMM;
        else
            return fail(error, errorCode, QStringLiteral("sizeMode must be em|cap"), kInvalidArgument);
    }

    // Checked against the cap before the conversion to int, which overflows
    // for a size like 1e12. A "fontSpec" without "sizeMM" keeps its own size.
    const bool ownSize = params.contains(QLatin1String("fontSpec"));
    double rounded = std::round(size);
    // Written as a negation so that NaN is caught too. A size of 0.3 rounds to 0 and is raised to
    // 1, since QFont wants a pixel size above zero.
    if (!(rounded >= 1.0))
        rounded = 1.0;
    if ((hasSizeMM || !ownSize) && rounded > kRpcMaxTextPixelSize)
        return fail(error, errorCode, kPixelSizeTooLarge, kInvalidArgument);
    // The clamp only takes effect for a "fontSpec" without "sizeMM", which does not use this
    // value; it keeps the conversion to int within range in that case.
    const int pixelSize = rounded > kRpcMaxTextPixelSize ? kRpcMaxTextPixelSize : int(rounded);

    FontSpec spec;
    if (ownSize) {
        spec = FontSpec::fromJson(params.value(QLatin1String("fontSpec")).toObject());
        if (hasSizeMM)
            spec.setPixelSize(pixelSize);
        // Checked on the finished spec, because a size that came with the "fontSpec" has not been
        // through the test above.
        if (spec.font.pixelSize() > kRpcMaxTextPixelSize)
            return fail(error, errorCode, kPixelSizeTooLarge, kInvalidArgument);
    } else if (params.value(QLatin1String("isShx")) == QJsonValue(true)
               || params.value(QLatin1String("isNuv")) == QJsonValue(true)) {
        // With both flags true, the shx font wins.
        const bool shx = params.value(QLatin1String("isShx")) == QJsonValue(true);
        const qint32 kind = shx ? FontSpec::kShx : FontSpec::kNuv;
        const QString path = RpcParams::string(params, QLatin1String(shx ? "shxPath" : "nuvPath"));
        QString message;
        // The message doubles as the failure flag: the file check or the maker writes it, and the
        // maker runs only if the check passes.
        if (checkRpcFontFile(path, kind, &message))
            spec = shx ? FontSpec::makeShx(path, pixelSize, &message) : FontSpec::makeNuv(path, pixelSize, &message);
        // An empty message is what lets the spec through, so a maker that reports something is
        // refused even if it returned a spec.
        if (!message.isEmpty())
            return fail(error, errorCode, message, kUnusableFontFile);
    } else {
        QFont f = textJsonSystemFont(font, family);
        f.setPixelSize(pixelSize);
        spec = FontSpec::makeSystem(f);
    }
    *out = spec;
    return true;
}

// Measures a text as the given parameters would lay it out. The output is filled only on success.
bool measureTextJson(const QJsonObject& params, QJsonObject* out, QString* error, int* errorCode)
{
    const QString content = RpcParams::string(params, QStringLiteral("text"));
    QString tooLong;
    // Tested first, so that overlong content is refused before a font file is looked at or loaded.
    if (textTooLong(content, &tooLong))
        return fail(error, errorCode, tooLong, kInvalidArgument);
    FontSpec spec;
    if (!makeTextFontSpec(params, &spec, error, errorCode))
        return false;
    // A temporary on the stack: no document is touched, and layout values set before a refusal
    // vanish with it.
    MarkText text;
    text.setFontSpec(spec);
    text.setText(content);
    // The layout function reports only a message, so the error code has to be added here. Its
    // refusals all concern a parameter, hence the one code.
    if (!applyTextLayoutJson(text, params, error)) {
        if (errorCode)
            *errorCode = kInvalidArgument;
        return false;
    }
    // The box comes from the path itself, so "bounds" holds the offset as well as the size
    // repeated in "width" and "height". The layout values in the reply are read back from the
    // text, not from the parameters, so the caller also sees the defaults used for keys it left
    // out.
    const QRectF r = text.localPath().boundingRect();
    *out = QJsonObject{
        {QStringLiteral("fontKind"), spec.kind},
        {QStringLiteral("pixelSize"), spec.font.pixelSize()},
        {QStringLiteral("capHeight"), MarkText::capHeightOf(spec.font)},
        {QStringLiteral("width"), r.width()},
        {QStringLiteral("height"), r.height()},
        {QStringLiteral("bounds"), textBoundsJson(r)},
        {QStringLiteral("charSpacing"), text.charSpacing()},
        {QStringLiteral("charSpacingMode"), qint32(text.charSpacingMode())},
        {QStringLiteral("lineSpacing"), text.lineSpacing()},
        {QStringLiteral("layoutMode"), qint32(text.layoutMode())},
        {QStringLiteral("textAlign"), text.textAlign()},
    };
    return true;
}
