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

// The viewBox fitted into a w by h viewport as preserveAspectRatio asks;
// by default the aspect is kept, centred on the free axis.
QTransform fitViewBox(double w, double h, const QRectF& box, const QString& preserveAspectRatio = QString());

// One declaration of a style attribute or a sheet's rule.
struct Declaration
{
    QString name;
    QString value; // without its "!important"
    bool important = false;
};

// The declarations of a style attribute or a sheet's rule, in order.
QList<Declaration> declarations(QStringView text);

// What a <style> sheet sets that the reader takes: display, visibility and
// the paint (fill, stroke, their opacities, stroke-width) by a rule of one
// class or one id. Everything else it sets beyond paint is reported as not
// applied.
struct StyleSheet
{
    struct Rule
    {
        int order = -1;
        QString value;
        bool important = false;
    };

    // By property, then by selector as written (".name", "#name").
    QHash<QString, QHash<QString, Rule>> rules;
    // Paint set by a selector the reader does not match: which shapes it
    // paints is not known, so none is left out for its paint.
    bool paintUnknown = false;
    bool notApplied = false;
    int ruleCount = 0;

    void read(QString text);
    // The rule that sets the property for the element: an !important one
    // before the others, an id's before a class's, then the later. False
    // when none matches.
    bool lookup(const QString& property, const QXmlStreamAttributes& a, Rule* out) const;
};

// The properties the reader takes from an element, each as the cascade
// gives it: its attribute, the sheet's rule, its style attribute's
// declaration (each !important declaration above the plain ones). Empty
// when none sets it.
struct Declared
{
    QString display;
    QString visibility;
    QString opacity;
    QString fill;
    QString stroke;
    QString fillOpacity;
    QString strokeOpacity;
    QString strokeWidth;
    QString fontSize;
    QString fontFamily;
    QString textAnchor;
    QString clipPath;
    QString mask;
    QString markerStart;
    QString markerMid;
    QString markerEnd;
    bool paintUnknown = false;

    Declared(const QXmlStreamAttributes& a, const StyleSheet& sheet);
};

// The <style> sheets' text; only files that name the element are read for it.
QString sheetText(const QByteArray& data);

// Hidden with its whole subtree: display none (most editors hide a layer
// with style="display:none") or an opacity of 0.
bool isHidden(const Declared& d);

// What an element paints, inherited by its children: a fill and a stroke
// other than none or a colour of no alpha, their opacities, the stroke's
// width, and its visibility. SVG's defaults: fill black, stroke none, width
// 1, opaque, visible.
struct Paint
{
    bool fill = true;
    bool stroke = false;
    double fillOpacity = 1;
    double strokeOpacity = 1;
    double strokeWidth = 1;
    bool visible = true;
    // Set when a sheet's rule may paint what the reader cannot tell.
    bool unknown = false;

    bool fills() const { return fill && fillOpacity > 0; }
    bool strokes() const { return stroke && strokeOpacity > 0 && strokeWidth > 0; }
    bool paints() const { return unknown || (visible && (fills() || strokes())); }
    bool operator==(const Paint& o) const
    {
        return fills() == o.fills() && strokes() == o.strokes() && visible == o.visible && unknown == o.unknown;
    }
};

// The paint an element passes on: its own properties, else the inherited
// ones; a child may make itself visible inside a hidden group.
Paint paintOf(const Declared& d, const Paint& inherited);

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
    // vertices (empty: none); they scale with the paint's stroke width.
    QString markerStart;
    QString markerMid;
    QString markerEnd;

    bool hasMarkers() const { return !markerStart.isEmpty() || !markerMid.isEmpty() || !markerEnd.isEmpty(); }

    bool sameFont(const TextStyle& o) const { return families == o.families && size == o.size; }
    // Runs of another font or paint are drawn apart.
    bool sameRun(const TextStyle& o) const { return sameFont(o) && paint == o.paint; }
};

// The style an element passes on: its own font-size, font-family and
// text-anchor (attribute or style declaration), else the inherited ones, and
// its paint.
TextStyle textStyle(const Declared& d, const TextStyle& inherited);

} // namespace SvgStyle
