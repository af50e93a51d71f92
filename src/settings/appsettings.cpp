#include "settings/appsettings.h"

#include "document/comparerules.h"
#include "platform/apppaths.h"

#include <QDebug>
#include <QFileInfo>
#include <QJsonDocument>
#include <QReadLocker>
#include <QSettings>
#include <QWriteLocker>
#include <cstring>

namespace {

// Scalar keys, written by save().
const QString kUiLanguage = QStringLiteral("ui/language");
const QString kLockUiDuringMark = QStringLiteral("ui/lockUiDuringMark");
const QString kFreezeUiDuringMark = QStringLiteral("ui/freezeUiDuringMark");
const QString kShowDebugPanel = QStringLiteral("ui/showDebugPanel");
const QString kKeyNudgeStepMM = QStringLiteral("ui/keyNudgeStepMM");
const QString kAllowRpcFullTest = QStringLiteral("rpc/allowFullTest");
const QString kCircleSegments = QStringLiteral("geometry/circleSegments");
const QString kMarkAreaWidth = QStringLiteral("geometry/markAreaWidth");
const QString kMarkAreaHeight = QStringLiteral("geometry/markAreaHeight");
const QString kGalvoSwapXY = QStringLiteral("geometry/galvoSwapXY");
const QString kGalvoRotationDeg = QStringLiteral("geometry/galvoRotationDeg");
const QString kPathMinSegmentMM = QStringLiteral("path/minSegmentMM");
const QString kPathSegmentCutFactor = QStringLiteral("path/segmentCutFactor");
const QString kPathMergeMaxAngleDeg = QStringLiteral("path/mergeMaxAngleDeg");
const QString kMergeCriterion = QStringLiteral("path/mergeCriterion");
const QString kSagittaToleranceMM = QStringLiteral("path/sagittaToleranceMM");
const QString kPathPrecisionEnabled = QStringLiteral("path/precisionEnabled");
const QString kPathMinSegmentFromSpeed = QStringLiteral("path/minSegmentFromSpeed");
const QString kCornerDelayEnabled = QStringLiteral("path/cornerDelayEnabled");
const QString kCornerDelayThresholdDeg = QStringLiteral("path/cornerDelayThresholdDeg");
const QString kSimpleMarkMode = QStringLiteral("path/simpleMarkMode");
const QString kMarkByObjectOrder = QStringLiteral("path/markByObjectOrder");
const QString kGeometryCacheDebounceMs = QStringLiteral("path/geometryCacheDebounceMs");
const QString kWeldToleranceMM = QStringLiteral("path/weldToleranceMM");
const QString kCropIntersectionToleranceMM = QStringLiteral("path/cropIntersectionToleranceMM");
const QString kGalvoCdn = QStringLiteral("galvo/cdn");
const QString kGalvoSyncs = QStringLiteral("galvo/syncs");
const QString kParkX = QStringLiteral("galvo/parkX");
const QString kParkY = QStringLiteral("galvo/parkY");
const QString kParkSpeed = QStringLiteral("galvo/parkSpeed");
const QString kPreheatUs = QStringLiteral("galvo/preheatUs");
const QString kPreheatRevU8 = QStringLiteral("galvo/preheatRevU8");
const QString kRedPreviewSpeed = QStringLiteral("galvo/redPreviewSpeed");
const QString kRedGuideAdjustPosition = QStringLiteral("galvo/redGuideAdjustPosition");
const QString kRedGuideNudgeStepMM = QStringLiteral("galvo/redGuideNudgeStepMM");
const QString kLocalBindIp = QStringLiteral("network/localBindIp");
const QString kControllerIp = QStringLiteral("network/controllerIp");
const QString kControllerPort = QStringLiteral("network/controllerPort");
const QString kCardAuthMarker = QStringLiteral("network/cardAuthMarker");
const QString kCardAuthKey1 = QStringLiteral("network/cardAuthKey1");
const QString kCardAuthKey2 = QStringLiteral("network/cardAuthKey2");
const QString kRpcListenIp = QStringLiteral("network/rpcListenIp");
const QString kRpcListenPort = QStringLiteral("network/rpcListenPort");
const QString kLaserType = QStringLiteral("laser/type");
const QString kGreyCurveFile = QStringLiteral("laser/greyCurveFile");
const QString kGreyCurvePointCount = QStringLiteral("laser/greyCurvePointCount");
const QString kMarkStartInputPort = QStringLiteral("io/markStartInputPort");
const QString kMarkStartInputPolarity = QStringLiteral("io/markStartInputPolarity");
const QString kMarkStartDebounceMs = QStringLiteral("io/markStartDebounceMs");
const QString kMarkAbortInputPort = QStringLiteral("io/markAbortInputPort");
const QString kMarkAbortInputPolarity = QStringLiteral("io/markAbortInputPolarity");
const QString kMarkAbortDebounceMs = QStringLiteral("io/markAbortDebounceMs");
const QString kFlyMarkInputPort = QStringLiteral("io/flyMarkInputPort");
const QString kFlyMarkInputPolarity = QStringLiteral("io/flyMarkInputPolarity");
const QString kLaserMonitorSerial = QStringLiteral("serial/laserMonitor");
const QString kGeneralSerial = QStringLiteral("serial/general");
const QString kPolygonSides = QStringLiteral("draw/polygonSides");
const QString kBezierLodSegments = QStringLiteral("draw/bezierLodSegments");

// The custom laser record, one key per stored field.
const QString kCustomLaserType = QStringLiteral("laser/custom/LASER_TYPE");
const QString kCustomAutoLatche = QStringLiteral("laser/custom/auto_latche");
const QString kCustomDaAEna = QStringLiteral("laser/custom/da_a_ena");
const QString kCustomDaBEna = QStringLiteral("laser/custom/da_b_ena");
const QString kCustomTypeD1Ena = QStringLiteral("laser/custom/type_d1_ena");
const QString kCustomTypeE1Ena = QStringLiteral("laser/custom/type_e1_ena");
const QString kCustomComLoopBack = QStringLiteral("laser/custom/com_loop_back");
const QString kCustomQPole = QStringLiteral("laser/custom/q_pole");
const QString kCustomSwByQPrr = QStringLiteral("laser/custom/laser_sw_by_q_prr");
const QString kCustomSwByEmPa = QStringLiteral("laser/custom/laser_sw_by_em_pa");
const QString kCustomOnlineDelayUs = QStringLiteral("laser/custom/online_delay_us");
constexpr int kDefaultOnlineDelayUs = 1000;

// Keys with writers of their own; save() leaves them alone.
const QString kGreyArray = QStringLiteral("laser/greyArray");
const QString kNumberSources = QStringLiteral("numbering/sources");
const QString kRecentFiles = QStringLiteral("ui/recentFiles");

bool sameValue(double a, double b)
{
    return CompareRules::shiftedEqual(a, b);
}

template <typename T>
bool sameValue(const T& a, const T& b)
{
    return a == b;
}

// qBound maps NaN to the lower bound, so a clamped value is always finite.
// A whole number written in decimal or as 0x hex; fallback when the key is
// missing, unreadable or above max.
quint64 readAuthValue(const QSettings& s, const QString& key, quint64 fallback, quint64 max)
{
    if (!s.contains(key))
        return fallback;
    bool ok = false;
    const quint64 v = s.value(key).toString().trimmed().toULongLong(&ok, 0);
    return ok && v <= max ? v : fallback;
}

double clampD(double v, double low, double high)
{
    return qBound(low, v, high);
}

int clampI(int v, int low, int high)
{
    return qBound(low, v, high);
}

int ioPortRule(int port)
{
    return (port >= -1 && port <= 23) ? port : -1;
}

int polarityRule(int polarity)
{
    return (polarity == 0 || polarity == 1) ? polarity : 0;
}

int quarterTurnRule(int deg)
{
    return (deg == 0 || deg == 90 || deg == 180 || deg == 270) ? deg : 0;
}

int syncsRule(int syncs)
{
    if (syncs <= 0)
        return 1;
    return syncs > 100 ? 100 : syncs;
}

int greyCurvePointCountRule(int n)
{
    if (n <= 1)
        return 2;
    return n > 33 ? 33 : n;
}

// A stored side below the range is taken as garbage, not as a tiny field.
double markSideOnLoad(double v)
{
    if (!(v >= 0.1))
        return 100.0;
    return v > 2000.0 ? 2000.0 : v;
}

// Only custom types (bit 15 set) belong in the custom record.
quint16 customLaserTypeRule(quint16 type)
{
    return (type & mc_laser_cfg_t::kCustomTypeFlag) ? type : mc_laser_cfg_t::kCustomTypeFlag;
}

AppSettings::GreyArray defaultGreyArray()
{
    AppSettings::GreyArray a{};
    for (int i = 0; i < AppSettings::kGreyArraySize; ++i)
        a[size_t(i)] = quint8(255 - i);
    return a;
}

QByteArray compactJson(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QJsonObject objectFromBytes(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    return doc.isObject() ? doc.object() : QJsonObject();
}

quint8 switchByte(const QSettings& s, const QString& key, bool fallback)
{
    return s.value(key, fallback).toBool() ? 1 : 0;
}

} // namespace

AppSettings* AppSettings::instance()
{
    static AppSettings settings;
    return &settings;
}

QString AppSettings::configFilePath()
{
    return AppPaths::dataPath(QStringLiteral("tarvexcfg"));
}

AppSettings::AppSettings()
{
    load();
}

void AppSettings::resetForTest()
{
    load();
}

template <typename T>
T AppSettings::read(const T& field) const
{
    QReadLocker locker(&m_lock);
    return field;
}

template <typename T>
bool AppSettings::storeIfChanged(T& field, const T& value)
{
    {
        QWriteLocker locker(&m_lock);
        if (sameValue(field, value))
            return false;
        field = value;
    }
    save();
    return true;
}

bool AppSettings::syncChecked(QSettings& s)
{
    s.sync();
    if (s.status() == QSettings::AccessError) {
        qWarning() << "[AppSettings] could not write the settings file" << s.fileName()
                   << "- the change holds until the application exits";
        return false;
    }
    return true;
}

void AppSettings::load()
{
    QSettings s(configFilePath(), QSettings::IniFormat);
    const Values d;
    Values v;

    v.uiLanguage = s.value(kUiLanguage, d.uiLanguage).toString();
    v.lockUiDuringMark = s.value(kLockUiDuringMark, d.lockUiDuringMark).toBool();
    v.freezeUiDuringMark = s.value(kFreezeUiDuringMark, d.freezeUiDuringMark).toBool();
    v.showDebugPanel = s.value(kShowDebugPanel, d.showDebugPanel).toBool();
    v.keyNudgeStepMM = clampD(s.value(kKeyNudgeStepMM, d.keyNudgeStepMM).toDouble(), 0.001, 10.0);
    v.allowRpcFullTest = s.value(kAllowRpcFullTest, d.allowRpcFullTest).toBool();

    v.circleSegments = clampI(s.value(kCircleSegments, d.circleSegments).toInt(), 0, 4096);
    v.markAreaWidth = markSideOnLoad(s.value(kMarkAreaWidth, d.markAreaWidth).toDouble());
    v.markAreaHeight = markSideOnLoad(s.value(kMarkAreaHeight, d.markAreaHeight).toDouble());
    v.galvoSwapXY = s.value(kGalvoSwapXY, d.galvoSwapXY).toBool();
    v.galvoRotationDeg = quarterTurnRule(s.value(kGalvoRotationDeg, d.galvoRotationDeg).toInt());

    v.pathMinSegmentMM = clampD(s.value(kPathMinSegmentMM, d.pathMinSegmentMM).toDouble(), 0.0, 0.5);
    v.pathSegmentCutFactor =
        clampD(s.value(kPathSegmentCutFactor, d.pathSegmentCutFactor).toDouble(), 1.0, 5.0);
    v.pathMergeMaxAngleDeg =
        clampD(s.value(kPathMergeMaxAngleDeg, d.pathMergeMaxAngleDeg).toDouble(), 0.0, 90.0);
    v.mergeCriterion = clampI(s.value(kMergeCriterion, d.mergeCriterion).toInt(), 0, 1);
    v.sagittaToleranceMM =
        clampD(s.value(kSagittaToleranceMM, d.sagittaToleranceMM).toDouble(), 0.0, 0.5);
    v.pathPrecisionEnabled = s.value(kPathPrecisionEnabled, d.pathPrecisionEnabled).toBool();
    v.pathMinSegmentFromSpeed =
        s.value(kPathMinSegmentFromSpeed, d.pathMinSegmentFromSpeed).toBool();
    v.cornerDelayEnabled = s.value(kCornerDelayEnabled, d.cornerDelayEnabled).toBool();
    v.cornerDelayThresholdDeg =
        clampD(s.value(kCornerDelayThresholdDeg, d.cornerDelayThresholdDeg).toDouble(), 0.0, 180.0);
    v.simpleMarkMode = s.value(kSimpleMarkMode, d.simpleMarkMode).toBool();
    v.markByObjectOrder = s.value(kMarkByObjectOrder, d.markByObjectOrder).toBool();
    v.geometryCacheDebounceMs =
        clampI(s.value(kGeometryCacheDebounceMs, d.geometryCacheDebounceMs).toInt(), 0, 1000);
    v.weldToleranceMM = clampD(s.value(kWeldToleranceMM, d.weldToleranceMM).toDouble(), 0.001, 1.0);
    v.cropIntersectionToleranceMM = clampD(
        s.value(kCropIntersectionToleranceMM, d.cropIntersectionToleranceMM).toDouble(), 0.001, 0.5);

    // Unsigned values keep their low bits, as the card protocol fields do.
    v.galvoCdn = quint16(s.value(kGalvoCdn, d.galvoCdn).toUInt());
    v.galvoSyncs = syncsRule(s.value(kGalvoSyncs, d.galvoSyncs).toInt());
    v.parkX = clampD(s.value(kParkX, d.parkX).toDouble(), -2000.0, 2000.0);
    v.parkY = clampD(s.value(kParkY, d.parkY).toDouble(), -2000.0, 2000.0);
    v.parkSpeed = clampD(s.value(kParkSpeed, d.parkSpeed).toDouble(), 100.0, 20000.0);
    v.preheatUs = clampI(s.value(kPreheatUs, d.preheatUs).toInt(), 0, 1000);
    v.preheatRevU8 = quint8(s.value(kPreheatRevU8, uint(d.preheatRevU8)).toUInt());
    v.redPreviewSpeed =
        clampD(s.value(kRedPreviewSpeed, d.redPreviewSpeed).toDouble(), 0.001, 200000.0);
    v.redGuideAdjustPosition = s.value(kRedGuideAdjustPosition, d.redGuideAdjustPosition).toBool();
    v.redGuideNudgeStepMM =
        clampD(s.value(kRedGuideNudgeStepMM, d.redGuideNudgeStepMM).toDouble(), 0.001, 10.0);

    v.localBindIp = s.value(kLocalBindIp, d.localBindIp).toString();
    v.controllerIp = s.value(kControllerIp, d.controllerIp).toString();
    v.controllerPort = quint16(s.value(kControllerPort, d.controllerPort).toUInt());
    v.cardAuthKeys.marker = quint16(readAuthValue(s, kCardAuthMarker, d.cardAuthKeys.marker, 0xFFFFu));
    v.cardAuthKeys.key1 = readAuthValue(s, kCardAuthKey1, d.cardAuthKeys.key1, ~quint64(0));
    v.cardAuthKeys.key2 = readAuthValue(s, kCardAuthKey2, d.cardAuthKeys.key2, ~quint64(0));
    v.rpcListenIp = s.value(kRpcListenIp, d.rpcListenIp).toString();
    v.rpcListenPort = quint16(s.value(kRpcListenPort, d.rpcListenPort).toUInt());

    v.laserType = s.value(kLaserType, d.laserType).toInt();
    v.greyCurveFilePath = s.value(kGreyCurveFile, d.greyCurveFilePath).toString();
    v.greyCurvePointCount =
        greyCurvePointCountRule(s.value(kGreyCurvePointCount, d.greyCurvePointCount).toInt());

    const QByteArray grey = s.value(kGreyArray).toByteArray();
    if (grey.size() == kGreyArraySize)
        std::memcpy(v.greyArray.data(), grey.constData(), size_t(kGreyArraySize));
    else
        v.greyArray = defaultGreyArray();

    mc_laser_cfg_t& cfg = v.laserCustomCfg;
    cfg.LASER_TYPE = customLaserTypeRule(
        quint16(s.value(kCustomLaserType, int(mc_laser_cfg_t::kCustomTypeFlag)).toInt() & 0xFFFF));
    cfg.auto_latche = switchByte(s, kCustomAutoLatche, true);
    cfg.da_a_ena = switchByte(s, kCustomDaAEna, true);
    cfg.da_b_ena = switchByte(s, kCustomDaBEna, false);
    cfg.type_d1_ena = switchByte(s, kCustomTypeD1Ena, true);
    cfg.type_e1_ena = switchByte(s, kCustomTypeE1Ena, false);
    cfg.com_loop_back = switchByte(s, kCustomComLoopBack, false);
    cfg.q_pole = switchByte(s, kCustomQPole, false);
    cfg.laser_sw_by_q_prr = switchByte(s, kCustomSwByQPrr, true);
    cfg.laser_sw_by_em_pa = switchByte(s, kCustomSwByEmPa, false);
    cfg.online_delay_us =
        quint16(clampI(s.value(kCustomOnlineDelayUs, kDefaultOnlineDelayUs).toInt(), 0, 65535));

    v.markStartInputPort = ioPortRule(s.value(kMarkStartInputPort, d.markStartInputPort).toInt());
    v.markStartInputPolarity =
        polarityRule(s.value(kMarkStartInputPolarity, d.markStartInputPolarity).toInt());
    v.markStartDebounceMs =
        clampI(s.value(kMarkStartDebounceMs, d.markStartDebounceMs).toInt(), 10, 2000);
    v.markAbortInputPort = ioPortRule(s.value(kMarkAbortInputPort, d.markAbortInputPort).toInt());
    v.markAbortInputPolarity =
        polarityRule(s.value(kMarkAbortInputPolarity, d.markAbortInputPolarity).toInt());
    v.markAbortDebounceMs =
        clampI(s.value(kMarkAbortDebounceMs, d.markAbortDebounceMs).toInt(), 10, 2000);
    v.flyMarkInputPort = ioPortRule(s.value(kFlyMarkInputPort, d.flyMarkInputPort).toInt());
    v.flyMarkInputPolarity =
        polarityRule(s.value(kFlyMarkInputPolarity, d.flyMarkInputPolarity).toInt());

    v.laserMonitorSerial =
        SerialPortConfig::fromJson(objectFromBytes(s.value(kLaserMonitorSerial).toByteArray()));
    v.generalSerial =
        SerialPortConfig::fromJson(objectFromBytes(s.value(kGeneralSerial).toByteArray()));

    // The setters' ranges apply on load too: a hand-edited file must not
    // give a polygon of no sides or a curve of no segments.
    v.polygonSides = clampI(s.value(kPolygonSides, d.polygonSides).toInt(), 3, 1024);
    v.bezierLodSegments = clampI(s.value(kBezierLodSegments, d.bezierLodSegments).toInt(), 4, 128);

    QWriteLocker locker(&m_lock);
    m_v = v;
}

void AppSettings::save()
{
    QSettings s(configFilePath(), QSettings::IniFormat);
    {
        QReadLocker locker(&m_lock);
        const Values& v = m_v;
        s.setValue(kUiLanguage, v.uiLanguage);
        s.setValue(kLockUiDuringMark, v.lockUiDuringMark);
        s.setValue(kFreezeUiDuringMark, v.freezeUiDuringMark);
        s.setValue(kShowDebugPanel, v.showDebugPanel);
        s.setValue(kKeyNudgeStepMM, v.keyNudgeStepMM);
        s.setValue(kAllowRpcFullTest, v.allowRpcFullTest);

        s.setValue(kCircleSegments, v.circleSegments);
        s.setValue(kMarkAreaWidth, v.markAreaWidth);
        s.setValue(kMarkAreaHeight, v.markAreaHeight);
        s.setValue(kGalvoSwapXY, v.galvoSwapXY);
        s.setValue(kGalvoRotationDeg, v.galvoRotationDeg);

        s.setValue(kPathMinSegmentMM, v.pathMinSegmentMM);
        s.setValue(kPathSegmentCutFactor, v.pathSegmentCutFactor);
        s.setValue(kPathMergeMaxAngleDeg, v.pathMergeMaxAngleDeg);
        s.setValue(kMergeCriterion, v.mergeCriterion);
        s.setValue(kSagittaToleranceMM, v.sagittaToleranceMM);
        s.setValue(kPathPrecisionEnabled, v.pathPrecisionEnabled);
        s.setValue(kPathMinSegmentFromSpeed, v.pathMinSegmentFromSpeed);
        s.setValue(kCornerDelayEnabled, v.cornerDelayEnabled);
        s.setValue(kCornerDelayThresholdDeg, v.cornerDelayThresholdDeg);
        s.setValue(kSimpleMarkMode, v.simpleMarkMode);
        s.setValue(kMarkByObjectOrder, v.markByObjectOrder);
        s.setValue(kGeometryCacheDebounceMs, v.geometryCacheDebounceMs);
        s.setValue(kWeldToleranceMM, v.weldToleranceMM);
        s.setValue(kCropIntersectionToleranceMM, v.cropIntersectionToleranceMM);

        // QSettings writes only int/uint as plain numbers; narrower types
        // would become opaque variant blobs.
        s.setValue(kGalvoCdn, int(v.galvoCdn));
        s.setValue(kGalvoSyncs, v.galvoSyncs);
        s.setValue(kParkX, v.parkX);
        s.setValue(kParkY, v.parkY);
        s.setValue(kParkSpeed, v.parkSpeed);
        s.setValue(kPreheatUs, v.preheatUs);
        s.setValue(kPreheatRevU8, uint(v.preheatRevU8));
        s.setValue(kRedPreviewSpeed, v.redPreviewSpeed);
        s.setValue(kRedGuideAdjustPosition, v.redGuideAdjustPosition);
        s.setValue(kRedGuideNudgeStepMM, v.redGuideNudgeStepMM);

        s.setValue(kLocalBindIp, v.localBindIp);
        s.setValue(kControllerIp, v.controllerIp);
        s.setValue(kControllerPort, int(v.controllerPort));
        s.setValue(kRpcListenIp, v.rpcListenIp);
        s.setValue(kRpcListenPort, int(v.rpcListenPort));

        s.setValue(kLaserType, v.laserType);
        const mc_laser_cfg_t& cfg = v.laserCustomCfg;
        s.setValue(kCustomLaserType, int(cfg.LASER_TYPE));
        s.setValue(kCustomAutoLatche, cfg.auto_latche != 0);
        s.setValue(kCustomDaAEna, cfg.da_a_ena != 0);
        s.setValue(kCustomDaBEna, cfg.da_b_ena != 0);
        s.setValue(kCustomTypeD1Ena, cfg.type_d1_ena != 0);
        s.setValue(kCustomTypeE1Ena, cfg.type_e1_ena != 0);
        s.setValue(kCustomComLoopBack, cfg.com_loop_back != 0);
        s.setValue(kCustomQPole, cfg.q_pole != 0);
        s.setValue(kCustomSwByQPrr, cfg.laser_sw_by_q_prr != 0);
        s.setValue(kCustomSwByEmPa, cfg.laser_sw_by_em_pa != 0);
        s.setValue(kCustomOnlineDelayUs, int(cfg.online_delay_us));
        s.setValue(kGreyCurveFile, v.greyCurveFilePath);
        s.setValue(kGreyCurvePointCount, v.greyCurvePointCount);

        s.setValue(kMarkStartInputPort, v.markStartInputPort);
        s.setValue(kMarkStartInputPolarity, v.markStartInputPolarity);
        s.setValue(kMarkStartDebounceMs, v.markStartDebounceMs);
        s.setValue(kMarkAbortInputPort, v.markAbortInputPort);
        s.setValue(kMarkAbortInputPolarity, v.markAbortInputPolarity);
        s.setValue(kMarkAbortDebounceMs, v.markAbortDebounceMs);
        s.setValue(kFlyMarkInputPort, v.flyMarkInputPort);
        s.setValue(kFlyMarkInputPolarity, v.flyMarkInputPolarity);

        s.setValue(kLaserMonitorSerial, compactJson(v.laserMonitorSerial.toJson()));
        s.setValue(kGeneralSerial, compactJson(v.generalSerial.toJson()));

        s.setValue(kPolygonSides, v.polygonSides);
        s.setValue(kBezierLodSegments, v.bezierLodSegments);
    }
    syncChecked(s);
}

// ui

QString AppSettings::uiLanguage() const { return read(m_v.uiLanguage); }

void AppSettings::setUiLanguage(const QString& language)
{
    storeIfChanged(m_v.uiLanguage, language);
}

bool AppSettings::lockUiDuringMark() const { return read(m_v.lockUiDuringMark); }

void AppSettings::setLockUiDuringMark(bool on)
{
    if (storeIfChanged(m_v.lockUiDuringMark, on))
        emit lockUiDuringMarkChanged(on);
}

bool AppSettings::freezeUiDuringMark() const { return read(m_v.freezeUiDuringMark); }

void AppSettings::setFreezeUiDuringMark(bool on)
{
    if (storeIfChanged(m_v.freezeUiDuringMark, on))
        emit freezeUiDuringMarkChanged(on);
}

bool AppSettings::showDebugPanel() const { return read(m_v.showDebugPanel); }

void AppSettings::setShowDebugPanel(bool on)
{
    if (storeIfChanged(m_v.showDebugPanel, on))
        emit showDebugPanelChanged(on);
}

double AppSettings::keyNudgeStepMM() const { return read(m_v.keyNudgeStepMM); }

void AppSettings::setKeyNudgeStepMM(double mm)
{
    const double v = clampD(mm, 0.001, 10.0);
    if (storeIfChanged(m_v.keyNudgeStepMM, v))
        emit keyNudgeStepChanged(v);
}

QStringList AppSettings::recentFiles() const
{
    QSettings s(configFilePath(), QSettings::IniFormat);
    return s.value(kRecentFiles).toStringList();
}

void AppSettings::setRecentFiles(const QStringList& files)
{
    QStringList list;
    for (const QString& entry : files) {
        if (list.size() >= kRecentFilesMax)
            break;
        if (entry.isEmpty())
            continue;
        const QString path = QFileInfo(entry).absoluteFilePath();
        if (path.isEmpty() || list.contains(path))
            continue;
        list.append(path);
    }

    QSettings s(configFilePath(), QSettings::IniFormat);
    if (s.value(kRecentFiles).toStringList() == list)
        return;
    s.setValue(kRecentFiles, list);
    // The list lives in the file only: a failed write changed nothing.
    if (syncChecked(s))
        emit recentFilesChanged();
}

// rpc

bool AppSettings::allowRpcFullTest() const { return read(m_v.allowRpcFullTest); }

void AppSettings::setAllowRpcFullTest(bool on)
{
    if (storeIfChanged(m_v.allowRpcFullTest, on))
        emit allowRpcFullTestChanged(on);
}

// geometry

int AppSettings::circleSegments() const { return read(m_v.circleSegments); }

void AppSettings::setCircleSegments(int n)
{
    const int v = clampI(n, 0, 4096);
    if (storeIfChanged(m_v.circleSegments, v))
        emit circleSegmentsChanged(v);
}

double AppSettings::markAreaWidth() const { return read(m_v.markAreaWidth); }
double AppSettings::markAreaHeight() const { return read(m_v.markAreaHeight); }

void AppSettings::setMarkAreaWidth(double w)
{
    const double v = clampD(w, 0.1, 2000.0);
    if (storeIfChanged(m_v.markAreaWidth, v))
        emit markAreaSizeChanged(v, markAreaHeight());
}

void AppSettings::setMarkAreaHeight(double h)
{
    const double v = clampD(h, 0.1, 2000.0);
    if (storeIfChanged(m_v.markAreaHeight, v))
        emit markAreaSizeChanged(markAreaWidth(), v);
}

void AppSettings::setMarkAreaSize(double w, double h)
{
    const double cw = clampD(w, 0.1, 2000.0);
    const double ch = clampD(h, 0.1, 2000.0);
    {
        QWriteLocker locker(&m_lock);
        if (sameValue(m_v.markAreaWidth, cw) && sameValue(m_v.markAreaHeight, ch))
            return;
        m_v.markAreaWidth = cw;
        m_v.markAreaHeight = ch;
    }
    save();
    emit markAreaSizeChanged(cw, ch);
}

bool AppSettings::galvoSwapXY() const { return read(m_v.galvoSwapXY); }

void AppSettings::setGalvoSwapXY(bool on)
{
    if (storeIfChanged(m_v.galvoSwapXY, on))
        emit galvoSwapXYChanged(on);
}

int AppSettings::galvoRotationDeg() const { return read(m_v.galvoRotationDeg); }

void AppSettings::setGalvoRotationDeg(int deg)
{
    const int v = quarterTurnRule(((deg % 360) + 360) % 360);
    if (storeIfChanged(m_v.galvoRotationDeg, v))
        emit galvoRotationDegChanged(v);
}

// path

double AppSettings::pathMinSegmentMM() const { return read(m_v.pathMinSegmentMM); }

void AppSettings::setPathMinSegmentMM(double mm)
{
    if (storeIfChanged(m_v.pathMinSegmentMM, clampD(mm, 0.0, 0.5)))
        emit pathPrecisionChanged();
}

double AppSettings::pathSegmentCutFactor() const { return read(m_v.pathSegmentCutFactor); }

void AppSettings::setPathSegmentCutFactor(double factor)
{
    if (storeIfChanged(m_v.pathSegmentCutFactor, clampD(factor, 1.0, 5.0)))
        emit pathPrecisionChanged();
}

double AppSettings::pathMergeMaxAngleDeg() const { return read(m_v.pathMergeMaxAngleDeg); }

void AppSettings::setPathMergeMaxAngleDeg(double deg)
{
    if (storeIfChanged(m_v.pathMergeMaxAngleDeg, clampD(deg, 0.0, 90.0)))
        emit pathPrecisionChanged();
}

int AppSettings::mergeCriterion() const { return read(m_v.mergeCriterion); }

void AppSettings::setMergeCriterion(int criterion)
{
    if (storeIfChanged(m_v.mergeCriterion, clampI(criterion, 0, 1)))
        emit pathPrecisionChanged();
}

double AppSettings::sagittaToleranceMM() const { return read(m_v.sagittaToleranceMM); }

void AppSettings::setSagittaToleranceMM(double mm)
{
    if (storeIfChanged(m_v.sagittaToleranceMM, clampD(mm, 0.0, 0.5)))
        emit pathPrecisionChanged();
}

bool AppSettings::pathPrecisionEnabled() const { return read(m_v.pathPrecisionEnabled); }

void AppSettings::setPathPrecisionEnabled(bool on)
{
    if (storeIfChanged(m_v.pathPrecisionEnabled, on))
        emit pathPrecisionEnableChanged();
}

bool AppSettings::pathMinSegmentFromSpeed() const { return read(m_v.pathMinSegmentFromSpeed); }

void AppSettings::setPathMinSegmentFromSpeed(bool on)
{
    if (storeIfChanged(m_v.pathMinSegmentFromSpeed, on))
        emit pathPrecisionChanged();
}

bool AppSettings::cornerDelayEnabled() const { return read(m_v.cornerDelayEnabled); }

void AppSettings::setCornerDelayEnabled(bool on)
{
    if (storeIfChanged(m_v.cornerDelayEnabled, on))
        emit cornerDelayFilterChanged();
}

double AppSettings::cornerDelayThresholdDeg() const { return read(m_v.cornerDelayThresholdDeg); }

void AppSettings::setCornerDelayThresholdDeg(double deg)
{
    if (storeIfChanged(m_v.cornerDelayThresholdDeg, clampD(deg, 0.0, 180.0)))
        emit cornerDelayFilterChanged();
}

bool AppSettings::simpleMarkMode() const { return read(m_v.simpleMarkMode); }

void AppSettings::setSimpleMarkMode(bool on)
{
    if (storeIfChanged(m_v.simpleMarkMode, on))
        emit simpleMarkModeChanged(on);
}

bool AppSettings::markByObjectOrder() const { return read(m_v.markByObjectOrder); }

void AppSettings::setMarkByObjectOrder(bool on)
{
    if (storeIfChanged(m_v.markByObjectOrder, on))
        emit markByObjectOrderChanged(on);
}

int AppSettings::geometryCacheDebounceMs() const { return read(m_v.geometryCacheDebounceMs); }

void AppSettings::setGeometryCacheDebounceMs(int ms)
{
    storeIfChanged(m_v.geometryCacheDebounceMs, clampI(ms, 0, 1000));
}

double AppSettings::weldToleranceMM() const { return read(m_v.weldToleranceMM); }

void AppSettings::setWeldToleranceMM(double mm)
{
    const double v = clampD(mm, 0.001, 1.0);
    if (storeIfChanged(m_v.weldToleranceMM, v))
        emit weldToleranceChanged(v);
}

double AppSettings::cropIntersectionToleranceMM() const
{
    return read(m_v.cropIntersectionToleranceMM);
}

void AppSettings::setCropIntersectionToleranceMM(double mm)
{
    const double v = clampD(mm, 0.001, 0.5);
    if (storeIfChanged(m_v.cropIntersectionToleranceMM, v))
        emit cropIntersectionToleranceChanged(v);
}

// galvo

quint16 AppSettings::galvoCdn() const { return read(m_v.galvoCdn); }

void AppSettings::setGalvoCdn(quint16 cdn)
{
    if (storeIfChanged(m_v.galvoCdn, cdn))
        emit galvoCdnChanged(cdn);
}

int AppSettings::galvoSyncs() const { return read(m_v.galvoSyncs); }

void AppSettings::setGalvoSyncs(int syncs)
{
    const int v = syncsRule(syncs);
    if (storeIfChanged(m_v.galvoSyncs, v))
        emit galvoSyncsChanged(v);
}

double AppSettings::parkPointX() const { return read(m_v.parkX); }
double AppSettings::parkPointY() const { return read(m_v.parkY); }

void AppSettings::setParkPoint(double x, double y)
{
    const double cx = clampD(x, -2000.0, 2000.0);
    const double cy = clampD(y, -2000.0, 2000.0);
    {
        QWriteLocker locker(&m_lock);
        if (sameValue(m_v.parkX, cx) && sameValue(m_v.parkY, cy))
            return;
        m_v.parkX = cx;
        m_v.parkY = cy;
    }
    save();
    emit parkPointChanged(cx, cy);
}

void AppSettings::setParkPointX(double x)
{
    setParkPoint(x, parkPointY());
}

void AppSettings::setParkPointY(double y)
{
    setParkPoint(parkPointX(), y);
}

double AppSettings::parkSpeed() const { return read(m_v.parkSpeed); }

void AppSettings::setParkSpeed(double mmps)
{
    const double v = clampD(mmps, 100.0, 20000.0);
    if (storeIfChanged(m_v.parkSpeed, v))
        emit parkSpeedChanged(v);
}

int AppSettings::preheatUs() const { return read(m_v.preheatUs); }

void AppSettings::setPreheatUs(int us)
{
    const int v = clampI(us, 0, 1000);
    if (storeIfChanged(m_v.preheatUs, v))
        emit preheatUsChanged(v);
}

quint8 AppSettings::preheatRevU8() const { return read(m_v.preheatRevU8); }

void AppSettings::setPreheatRevU8(quint8 v)
{
    if (storeIfChanged(m_v.preheatRevU8, v))
        emit preheatRevU8Changed(v);
}

double AppSettings::redPreviewSpeed() const { return read(m_v.redPreviewSpeed); }

void AppSettings::setRedPreviewSpeed(double mmps)
{
    const double v = clampD(mmps, 0.001, 200000.0);
    if (storeIfChanged(m_v.redPreviewSpeed, v))
        emit redPreviewSpeedChanged(v);
}

bool AppSettings::redGuideAdjustPosition() const { return read(m_v.redGuideAdjustPosition); }

void AppSettings::setRedGuideAdjustPosition(bool on)
{
    if (storeIfChanged(m_v.redGuideAdjustPosition, on))
        emit redGuideAdjustPositionChanged(on);
}

double AppSettings::redGuideNudgeStepMM() const { return read(m_v.redGuideNudgeStepMM); }

void AppSettings::setRedGuideNudgeStepMM(double mm)
{
    const double v = clampD(mm, 0.001, 10.0);
    if (storeIfChanged(m_v.redGuideNudgeStepMM, v))
        emit redGuideNudgeStepChanged(v);
}

// network

QString AppSettings::localBindIp() const { return read(m_v.localBindIp); }

void AppSettings::setLocalBindIp(const QString& ip)
{
    if (storeIfChanged(m_v.localBindIp, ip))
        emit networkSettingsChanged();
}

QString AppSettings::controllerIp() const { return read(m_v.controllerIp); }

CardAuth::Keys AppSettings::cardAuthKeys() const { return read(m_v.cardAuthKeys); }

void AppSettings::setControllerIp(const QString& ip)
{
    if (storeIfChanged(m_v.controllerIp, ip))
        emit networkSettingsChanged();
}

quint16 AppSettings::controllerPort() const { return read(m_v.controllerPort); }

void AppSettings::setControllerPort(quint16 port)
{
    if (storeIfChanged(m_v.controllerPort, port))
        emit networkSettingsChanged();
}

QString AppSettings::rpcListenIp() const { return read(m_v.rpcListenIp); }

void AppSettings::setRpcListenIp(const QString& ip)
{
    if (storeIfChanged(m_v.rpcListenIp, ip))
        emit rpcSettingsChanged(rpcListenIp(), rpcListenPort());
}

quint16 AppSettings::rpcListenPort() const { return read(m_v.rpcListenPort); }

void AppSettings::setRpcListenPort(quint16 port)
{
    if (storeIfChanged(m_v.rpcListenPort, port))
        emit rpcSettingsChanged(rpcListenIp(), rpcListenPort());
}

// laser

int AppSettings::laserType() const { return read(m_v.laserType); }

void AppSettings::setLaserType(int type)
{
    if (storeIfChanged(m_v.laserType, type))
        emit laserTypeChanged(type);
}

mc_laser_cfg_t AppSettings::laserCustomCfg() const { return read(m_v.laserCustomCfg); }

void AppSettings::setLaserCustomCfg(const mc_laser_cfg_t& cfg)
{
    // The load rule applies here too, so what is stored now is what the next
    // start reads back.
    {
        QWriteLocker locker(&m_lock);
        m_v.laserCustomCfg = cfg;
        m_v.laserCustomCfg.LASER_TYPE = customLaserTypeRule(cfg.LASER_TYPE);
    }
    save();
}

QString AppSettings::greyCurveFilePath() const { return read(m_v.greyCurveFilePath); }

void AppSettings::setGreyCurveFilePath(const QString& path)
{
    storeIfChanged(m_v.greyCurveFilePath, path);
}

int AppSettings::greyCurvePointCount() const { return read(m_v.greyCurvePointCount); }

void AppSettings::setGreyCurvePointCount(int n)
{
    storeIfChanged(m_v.greyCurvePointCount, greyCurvePointCountRule(n));
}

AppSettings::GreyArray AppSettings::greyArray() const { return read(m_v.greyArray); }

void AppSettings::setGreyArray(const GreyArray& array)
{
    {
        QWriteLocker locker(&m_lock);
        m_v.greyArray = array;
        m_v.greyArrayUnsaved = true;
    }
    emit greyArrayChanged();
}

void AppSettings::flushGreyArray()
{
    GreyArray array;
    {
        QReadLocker locker(&m_lock);
        if (!m_v.greyArrayUnsaved)
            return;
        array = m_v.greyArray;
    }
    QSettings s(configFilePath(), QSettings::IniFormat);
    s.setValue(kGreyArray,
               QByteArray(reinterpret_cast<const char*>(array.data()), kGreyArraySize));
    // A failed write keeps the array unsaved, so the next flush tries again.
    if (!syncChecked(s))
        return;
    QWriteLocker locker(&m_lock);
    if (m_v.greyArray == array)
        m_v.greyArrayUnsaved = false;
}

bool AppSettings::hasSavedGreyArray() const
{
    QSettings s(configFilePath(), QSettings::IniFormat);
    return s.contains(kGreyArray);
}

// io

int AppSettings::markStartInputPort() const { return read(m_v.markStartInputPort); }

void AppSettings::setMarkStartInputPort(int port)
{
    if (storeIfChanged(m_v.markStartInputPort, ioPortRule(port)))
        emit ioTriggerSettingsChanged();
}

int AppSettings::markStartInputPolarity() const { return read(m_v.markStartInputPolarity); }

void AppSettings::setMarkStartInputPolarity(int polarity)
{
    if (storeIfChanged(m_v.markStartInputPolarity, polarityRule(polarity)))
        emit ioTriggerSettingsChanged();
}

int AppSettings::markStartDebounceMs() const { return read(m_v.markStartDebounceMs); }

void AppSettings::setMarkStartDebounceMs(int ms)
{
    if (storeIfChanged(m_v.markStartDebounceMs, clampI(ms, 10, 2000)))
        emit ioTriggerSettingsChanged();
}

int AppSettings::markAbortInputPort() const { return read(m_v.markAbortInputPort); }

void AppSettings::setMarkAbortInputPort(int port)
{
    if (storeIfChanged(m_v.markAbortInputPort, ioPortRule(port)))
        emit ioTriggerSettingsChanged();
}

int AppSettings::markAbortInputPolarity() const { return read(m_v.markAbortInputPolarity); }

void AppSettings::setMarkAbortInputPolarity(int polarity)
{
    if (storeIfChanged(m_v.markAbortInputPolarity, polarityRule(polarity)))
        emit ioTriggerSettingsChanged();
}

int AppSettings::markAbortDebounceMs() const { return read(m_v.markAbortDebounceMs); }

void AppSettings::setMarkAbortDebounceMs(int ms)
{
    if (storeIfChanged(m_v.markAbortDebounceMs, clampI(ms, 10, 2000)))
        emit ioTriggerSettingsChanged();
}

int AppSettings::flyMarkInputPort() const { return read(m_v.flyMarkInputPort); }

void AppSettings::setFlyMarkInputPort(int port)
{
    if (storeIfChanged(m_v.flyMarkInputPort, ioPortRule(port)))
        emit ioTriggerSettingsChanged();
}

int AppSettings::flyMarkInputPolarity() const { return read(m_v.flyMarkInputPolarity); }

void AppSettings::setFlyMarkInputPolarity(int polarity)
{
    if (storeIfChanged(m_v.flyMarkInputPolarity, polarityRule(polarity)))
        emit ioTriggerSettingsChanged();
}

// serial

SerialPortConfig AppSettings::laserMonitorSerial() const { return read(m_v.laserMonitorSerial); }

void AppSettings::setLaserMonitorSerial(const SerialPortConfig& cfg)
{
    if (storeIfChanged(m_v.laserMonitorSerial, cfg))
        emit laserMonitorSerialChanged();
}

SerialPortConfig AppSettings::generalSerial() const { return read(m_v.generalSerial); }

void AppSettings::setGeneralSerial(const SerialPortConfig& cfg)
{
    if (storeIfChanged(m_v.generalSerial, cfg))
        emit generalSerialChanged();
}

// draw

int AppSettings::polygonSides() const { return read(m_v.polygonSides); }

void AppSettings::setPolygonSides(int n)
{
    const int v = clampI(n, 3, 1024);
    if (storeIfChanged(m_v.polygonSides, v))
        emit polygonSidesChanged(v);
}

int AppSettings::bezierLodSegments() const { return read(m_v.bezierLodSegments); }

void AppSettings::setBezierLodSegments(int n)
{
    const int v = clampI(n, 4, 128);
    if (storeIfChanged(m_v.bezierLodSegments, v))
        emit bezierLodSegmentsChanged(v);
}

// numbering

QJsonObject AppSettings::numberSourceConfigs() const
{
    QSettings s(configFilePath(), QSettings::IniFormat);
    return objectFromBytes(s.value(kNumberSources).toByteArray());
}

QJsonObject AppSettings::numberSourceConfig(const QString& name) const
{
    return numberSourceConfigs().value(name).toObject();
}

void AppSettings::setNumberSourceConfigs(const QJsonObject& all)
{
    QSettings s(configFilePath(), QSettings::IniFormat);
    s.setValue(kNumberSources, compactJson(all));
    // The definitions live in the file only: a failed write changed nothing.
    if (syncChecked(s))
        emit numberSourceConfigsChanged();
}

void AppSettings::setNumberSourceConfig(const QString& name, const QJsonObject& cfg)
{
    QJsonObject all = numberSourceConfigs();
    all.insert(name, cfg);
    setNumberSourceConfigs(all);
}

void AppSettings::removeNumberSourceConfig(const QString& name)
{
    QJsonObject all = numberSourceConfigs();
    if (!all.contains(name))
        return;
    all.remove(name);
    setNumberSourceConfigs(all);
}
