/*
 * A plain value snapshot of the laser, passed by value from the monitor's statusUpdated signal to
 * the dialog, which keeps a copy of the last one. The numbers beside the fields are the reply
 * codes they are read from. Every number starts at 0 and every flag at false, so a value not
 * reported yet looks the same as a reported zero; a reader that must tell them apart needs its own
 * test, such as prrRangeMax > 0.
 */
#pragma once

#include <QMetaType>
#include <QString>

// What the laser source last reported; every field comes from one reply code.
struct NuvLaserStatus
{
    // Device information
    QString deviceId; // 1
    QString serialNumber; // 2
    QString firmwareVersion; // 3
    QString vendor; // 99
    // The dialog splits this on ";" and drops empty and repeated parts before offering the widths
    // for selection.
    QString pulseWidthList; // 51, values joined with ";"
    QString reply60; // 60
    quint16 maxPrepump = 0; // 63
    // Not a value from the device: the dialog fills its identity, mode and option texts just from
    // a status that has this set.
    bool deviceInfoRoundDone = false;

    // 4: alarm word
    bool brAlarm = false;
    bool tempAlarm1 = false;
    bool tempAlarm2 = false;
    bool sysAlarm = false;
    bool powerAlarm1 = false;
    bool powerAlarm2 = false;
    bool statusBit7 = false;
    bool ready = false;

    // 11: state word
    bool eStop = false;
    bool stateBit1 = false;
    bool stateBit2 = false;
    bool stateBit3 = false;
    bool stateBit4 = false;
    bool guideOn = false;
    bool emissionOn = false;
    bool stateBit11 = false;
    bool stateBit12 = false;
    bool stateBit13 = false;
    bool stateBit14 = false;
    bool stateBit15 = false;
    bool stateBit16 = false;

    float moduleTemp = 0; // 5, °C
    float remoteHeadTemp = 0; // 19, °C
    float mainVoltage = 0; // 21, V
    float auxVoltage = 0; // 22, V
    quint32 brCount = 0; // 12
    quint32 sessionBrCount = 0; // 13
    float powerPercent = 0; // 34, %
    float value33 = 0; // 33
    float pulseEnergy = 0; // 36, mJ
    float prrKhz = 0; // 38, kHz
    quint16 pulseWidthNs = 0; // 48, ns
    quint16 prepump = 0; // 65

    // Nominal parameters
    float nominalAvgPower = 0; // 14, W
    quint32 nominalPulseWidth = 0; // 15, ns
    float nominalPulseEnergy = 0; // 16, mJ
    float nominalPeakPower = 0; // 17, kW
    float prrRangeMin = 0; // 18, kHz
    float prrRangeMax = 0;
    float extPrrRangeMin = 0; // 46, kHz
    float extPrrRangeMax = 0;

    quint16 modeWord = 0; // 23
    quint16 value27 = 0; // 27
    bool modeDb25 = false;
    bool modeRs232 = false;
    bool modeEStopPin = false;
    bool modeGuidePin = false;
    bool modeAdjPulse = false;
    bool modeExtPrr = false;
    bool modeJumpPrr = false;
    bool modeBs1 = false;
    bool modeBs = false;
    bool modeManualPrepump = false;

    quint16 optionsWord = 0; // 25 or 52
    bool optionBit0 = false;
    bool optionRs232 = false;
    bool optionExtPrr = false;
    bool optionAdjPulse = false;
    bool optionPwrMon = false;
    bool optionRemoteAmp = false;
    bool optionGuide = false;
    bool optionHc = false;
    bool optionBs1 = false;
    bool optionBs = false;
    bool optionManualPrepump = false;
};

// Registers the struct with Qt's meta-type system, so that it can be stored in a QVariant.
Q_DECLARE_METATYPE(NuvLaserStatus)
