#pragma once

#include "controller/cardauth.h"
#include "controller/cardrecords.h"
#include "serial/serialportconfig.h"

#include <QJsonObject>
#include <QObject>
#include <QReadWriteLock>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

class QSettings;

// The process-wide settings, persisted in the INI file "tarvexcfg" in the data
// folder. One setter per setting corrects its argument, does nothing for an
// unchanged value, and otherwise stores it, rewrites the file and (for most
// settings) emits a change signal.
//
// Threads: setters run on the GUI thread, but the sequence builder and the
// socket worker read through the getters at any time. Every getter therefore
// takes m_lock for reading and every store takes it for writing, so a reader
// never sees a QString (or an array) half assigned.
class AppSettings : public QObject
{
    Q_OBJECT

public:
    static constexpr int kGreyArraySize = 256;
    static constexpr int kRecentFilesMax = 8;
    using GreyArray = std::array<quint8, kGreyArraySize>;

    static AppSettings* instance();
    static QString configFilePath();

    // Reads the file into the values; run by the constructor.
    void load();
    // Writes every scalar key; run by the setters.
    void save();

    // Tests only: forget every value and load again from configFilePath(),
    // which follows the data folder in force now. Emits nothing.
    void resetForTest();

    // ui
    QString uiLanguage() const;
    void setUiLanguage(const QString& language);
    bool lockUiDuringMark() const;
    void setLockUiDuringMark(bool on);
    bool freezeUiDuringMark() const;
    void setFreezeUiDuringMark(bool on);
    bool showDebugPanel() const;
    void setShowDebugPanel(bool on);
    double keyNudgeStepMM() const;
    void setKeyNudgeStepMM(double mm);
    QStringList recentFiles() const;
    void setRecentFiles(const QStringList& files);

    // rpc
    bool allowRpcFullTest() const;
    void setAllowRpcFullTest(bool on);

    // geometry
    int circleSegments() const;
    void setCircleSegments(int n);
    double markAreaWidth() const;
    double markAreaHeight() const;
    void setMarkAreaWidth(double w);
    void setMarkAreaHeight(double h);
    void setMarkAreaSize(double w, double h);
    bool galvoSwapXY() const;
    void setGalvoSwapXY(bool on);
    int galvoRotationDeg() const;
    void setGalvoRotationDeg(int deg);

    // path
    double pathMinSegmentMM() const;
    void setPathMinSegmentMM(double mm);
    double pathSegmentCutFactor() const;
    void setPathSegmentCutFactor(double factor);
    double pathMergeMaxAngleDeg() const;
    void setPathMergeMaxAngleDeg(double deg);
    int mergeCriterion() const;
    void setMergeCriterion(int criterion);
    double sagittaToleranceMM() const;
    void setSagittaToleranceMM(double mm);
    bool pathPrecisionEnabled() const;
    void setPathPrecisionEnabled(bool on);
    bool pathMinSegmentFromSpeed() const;
    void setPathMinSegmentFromSpeed(bool on);
    bool cornerDelayEnabled() const;
    void setCornerDelayEnabled(bool on);
    double cornerDelayThresholdDeg() const;
    void setCornerDelayThresholdDeg(double deg);
    bool simpleMarkMode() const;
    void setSimpleMarkMode(bool on);
    bool markByObjectOrder() const;
    void setMarkByObjectOrder(bool on);
    int geometryCacheDebounceMs() const;
    void setGeometryCacheDebounceMs(int ms);
    double weldToleranceMM() const;
    void setWeldToleranceMM(double mm);
    double cropIntersectionToleranceMM() const;
    void setCropIntersectionToleranceMM(double mm);

    // galvo
    quint16 galvoCdn() const;
    void setGalvoCdn(quint16 cdn);
    int galvoSyncs() const;
    void setGalvoSyncs(int syncs);
    double parkPointX() const;
    double parkPointY() const;
    void setParkPoint(double x, double y);
    void setParkPointX(double x);
    void setParkPointY(double y);
    double parkSpeed() const;
    void setParkSpeed(double mmps);
    int preheatUs() const;
    void setPreheatUs(int us);
    quint8 preheatRevU8() const;
    void setPreheatRevU8(quint8 v);
    double redPreviewSpeed() const;
    void setRedPreviewSpeed(double mmps);
    bool redGuideAdjustPosition() const;
    void setRedGuideAdjustPosition(bool on);
    double redGuideNudgeStepMM() const;
    void setRedGuideNudgeStepMM(double mm);

    // network
    QString localBindIp() const;
    void setLocalBindIp(const QString& ip);
    QString controllerIp() const;
    void setControllerIp(const QString& ip);
    quint16 controllerPort() const;
    void setControllerPort(quint16 port);
    // The card's authenticity constants ("network/cardAuthMarker",
    // "network/cardAuthKey1", "network/cardAuthKey2"; decimal or 0x hex),
    // the built-in ones where a key is missing or unreadable. Read only:
    // the store never writes them.
    CardAuth::Keys cardAuthKeys() const;
    QString rpcListenIp() const;
    void setRpcListenIp(const QString& ip);
    quint16 rpcListenPort() const;
    void setRpcListenPort(quint16 port);

    // laser
    int laserType() const;
    void setLaserType(int type);
    mc_laser_cfg_t laserCustomCfg() const;
    void setLaserCustomCfg(const mc_laser_cfg_t& cfg);
    QString greyCurveFilePath() const;
    void setGreyCurveFilePath(const QString& path);
    int greyCurvePointCount() const;
    void setGreyCurvePointCount(int n);
    GreyArray greyArray() const;
    void setGreyArray(const GreyArray& array);
    void flushGreyArray();
    bool hasSavedGreyArray() const;

    // io (ports -1..23, -1 = none; polarity 0 or 1)
    int markStartInputPort() const;
    void setMarkStartInputPort(int port);
    int markStartInputPolarity() const;
    void setMarkStartInputPolarity(int polarity);
    int markStartDebounceMs() const;
    void setMarkStartDebounceMs(int ms);
    int markAbortInputPort() const;
    void setMarkAbortInputPort(int port);
    int markAbortInputPolarity() const;
    void setMarkAbortInputPolarity(int polarity);
    int markAbortDebounceMs() const;
    void setMarkAbortDebounceMs(int ms);
    int flyMarkInputPort() const;
    void setFlyMarkInputPort(int port);
    int flyMarkInputPolarity() const;
    void setFlyMarkInputPolarity(int polarity);

    // serial
    SerialPortConfig laserMonitorSerial() const;
    void setLaserMonitorSerial(const SerialPortConfig& cfg);
    SerialPortConfig generalSerial() const;
    void setGeneralSerial(const SerialPortConfig& cfg);

    // draw
    int polygonSides() const;
    void setPolygonSides(int n);
    int bezierLodSegments() const;
    void setBezierLodSegments(int n);

    // numbering: definitions live in the file only and are read on every call
    QJsonObject numberSourceConfigs() const;
    QJsonObject numberSourceConfig(const QString& name) const;
    void setNumberSourceConfigs(const QJsonObject& all);
    void setNumberSourceConfig(const QString& name, const QJsonObject& cfg);
    void removeNumberSourceConfig(const QString& name);

signals:
    void circleSegmentsChanged(int n);
    void showDebugPanelChanged(bool on);
    void lockUiDuringMarkChanged(bool on);
    void freezeUiDuringMarkChanged(bool on);
    void allowRpcFullTestChanged(bool on);
    void rpcSettingsChanged(QString ip, ushort port);
    void laserTypeChanged(int t);
    void markAreaSizeChanged(double w, double h);
    void galvoSwapXYChanged(bool on);
    void galvoRotationDegChanged(int deg);
    void pathPrecisionChanged();
    void cornerDelayFilterChanged();
    void pathPrecisionEnableChanged();
    void simpleMarkModeChanged(bool on);
    void markByObjectOrderChanged(bool on);
    void greyArrayChanged();
    void galvoCdnChanged(ushort cdn);
    void galvoSyncsChanged(int syncs);
    void parkPointChanged(double x, double y);
    void parkSpeedChanged(double mmps);
    void preheatUsChanged(int us);
    void preheatRevU8Changed(uint8_t v);
    void networkSettingsChanged();
    void weldToleranceChanged(double mm);
    void cropIntersectionToleranceChanged(double mm);
    void redPreviewSpeedChanged(double mmps);
    void redGuideAdjustPositionChanged(bool on);
    void redGuideNudgeStepChanged(double mm);
    void keyNudgeStepChanged(double mm);
    void numberSourceConfigsChanged();
    void ioTriggerSettingsChanged();
    void laserMonitorSerialChanged();
    void generalSerialChanged();
    void recentFilesChanged();
    void polygonSidesChanged(int n);
    void bezierLodSegmentsChanged(int n);

private:
    // Every value held in memory. A default-constructed Values holds the
    // defaults of the scalar keys; the grey array and the custom laser record
    // start zeroed and get their defaults from load().
    struct Values
    {
        QString uiLanguage = QStringLiteral("auto");
        bool lockUiDuringMark = false;
        bool freezeUiDuringMark = true;
        bool showDebugPanel = false;
        double keyNudgeStepMM = 0.1;
        bool allowRpcFullTest = false;

        int circleSegments = 128;
        double markAreaWidth = 100.0;
        double markAreaHeight = 100.0;
        bool galvoSwapXY = false;
        int galvoRotationDeg = 0;

        double pathMinSegmentMM = 0.01;
        double pathSegmentCutFactor = 2.0;
        double pathMergeMaxAngleDeg = 15.0;
        int mergeCriterion = 0;
        double sagittaToleranceMM = 0.01;
        bool pathPrecisionEnabled = true;
        bool pathMinSegmentFromSpeed = false;
        bool cornerDelayEnabled = true;
        double cornerDelayThresholdDeg = 30.0;
        bool simpleMarkMode = false;
        bool markByObjectOrder = false;
        int geometryCacheDebounceMs = 200;
        double weldToleranceMM = 0.05;
        double cropIntersectionToleranceMM = 0.01;

        quint16 galvoCdn = 4;
        int galvoSyncs = 14;
        double parkX = 0.0;
        double parkY = 0.0;
        double parkSpeed = 2000.0;
        int preheatUs = 280;
        quint8 preheatRevU8 = 5;
        double redPreviewSpeed = 5000.0;
        bool redGuideAdjustPosition = false;
        double redGuideNudgeStepMM = 0.1;

        QString localBindIp;
        CardAuth::Keys cardAuthKeys;
        QString controllerIp = QStringLiteral("192.168.0.108");
        quint16 controllerPort = 8888;
        QString rpcListenIp = QStringLiteral("127.0.0.1");
        quint16 rpcListenPort = 19999;

        int laserType = 0;
        mc_laser_cfg_t laserCustomCfg{};
        QString greyCurveFilePath;
        int greyCurvePointCount = 16;
        GreyArray greyArray{};
        bool greyArrayUnsaved = false;

        int markStartInputPort = -1;
        int markStartInputPolarity = 0;
        int markStartDebounceMs = 50;
        int markAbortInputPort = -1;
        int markAbortInputPolarity = 0;
        int markAbortDebounceMs = 50;
        int flyMarkInputPort = -1;
        int flyMarkInputPolarity = 0;

        SerialPortConfig laserMonitorSerial;
        SerialPortConfig generalSerial;

        int polygonSides = 6;
        int bezierLodSegments = 16;
    };

    AppSettings();
    Q_DISABLE_COPY_MOVE(AppSettings)

    template <typename T>
    T read(const T& field) const;
    // Compares, stores under the write lock and saves; false when unchanged.
    template <typename T>
    bool storeIfChanged(T& field, const T& value);
    // Syncs s and logs a warning naming the file when the write failed.
    static bool syncChecked(QSettings& s);

    mutable QReadWriteLock m_lock;
    Values m_v;
};
