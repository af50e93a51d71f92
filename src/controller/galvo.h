#pragma once

#include <QString>
#include <QtGlobal>
#include <memory>

class FThetaCorrector;
class FThetaTable;

// The scanner head: turns mark-area millimetres (origin at the centre, x to
// the right, y downwards) into the DA codes the card writes to the two axes.
// The 16-bit mapping applies, in this order, the mounting rotation, the
// optional field correction and the optional axis exchange; the 20-bit one is
// the plain mapping correction tables are built from.
class Galvo
{
public:
    static constexpr double kDefaultFieldSize = 148.0;
    static constexpr quint16 kCentre16 = 32768;
    static constexpr quint16 kMax16 = 65535;
    static constexpr quint32 kCentre20 = 524288;
    static constexpr quint32 kMax20 = 1048575;

    virtual ~Galvo();

    virtual QString displayName() const = 0;
    virtual quint16 mmToDa16X(double mm) const;
    virtual quint16 mmToDa16Y(double mm) const;

    // A size of 0 or below is not stored.
    void setFieldSize(double size);
    void setFieldSize(double width, double height);
    // Normalised into 0..359; anything but 0, 90, 180 or 270 stores 0.
    void setRotationDeg(int deg);

    // Uncorrected 20-bit codes; rotation, exchange and correction ignored.
    void mapToDa16Raw(double x, double y, quint32& codeX, quint32& codeY) const;
    // first goes into the packets' X channel, second into Y.
    void mapToDa16(double x, double y, quint16& first, quint16& second) const;

    double fieldSizeX = kDefaultFieldSize;
    double fieldSizeY = kDefaultFieldSize;
    bool swapXY = false;
    int rotationDeg = 0;
    int syncs = 14;
    quint16 cdn = 4;
    double parkX = 0.0;
    double parkY = 0.0;
    double parkSpeed = 2000.0; // mm/s
    // The correction is in force only while both are set.
    std::shared_ptr<FThetaTable> fthetaTable;
    std::shared_ptr<FThetaCorrector> fthetaCorrector;
};

class GalvoFactory
{
public:
    // Every type builds the default head for now.
    static std::unique_ptr<Galvo> create(int type);
    // An independent head with the same settings (the correction pair is
    // shared, not copied).
    static std::unique_ptr<Galvo> copyOf(const Galvo& head);
};
