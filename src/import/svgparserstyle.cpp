#include "import/svgparserstyle.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <cmath>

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

// One paint property: none paints nothing, inherit or no value takes the
// parent's, any other paint (a colour, currentColor, a gradient) paints.
bool paintSet(const QString& value, bool inherited)
{
    const QString v = value.trimmed();
    if (v.isEmpty() || v == QLatin1String("inherit"))
        return inherited;
    return v != QLatin1String("none");
}

} // namespace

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

bool viewBox(const QXmlStreamAttributes& a, QRectF* box)
{
    const QStringList vb = splitList(a.value(QLatin1String("viewBox")).toString().trimmed());
    if (vb.size() != 4)
        return false;
    *box = QRectF(vb.at(0).toDouble(), vb.at(1).toDouble(), vb.at(2).toDouble(), vb.at(3).toDouble());
    return box->width() > 0 && box->height() > 0;
}

QTransform fitViewBox(double w, double h, const QRectF& box)
{
    const double s = std::min(w / box.width(), h / box.height());
    return QTransform()
        .translate((w - box.width() * s) / 2 - box.x() * s, (h - box.height() * s) / 2 - box.y() * s)
        .scale(s, s);
}

QList<QPair<QString, QString>> declarations(QStringView text)
{
    QList<QPair<QString, QString>> out;
    for (QStringView decl : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype colon = decl.indexOf(QLatin1Char(':'));
        if (colon > 0)
            out.append({decl.left(colon).trimmed().toString(), decl.mid(colon + 1).trimmed().toString()});
    }
    return out;
}

Declared::Declared(const QXmlStreamAttributes& a)
{
    const std::pair<QLatin1String, QString*> fields[] = {
        {QLatin1String("display"), &display},         {QLatin1String("visibility"), &visibility},
        {QLatin1String("opacity"), &opacity},         {QLatin1String("fill"), &fill},
        {QLatin1String("stroke"), &stroke},           {QLatin1String("font-size"), &fontSize},
        {QLatin1String("font-family"), &fontFamily},  {QLatin1String("text-anchor"), &textAnchor},
        {QLatin1String("clip-path"), &clipPath},      {QLatin1String("mask"), &mask},
        {QLatin1String("marker-start"), &markerStart}, {QLatin1String("marker-mid"), &markerMid},
        {QLatin1String("marker-end"), &markerEnd},    {QLatin1String("stroke-width"), &strokeWidth}};
    for (const auto& [name, field] : fields)
        *field = a.value(name).toString();
    const QStringView style = a.value(QLatin1String("style"));
    if (style.isEmpty())
        return;
    for (const QPair<QString, QString>& decl : declarations(style)) {
        for (const auto& [name, field] : fields) {
            if (decl.first == name)
                *field = decl.second;
        }
        // The shorthand sets all three.
        if (decl.first == QLatin1String("marker"))
            markerStart = markerMid = markerEnd = decl.second;
        styleDisplay = styleDisplay || decl.first == QLatin1String("display");
        styleVisibility = styleVisibility || decl.first == QLatin1String("visibility");
        styleFill = styleFill || decl.first == QLatin1String("fill");
        styleStroke = styleStroke || decl.first == QLatin1String("stroke");
    }
}

void StyleSheet::read(QString text)
{
    static const QRegularExpression comments(QStringLiteral("/\\*.*?\\*/"),
                                             QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression simple(QStringLiteral("^[.#][-_a-zA-Z0-9]+$"));
    text.remove(comments);
    for (QStringView rule : QStringView(text).split(QLatin1Char('}'), Qt::SkipEmptyParts)) {
        const qsizetype open = rule.indexOf(QLatin1Char('{'));
        if (open < 0) {
            notApplied = notApplied || !rule.trimmed().isEmpty();
            continue;
        }
        QStringList selectors;
        for (const QString& selector : rule.left(open).toString().split(QLatin1Char(',')))
            selectors.append(selector.trimmed());
        bool allSimple = true;
        for (const QString& selector : std::as_const(selectors))
            allSimple = allSimple && simple.match(selector).hasMatch();
        for (const QPair<QString, QString>& decl : declarations(rule.mid(open + 1))) {
            const QString name = decl.first.toLower();
            if (name == QLatin1String("fill") || name == QLatin1String("stroke")) {
                paintUnknown = paintUnknown || !allSimple;
                QHash<QString, Paint>& into = name == QLatin1String("fill") ? fills : strokes;
                for (const QString& selector : std::as_const(selectors))
                    into.insert(selector, {paintRules, decl.second});
                ++paintRules;
                continue;
            }
            if (paintsOnly(name))
                continue;
            QSet<QString>* into = nullptr;
            if (name == QLatin1String("display") && decl.second == QLatin1String("none"))
                into = &undisplayed;
            else if (name == QLatin1String("visibility") && decl.second == QLatin1String("hidden"))
                into = &invisible;
            if (!into || !allSimple) {
                notApplied = true;
                continue;
            }
            for (const QString& selector : std::as_const(selectors))
                into->insert(selector);
        }
    }
}

bool StyleSheet::matches(const QSet<QString>& selectors, const QXmlStreamAttributes& a) const
{
    if (selectors.isEmpty())
        return false;
    const QStringView id = a.value(QLatin1String("id"));
    if (!id.isEmpty() && selectors.contains(QLatin1Char('#') + id.toString()))
        return true;
    const QString classes = a.value(QLatin1String("class")).toString().simplified();
    for (QStringView c : QStringView(classes).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (selectors.contains(QLatin1Char('.') + c.toString()))
            return true;
    }
    return false;
}

bool StyleSheet::paint(const QHash<QString, Paint>& rules, const QXmlStreamAttributes& a, QString* value) const
{
    if (rules.isEmpty())
        return false;
    const QStringView id = a.value(QLatin1String("id"));
    if (!id.isEmpty()) {
        const auto it = rules.constFind(QLatin1Char('#') + id.toString());
        if (it != rules.constEnd()) {
            *value = it->value;
            return true;
        }
    }
    int order = -1;
    const QString classes = a.value(QLatin1String("class")).toString().simplified();
    for (QStringView c : QStringView(classes).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const auto it = rules.constFind(QLatin1Char('.') + c.toString());
        if (it != rules.constEnd() && it->order > order) {
            order = it->order;
            *value = it->value;
        }
    }
    return order >= 0;
}

QString sheetText(const QByteArray& data)
{
    QString sheet;
    if (!data.contains("<style") && !data.contains(":style"))
        return sheet;
    QXmlStreamReader xml(data);
    int inStyle = 0;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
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

bool isHidden(const QXmlStreamAttributes& a, const Declared& d, const StyleSheet& sheet)
{
    if (d.display == QLatin1String("none"))
        return true;
    if (!d.styleDisplay && sheet.matches(sheet.undisplayed, a))
        return true;
    QString opacity = d.opacity.trimmed();
    double scale = 1;
    if (opacity.endsWith(QLatin1Char('%'))) {
        opacity.chop(1);
        scale = 0.01;
    }
    bool ok = false;
    const double value = opacity.toDouble(&ok) * scale;
    return ok && value <= 0;
}

Paint paintOf(const QXmlStreamAttributes& a, const Declared& d, const StyleSheet& sheet, const Paint& inherited)
{
    Paint p = inherited;
    p.unknown = sheet.paintUnknown;
    QString value = d.fill;
    if (!d.styleFill)
        sheet.paint(sheet.fills, a, &value);
    p.fill = paintSet(value, inherited.fill);
    value = d.stroke;
    if (!d.styleStroke)
        sheet.paint(sheet.strokes, a, &value);
    p.stroke = paintSet(value, inherited.stroke);
    value = d.visibility.trimmed();
    if (!d.styleVisibility && sheet.matches(sheet.invisible, a))
        value = QStringLiteral("hidden");
    if (value == QLatin1String("hidden") || value == QLatin1String("collapse"))
        p.visible = false;
    else if (value == QLatin1String("visible"))
        p.visible = true;
    return p;
}

TextStyle textStyle(const QXmlStreamAttributes& a, const Declared& d, const StyleSheet& sheet,
                    const TextStyle& inherited)
{
    TextStyle t = inherited;
    t.paint = paintOf(a, d, sheet, inherited.paint);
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
    const double width = userLength(d.strokeWidth, -1);
    if (width >= 0 && !d.strokeWidth.trimmed().endsWith(QLatin1Char('%')))
        t.strokeWidth = width;
    const double size = userLength(d.fontSize, 0);
    if (size > 0)
        t.size = std::min(size, kMaxFontSize);
    const QStringList families = fontFamilies(d.fontFamily);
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
