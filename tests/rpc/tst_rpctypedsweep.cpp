// Every method that changes something, swept over the RPC line: each of its
// parameters once with every JSON kind it does not take and once left out,
// the saved document compared before and after. The table is held against
// the guide's method reference, so that a method or a key the guide names
// cannot be left out of the sweep.
#include "common/rpcwindowrig.h"
#include "document/markparams.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

using namespace RpcWindowTest;

namespace {

// What a key takes, as the guide states it.
enum Takes {
    Num,    // any number
    Int,    // a whole number
    Bool,   // true or false
    Str,    // a string
    Id,     // a whole number or a decimal string
    Ids,    // an array of ids
    I64,    // a whole number or a decimal string (counter values, colours)
    Word,   // a number or a string; its value is the method's to check
    Obj,    // an object
    Points, // an array of {"x", "y"} objects
    DecStr, // a decimal string only
};

// One wrong value of each JSON kind, and whether a key of a kind takes it.
struct Sample
{
    // Ends the data tag of a generated test row, as in "setText id word", so it has to differ from
    // the other samples' names.
    const char* name;
    // JSON text rather than a value; it is parsed once in takes() to judge it and again when the
    // request is built.
    const char* json;
};

// takes() recognises "7" and 7 by their exact values, so a further number or digit string added
// here would be judged as neither whole nor digits until takes() knows it too. The empty array and
// the list of words are separate samples because a list parameter takes the first and must refuse
// the second.
const Sample kSamples[] = {
    {"digits", R"("7")"}, {"word", R"("x")"}, {"whole", "7"},  {"fraction", "2.5"}, {"switch", "true"},
    {"object", "{}"},     {"array", "[]"},    {"list of words", R"(["x"])"},       {"null", "null"},
};

// Decides by kind alone whether a sample is left out of the wrong-kind sweep for a key. A Num key
// takes 7 and 2.5, which leaves seven of the nine samples to be refused; an Int key takes only 7,
// which leaves eight. Answering true too freely drops a test row without a sound, while answering
// false too freely makes a row expect a refusal for a value the method accepts.
bool takes(Takes kind, const QByteArray& sample)
{
    // QJsonDocument parses a text whose top level is an array or an object, so the bare sample is
    // wrapped in brackets and taken out again: "7" in quotes becomes ["7"] and then the string 7.
    const QJsonValue v = QJsonDocument::fromJson("[" + sample + "]").array().first();
    const bool digits = v.isString() && v.toString() == QLatin1String("7");
    // JSON has one number type, held here as a double, so a whole number is told from 2.5 by its
    // value and not by its type.
    const bool whole = v.isDouble() && v.toDouble() == 7.0;
    switch (kind) {
    case Num:
        return v.isDouble();
    case Int:
        return whole;
    case Bool:
        return v.isBool();
    case Str:
        return v.isString();
    // Both kinds take 7 and "7" alike; "x" and 2.5 are among the values they must refuse.
    case Id:
    case I64:
        return whole || digits;
    // An empty list has no element that could be wrong, so it counts as taken. The list ["x"]
    // stays in the sweep for both kinds, as "x" is neither an id nor a point object.
    case Ids:
    case Points:
        return v.isArray() && v.toArray().isEmpty();
    // Any number or string passes here, since a method may still turn down its value for other
    // reasons. What is left to sweep is true, {}, both arrays and null.
    case Word:
        return v.isDouble() || v.isString();
    case Obj:
        return v.isObject();
    // The one kind that refuses the plain number 7 while taking the string "7".
    case DecStr:
        return digits;
    }
    // Each enumerator returns inside the switch, so this is reached only by a value outside the
    // enum.
    return false;
}

// A path into the request's parameters: "font.pixelSize", "points.0.x".
QJsonValue withValueAt(const QJsonValue& at, QStringList path, const std::optional<QJsonValue>& value)
{
    const QString head = path.takeFirst();
    if (at.isArray()) {
        QJsonArray array = at.toArray();
        // A path part under an array has to be the index of an element the base really has; the
        // index is used below without a range check.
        const int index = head.toInt();
        if (path.isEmpty()) {
            // This asks whether a value was passed at all, not what it is. A JSON null is a passed
            // value and gets stored, which keeps the "null" sample distinct from a key that is
            // left out.
            if (value)
                array[index] = *value;
            else
                array.removeAt(index);
        } else {
            // at() gives a copy of the element, so the changed child must be assigned back or the
            // edit would be lost.
            array[index] = withValueAt(array.at(index), path, value);
        }
        return array;
    }
    // A value that is not an object turns into an empty one here, so a path through a key the base
    // lacks creates that key instead of failing. A misspelt parent in a row would therefore send
    // an extra object and leave the real one untouched.
    QJsonObject object = at.toObject();
    if (path.isEmpty()) {
        if (value)
            object.insert(head, *value);
        else
            object.remove(head);
    } else {
        // The child is a copy here as well; insert() replaces the value already under the key, and
        // the siblings keep theirs.
        object.insert(head, withValueAt(object.value(head), path, value));
    }
    return object;
}

// One parameter of one method. The fields are filled by position in the table, so their order
// matters, and a new one belongs at the end with a default. The pointers are not owned: they must
// refer to literals or to static storage, because rows are returned and copied after the function
// that built them has ended.
struct Row
{
    const char* method;
    // Text and not a parsed object, because the ids of the fixture's objects are known only once
    // initTestCase has run. baseParams() fills them in.
    const char* base; // every key right; "@T", "@B", "@R" stand for the fixture's objects
    // Dotted path to the swept value, with numbers as array indexes: "ids.0" is the first id,
    // "props.numbering.step" a key two objects deep.
    const char* path;
    Takes kind;
    const char* named = nullptr; // the key the refusal names, when not the path's last part
    bool required = false;       // left out, it is refused as well
};

// A complete parameter object, passed as it stands for "setLayerLaserParams". One base serves
// every key of the method, since a row changes a single place in it and leaves the rest right.
const char* const kLaser = R"({"layer":5,"power":50,"speed":500,"frequency":20,"repeatCount":1,"keepPower":0,
    "releaseTime":0,"jumpSpeed":2000,"cornerDelay":0,"jumpDelay":0,"laserOnDelay":0,"laserOffDelay":0,
    "pulseWidthNs":0,"simpleMode":false,"zHeight":0,"useLayer0":false})";
// Only the inner object: sweepRows() sets it under "params" beside an id and a group, once for
// "setFillParams" and once for "setHrtFill".
const char* const kFill = R"({"type":0,"spacing":0.1,"angle":0,"inset":0,"direction":0,"align":0,"fillLayer":0,
    "repeatCount":1,"drawOutline":true,"walkEdge":false})";
// Set under "props" for both "setBarcodeProps" and "addBarcode". The "numbering" object inside it
// is swept as a whole and then key by key.
const char* const kProps = R"({"text":"1","symbology":20,"scale":2,"isBitmap":false,"dotStyle":0,
    "dotSizePercent":80,"moduleWidthMM":0.3,"barHeightMM":5,"oneDFixedWidth":false,"oneDTotalWidthMM":20,
    "twoDFixedLongSide":false,"longSideMM":10,"dotSpacingH":0,"dotSpacingV":0,"bidirectional":false,
    "verticalScan":false,"scanOptimize":false,"sourceLongSidePx":256,"hrtSmallText":false,"hrtBoldText":false,
    "hrtEanGuard":false,"hrtTextGap":0,"hrtMode":0,"numbering":{"enabled":false,"source":"","format":"",
    "prefix":"","suffix":"","padding":0,"start":1,"step":1}})";
// Set under "options" for "importCad". "defaultLayerId" is a string here because its row is of
// kind DecStr, which does not take a number.
const char* const kImport = R"({"mode":0,"circleAsEllipse":false,"mapLayerToLayer":true,"startLayer":0,
    "defaultLayerId":"0","substituteMissingFont":true,"filterFillLines":false,"targetCenterX":0,
    "targetCenterY":0,"preservePosition":true})";
// The @T stands without quotes, so this becomes JSON only after baseParams() has put a number
// there. Its counter keys are "startValue" and "currentValue", whereas the numbering object within
// the barcode properties uses "start".
const char* const kNumbering = R"({"id":@T,"enabled":false,"source":"","format":"","prefix":"SN","suffix":"",
    "padding":0,"startValue":1,"step":1,"currentValue":0})";
// Base of the "addText" rows that sweep layout and font keys; the size, font file and font spec
// rows use smaller bases of their own.
const char* const kLayout = R"({"text":"A","charSpacing":0,"charSpacingMode":0,"lineSpacing":0,"layoutMode":0,
    "textAlign":0,"strictBaselineAlign":false,"perCharFill":false,"arcDiameter":20,"arcBaseAngle":0,
    "arcTotalAngle":90,"arcLimitAngle":false,"cx":0,"cy":0,
    "font":{"family":"Arial","pixelSize":3,"bold":false,"italic":false}})";

// Makes one row per key for keys of the same kind on the same base. With prefix "params" and keys
// "spacing angle inset" it gives the paths params.spacing, params.angle and params.inset; with a
// null prefix the keys are the paths. Rows made here are never marked as required.
QList<Row> nestedRows(const char* method, const char* base, const char* prefix, const char* keys, Takes kind,
                      const char* named = nullptr)
{
    QList<Row> rows;
    // Growing the list moves the QByteArray handles but not the characters they own, so pointers
    // handed out earlier stay good. The list must not be cleared or its entries edited while rows
    // are in use. Every call of sweepRows() adds its paths anew, which costs a little memory for
    // the length of the run.
    static QList<QByteArray> paths; // the rows keep pointers into it
    // The split is on single blanks and keeps empty parts, so two blanks in a row would produce a
    // row with an empty key. That is why the longer key lists, written as several literals, end
    // each piece but the last with exactly one blank.
    for (const QByteArray& key : QByteArray(keys).split(' ')) {
        paths << (prefix ? QByteArray(prefix) + "." + key : key);
        rows << Row{method, base, paths.last().constData(), kind, named};
    }
    return rows;
}

// Builds the whole table on every call; both data functions and the coverage test start from it,
// so they cannot drift apart. A base need not describe a request that succeeds: an id such as
// 999999 or a path under /nonexistent will do, because the tests look at how the kind of a
// parameter is judged and not at the method's outcome.
QList<Row> sweepRows()
{
    // The order is method, base, path, kind, then the optional named key and required flag. Rows
    // that go into a list give the list's own key as the name, since the refusal for "points.1.x"
    // speaks of "points". "setLayerColor" has the one required key; its nullptr keeps the last
    // path part, "color", as the expected name.
    QList<Row> rows = {
        {"setMarkAreaSize", R"({"w":100,"h":100})", "w", Num},
        {"setMarkAreaSize", R"({"w":100,"h":100})", "h", Num},
        {"setLaserType", R"({"type":0})", "type", Int},
        {"setCurrentLayer", R"({"layer":0})", "layer", Int},
        {"setDocumentParams", R"({"endTcUs":5})", "endTcUs", Num},
        {"loadDocument", R"({"path":"/nonexistent/x.nuv"})", "path", Str},
        {"saveDocument", R"({"path":"/nonexistent/dir/x.nuv"})", "path", Str},
        {"connectToDevice", R"({"host":"127.0.0.1","port":1})", "host", Str},
        {"connectToDevice", R"({"host":"127.0.0.1","port":1})", "port", Int},
        {"addPolyline", R"({"points":[{"x":0,"y":0},{"x":1,"y":1}]})", "points", Points},
        {"addPolyline", R"({"points":[{"x":0,"y":0},{"x":1,"y":1}]})", "points.0", Obj, "points"},
        {"addPolyline", R"({"points":[{"x":0,"y":0},{"x":1,"y":1}]})", "points.1.x", Num, "points"},
        {"addPolyline", R"({"points":[{"x":0,"y":0},{"x":1,"y":1}]})", "points.0.y", Num, "points"},
        {"addPolygon", R"({"points":[{"x":0,"y":0},{"x":1,"y":1},{"x":1,"y":0}]})", "points", Points},
        {"addPolygon", R"({"points":[{"x":0,"y":0},{"x":1,"y":1},{"x":1,"y":0}]})", "points.2", Obj, "points"},
        {"addPolygon", R"({"points":[{"x":0,"y":0},{"x":1,"y":1},{"x":1,"y":0}]})", "points.0.y", Num, "points"},
        {"addBezier", R"({"points":[{"x":0,"y":0},{"x":1,"y":1},{"x":2,"y":0}],"closed":false})", "points", Points},
        {"addBezier", R"({"points":[{"x":0,"y":0},{"x":1,"y":1},{"x":2,"y":0}],"closed":false})", "points.1", Obj,
         "points"},
        {"addBezier", R"({"points":[{"x":0,"y":0},{"x":1,"y":1},{"x":2,"y":0}],"closed":false})", "closed", Bool},
        {"addText", kLayout, "text", Str},
        {"addText", kLayout, "font", Obj},
        {"addText", kLayout, "font.family", Str},
        {"addText", kLayout, "font.pixelSize", Num},
        {"addText", kLayout, "font.bold", Bool},
        {"addText", kLayout, "font.italic", Bool},
        {"addText", R"({"text":"A","sizeMM":3,"sizeMode":"em"})", "sizeMM", Num},
        {"addText", R"({"text":"A","sizeMM":3,"sizeMode":"em"})", "sizeMode", Str},
        {"addText", R"({"text":"A","fontSpec":{}})", "fontSpec", Obj},
        {"addText", R"({"text":"A","isShx":false,"shxPath":"/x.shx","isNuv":false,"nuvPath":"/x.stf"})", "isShx",
         Bool},
        {"addText", R"({"text":"A","isShx":false,"shxPath":"/x.shx","isNuv":false,"nuvPath":"/x.stf"})", "shxPath",
         Str},
        {"addText", R"({"text":"A","isShx":false,"shxPath":"/x.shx","isNuv":false,"nuvPath":"/x.stf"})", "isNuv",
         Bool},
        {"addText", R"({"text":"A","isShx":false,"shxPath":"/x.shx","isNuv":false,"nuvPath":"/x.stf"})", "nuvPath",
         Str},
        {"addText", kLayout, "charSpacingMode", Word},
        {"addText", kLayout, "layoutMode", Word},
        {"addText", kLayout, "textAlign", Int},
        {"addBarcode", R"({"text":"123","type":20,"isBitmap":false,"dotStyle":0,"dotSizePercent":80,"cx":0,"cy":0})",
         "text", Str},
        {"addBarcode", R"({"text":"123","type":20,"isBitmap":false,"dotStyle":0,"dotSizePercent":80,"cx":0,"cy":0})",
         "type", Int},
        {"addBarcode", R"({"text":"123","type":20,"isBitmap":false,"dotStyle":0,"dotSizePercent":80,"cx":0,"cy":0})",
         "isBitmap", Bool},
        {"addBarcode", R"({"text":"123","type":20,"isBitmap":false,"dotStyle":0,"dotSizePercent":80,"cx":0,"cy":0})",
         "dotStyle", Int},
        {"addBarcode", R"({"text":"123","type":20,"isBitmap":false,"dotStyle":0,"dotSizePercent":80,"cx":0,"cy":0})",
         "dotSizePercent", Num},
        {"addBarcode", R"({"text":"123","type":20,"props":{}})", "props", Obj},
        {"setText", R"({"id":@T,"text":"A"})", "id", Id},
        {"setText", R"({"id":@T,"text":"A"})", "text", Str},
        {"setBarcodeText", R"({"id":@B,"text":"123"})", "id", Id},
        {"setBarcodeText", R"({"id":@B,"text":"123"})", "text", Str},
        {"setFont", R"({"id":@T,"font":{"family":"Arial","pixelSize":3,"bold":false,"italic":false}})", "id", Id},
        {"setFont", R"({"id":@T,"font":{"family":"Arial","pixelSize":3,"bold":false,"italic":false}})", "font", Obj},
        {"setFont", R"({"id":@T,"font":{"family":"Arial","pixelSize":3,"bold":false,"italic":false}})",
         "font.family", Str},
        {"setFont", R"({"id":@T,"font":{"family":"Arial","pixelSize":3,"bold":false,"italic":false}})",
         "font.pixelSize", Int},
        {"setFont", R"({"id":@T,"font":{"family":"Arial","pixelSize":3,"bold":false,"italic":false}})",
         "font.bold", Bool},
        {"setFont", R"({"id":@T,"font":{"family":"Arial","pixelSize":3,"bold":false,"italic":false}})",
         "font.italic", Bool},
        {"setTextFontSystem", R"({"id":@T,"font":{"family":"Arial","pixelSize":3,"bold":false,"italic":false}})",
         "id", Id},
        {"setTextFontSystem", R"({"id":@T,"font":{"family":"Arial","pixelSize":3,"bold":false,"italic":false}})",
         "font", Obj},
        {"setTextFontSystem", R"({"id":@T,"font":{"family":"Arial","pixelSize":3,"bold":false,"italic":false}})",
         "font.family", Str},
        {"setTextFontSystem", R"({"id":@T,"font":{"family":"Arial","pixelSize":3,"bold":false,"italic":false}})",
         "font.pixelSize", Num},
        {"setTextFontSystem", R"({"id":@T,"font":{"family":"Arial","pixelSize":3,"bold":false,"italic":false}})",
         "font.bold", Bool},
        {"setTextFontSystem", R"({"id":@T,"font":{"family":"Arial","pixelSize":3,"bold":false,"italic":false}})",
         "font.italic", Bool},
        {"setTextFontFile", R"({"id":@T,"kind":1,"path":"/nonexistent.shx","pixelSize":3})", "id", Id},
        {"setTextFontFile", R"({"id":@T,"kind":1,"path":"/nonexistent.shx","pixelSize":3})", "kind", Int},
        {"setTextFontFile", R"({"id":@T,"kind":1,"path":"/nonexistent.shx","pixelSize":3})", "path", Str},
        {"setTextFontFile", R"({"id":@T,"kind":1,"path":"/nonexistent.shx","pixelSize":3})", "pixelSize", Int},
        {"setTextPixelSize", R"({"id":@T,"px":3})", "id", Id},
        {"setTextPixelSize", R"({"id":@T,"px":3})", "px", Int},
        {"setTextCapHeight", R"({"id":@T,"mm":2})", "id", Id},
        {"setTextCapHeight", R"({"id":@T,"mm":2})", "mm", Num},
        {"setTextIsBitmap", R"({"id":@T,"enable":false})", "id", Id},
        {"setTextIsBitmap", R"({"id":@T,"enable":false})", "enable", Bool},
        {"setTextLongSide", R"({"id":@T,"mm":5})", "id", Id},
        {"setTextLongSide", R"({"id":@T,"mm":5})", "mm", Num},
        {"setBarcodeIsBitmap", R"({"id":@B,"enable":false})", "id", Id},
        {"setBarcodeIsBitmap", R"({"id":@B,"enable":false})", "enable", Bool},
        {"setHrtFill", R"({"id":@B,"group":0,"params":{},"layer":0})", "id", Id},
        {"setHrtFill", R"({"id":@B,"group":0,"params":{},"layer":0})", "group", Int},
        {"setHrtFill", R"({"id":@B,"group":0,"params":{},"layer":0})", "params", Obj},
        {"setHrtFill", R"({"id":@B,"group":0,"params":{},"layer":0})", "layer", Int},
        {"setTextCharSpacing", R"({"id":@T,"mm":0,"mode":0})", "id", Id},
        {"setTextCharSpacing", R"({"id":@T,"mm":0,"mode":0})", "mm", Num},
        {"setTextCharSpacing", R"({"id":@T,"mm":0,"mode":0})", "mode", Word},
        {"setTextCharSpacingMode", R"({"id":@T,"mode":0})", "id", Id},
        {"setTextCharSpacingMode", R"({"id":@T,"mode":0})", "mode", Word},
        {"setTextLineSpacing", R"({"id":@T,"mm":0})", "id", Id},
        {"setTextLineSpacing", R"({"id":@T,"mm":0})", "mm", Num},
        {"setTextLayoutMode", R"({"id":@T,"mode":0})", "id", Id},
        {"setTextLayoutMode", R"({"id":@T,"mode":0})", "mode", Word},
        {"setTextAlign", R"({"id":@T,"align":0})", "id", Id},
        {"setTextAlign", R"({"id":@T,"align":0})", "align", Int},
        {"setTextArc", R"({"id":@T,"diameter":20,"baseAngle":0,"totalAngle":90,"limitAngle":false})", "id", Id},
        {"setTextArc", R"({"id":@T,"diameter":20,"baseAngle":0,"totalAngle":90,"limitAngle":false})", "diameter",
         Num},
        {"setTextArc", R"({"id":@T,"diameter":20,"baseAngle":0,"totalAngle":90,"limitAngle":false})", "baseAngle",
         Num},
        {"setTextArc", R"({"id":@T,"diameter":20,"baseAngle":0,"totalAngle":90,"limitAngle":false})", "totalAngle",
         Num},
        {"setTextArc", R"({"id":@T,"diameter":20,"baseAngle":0,"totalAngle":90,"limitAngle":false})", "limitAngle",
         Bool},
        {"setTextStrictBaseline", R"({"id":@T,"enable":true})", "id", Id},
        {"setTextStrictBaseline", R"({"id":@T,"enable":true})", "enable", Bool},
        {"setTextPerCharFill", R"({"id":@T,"enable":false})", "id", Id},
        {"setTextPerCharFill", R"({"id":@T,"enable":false})", "enable", Bool},
        {"setBarcodeProps", R"({"id":@B,"props":{"scale":2}})", "id", Id},
        {"setBarcodeProps", R"({"id":@B,"props":{"scale":2}})", "props", Obj},
        {"setBarcodeDotStyle", R"({"id":@B,"style":0})", "id", Id},
        {"setBarcodeDotStyle", R"({"id":@B,"style":0})", "style", Int},
        {"setBarcodeDotSizePercent", R"({"id":@B,"percent":80})", "id", Id},
        {"setBarcodeDotSizePercent", R"({"id":@B,"percent":80})", "percent", Num},
        {"setBarcodeBarHeightMM", R"({"id":@B,"mm":5})", "id", Id},
        {"setBarcodeBarHeightMM", R"({"id":@B,"mm":5})", "mm", Num},
        {"setBarcodeHrtMode", R"({"id":@B,"mode":0})", "id", Id},
        {"setBarcodeHrtMode", R"({"id":@B,"mode":0})", "mode", Int},
        {"setBarcodeParams", R"({"id":@B,"text":"123","type":20,"scale":2,"showHrt":false,"isBitmap":false})", "id",
         Id},
        {"setBarcodeParams", R"({"id":@B,"text":"123","type":20,"scale":2,"showHrt":false,"isBitmap":false})",
         "text", Str},
        {"setBarcodeParams", R"({"id":@B,"text":"123","type":20,"scale":2,"showHrt":false,"isBitmap":false})",
         "type", Int},
        {"setBarcodeParams", R"({"id":@B,"text":"123","type":20,"scale":2,"showHrt":false,"isBitmap":false})",
         "scale", Int},
        {"setBarcodeParams", R"({"id":@B,"text":"123","type":20,"scale":2,"showHrt":false,"isBitmap":false})",
         "showHrt", Bool},
        {"setBarcodeParams", R"({"id":@B,"text":"123","type":20,"scale":2,"showHrt":false,"isBitmap":false})",
         "isBitmap", Bool},
        {"setDrawOutline", R"({"id":@R,"enable":true})", "id", Id},
        {"setDrawOutline", R"({"id":@R,"enable":true})", "enable", Bool},
        {"setFillFirst", R"({"id":@R,"enable":false})", "id", Id},
        {"setFillFirst", R"({"id":@R,"enable":false})", "enable", Bool},
        {"setFillParams", R"({"id":@R,"group":0,"params":{}})", "id", Id},
        {"setFillParams", R"({"id":@R,"group":0,"params":{}})", "group", Int},
        {"setFillParams", R"({"id":@R,"group":0,"params":{}})", "params", Obj},
        {"removeObject", R"({"id":999999})", "id", Id},
        {"removeObjects", R"({"ids":[999999]})", "ids", Ids},
        {"removeObjects", R"({"ids":[999999]})", "ids.0", Id, "ids"},
        {"duplicateObjects", R"({"ids":[999999],"ox":1,"oy":1})", "ids", Ids},
        {"duplicateObjects", R"({"ids":[999999],"ox":1,"oy":1})", "ox", Num},
        {"duplicateObjects", R"({"ids":[999999],"ox":1,"oy":1})", "oy", Num},
        {"beginMacro", R"({"name":"m"})", "name", Str},
        {"startMarking", R"({"loop":false,"redGuide":false})", "loop", Bool},
        {"startMarking", R"({"loop":false,"redGuide":false})", "redGuide", Bool},
        {"setOutputPort", R"({"port":0,"on":false,"pwm":0})", "port", Int},
        {"setOutputPort", R"({"port":0,"on":false,"pwm":0})", "on", Bool},
        {"setOutputPort", R"({"port":0,"on":false,"pwm":0})", "pwm", Int},
        {"setOutputPorts", R"({"mask":0,"pwm14":0,"pwm15":0})", "mask", Int},
        {"setOutputPorts", R"({"mask":0,"pwm14":0,"pwm15":0})", "pwm14", Int},
        {"setOutputPorts", R"({"mask":0,"pwm14":0,"pwm15":0})", "pwm15", Int},
        {"setLayerColor", R"({"layer":7,"color":4294901760})", "layer", Int},
        {"setLayerColor", R"({"layer":7,"color":4294901760})", "color", I64, nullptr, true},
        {"setLayerLaserParams", kLaser, "layer", Int},
        {"setNumbering", kNumbering, "id", Id},
        {"numberingReset", R"({"ids":[999999]})", "ids", Ids},
        {"numberingReset", R"({"ids":[999999]})", "ids.0", Id, "ids"},
        {"numberingAdvance", R"({"ids":[999999]})", "ids", Ids},
        {"numberingAdvance", R"({"ids":[999999]})", "ids.0", Id, "ids"},
        {"vtsSetNext", R"({"id":"nonexistent","next":5})", "id", Str},
        {"vtsSetNext", R"({"id":"nonexistent","next":5})", "next", I64},
        {"importImage", R"({"path":"/nonexistent.png","cx":0,"cy":0,"width":0})", "path", Str},
        {"importImage", R"({"path":"/nonexistent.png","cx":0,"cy":0,"width":0})", "cx", Num},
        {"importImage", R"({"path":"/nonexistent.png","cx":0,"cy":0,"width":0})", "cy", Num},
        {"importImage", R"({"path":"/nonexistent.png","cx":0,"cy":0,"width":0})", "width", Num},
        {"importCad", R"({"path":"/nonexistent.dxf","options":{}})", "path", Str},
        {"importCad", R"({"path":"/nonexistent.dxf","options":{}})", "options", Obj},
        {"setObjectPosition", R"({"id":@R,"x":5,"y":5})", "id", Id},
        {"setObjectPosition", R"({"id":@R,"x":5,"y":5})", "x", Num},
        {"setObjectPosition", R"({"id":@R,"x":5,"y":5})", "y", Num},
        {"setObjectRotation", R"({"id":@R,"deg":0})", "id", Id},
        {"setObjectRotation", R"({"id":@R,"deg":0})", "deg", Num},
        {"setObjectScale", R"({"id":@R,"s":1})", "id", Id},
        {"setObjectScale", R"({"id":@R,"s":1})", "s", Num},
        {"setObjectVisible", R"({"id":@R,"v":true})", "id", Id},
        {"setObjectVisible", R"({"id":@R,"v":true})", "v", Bool},
        {"setObjectName", R"({"id":@R,"name":"r"})", "id", Id},
        {"setObjectName", R"({"id":@R,"name":"r"})", "name", Str},
        {"setObjectLayerId", R"({"id":@R,"layer":0})", "id", Id},
        {"setObjectLayerId", R"({"id":@R,"layer":0})", "layer", Int},
        {"setBitmapLayer", R"({"id":@R,"layer":0})", "id", Id},
        {"setBitmapLayer", R"({"id":@R,"layer":0})", "layer", Int},
        {"setObjectsLayer", R"({"ids":[999999],"layer":0})", "ids", Ids},
        {"setObjectsLayer", R"({"ids":[999999],"layer":0})", "layer", Int},
        {"groupObjects", R"({"ids":[999998,999999],"layer":0})", "ids", Ids},
        {"groupObjects", R"({"ids":[999998,999999],"layer":0})", "ids.1", Id, "ids"},
        {"groupObjects", R"({"ids":[999998,999999],"layer":0})", "layer", Int},
        {"ungroupObject", R"({"id":999999})", "id", Id},
        {"selectObjects", R"({"ids":[@R]})", "ids", Ids},
        {"alignObjects", R"({"ids":[999999],"mode":"left"})", "ids", Ids},
        {"alignObjects", R"({"ids":[999999],"mode":"left"})", "mode", Str},
        {"distributeObjects", R"({"ids":[999999],"mode":"horizontal","spacing":"edge"})", "ids", Ids},
        {"distributeObjects", R"({"ids":[999999],"mode":"horizontal","spacing":"edge"})", "mode", Str},
        {"distributeObjects", R"({"ids":[999999],"mode":"horizontal","spacing":"edge"})", "spacing", Str},
        {"arrayObjects", R"({"ids":[999999],"cols":1,"rows":1,"dx":0,"dy":0})", "ids", Ids},
        {"arrayObjects", R"({"ids":[999999],"cols":1,"rows":1,"dx":0,"dy":0})", "cols", Int},
        {"arrayObjects", R"({"ids":[999999],"cols":1,"rows":1,"dx":0,"dy":0})", "rows", Int},
        {"arrayObjects", R"({"ids":[999999],"cols":1,"rows":1,"dx":0,"dy":0})", "dx", Num},
        {"arrayObjects", R"({"ids":[999999],"cols":1,"rows":1,"dx":0,"dy":0})", "dy", Num},
        {"arrayRadial", R"({"ids":[999999],"count":2,"cx":0,"cy":0,"totalAngle":360,"rotate":true})", "ids", Ids},
        {"arrayRadial", R"({"ids":[999999],"count":2,"cx":0,"cy":0,"totalAngle":360,"rotate":true})", "count", Int},
        {"arrayRadial", R"({"ids":[999999],"count":2,"cx":0,"cy":0,"totalAngle":360,"rotate":true})", "cx", Num},
        {"arrayRadial", R"({"ids":[999999],"count":2,"cx":0,"cy":0,"totalAngle":360,"rotate":true})", "cy", Num},
        {"arrayRadial", R"({"ids":[999999],"count":2,"cx":0,"cy":0,"totalAngle":360,"rotate":true})", "totalAngle",
         Num},
        {"arrayRadial", R"({"ids":[999999],"count":2,"cx":0,"cy":0,"totalAngle":360,"rotate":true})", "rotate",
         Bool},
    };
    // Passed with a null prefix below, so its five keys sit at the top level. As Num keys they
    // give 5 times 7, or 35, wrong-kind requests and 5 with a key left out.
    const char* const rect = R"({"w":4,"h":2,"cx":0,"cy":0,"radius":1})";
    rows << nestedRows("addRect", rect, nullptr, "w h cx cy radius", Num);
    rows << nestedRows("addEllipse", R"({"rx":1,"ry":1,"cx":0,"cy":0})", nullptr, "rx ry cx cy", Num);
    rows << nestedRows("addLine", R"({"x1":0,"y1":0,"x2":1,"y2":1})", nullptr, "x1 y1 x2 y2", Num);
    rows << nestedRows("addArc", R"({"rx":5,"ry":5,"startDeg":0,"spanDeg":90,"cx":0,"cy":0})", nullptr,
                       "rx ry startDeg spanDeg cx cy", Num);
    rows << nestedRows("addText", kLayout, nullptr, "cx cy charSpacing lineSpacing arcDiameter arcBaseAngle arcTotalAngle",
                       Num);
    rows << nestedRows("addText", kLayout, nullptr, "strictBaselineAlign perCharFill arcLimitAngle", Bool);
    rows << nestedRows("addBarcode", R"({"text":"123","type":20,"cx":0,"cy":0})", nullptr, "cx cy", Num);

    // The nested forms: laser keys, fill groups, barcode properties, numbering, import options.
    rows << nestedRows("setLayerLaserParams", kLaser, nullptr,
                       "power speed frequency keepPower releaseTime jumpSpeed cornerDelay jumpDelay laserOnDelay "
                       "laserOffDelay pulseWidthNs zHeight",
                       Num);
    // Kept apart from the Num keys because a whole-number key must also refuse 2.5.
    rows << nestedRows("setLayerLaserParams", kLaser, nullptr, "repeatCount", Int);
    rows << nestedRows("setLayerLaserParams", kLaser, nullptr, "simpleMode useLayer0", Bool);
    // Static, since the rows hold a pointer to this text and outlive the call. Joining it here
    // leaves the @R in place for baseParams(), and the last brace closes the outer object around
    // the fill keys.
    static const QByteArray fillBase = QByteArray(R"({"id":@R,"group":0,"params":)") + kFill + "}";
    static const QByteArray hrtFillBase = QByteArray(R"({"id":@B,"group":0,"layer":0,"params":)") + kFill + "}";
    // Both methods take the same fill keys but act on different fixture objects, the rectangle for
    // one and the barcode for the other, so each has its own base.
    for (const char* method : {"setFillParams", "setHrtFill"}) {
        // The names are compared as byte arrays because comparing the char pointers would compare
        // addresses and not text.
        const char* base = QByteArray(method) == "setFillParams" ? fillBase.constData() : hrtFillBase.constData();
        // The path is params.spacing, yet the refusal is expected to name only "spacing", which
        // namedKey() derives from the last part.
        rows << nestedRows(method, base, "params", "spacing angle inset", Num);
        rows << nestedRows(method, base, "params", "type direction align fillLayer repeatCount", Int);
        rows << nestedRows(method, base, "params", "drawOutline walkEdge", Bool);
    }
    static const QByteArray propsBase = QByteArray(R"({"id":@B,"props":)") + kProps + "}";
    // A new barcode has no id yet, so this base carries text and type in its place and puts the
    // same properties beside them.
    static const QByteArray newBarcodeBase = QByteArray(R"({"text":"123","type":20,"props":)") + kProps + "}";
    for (const char* method : {"setBarcodeProps", "addBarcode"}) {
        const char* base = QByteArray(method) == "addBarcode" ? newBarcodeBase.constData() : propsBase.constData();
        rows << nestedRows(method, base, "props", "text", Str);
        rows << nestedRows(method, base, "props", "symbology scale dotStyle sourceLongSidePx hrtMode", Int);
        rows << nestedRows(method, base, "props",
                           "isBitmap oneDFixedWidth twoDFixedLongSide bidirectional verticalScan scanOptimize "
                           "hrtSmallText hrtBoldText hrtEanGuard",
                           Bool);
        rows << nestedRows(method, base, "props",
                           "dotSizePercent moduleWidthMM barHeightMM oneDTotalWidthMM longSideMM dotSpacingH dotSpacingV "
                           "hrtTextGap",
                           Num);
        // First the object itself with every kind that is no object, then its keys through the
        // two-part prefix below.
        rows << nestedRows(method, base, "props", "numbering", Obj);
        rows << nestedRows(method, base, "props.numbering", "enabled", Bool);
        rows << nestedRows(method, base, "props.numbering", "source format prefix suffix", Str);
        rows << nestedRows(method, base, "props.numbering", "padding", Int);
        // The counter values take 7 and "7", while "padding" above is Int and has to refuse the
        // string.
        rows << nestedRows(method, base, "props.numbering", "start step", I64);
    }
    rows << nestedRows("setNumbering", kNumbering, nullptr, "enabled", Bool);
    rows << nestedRows("setNumbering", kNumbering, nullptr, "source format prefix suffix", Str);
    rows << nestedRows("setNumbering", kNumbering, nullptr, "padding", Int);
    rows << nestedRows("setNumbering", kNumbering, nullptr, "startValue step currentValue", I64);
    static const QByteArray importBase = QByteArray(R"({"path":"/nonexistent.dxf","options":)") + kImport + "}";
    rows << nestedRows("importCad", importBase.constData(), "options", "mode startLayer", Int);
    rows << nestedRows("importCad", importBase.constData(), "options",
                       "circleAsEllipse mapLayerToLayer substituteMissingFont filterFillLines preservePosition", Bool);
    rows << nestedRows("importCad", importBase.constData(), "options", "targetCenterX targetCenterY", Num);
    // Here the number 7 is one of the wrong values, unlike for the ids elsewhere in the table.
    rows << nestedRows("importCad", importBase.constData(), "options", "defaultLayerId", DecStr);
    return rows;
}

// The key expected after "Invalid parameter: ". "props.numbering.step" gives "step" by itself;
// "ids.0" would give "0", so such a row has to name "ids" explicitly.
QString namedKey(const Row& row)
{
    return row.named ? QString::fromLatin1(row.named) : QString::fromLatin1(row.path).split('.').last();
}

// Methods of the reference that change nothing, and take a value of the
// wrong kind as absent, as the guide says; or take no parameters.
const QSet<QString> kReadOnly = {
    "connectionState", "connectedHost", "connectedPort", "waitForConnected", "waitForMarkingFinished",
    "waitForIdle", "markAreaSize", "laserType", "currentLayer", "isModified", "objectCount", "documentFilePath",
    "getDocumentParams", "objectIds", "objectTree", "objectExists", "findObjectsByName", "findFirstObjectByName",
    "objectCountByType", "objectPosition", "objectRotation", "objectScale", "objectVisible", "objectDrawOutline",
    "objectBounds", "objectLayerId", "objectName", "textContent", "textFontKind", "textFontFile", "textPixelSize",
    "textIsBitmap", "textLongSide", "measureText", "textInfo", "barcodeInfo", "barcodeHrtInfo", "canUndo", "canRedo",
    "operationState", "markingPhase", "lastInputPort", "lastOutputPort", "controllerLaserType", "layerColor",
    "layerLaserParams", "numberingInfo", "vtsSources", "viewZoomToFit", "viewResetZoom", "viewFitMarkArea",
    "viewState", "layerIds", "layerObjectCount", "groupChildren", "selectedObjects", "exportImage",
    "allowRpcFullTest", "appVersion", "rpcVersion", "capabilities", "aiRpcProgGuide", "objectType", "fillParams",
};
// The coverage test passes over these names before it looks for rows or reads their keys. A method
// that gains a parameter has to leave this set, or the new key would go unswept with no test
// failing.
const QSet<QString> kWithoutParameters = {
    "disconnectFromDevice", "clearDocument", "undo", "redo", "clearUndoHistory", "endMacro", "abortMarking",
    "clearSelection", "vtsMigrate", "vtsRebuild",
};

// Reads the guide from the program's resources, under either of two paths, and returns an empty
// string when neither opens. The caller has to check for that.
QString referenceText()
{
    QFile file(QStringLiteral(":/ai_guide/ai_guide/reference.md"));
    if (!file.open(QIODevice::ReadOnly)) {
        // The file name may be changed here because the first open failed and the object is still
        // closed.
        file.setFileName(QStringLiteral(":/ai_guide/reference.md"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
    }
    // Decoding as UTF-8 matters beyond the display: the coverage test finds the key lists by their
    // Chinese opening words.
    return QString::fromUtf8(file.readAll());
}

// The quoted names of a piece of the guide, remarks in brackets left out.
QSet<QString> quotedNames(QString text)
{
    // The remarks stand in full-width brackets and may quote values or other names, which would
    // otherwise count as keys. The match ends at the first closing bracket, so brackets nested
    // inside one another are not handled.
    text.remove(QRegularExpression(QStringLiteral("（[^）]*）")));
    QSet<QString> names;
    // Only a single word between quotes counts: "id" is taken, while "font.family" is passed over
    // because of its dot.
    const QRegularExpression quoted(QStringLiteral("\"(\\w+)\""));
    for (auto it = quoted.globalMatch(text); it.hasNext();)
        names.insert(it.next().captured(1));
    return names;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, after initTestCase. All rows
// share one rig, and the left-out-key rows may change its document, so every row takes its own
// snapshot instead of relying on a known start. The fixture's three objects must last the whole
// run, which is why the rows that remove or group objects use ids such as 999999.
class TestRpcTypedSweep : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared after the temporary directory and so destroyed before it, which keeps the directory
    // in place while the rig shuts down. It is a pointer because the rig may be built only after
    // prepareSettings() has run.
    std::unique_ptr<Rig> m_rig;
    // The three ids stay 0 until initTestCase has made the objects; baseParams() would put that 0
    // into every request if it ran earlier.
    qint64 m_rect = 0;
    qint64 m_text = 0;
    qint64 m_barcode = 0;

    // One request and its reply. Thousands of them: the event loop is run
    // flat out rather than in a timed wait's steps, and what came before is
    // dropped rather than searched again.
    QJsonObject ask(const QByteArray& method, const QJsonObject& params)
    {
        RpcTestClient& client = m_rig->client;
        // No connection and no reply both come back as an empty object. Callers notice it by the
        // absent error text or by an explicit check for emptiness.
        if (!client.waitConnected())
            return {};
        // A request carries no number of its own to match a reply by, so anything still buffered
        // has to go before sending; otherwise the first line found below could belong to an
        // earlier request.
        client.lines();
        client.received.clear();
        const QJsonObject request{{"method", QString::fromLatin1(method)}, {"params", params}};
        // The newline ends the request. The compact form is needed because the indented one would
        // spread it over several lines.
        client.send(QJsonDocument(request).toJson(QJsonDocument::Compact) + "\n");
        QElapsedTimer waited;
        waited.start();
        // processEvents() returns as soon as nothing is pending, so this spins until a reply is
        // there or ten seconds have passed.
        while (waited.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            // The loop is only a way to take the first reply if there is one; it never gets to a
            // second. A line that is not a JSON object comes back as an empty object, just like a
            // timeout.
            for (const QByteArray& line : replies(client))
                return QJsonDocument::fromJson(line).object();
        }
        return {};
    }

    // Turns the text of a row into parameters. With a text object of id 12, {"id":@T,"text":"A"}
    // becomes {"id":12,"text":"A"}. Text that does not parse gives an empty object, which the
    // wrong-kind data function checks for.
    QJsonObject baseParams(const char* base) const
    {
        QByteArray json(base);
        // Replaced before parsing, as a bare @R is not JSON. The replacement runs over the whole
        // text, so none of the three marks may appear inside an ordinary string value of a base.
        json.replace("@R", QByteArray::number(m_rect))
            .replace("@T", QByteArray::number(m_text))
            .replace("@B", QByteArray::number(m_barcode));
        return QJsonDocument::fromJson(json).object();
    }

    // What the document would save (its objects as their records, its
    // settings and its 256 layer blocks), its undo steps, the global
    // settings and the canvas selection. Read in memory: the saved file
    // carries 16 MiB of layer blocks, too much to write thousands of times.
    QByteArray state()
    {
        const MarkDocument& doc = m_rig->document;
        QJsonArray objects;
        // The records are appended in the document's own order, so a mere change of order shows up
        // as a difference too.
        for (const auto& object : doc.objects()) {
            QJsonObject record;
            object->serialize(record);
            objects.append(record);
        }
        // Each block's hash is the seed for the next, so a change in any slot, and also two blocks
        // trading places, carries through to the final number. By the sizes given above, a block
        // is 64 KiB, and all 256 come down to one value.
        size_t layers = 0;
        for (int slot = 0; slot < MarkParams::kSlotCount; ++slot) {
            const MarkParams& block = doc.params(slot);
            // Hashes the raw bytes of the block, so this compares plain values only. A member that
            // points to data elsewhere would be compared by its address and a change behind it
            // would be missed.
            layers = qHashBits(&block, sizeof(MarkParams), layers);
        }
        const AppSettings* s = AppSettings::instance();
        // The selection is asked for over the line, so a snapshot is itself a request and drops
        // buffered replies. A reply under test has to be in hand before the next snapshot is
        // taken, and asking must not change anything the snapshot holds.
        const QJsonValue selected = ask("selectedObjects", {}).value("result");
        // The labels keep neighbouring numbers from running together and show in a failed
        // comparison which part changed. The undo count catches a refused request that left the
        // objects as they were but still pushed a step.
        return QJsonDocument(objects).toJson(QJsonDocument::Compact) + "|layers=" + QByteArray::number(layers)
            + "|current=" + QByteArray::number(doc.currentLayer())
            + "|endTc=" + QByteArray::number(doc.documentParams().endTcUs)
            + "|undo=" + QByteArray::number(m_rig->undoCount()) + "|area="
            + QByteArray::number(s->markAreaWidth()) + "x" + QByteArray::number(s->markAreaHeight())
            + "|laser=" + QByteArray::number(s->laserType()) + "|selected="
            + QJsonDocument(selected.toArray()).toJson(QJsonDocument::Compact);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Has to come before the rig is built, so that the rig starts with the settings prepared
        // in the temporary directory.
        prepareSettings(m_dir.path());
        m_rig = std::make_unique<Rig>();
        // The requests go through the same line as the sweep. toInteger() keeps the full 64 bits
        // of an id and gives 0 when the reply has no number as its result.
        m_rect = ask("addRect", QJsonObject{{"w", 10}, {"h", 6}, {"cx", 5}, {"cy", 5}}).value("result").toInteger();
        m_text = ask("addText", QJsonObject{{"text", "SN"}, {"cx", -10}}).value("result").toInteger();
        m_barcode = ask("addBarcode", QJsonObject{{"text", "12345678"}, {"type", 20}, {"cx", 20}})
                        .value("result")
                        .toInteger();
        // A 0 means that an object was not made. When this fails, Qt Test skips the other tests,
        // whose rows could not be filled in properly.
        QVERIFY(m_rect > 0 && m_text > 0 && m_barcode > 0);
    }

    // Every method and key of the guide's reference is in the sweep, or
    // the method only reads or takes nothing.
    void sweepCoversTheReference()
    {
        const QString reference = referenceText();
        // Without this a guide that failed to load would show up below only as a wrong count of
        // methods.
        QVERIFY(!reference.isEmpty());
        // Holds the last path part of each row, since the guide lists bare names: "params.spacing"
        // is filed as "spacing". Parts such as "0" or "x" from list rows get in as well and do no
        // harm, because only the guide's names are looked up.
        QHash<QString, QSet<QString>> swept;
        for (const Row& row : sweepRows())
            swept[QString::fromLatin1(row.method)] << QString::fromLatin1(row.path).split('.').last();

        int methods = 0;
        QHash<QString, QSet<QString>> named;
        for (const QString& line : reference.split('\n')) {
            const QStringList cells = line.split('|');
            // A table line starts with a bar, so cell 0 is empty, the method stands in cell 1 and
            // its parameters in cell 3. Heading and ruling lines drop out because their first cell
            // does not begin with a quote.
            if (cells.size() < 5 || !cells.at(1).trimmed().startsWith('"'))
                continue;
            const QString method = cells.at(1).trimmed().remove('"');
            // Counted ahead of the skip below, so that the total covers the reading methods as
            // well.
            ++methods;
            if (kReadOnly.contains(method) || kWithoutParameters.contains(method))
                continue;
            QVERIFY2(swept.contains(method), qPrintable(method + " is not swept"));
            // This assigns and does not add, so it must run before the key lists are merged in
            // further down; in the opposite order those keys would be thrown away.
            named[method] = quotedNames(cells.at(3));
        }
        // Lines that no longer look like a table row are skipped silently above, and this count is
        // what reveals it. A method added to the guide or taken from it needs the number changed
        // here.
        QCOMPARE(methods, 148);
        // The key lists beside the tables.
        for (const QString& line : reference.split('\n')) {
            // The lists are recognised by their opening words, so the guide and these literals
            // have to change together. For numbering only the part before the first full-width
            // semicolon is read.
            if (line.startsWith(QStringLiteral("激光参数键")))
                named["setLayerLaserParams"] += quotedNames(line);
            else if (line.startsWith(QStringLiteral("跳号键")))
                named["setNumbering"] += quotedNames(line.section(QStringLiteral("；"), 0, 0));
            else if (line.startsWith(QStringLiteral("条码属性表"))) {
                // Reads everything after the first full-width colon, later colons included. Both
                // methods get the list because they share the same properties.
                named["setBarcodeProps"] += quotedNames(line.section(QStringLiteral("："), 1));
                named["addBarcode"] += quotedNames(line.section(QStringLiteral("："), 1));
            } else if (line.startsWith(QStringLiteral("\"importCad\" 的 \"options\""))) {
                // The cut at the colon is needed here: the opening itself quotes "importCad" and
                // "options", and the former would otherwise be demanded as a key of the method.
                named["importCad"] += quotedNames(line.section(QStringLiteral("："), 1));
            }
        }
        // A list that was not found adds nothing, and the comparison below would then pass with
        // less to check. These two keys stand for their lists having been read.
        QVERIFY(named.value("importCad").contains("preservePosition"));
        QVERIFY(named.value("setBarcodeProps").contains("isBitmap"));
        // The check goes one way: every key the guide names must be swept, while rows beyond the
        // guide are allowed.
        for (auto it = named.cbegin(); it != named.cend(); ++it) {
            for (const QString& key : it.value())
                QVERIFY2(swept.value(it.key()).contains(key), qPrintable(it.key() + " does not sweep " + key));
        }
    }

    // Crosses every row with every sample its kind does not take. For "setTextAlign", the Int key
    // "align" gives eight requests; the whole number 7 is left out for its kind alone, whether or
    // not it is a usable alignment.
    void everyWrongKindIsRefusedAndChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QJsonObject>("params");
        QTest::addColumn<QString>("key");
        for (const Row& row : sweepRows()) {
            const QJsonObject base = baseParams(row.base);
            // Catches a base that does not parse. Without it the request would hold nothing but
            // the wrong value.
            QVERIFY2(!base.isEmpty(), row.method);
            for (const Sample& sample : kSamples) {
                if (takes(row.kind, sample.json))
                    continue;
                const QJsonValue wrong = QJsonDocument::fromJson(QByteArray("[") + sample.json + "]").array().first();
                // Everything except the swept place stays right, so the refusal can be about only
                // one key and its name can be compared exactly.
                const QJsonObject params =
                    withValueAt(base, QString::fromLatin1(row.path).split('.'), wrong).toObject();
                // The tag, for example "setText id word", identifies a failing request and can be
                // given on the command line to run that one alone.
                QTest::addRow("%s %s %s", row.method, row.path, sample.name)
                    << QByteArray(row.method) << params << namedKey(row);
            }
        }
    }

    // Each row makes three round trips, since both snapshots ask for the selection. The second
    // follows the reply, so it would show any change made before the method got round to refusing.
    void everyWrongKindIsRefusedAndChangesNothing()
    {
        QFETCH(QByteArray, method);
        QFETCH(QJsonObject, params);
        QFETCH(QString, key);
        const QByteArray before = state();
        const QJsonObject reply = ask(method, params);
        // Compared in full and not by its beginning, so a refusal that names a different key fails
        // as well.
        QCOMPARE(reply.value("error").toString(), QStringLiteral("Invalid parameter: ") + key);
        // After the code comes the result: a reply without that key reads as Undefined, which is
        // not equal to null, so a refusal carrying "result": null would fail.
        QCOMPARE(reply.value("errorCode").toInt(), 4);
        // "startMarking" answers every refusal with "result" false beside the error.
        QCOMPARE(reply.value("result"),
                 method == "startMarking" ? QJsonValue(false) : QJsonValue(QJsonValue::Undefined));
        QCOMPARE(state(), before);
    }

    // Left out, a key takes the method's default: the refusal above is the
    // kind's, not the key's.
    void absentKeyTakesTheDefault_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QJsonObject>("params");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("required");
        for (const Row& row : sweepRows()) {
            // std::nullopt is what makes withValueAt() remove the place; a null QJsonValue would
            // be sent as null instead.
            const QJsonObject params =
                withValueAt(baseParams(row.base), QString::fromLatin1(row.path).split('.'), std::nullopt).toObject();
            QTest::addRow("%s without %s", row.method, row.path)
                << QByteArray(row.method) << params << namedKey(row) << row.required;
        }
    }

    void absentKeyTakesTheDefault()
    {
        QFETCH(QByteArray, method);
        QFETCH(QJsonObject, params);
        QFETCH(QString, key);
        QFETCH(bool, required);
        // Only a required key is compared with this. In the other rows the method may go ahead
        // with its default and change the document.
        const QByteArray before = state();
        const QJsonObject reply = ask(method, params);
        // An empty reply has no error text, so the check for other rows below would accept a
        // timeout if it were not caught here.
        QVERIFY(!reply.isEmpty());
        // With its name left out the macro may well have opened. It is closed at once, because on
        // the shared rig it would stay open for all the rows that follow.
        if (method == "beginMacro")
            ask("endMacro", {});
        if (required) {
            QCOMPARE(reply.value("error").toString(), QStringLiteral("Invalid parameter: ") + key);
            QCOMPARE(state(), before);
        } else {
            // Any other error is accepted, such as one about a file or an object that does not
            // exist; only a complaint about the parameter itself would mean that the key cannot be
            // left out.
            QVERIFY2(!reply.value("error").toString().startsWith(QStringLiteral("Invalid parameter")),
                     QJsonDocument(reply).toJson(QJsonDocument::Compact));
        }
    }
};

// The include that follows is needed because the Q_OBJECT class is defined in a .cpp file: it
// brings in the meta-object code through which Qt Test finds the slots and pairs each test with
// its _data function.
QTEST_MAIN(TestRpcTypedSweep)
#include "tst_rpctypedsweep.moc"
