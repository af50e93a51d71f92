#pragma once

#include "document/fillparams.h"

#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTransform>

#include <atomic>
#include <memory>

class MarkDocument;
class MarkImage;

class MarkDocument;

// The intermediate model between the vector readers and the document.
// Scene millimetres, Y pointing down; every shape is a local path around the
// origin plus the centre of its scene bounding box. Plain values throughout.
struct ImportGeometry
{
    struct Element
    {
        enum Type : int { Polyline = 0, Circle = 1, Rect = 2, Ellipse = 3, Polygon = 4 };

        int type = Polyline;
        int srcId = 0;
        int ezdType = 0;
        int ezdPen = 0;
        bool closed = true;
        bool fromOpenLine = false;
        int sourcePointCount = 0;
        QTransform mirror;
        QPainterPath localPath;
        QPointF center;
        QRectF localBounds;
        QString name;
        double rotationDeg = 0;
        double rectW = 0;
        double rectH = 0;
        double cornerTL = 0;
        double cornerTR = 0;
        double cornerBR = 0;
        double cornerBL = 0;
        double ellipseRx = 0;
        double ellipseRy = 0;
        int polygonSides = 3;
        double polygonW = 0;
        double polygonH = 0;
        double polygonStartAngleRad = 0;
        bool polygonStar = false;
        double polygonInnerRatio = 0.5;
        int layerIndex = 0;
        QString layerName;
        QList<FillParams> fills;
    };

    struct ChildRef
    {
        enum Kind : int { ElementSrc = 0, TextSrc = 1, Group = 2, Image = 3, Control = 4 };
        int kind = ElementSrc;
        int ref = 0;
    };

    struct TextElement
    {
        int srcId = 0;
        int ezdType = 0;
        int ezdPen = 0;
        QString text;
        QString fontFamily;
        QString name;
        double height = 10;
        double charWidth = 0;
        int align = 0;
        int vertical = 0;
        double charSpacing = 0;
        int charSpacingMode = 0;
        double textSpacing = 0;
        bool equalCharWidth = false;
        double charAngle = 0;
        double lineSpacing = -1; // negative: not given
        int layoutMode = 0;
        double arcDiameter = 10;
        double arcBaseAngle = 90;
        double arcTotalAngle = 90;
        bool arcLimitAngle = false;
        bool bold = false;
        bool italic = false;
        double emptyCharWidth = 0;
        QTransform mirror;
        QPointF center;
        double rotationDeg = 0;
        double scaleX = 1;
        double scaleY = 1;
        int layerIndex = 0;
        QString layerName;
        int barcodeSym = -1; // -1: a plain text
        int outlineFirst = -1;
        int outlineCount = 0;
        QRectF outlineBounds;
        bool hasOutlineBounds = false;
        int containerGroup = -1;
        QList<FillParams> fills;
        QList<int> nestedFillSrcIds;
        QRectF symbolBounds;
        bool hasSymbolBounds = false;
        bool hasFallbackOutline = false;
        Element fallbackOutline;
        QList<int> fallbackSrcIds;
    };

    struct NestedText
    {
        int parentText = -1;
        int ezdType = 0;
        int ezdPen = 0;
        QString text;
        QString fontFamily;
        QString name;
        double height = 10;
        double charWidth = 0;
        int align = 0;
        int vertical = 0;
        QTransform mirror;
        QPointF center;
        double rotationDeg = 0;
        double scaleX = 1;
        double scaleY = 1;
        int layerIndex = 0;
        QString layerName;
        int outlineFirst = -1;
        int outlineCount = 0;
        QList<FillParams> fills;
        int fillElementSrcId = 0;
    };

    struct GroupElement
    {
        QString name;
        int ezdPen = 0;
        int ezdType = 0;
        int declaredChildCount = 0;
        bool isTextOutline = false;
        bool isHatchGroup = false;
        int textOwner = -1;
        int nestedTextOwner = -1;
        QList<FillParams> fills;
        int parent = -1;
        QList<int> childSrcIds;
        QList<int> childGroups;
        QList<ChildRef> children;
        int firstElem = -1;
        int elemCount = 0;
        int firstText = -1;
        int textCount = 0;
    };

    struct ImageElement
    {
        int ezdType = 0;
        QString name;
        QString sourcePath;
        QPointF center;
        double widthMM = 0;
        double heightMM = 0;
        double dpi = 0;
        int layerIndex = 0;
        QString layerName;
        QImage image;
    };

    struct ControlObject
    {
        enum Kind : int { Delay = 0, WaitInput = 1, Output = 2 };
        int kind = Delay;
        int ezdType = 0;
        int layerIndex = 0;
        QString name;
        QPointF center;
        quint32 delayMs = 0;
        int port = 0;
        bool level = true;
        double holdMs = 0;
        QString description;
    };

    QPainterPath combinedPath;
    QRectF bounds;
    QList<GroupElement> groups;
    QList<ChildRef> rootChildren;
    QList<Element> elements;
    QList<TextElement> texts;
    QList<NestedText> nestedTexts;
    QList<ControlObject> controls;
    QList<ImageElement> images;
    QString format;
    QString filePath; // the PLT reader records its source here
    QStringList layerNames;
    // What the reader assumed, left out, took only in part or could not
    // apply, one line each; the import passes them on in its warning.
    QStringList warnings;
    int polylineCount = 0;
    int circleCount = 0;
    int arcCount = 0;
    int textCount = 0;
    int blockCount = 0;
    int fillCount = 0;
};

// Groups, nested texts and root children alone are nothing to import.
bool hasImportableContent(const ImportGeometry& geometry);

// False for a reference of an unknown kind or to an item the model lacks;
// consumers skip such references.
bool childRefResolves(const ImportGeometry& geometry, const ImportGeometry::ChildRef& ref);

struct ImportOptions
{
    enum Mode : int { OneObject = 0, PerLayer = 1, PerElement = 2 };

    Mode mode = OneObject;
    bool circleAsEllipse = true;
    bool mapLayerToLayer = false;
    int startLayer = 0;
    quint64 defaultLayerId = 0;
    bool substituteMissingFont = false;
    bool filterFillLines = false;
    double targetCenterX = 0;
    double targetCenterY = 0;
    bool preservePosition = false;
    QString undoText; // empty: the importer's default
};

// Placement of one imported bitmap.
struct ImageImportOptions
{
    QPointF position;
    double targetWidth = 0;
    double maxWidth = 0;
    double maxHeight = 0;
    quint64 layerId = 0;
    QString undoText;
};

// The importer's result records; its operations join them here.
class GeometryImporter
{
public:
    struct ParseResult;
    struct Result;

    // Vector files (geometryimporter.cpp). The format name by the file's
    // suffix, or an empty string; the file is not opened.
    static QString detectFormat(const QString& filePath);
    // The suffixes read as Gerber, lower case, as wildcard patterns ("gm[0-9]*"
    // for the numbered layers): detectFormat and the file dialog's filter.
    static QStringList gerberSuffixPatterns();
    // Runs the suffix's reader; never throws, failures are in the result.
    static ParseResult parseFile(const QString& filePath);
    // Whether a text in this family can be imported as an editable text.
    static bool isFontAvailable(const QString& family);
    // Turns the model into objects of the document: one undo step below
    // 1000 shape groups, a batch without undo for the shapes from 1000 on.
    static Result importToDocument(MarkDocument* document, const ImportGeometry& geometry,
                                   const ImportOptions& options);

    // The same import in three steps, so that the middle one can leave the
    // GUI thread (geometryimporter.h has the record). planImport plans the
    // texts (GUI thread: fonts); prepareShapes makes the shape objects on
    // any thread, false when `cancel` was set; commitImport adds everything
    // on the GUI thread, with the refusals checked again.
    struct Prepared;
    static Prepared planImport(const ImportGeometry& geometry, const ImportOptions& options);
    static bool prepareShapes(Prepared& prepared, const std::atomic<bool>* cancel, std::atomic<int>* done,
                              std::atomic<int>* total);
    static Result commitImport(MarkDocument* document, Prepared& prepared);

    struct ParseResult
    {
        bool ok = false;
        QString error;
        QString format;
        ImportGeometry geometry;
        double endTcUs = 0; // EZD files only
        bool cancelled = false; // given up on before the reading ended
    };

    struct Result
    {
        bool ok = false;
        QString error;
        QString warning;
        QList<quint64> objectIds;
        int objectCount = 0;
        int circleCount = 0;
        int layerMappedCount = 0;
        bool cancelled = false; // given up on before anything was added
    };

    // Places one loaded bitmap as one undo step (imageimport.cpp). The image
    // ends up in the document or is destroyed.
    static Result importImageToDocument(MarkDocument* document, std::unique_ptr<MarkImage> image,
                                        const ImageImportOptions& options);
};

// What every file reader returns.
struct ReaderResult
{
    bool ok = false;
    QString error;
    ImportGeometry geometry;
};
