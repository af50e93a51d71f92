#pragma once

#include "import/importgeometry.h"

#include <QHash>
#include <QPainterPath>
#include <QSet>
#include <QStringList>

namespace Ezd {

// A hatch argument record found in the stream where an object record would
// stand; the walk consumes it when it reaches `start`.
struct FillToken
{
    int start = 0;
    int end = 0;
    int fieldCount = 0;
    int fillLayer = 0;
    bool hasChildBlock = false;
    QList<FillParams> fills;
};

// Two values are near when they agree to about twelve digits (offset by one,
// so that values around zero compare too).
bool nearValue(double a, double b);

// Appends an active fill unless the list holds three entries or one with the
// same layer and near spacing and angle (type and direction not compared).
void appendDistinctFill(QList<FillParams>& list, const FillParams& fill);

// The write side of the EZD reader: turns decoded shapes into model records
// in the model's conventions (Y down, local path around a centre, one layer
// "PEN_n" per pen, one srcId counter) and files them into the group being
// read or the top level.
struct Builder
{
    explicit Builder(ImportGeometry& g) : geometry(g) {}

    ImportGeometry& geometry;
    QPainterPath combinedPath; // every stored path in scene coordinates
    int skippedObjects = 0;
    QStringList fontNames;
    int nextSrcId = 1;
    int curGroup = -1; // -1: the top level
    int curGroupFirst = -1; // element count when the current group's children began
    int lastGroup = -1;
    int lastRootGroup = -1;
    int lastText = -1;
    int lastRootText = -1;
    int textOwner = -1;       // text whose children (its outline) are being read
    int nestedTextOwner = -1; // likewise for a nested text
    int lastCombineFirst = -1;
    int lastCombineCount = 0;
    QHash<int, FillToken> fillTokens;
    QSet<int> consumedFillTokens;
    // Scratch readers of cached hatch lines do not look for group fills.
    bool groupFillsOff = false;
    // A hatch container's look-ahead of the group that follows it.
    bool probeActive = false;
    bool probeFound = false;
    int probeResultGroup = -1;
    int probeGroup = -1;
    QList<FillParams> probeFills;
    // Set in the look-ahead's scratch builder: a container met there does not
    // look ahead again, so nested containers cost one extra read, not 2^depth.
    bool inLookAhead = false;
    // The last search for a vector file's fill block: [from, to) was searched
    // and `hit` is the first match at or after `from` (-1: none). The windows
    // of consecutive vector files overlap; this keeps the searches linear.
    qint64 fillBlockScanFrom = -1;
    qint64 fillBlockScanTo = -1;
    qint64 fillBlockScanHit = -1;
    // No text outline reaches this element index or beyond. Outlines only
    // shrink or move down once set, so the bound stays true.
    int outlineEndBound = 0;
    // Decoded bitmap pixels so far; bounds what one file may decode.
    qint64 imagePixels = 0;
    int skippedImages = 0;

    bool curGroupValid() const { return curGroup >= 0 && curGroup < geometry.groups.size(); }
    int layerFor(int pen);
    // path in the file's Y-up frame.
    void addPath(const QPainterPath& path, int pen, bool isCircle, int ezdType, bool openLine);
    void appendChildRef(const ImportGeometry::ChildRef& ref);
    void addText(const QString& text, const QString& fontFamily, double height, const QPointF& position,
                 double rotation, int pen, const QString& name, double scaleX, double scaleY, double charWidth,
                 int ezdType);
    // The index in nestedTexts, or -1 for an empty text.
    int addNestedText(const QString& text, const QString& fontFamily, double height, const QPointF& position,
                      double rotation, int pen, const QString& name, double scaleX, double scaleY, double charWidth,
                      int ezdType, int parentText);
    // References to merged elements name the element that replaced them.
    void remapGroupRefs(const QSet<int>& removedSrcIds, int newSrcId);
    // count elements from `from` were merged into the one at from - 1.
    void noteRemoval(int from, int count);
    static void prependFills(ImportGeometry::Element& element, const QList<FillParams>& fills);
};

} // namespace Ezd
