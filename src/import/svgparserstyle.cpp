/*
 * Works out which style applies to an SVG element and what its children inherit. Style sheet text,
 * which sheetText() gathers from the document, is turned by StyleSheet::read() into a table of
 * rules by property and selector. Declared then merges an element's attributes, its style
 * attribute and the matching rules into one raw string per property, so a sheet has to be read
 * before it is built. paintOf() and textStyle() resolve those strings against the parent's result,
 * where an empty string means nothing was declared. Lengths, viewBox fitting and list splitting
 * are plain helpers beside this chain.
 */
#include "import/svgparserstyle.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace SvgStyle {

namespace {

const QRegularExpression& listSeparator()
{
    static const QRegularExpression re(QStringLiteral("[,\\s]+"));
    return re;
}

// Millimetres per unit; 0 for a unit without a fixed size (%, em, ex, …).
double mmPerUnit(const QString& unit)
{
    // A bare number counts as px.
    if (unit.isEmpty() || unit == QLatin1String("px"))
        return kMmPerPx;
    if (unit == QLatin1String("mm"))
        return 1;
    if (unit == QLatin1String("cm"))
        return 10;
    if (unit == QLatin1String("m"))
        return 1000;
    if (unit == QLatin1String("in"))
        return 25.4;
    if (unit == QLatin1String("pt"))
        return 25.4 / 72;
    if (unit == QLatin1String("pc"))
        return 25.4 / 6;
    return 0;
}


// Properties that only paint: the reader draws outlines, so a sheet that
// sets nothing else changes nothing it reads.
bool paintsOnly(const QString& property)
{
    // read() asks this only about properties cascaded() turned down, so the fill and stroke
    // prefixes are there for the likes of fill-rule and stroke-linecap. Answering true for a
    // property that moves or hides outlines would keep notApplied from being set.
    static const QStringList exact = {
        QStringLiteral("color"),           QStringLiteral("opacity"),         QStringLiteral("paint-order"),
        QStringLiteral("mix-blend-mode"),  QStringLiteral("isolation"),       QStringLiteral("shape-rendering"),
        QStringLiteral("image-rendering"), QStringLiteral("text-rendering"),  QStringLiteral("solid-color"),
        QStringLiteral("solid-opacity"),   QStringLiteral("vector-effect"),   QStringLiteral("enable-background"),
        QStringLiteral("filter"),          QStringLiteral("marker"),          QStringLiteral("cursor")};
    static const QStringList prefixes = {QStringLiteral("fill"), QStringLiteral("stroke"), QStringLiteral("stop-"),
                                         QStringLiteral("color-"), QStringLiteral("-")};
    if (exact.contains(property))
        return true;
    for (const QString& prefix : prefixes) {
        if (property.startsWith(prefix))
            return true;
    }
    return false;
}


// A font-family list: "'Liberation Sans', Arial, sans-serif".
QStringList fontFamilies(const QString& text)
{
    // Quotes go only when the same one stands at both ends. The order of preference is kept and
    // empty entries are dropped; textStyle() takes an empty result as no declaration.
    QStringList out;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        QString name = part.trimmed();
        if (name.size() >= 2 && (name.front() == QLatin1Char('\'') || name.front() == QLatin1Char('"'))
            && name.back() == name.front())
            name = name.mid(1, name.size() - 2).trimmed();
        if (!name.isEmpty())
            out.append(name);
    }
    return out;
}

// An opacity (0.5, 50%) held to 0…1; false, and value untouched, when the
// text is none (inherit, empty, unreadable).
bool opacityValue(const QString& text, double* value)
{
    QString v = text.trimmed();
    double scale = 1;
    if (v.endsWith(QLatin1Char('%'))) {
        v.chop(1);
        scale = 0.01;
    }
    bool ok = false;
    const double n = v.toDouble(&ok) * scale;
    // Returning before the write is what lets callers pass in the inherited or default value and
    // have it survive.
    if (!ok || !std::isfinite(n))
        return false;
    *value = std::clamp(n, 0.0, 1.0);
    return true;
}

// The alpha of a paint: 0 for transparent, the alpha of rgba(), hsla(),
// rgb() and hsl() with one, #rgba and #rrggbbaa; 1 for any other paint.
double paintAlpha(const QString& value)
{
    const QString v = value.trimmed().toLower();
    if (v == QLatin1String("transparent"))
        return 0;
    if (v.startsWith(QLatin1Char('#')) && (v.size() == 5 || v.size() == 9)) {
        bool ok = false;
        // The size counts the #. "#f008" has one alpha digit, 8 of 15, about 0.53; "#ff000080" has
        // two, 128 of 255, about 0.5.
        const int a = v.right(v.size() == 5 ? 1 : 2).toInt(&ok, 16);
        return ok ? a / (v.size() == 5 ? 15.0 : 255.0) : 1;
    }
    static const QRegularExpression function(QStringLiteral("^(?:rgba?|hsla?)\\s*\\(([^)]*)\\)$"));
    const QRegularExpressionMatch m = function.match(v);
    if (!m.hasMatch())
        return 1;
    // "r, g, b, a" or "r g b / a".
    const QString args = m.captured(1);
    // Stays empty when the function has no alpha, as in rgb(255, 0, 0); opacityValue() then
    // refuses it and a keeps its 1. With "rgb(255 0 0 / 50%)" the part after the slash gives 0.5.
    QString alpha;
    const qsizetype slash = args.indexOf(QLatin1Char('/'));
    if (slash >= 0) {
        alpha = args.mid(slash + 1);
    } else {
        const QStringList parts = args.split(QLatin1Char(','));
        if (parts.size() == 4)
            alpha = parts.at(3);
    }
    double a = 1;
    opacityValue(alpha, &a);
    return a;
}

// One paint property: none and a colour of no alpha paint nothing, inherit
// or no value takes the parent's, any other paint (a colour, currentColor,
// a gradient) paints.
bool paintSet(const QString& value, bool inherited)
{
    const QString v = value.trimmed();
    // An empty value is what Declared holds for a property that was not set anywhere.
    if (v.isEmpty() || v == QLatin1String("inherit"))
        return inherited;
    return v != QLatin1String("none") && paintAlpha(v) > 0;
}

} // namespace

// Runs of commas and white space count as one separator and no empty parts come out: "0, 0 10 10"
// gives four.
QStringList splitList(const QString& text) { return text.split(listSeparator(), Qt::SkipEmptyParts); }

bool splitLength(const QString& text, double* number, QString* unit)
{
    static const QRegularExpression re(QStringLiteral("^([+-]?[\\d.]+(?:[eE][+-]?\\d+)?)\\s*([a-zA-Z%]*)$"));
    const QRegularExpressionMatch m = re.match(text.trimmed());
    if (!m.hasMatch())
        return false;
    bool ok = false;
    *number = m.captured(1).toDouble(&ok);
    *unit = m.captured(2).toLower();
    return ok && std::isfinite(*number);
}

// A length in millimetres: "2cm" gives 20. A percentage or unreadable text clears ok and gives the
// fallback. A unit without a fixed size passes its number through with ok set, so "5em" gives 5.
double parseLength(const QString& text, bool* ok, double fallback)
{
    double number = 0;
    QString unit;
    *ok = splitLength(text, &number, &unit) && unit != QLatin1String("%");
    if (!*ok)
        return fallback;
    const double f = mmPerUnit(unit);
    return f > 0 ? number * f : number;
}

// A length in user units (px): "1in" gives 25.4 / kMmPerPx. Unlike parseLength() it takes a
// percentage, as its bare number, so "50%" gives 50 and a caller to whom that matters has to look
// for the % itself, as paintOf() does.
double userLength(const QString& text, double fallback)
{
    double number = 0;
    QString unit;
    if (!splitLength(text, &number, &unit))
        return fallback;
    if (unit.isEmpty() || unit == QLatin1String("px"))
        return number;
    const double f = mmPerUnit(unit);
    return f > 0 ? number * f / kMmPerPx : number;
}

// True only for four parts with a positive width and height. A part that is no number reads as 0,
// so an unreadable size is refused while an unreadable origin becomes 0. box is written before the
// size is tested, so use it only after true.
bool viewBox(const QXmlStreamAttributes& a, QRectF* box)
{
    const QStringList vb = splitList(a.value(QLatin1String("viewBox")).toString().trimmed());
    if (vb.size() != 4)
        return false;
    *box = QRectF(vb.at(0).toDouble(), vb.at(1).toDouble(), vb.at(2).toDouble(), vb.at(3).toDouble());
    return box->width() > 0 && box->height() > 0;
}

// Maps box onto the rectangle from (0, 0) to (w, h). Both scales divide by the box's size, so pass
// only a box that viewBox() accepted.
QTransform fitViewBox(double w, double h, const QRectF& box, const QString& preserveAspectRatio)
{
    // "[defer] <align> [meet | slice]"; an align it does not know is the
    // default, xMidYMid meet.
    QStringList words = preserveAspectRatio.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (!words.isEmpty() && words.first() == QLatin1String("defer"))
        words.removeFirst();
    const QString align = words.value(0);
    const double sx = w / box.width(), sy = h / box.height();
    // Each axis is stretched on its own, so the box fills the rectangle exactly and its
    // proportions may change.
    if (align == QLatin1String("none"))
        return QTransform().translate(-box.x() * sx, -box.y() * sy).scale(sx, sy);
    static const QRegularExpression alignment(QStringLiteral("^x(Min|Mid|Max)Y(Min|Mid|Max)$"));
    const QRegularExpressionMatch m = alignment.match(align);
    const auto share = [](const QString& where) {
        return where == QLatin1String("Min") ? 0.0 : where == QLatin1String("Max") ? 1.0 : 0.5;
    };
    const double fx = m.hasMatch() ? share(m.captured(1)) : 0.5;
    const double fy = m.hasMatch() ? share(m.captured(2)) : 0.5;
    // The smaller scale keeps the whole box inside, the larger covers the rectangle. A 10 by 10
    // box in 100 by 50 has scales 10 and 5: meet takes 5 and leaves 50 free across, of which xMid
    // puts 25 on the left; slice takes 10 and overlaps 25 above and below.
    const double s = words.value(1) == QLatin1String("slice") ? std::max(sx, sy) : std::min(sx, sy);
    // The scale acts on a point first and the translation after it, which is why the box's origin
    // is multiplied by s here.
    return QTransform()
        .translate((w - box.width() * s) * fx - box.x() * s, (h - box.height() * s) * fy - box.y() * s)
        .scale(s, s);
}

// Splits "name: value; name: value" in source order, which callers rely on for later ones to win.
// Pieces without a colon or with nothing before it are skipped. "red !important" becomes value
// "red" with the flag set. Names keep their case.
QList<Declaration> declarations(QStringView text)
{
    static const QRegularExpression important(QStringLiteral("\\s*!\\s*important\\s*$"),
                                              QRegularExpression::CaseInsensitiveOption);
    QList<Declaration> out;
    for (QStringView decl : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype colon = decl.indexOf(QLatin1Char(':'));
        if (colon <= 0)
            continue;
        Declaration d{decl.left(colon).trimmed().toString(), decl.mid(colon + 1).trimmed().toString(), false};
        const QRegularExpressionMatch m = important.match(d.value);
        if (m.hasMatch()) {
            d.value.chop(m.capturedLength());
            d.important = true;
        }
        out.append(d);
    }
    return out;
}

// Gathers the raw text of each property from its three sources; nothing is inherited or
// interpreted here. The attributes are read first, then the style attribute, then the sheet. As
// level[] remembers which source holds a field, the sheet can come last and still lose to the
// style attribute.
Declared::Declared(const QXmlStreamAttributes& a, const StyleSheet& sheet)
    : paintUnknown(sheet.paintUnknown)
{
    // Ties each property name to the member that receives it. The table drives all three passes
    // below, so a new property needs a member and one line here, and for a sheet to set it also an
    // entry in cascaded().
    const std::pair<QLatin1String, QString*> fields[] = {
        {QLatin1String("display"), &display},          {QLatin1String("visibility"), &visibility},
        {QLatin1String("opacity"), &opacity},          {QLatin1String("fill"), &fill},
        {QLatin1String("stroke"), &stroke},            {QLatin1String("fill-opacity"), &fillOpacity},
        {QLatin1String("stroke-opacity"), &strokeOpacity}, {QLatin1String("stroke-width"), &strokeWidth},
        {QLatin1String("font-size"), &fontSize},       {QLatin1String("font-family"), &fontFamily},
        {QLatin1String("text-anchor"), &textAnchor},   {QLatin1String("clip-path"), &clipPath},
        {QLatin1String("mask"), &mask},                {QLatin1String("marker-start"), &markerStart},
        {QLatin1String("marker-mid"), &markerMid},     {QLatin1String("marker-end"), &markerEnd}};
    // CSS's order, lowest first: the attribute, the sheet, the style
    // attribute, the sheet's !important, the style attribute's !important.
    enum Level { Attribute, Sheet, Style, SheetImportant, StyleImportant };
    constexpr int kFields = int(std::size(fields));
    int level[kFields] = {};
    for (const auto& [name, field] : fields)
        *field = a.value(name).toString();
    const QStringView style = a.value(QLatin1String("style"));
    const auto set = [&](int i, const QString& value, int at) {
        // Equal levels overwrite, so within the style attribute the later of two declarations
        // wins, and a plain one cannot undo an earlier !important.
        if (at >= level[i]) {
            *fields[i].second = value;
            level[i] = at;
        }
    };
    if (!style.isEmpty()) {
        for (const Declaration& decl : declarations(style)) {
            const int at = decl.important ? StyleImportant : Style;
            for (int i = 0; i < kFields; ++i) {
                // The shorthand sets all three.
                if (decl.name == fields[i].first
                    || (decl.name == QLatin1String("marker") && fields[i].first.startsWith(QLatin1String("marker-"))))
                    set(i, decl.value, at);
            }
        }
    }
    if (sheet.rules.isEmpty())
        return;
    for (int i = 0; i < kFields; ++i) {
        StyleSheet::Rule rule;
        if (sheet.lookup(fields[i].first, a, &rule)) {
            const int at = rule.important ? SheetImportant : Sheet;
            // With fill="red", a class rule of blue and a style attribute of green, Sheet (1) is
            // below Style (2) and green stays. If the rule is !important it counts 3 and blue
            // wins.
            if (at > level[i])
                set(i, rule.value, at);
        }
    }
}

namespace {

// Properties a sheet's rule may set for an element, and of those the ones
// that only change what it paints.
bool cascaded(const QString& property)
{
    // read() compares in lower case, so entries must be lower case. A name listed here has an
    // effect only if Declared has a field for it, since lookup() is asked by field name.
    static const QStringList names = {QStringLiteral("display"),      QStringLiteral("visibility"),
                                      QStringLiteral("fill"),         QStringLiteral("stroke"),
                                      QStringLiteral("fill-opacity"), QStringLiteral("stroke-opacity"),
                                      QStringLiteral("stroke-width")};
    return names.contains(property);
}

} // namespace

// Adds the rules of one piece of CSS to the table. rules, ruleCount and the two flags build up
// over calls, so text read later ranks as later in the cascade and a flag once set stays set. The
// text is taken by value because comments are cut out of it first.
void StyleSheet::read(QString text)
{
    static const QRegularExpression comments(QStringLiteral("/\\*.*?\\*/"),
                                             QRegularExpression::DotMatchesEverythingOption);
    // One class or one id, such as ".cut" or "#top". An element name, "*", or a combination such
    // as "g .cut" does not match.
    static const QRegularExpression simple(QStringLiteral("^[.#][-_a-zA-Z0-9]+$"));
    text.remove(comments);
    for (QStringView rule : QStringView(text).split(QLatin1Char('}'), Qt::SkipEmptyParts)) {
        const qsizetype open = rule.indexOf(QLatin1Char('{'));
        if (open < 0) {
            // Text after the last brace matters only if something other than white space is left.
            notApplied = notApplied || !rule.trimmed().isEmpty();
            continue;
        }
        QStringList selectors;
        for (const QString& selector : rule.left(open).toString().split(QLatin1Char(',')))
            selectors.append(selector.trimmed());
        // One selector of another kind keeps the whole rule out of the table, its simple selectors
        // included.
        bool allSimple = true;
        for (const QString& selector : std::as_const(selectors))
            allSimple = allSimple && simple.match(selector).hasMatch();
        for (const Declaration& decl : declarations(rule.mid(open + 1))) {
            const QString name = decl.name.toLower();
            if (!cascaded(name)) {
                // Such a property is not stored. It is worth reporting only if it could change the
                // outlines: color passes silently, font-size sets the flag.
                notApplied = notApplied || !paintsOnly(name);
                continue;
            }
            if (!allSimple) {
                // Which elements it sets is not known: one it hides is
                // named, one it may paint is kept.
                if (name == QLatin1String("display") || name == QLatin1String("visibility"))
                    notApplied = true;
                else
                    paintUnknown = true;
                continue;
            }
            QHash<QString, Rule>& into = rules[name];
            for (const QString& selector : std::as_const(selectors))
                into.insert(selector, {ruleCount, decl.value, decl.important});
            // Counts declarations, not rules, so two that set the same property never tie on
            // order.
            ++ruleCount;
        }
    }
}

// Finds the winning value of one property for an element by its id and classes. out is written
// only when a rule matches, and the result tells whether one did.
bool StyleSheet::lookup(const QString& property, const QXmlStreamAttributes& a, Rule* out) const
{
    const auto byProperty = rules.constFind(property);
    if (byProperty == rules.constEnd())
        return false;
    const QHash<QString, Rule>& bySelector = *byProperty;
    // Of the rules that match: an !important one first, then an id's before
    // a class's, then the later.
    bool found = false;
    int rank = -1;
    const auto consider = [&](const QString& selector, int specificity) {
        const auto it = bySelector.constFind(selector);
        if (it == bySelector.constEnd())
            return;
        // The 4 outweighs both specificities, so an !important class (5) beats a plain id (2) and
        // loses only to an !important id (6).
        const int r = (it->important ? 4 : 0) + specificity;
        // Equal ranks arise between classes. The later declaration then wins, whatever the order
        // of the names in the class attribute.
        if (!found || r > rank || (r == rank && it->order > out->order)) {
            *out = *it;
            rank = r;
            found = true;
        }
    };
    const QStringView id = a.value(QLatin1String("id"));
    if (!id.isEmpty())
        consider(QLatin1Char('#') + id.toString(), 2);
    const QString classes = a.value(QLatin1String("class")).toString().simplified();
    for (QStringView c : QStringView(classes).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        consider(QLatin1Char('.') + c.toString(), 1);
    return found;
}

// Joins the text of every style element in document order. Malformed XML ends the loop, as atEnd()
// is then true, and what was gathered up to there is returned.
QString sheetText(const QByteArray& data)
{
    QString sheet;
    // A cheap byte search saves a full XML pass for drawings without a sheet; ":style" finds the
    // element under a namespace prefix, as in "svg:style".
    if (!data.contains("<style") && !data.contains(":style"))
        return sheet;
    QXmlStreamReader xml(data);
    int inStyle = 0;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            // inStyle is a depth, not a flag: an element nested inside style raises it, so that
            // its end tag does not close the style early.
            if (inStyle || xml.name() == QLatin1String("style"))
                ++inStyle;
            break;
        case QXmlStreamReader::EndElement:
            if (inStyle)
                --inStyle;
            break;
        case QXmlStreamReader::Characters:
            if (inStyle)
                sheet += xml.text();
            break;
        default:
            break;
        }
    }
    return sheet;
}

// Looks at the element's own declarations only. An opacity that is missing or unreadable leaves
// value at 1 and hides nothing. visibility is left to paintOf(), because a child can turn it back
// on.
bool isHidden(const Declared& d)
{
    if (d.display == QLatin1String("none"))
        return true;
    double value = 1;
    return opacityValue(d.opacity, &value) && value <= 0;
}

// Starts from the parent's paint and changes only what the element declares, except unknown, which
// comes from the sheet through Declared.
Paint paintOf(const Declared& d, const Paint& inherited)
{
    Paint p = inherited;
    p.unknown = d.paintUnknown;
    p.fill = paintSet(d.fill, inherited.fill);
    p.stroke = paintSet(d.stroke, inherited.stroke);
    opacityValue(d.fillOpacity, &p.fillOpacity);
    opacityValue(d.strokeOpacity, &p.strokeOpacity);
    // A width in % is of the viewport: some width, kept as inherited.
    const double width = userLength(d.strokeWidth, -1);
    if (width >= 0 && !d.strokeWidth.trimmed().endsWith(QLatin1Char('%')))
        p.strokeWidth = width;
    // Inherited, yet reversible: "visible" on a child shows it again under a hidden parent. Any
    // other value keeps the parent's state.
    const QString value = d.visibility.trimmed();
    if (value == QLatin1String("hidden") || value == QLatin1String("collapse"))
        p.visible = false;
    else if (value == QLatin1String("visible"))
        p.visible = true;
    return p;
}

// The full inherited state for an element: its paint, its markers and its font settings. Pass the
// parent's result as inherited and hand this one to the children; a value that is missing or not
// understood leaves the parent's in place.
TextStyle textStyle(const Declared& d, const TextStyle& inherited)
{
    TextStyle t = inherited;
    t.paint = paintOf(d, inherited.paint);
    // Gives the id a marker refers to: "url(#arrow)" gives "arrow". "none", like anything else
    // that is no such reference, gives an empty id, which cancels the parent's marker;
    // placements() draws nothing for it.
    const auto marker = [](const QString& value, const QString& inheritedId) {
        const QString v = value.trimmed();
        if (v.isEmpty() || v == QLatin1String("inherit"))
            return inheritedId;
        static const QRegularExpression url(QStringLiteral("^url\\(\\s*['\"]?#([^'\")]*)['\"]?\\s*\\)"));
        const QRegularExpressionMatch m = url.match(v);
        return m.hasMatch() ? m.captured(1).trimmed() : QString();
    };
    t.markerStart = marker(d.markerStart, inherited.markerStart);
    t.markerMid = marker(d.markerMid, inherited.markerMid);
    t.markerEnd = marker(d.markerEnd, inherited.markerEnd);
    const double size = userLength(d.fontSize, 0);
    // 0 is the fallback for a missing or unreadable size, so only a positive one replaces the
    // parent's, held to kMaxFontSize.
    if (size > 0)
        t.size = std::min(size, kMaxFontSize);
    const QStringList families = fontFamilies(d.fontFamily);
    // A declared list replaces the parent's as a whole; the two are not joined.
    if (!families.isEmpty())
        t.families = families;
    const QString& anchor = d.textAnchor;
    if (anchor == QLatin1String("middle"))
        t.anchor = Anchor::Middle;
    else if (anchor == QLatin1String("end"))
        t.anchor = Anchor::End;
    else if (anchor == QLatin1String("start"))
        t.anchor = Anchor::Start;
    return t;
}

} // namespace SvgStyle
