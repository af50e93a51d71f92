#pragma once

#include "controller/markoptions.h"
#include "document/fillparams.h"
#include "document/markparams.h"
#include "import/importgeometry.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <memory>

class TarvexSDKPrivate;

// The programming interface through which another program drives the
// marking system. Local mode (no host) works in-process on a document and a
// controller link of its own; remote mode sends every operation to a running
// application over its RPC port and passes on the application's events.
// The mode is fixed at construction. A local SDK must be used from the
// thread that created it; its waits run that thread's event loop.
class TarvexSDK : public QObject
{
    Q_OBJECT

public:
    enum class ConnectionState { Disconnected = 0, Connecting = 1, Connected = 2, Error = 3 };
    Q_ENUM(ConnectionState)
    enum class OperationState { Idle = 0, Busy = 1, Paused = 2, Stopping = 3 };
    Q_ENUM(OperationState)
    enum class MarkingPhase { Idle = 0, Building = 1, Sending = 2, Finishing = 3 };
    Q_ENUM(MarkingPhase)
    enum class ErrorCode {
        None = 0,
        NotConnected = 1,
        AlreadyConnected = 2,
        Busy = 3,
        InvalidArgument = 4,
        ObjectNotFound = 5,
        FileNotFound = 6,
        FileCorrupted = 7,
        PermissionDenied = 8,
        Unsupported = 9,
        Internal = 10,
        Timeout = 11,
        // A start refused: the document gives nothing to mark.
        NoMarkableContent = 12,
        // A start refused: objects reach beyond the mark area.
        OutsideMarkArea = 17,
        // What a wait for the job's end answers when the card did not finish
        // it: aborted ("marking aborted", with what became of its serials),
        // the card link lost while it ran, an error the card reported, or no
        // job started at all (the start before was refused).
        MarkingAborted = 20,
        CardLinkLost = 21,
        CardError = 22,
        NoJobStarted = 23,
    };
    Q_ENUM(ErrorCode)
    // The barcode library's symbology numbers.
    enum class BarcodeType {
        Code128 = 20,
        Code39 = 8,
        Code93 = 25,
        EAN13 = 13,
        EAN8 = 10,
        UPCA = 34,
        UPCE = 37,
        QRCode = 58,
        MicroQRCode = 97,
        DataMatrix = 71,
        Aztec = 92,
        PDF417 = 55,
        DotCode = 115,
        HanXin = 116,
    };
    Q_ENUM(BarcodeType)
    enum class ObjectType { Unknown = 0, Text = 1, Shape = 2, Image = 3, Barcode = 4, QrCode = 5, Group = 6, IO = 7, Timer = 8 };
    Q_ENUM(ObjectType)
    enum class AlignMode { Left = 0, HCenter = 1, Right = 2, Top = 3, VCenter = 4, Bottom = 5 };
    Q_ENUM(AlignMode)
    enum class DistributeMode { Horizontal = 0, Vertical = 1 };
    Q_ENUM(DistributeMode)
    enum class DistributeSpacing { Center = 0, Edge = 1 };
    Q_ENUM(DistributeSpacing)
    enum class TextFontKind { System = 0, Shx = 1, Nuv = 2 };
    Q_ENUM(TextFontKind)
    enum class CharSpacingMode { Advance = 0, Bounds = 1 };
    Q_ENUM(CharSpacingMode)
    enum class TextLayoutMode { Horizontal = 0, Vertical = 1, Arc = 2 };
    Q_ENUM(TextLayoutMode)
    enum class TextAlign { Left = 0, Center = 1, Right = 2 };
    Q_ENUM(TextAlign)

    struct ObjectTreeItem
    {
        quint64 id = 0;
        ObjectType type = ObjectType::Unknown;
        QString name;
        quint64 parentId = 0; // 0 = top level
        int markOrder = 0;
    };
    struct LayerUsage
    {
        int layer = 0;
        int count = 0;
    };

    explicit TarvexSDK(QObject* parent = nullptr);
    TarvexSDK(const QString& host, quint16 port, QObject* parent = nullptr);
    ~TarvexSDK() override;

    static QString version();
    static QString buildDate();
    static int versionNumber();
    static bool isCompatibleWith(int major, int minor);

    QString lastError() const;
    ErrorCode lastErrorCode() const;
    void clearError();
    void clearAllErrors();
    void setConnectionTimeout(int ms);
    int connectionTimeout() const;
    bool isMacroOpen() const;

    // ---- device connection and controller settings --------------------------
    bool connectToDevice(const QString& host, quint16 port);
    void disconnectFromDevice();
    ConnectionState connectionState() const;
    QString connectedHost() const;
    quint16 connectedPort() const;
    void setMarkAreaSize(double w, double h);
    QSizeF markAreaSize() const;
    void setLaserType(int type);
    int laserType() const;
    bool waitForConnected(int timeoutMs);

    // ---- marking, I/O ports and waits ----------------------------------------
    bool startMarking(const MarkOptions& options = MarkOptions());
    void abortMarking();
    OperationState operationState() const;
    bool isMarking() const;
    MarkingPhase markingPhase() const;
    quint32 lastInputPort() const;
    quint16 lastOutputPort() const;
    bool setOutputPort(int port, bool on, int pwm);
    bool setOutputPorts(quint16 mask, int pwm14, int pwm15);
    int controllerLaserType() const;
    bool waitForMarkingFinished(int timeoutMs);
    bool waitForIdle(int timeoutMs);

    // ---- document, queries and undo ---------------------------------------------
    void clearDocument();
    bool isModified() const;
    int objectCount() const;
    QString documentFilePath() const;
    double documentEndTcUs() const;
    bool setDocumentEndTcUs(double us);
    bool loadDocument(const QString& path, QString* error = nullptr);
    bool saveDocument(const QString& path, QString* error = nullptr) const;

    bool objectExists(quint64 id) const;
    quint64 findFirstObjectByName(const QString& name) const;
    QList<quint64> findObjectsByName(const QString& name) const;
    int objectCountByType(ObjectType type) const;
    QList<quint64> groupChildren(quint64 id) const;
    QList<quint64> objectIds() const;
    QList<LayerUsage> layerIds() const;
    QList<ObjectTreeItem> objectTree() const;

    bool canUndo() const;
    bool canRedo() const;
    void undo();
    void redo();
    void clearUndoHistory();
    void beginMacro(const QString& name);
    void endMacro();

    // ---- object properties, fills and layer membership ---------------------------
    bool setObjectPosition(quint64 id, const QPointF& pos);
    bool setObjectRotation(quint64 id, double deg);
    bool setObjectScale(quint64 id, double s);
    bool setObjectVisible(quint64 id, bool visible);
    bool setObjectName(quint64 id, const QString& name);
    bool setObjectLayerId(quint64 id, int layer);
    bool setFillParams(quint64 id, int group, const FillParams& params);
    bool setDrawOutline(quint64 id, bool enable);
    bool setFillFirst(quint64 id, bool enable);
    bool setBitmapLayer(quint64 id, int layer);
    int setObjectsLayer(const QList<quint64>& ids, int layer);
    FillParams fillParams(quint64 id, int group) const;
    QPointF objectPosition(quint64 id) const;
    double objectRotation(quint64 id) const;
    QPointF objectScale(quint64 id) const;
    bool objectVisible(quint64 id) const;
    bool objectDrawOutline(quint64 id) const;
    QRectF objectBounds(quint64 id) const;
    int objectLayerId(quint64 id) const;
    QString objectName(quint64 id) const;
    ObjectType objectType(quint64 id) const;
    int layerObjectCount(int layer) const;

    // ---- layer parameters and current layer ------------------------------------------
    LaserParams layerLaserParams(int layer) const;
    void setLayerLaserParams(int layer, const LaserParams& params);
    QColor layerColor(int layer) const;
    void setLayerColor(int layer, const QColor& color);
    int currentLayer() const;
    void setCurrentLayer(int layer);

    // ---- structure editing: remove, group, align, distribute, arrays, duplicate -------
    bool removeObject(quint64 id);
    bool removeObjects(const QList<quint64>& ids);
    quint64 groupObjects(const QList<quint64>& ids, int layer);
    bool ungroupObject(quint64 id);
    bool alignObjects(const QList<quint64>& ids, AlignMode mode);
    bool distributeObjects(const QList<quint64>& ids, DistributeMode mode, DistributeSpacing spacing);
    QList<quint64> arrayObjects(const QList<quint64>& ids, int cols, int rows, double dx, double dy);
    QList<quint64> arrayRadial(const QList<quint64>& ids, int count, const QPointF& center, double totalAngle,
                               bool rotate);
    QList<quint64> duplicateObjects(const QList<quint64>& ids, const QPointF& offset);

    // ---- text properties ------------------------------------------------------------
    bool setText(quint64 id, const QString& text);
    bool setTextFontSystem(quint64 id, const QFont& font);
    bool setFont(quint64 id, const QFont& font);
    bool setTextFontFile(quint64 id, TextFontKind kind, const QString& filePath, int pixelSize);
    bool setTextPixelSize(quint64 id, int pixelSize);
    bool setTextCharSpacing(quint64 id, double mm);
    bool setTextCharSpacing(quint64 id, double mm, CharSpacingMode mode);
    bool setTextCharSpacingMode(quint64 id, CharSpacingMode mode);
    bool setTextLineSpacing(quint64 id, double mm);
    bool setTextLayoutMode(quint64 id, TextLayoutMode mode);
    bool setTextAlign(quint64 id, TextAlign align);
    bool setTextArc(quint64 id, double diameter, double baseAngle, double totalAngle, bool limitAngle);
    bool setTextStrictBaseline(quint64 id, bool enable);
    bool setTextPerCharFill(quint64 id, bool enable);
    // Sets the pixel size whose cap height is mm; reports that size and the
    // cap height of the text's font afterwards.
    bool setTextCapHeight(quint64 id, double mm, int* outPixelSize, double* outCapHeight);
    bool setTextIsBitmap(quint64 id, bool enable);
    bool setTextLongSide(quint64 id, double mm);
    TextFontKind textFontKind(quint64 id) const;
    QString textFontFile(quint64 id) const;
    int textPixelSize(quint64 id) const;
    double textCharSpacing(quint64 id) const;
    CharSpacingMode textCharSpacingMode(quint64 id) const;
    bool textIsBitmap(quint64 id) const;
    double textLongSide(quint64 id) const;
    QString textContent(quint64 id) const;

    // ---- barcode properties -----------------------------------------------------------
    bool setBarcodeText(quint64 id, const QString& text);
    bool setBarcodeIsBitmap(quint64 id, bool enable);
    bool setBarcodeBarHeightMM(quint64 id, double mm);
    bool setBarcodeDotStyle(quint64 id, int style);
    bool setBarcodeDotSizePercent(quint64 id, double percent);
    bool setBarcodeHrtMode(quint64 id, int mode);
    bool setBarcodeParams(quint64 id, const QString& text, int type, int scale, bool showHrt, bool isBitmap);
    bool setBarcodeProps(quint64 id, const QJsonObject& props);
    // The fill group and, for a layer of 0 or more, the layer of the
    // barcode's custom human-readable text.
    bool setHrtFill(quint64 id, int group, const FillParams& params, int layer);
    QJsonObject barcodeInfo(quint64 id) const;
    QJsonObject barcodeHrtInfo(quint64 id) const;

    // ---- object creation, image import, preview and bitmap export ------------------
    // Each creation places one object on the current layer and returns its
    // id, 0 on failure. Images, the preview and the export are local only.
    quint64 addRect(const QPointF& center, double w, double h);
    quint64 addEllipse(const QPointF& center, double rx, double ry);
    quint64 addLine(const QPointF& p1, const QPointF& p2);
    quint64 addPolyline(const QList<QPointF>& points);
    quint64 addPolygon(const QList<QPointF>& points);
    quint64 addBezier(const QList<QPointF>& points, bool closed);
    quint64 addArc(const QPointF& center, double rx, double ry, double startDeg, double spanDeg);
    quint64 addText(const QString& text, const QFont& font, const QPointF& point);
    quint64 addBarcode(const QString& text, BarcodeType type, const QPointF& point, bool isBitmap);
    quint64 addImage(const QImage& image, const QPointF& center, double width);
    quint64 importImage(const QString& path, const QPointF& center, double width);
    // The whole document as outlines, fitted into the size; null on failure.
    QImage renderPreview(const QSize& size, const QColor& background) const;
    bool exportToBitmap(const QString& path, int width, int height, const QColor& background) const;

    // ---- CAD and EZD import -------------------------------------------------------
    // The ids the import added directly (group members are not listed).
    QList<quint64> importCad(const QString& path, const ImportOptions& options);
    QList<quint64> importCad(const QString& path);
    QList<quint64> importEzd(const QString& path, const ImportOptions& options, bool applyPens);
    QList<quint64> importEzd(const QString& path, bool applyPens);

    // ---- numbering and counter stores -------------------------------------------
    // Configurations travel as JSON objects: "enabled", "source", "format",
    // "prefix", "suffix", "padding", "startValue", "step", "currentValue";
    // the read-back adds "nextText", "kind" and "text".
    bool setNumbering(quint64 id, const QJsonObject& config);
    QJsonObject numberingInfo(quint64 id) const;
    // An empty list resets every numbered object and returns -1.
    int numberingReset(const QList<quint64>& ids);
    // One round by hand; an empty list advances every numbered object.
    QJsonObject numberingAdvance(const QList<quint64>& ids);
    bool vtsSetNext(const QString& sourceId, qint64 next);
    QJsonObject vtsMigrate();
    QJsonObject vtsRebuild();
    QJsonArray vtsSources() const;

    // ---- text information and measurement ---------------------------------------
    struct TextInfo
    {
        quint64 id = 0;
        QString name;
        QString text;
        TextFontKind fontKind = TextFontKind::System;
        QString family;
        int pixelSize = 0;
        double capHeight = 0.0;
        bool bold = false;
        bool italic = false;
        double charSpacing = 0.0;
        double charAngle = 0.0;
        double charAngleAspect = 1.0;
        CharSpacingMode charSpacingMode = CharSpacingMode::Advance;
        double lineSpacing = 0.0;
        TextLayoutMode layoutMode = TextLayoutMode::Horizontal;
        TextAlign textAlign = TextAlign::Left;
        bool strictBaselineAlign = true;
        bool perCharFill = false;
        double arcDiameter = 10.0;
        double arcBaseAngle = 90.0;
        double arcTotalAngle = 90.0;
        bool arcLimitAngle = false;
        bool isBitmap = false;
        double longSide = 20.0;
        bool hasFallbackPath = false;
        bool fallbackActive = false;
        bool fallbackInUse = false;
        QRectF bounds;
        QRectF worldBounds;
    };
    // A text to lay out before it exists. The defaults are those of a new
    // text; a negative lineSpacing keeps the text's own.
    struct TextMeasureRequest
    {
        QString text;
        QFont font; // for Shx and Nuv only its pixel size counts
        TextFontKind fontKind = TextFontKind::System;
        QString fontFile;
        double charSpacing = 0.0;
        CharSpacingMode charSpacingMode = CharSpacingMode::Advance;
        double lineSpacing = -1.0;
        TextLayoutMode layoutMode = TextLayoutMode::Horizontal;
        TextAlign textAlign = TextAlign::Center;
        bool strictBaselineAlign = true;
        bool perCharFill = false;
        double arcDiameter = 100.0;
        double arcBaseAngle = 90.0;
        double arcTotalAngle = 90.0;
        bool arcLimitAngle = false;
    };
    struct TextMetrics
    {
        TextFontKind fontKind = TextFontKind::System;
        int pixelSize = 0;
        double capHeight = 0.0;
        double width = 0.0;
        double height = 0.0;
        QRectF bounds;
        double charSpacing = 0.0;
        CharSpacingMode charSpacingMode = CharSpacingMode::Advance;
        double lineSpacing = 0.0;
        TextLayoutMode layoutMode = TextLayoutMode::Horizontal;
        TextAlign textAlign = TextAlign::Left;
    };

    // Both fill *out only on success and leave it untouched otherwise.
    bool textInfo(quint64 id, TextInfo* out) const;
    bool measureText(const TextMeasureRequest& request, TextMetrics* out) const;

signals:
    void connectionStateChanged(TarvexSDK::ConnectionState state);
    void errorOccurred(TarvexSDK::ErrorCode code, QString message);
    void logMessage(QString message);
    void documentModifiedChanged(bool modified);
    void objectAdded(qulonglong id);
    void objectRemoved(qulonglong id);
    void objectChanged(qulonglong id);
    void operationStateChanged(TarvexSDK::OperationState state);
    void markingPhaseChanged(TarvexSDK::MarkingPhase phase);
    void markingStarted();
    void markingProgressChanged(qlonglong sent, qlonglong total);
    void markingFinished();
    void markingBuildFinished(qlonglong totalMs, qlonglong totalPackets);
    void markingBuildFailed(QString reason);
    void ioStateChanged(uint inputPort, ushort outputPort);
    void galvaPosChanged(int x, int y);
    void controllerLaserTypeChanged(int type);
    void remoteEventReceived(QString eventName, QJsonObject data);

protected:
    void setError(ErrorCode code, const QString& message);

private:
    friend class TarvexSDKPrivate;
    friend struct TarvexSdkTestAccess; // the tests reach the local document and controller
    std::unique_ptr<TarvexSDKPrivate> d;
};
