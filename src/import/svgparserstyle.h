#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QTransform>
#include <QXmlStreamAttributes>

class QByteArray;

// The style cascade of the SVG reader (an element's attributes, its style
// attribute, the <style> sheets and what it inherits) and the lengths and
// viewports it reads, shared by the reader's files.
namespace SvgStyle {

constexpr double kMmPerPx = 25.4 / 96;
constexpr double kDefaultFontSize = 12;
// Font sizes beyond this (user units) are held to it.
constexpr double kMaxFontSize = 1e5;

QStringList splitList(const QString& text);

// Number and unit of a length; false when the text is none.
bool splitLength(const QString& text, double* number, QString* unit);

// A length in millimetres; a unit without a fixed size gives the bare number.
// A percentage is a share of a viewer's window, no length of the drawing.
double parseLength(const QString& text, bool* ok, double fallback = 0);

// A length in user units (pixels): "24px" is 24, "10mm" some 37.8; a unit
// without a fixed size gives the bare number.
double userLength(const QString& text, double fallback);

// The viewBox when it is usable: four numbers, width and height above 0.
bool viewBox(const QXmlStreamAttributes& a, QRectF* box);

// The viewBox fitted into a w by h viewport, aspect kept, centred on the
// free axis.
QTransform fitViewBox(double w, double h, const QRectF& box);

// The declarations of a style attribute or a sheet's rule, in order.
QList<QPair<QString, QString>> declarations(QStringView text);

// The properties the reader takes from an element, each as the element sets
// it: the style attribute's declaration takes precedence over the attribute
// of the same name. Empty when it sets none.
struct Declared
{
    QString display;
    QString visibility;
    QString opacity;
    QString fill;
    QString stroke;
    QString fontSize;
    QString fontFamily;
    QString textAnchor;
    QString clipPath;
    QString mask;
    QString markerStart;
    QString markerMid;
    QString markerEnd;
    QString strokeWidth;
    // Set by the style attribute, which a sheet's rule does not override.
    bool styleDisplay = false;
    bool styleVisibility = false;
    bool styleFill = false;
    bool styleStroke = false;

    explicit Declared(const QXmlStreamAttributes& a);
};

// What a <style> sheet does that the reader takes: display:none,
// visibility:hidden, fill and stroke by a rule of one class or one id.
// Everything else it sets beyond paint is reported as not applied.
struct StyleSheet
{
    // A fill or stroke a rule sets; of two rules that match, the later wins.
    struct Paint
    {
        int order = -1;
        QString value;
    };

    // Selectors as written (".name", "#name").
    QSet<QString> undisplayed;
    QSet<QString> invisible;
    QHash<QString, Paint> fills;
    QHash<QString, Paint> strokes;
    // A fill or stroke set by a selector the reader does not match: which
    // shapes it paints is not known, so none is left out for its paint.
    bool paintUnknown = false;
    bool notApplied = false;
    int paintRules = 0;

    void read(QString text);
    bool matches(const QSet<QString>& selectors, const QXmlStreamAttributes& a) const;
    // The fill or stroke the sheet gives the element: an id's rule before a
    // class's. False when no rule matches.
    bool paint(const QHash<QString, Paint>& rules, const QXmlStreamAttributes& a, QString* value) const;
};

// The <style> sheets' text; only files that name the element are read for it.
QString sheetText(const QByteArray& data);

// Hidden with its whole subtree: display none (the style attribute's
// declaration first, as most editors hide a layer with style="display:none",
// then the sheet's rules, then the attribute) or an opacity of 0.
bool isHidden(const QXmlStreamAttributes& a, const Declared& d, const StyleSheet& sheet);

// What an element paints, inherited by its children: a fill and a stroke
// other than none, and its visibility. SVG's defaults: fill black, stroke
// none, visible.
struct Paint
{
    bool fill = true;
    bool stroke = false;
    bool visible = true;
    // Set when a sheet's rule may paint what the reader cannot tell.
    bool unknown = false;

    bool paints() const { return unknown || (visible && (fill || stroke)); }
    bool operator==(const Paint& o) const
    {
        return fill == o.fill && stroke == o.stroke && visible == o.visible && unknown == o.unknown;
    }
};

// The paint an element passes on: each property as the style attribute,
// else the sheet's rule, else the attribute sets it; a child may make
// itself visible inside a hidden group.
Paint paintOf(const QXmlStreamAttributes& a, const Declared& d, const StyleSheet& sheet, const Paint& inherited);

enum class Anchor { Start, Middle, End };

// The inherited properties an element takes from those around it: the
// font a text is set in and what it paints.
struct TextStyle
{
    QStringList families; // empty: the application's font
    double size = kDefaultFontSize;
    Anchor anchor = Anchor::Start;
    Paint paint;
    // Ids of the markers a shape draws at its first, middle and last
    // vertices (empty: none), and the stroke width they scale with.
    QString markerStart;
    QString markerMid;
    QString markerEnd;
    double strokeWidth = 1;

    bool hasMarkers() const { return !markerStart.isEmpty() || !markerMid.isEmpty() || !markerEnd.isEmpty(); }

    bool sameFont(const TextStyle& o) const { return families == o.families && size == o.size; }
    // Runs of another font or paint are drawn apart.
    bool sameRun(const TextStyle& o) const { return sameFont(o) && paint == o.paint; }
};

// The style an element passes on: its own font-size, font-family and
// text-anchor (attribute or style declaration), else the inherited ones, and
// its paint.
TextStyle textStyle(const QXmlStreamAttributes& a, const Declared& d, const StyleSheet& sheet,
                    const TextStyle& inherited);

} // namespace SvgStyle
