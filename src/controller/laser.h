#pragma once

#include "controller/cardrecords.h"
#include "sequence/marksequence.h"
#include "settings/appsettings.h"

#include <QList>
#include <QReadWriteLock>
#include <QString>
#include <memory>

// The laser source behind the card: turns a segment's laser parameters into
// the 32-byte laser operation every vector packet carries, decides which
// packet of a segment takes the laser-on, corner, laser-off and jump delays,
// holds the grey array for bitmap dots and offers hooks around a job and
// around each packet the socket worker writes.
//
// Threads: the builders are const and run on the build and GUI threads, the
// hooks on the socket thread. The grey array is the only state shared with a
// writer: readers take greyLock shared around one read, the controller's
// setter replaces the array under it exclusively.
class Laser
{
public:
    using GreyArray = AppSettings::GreyArray;
    static constexpr quint16 kDefaultPulseNs = 200;

    virtual ~Laser();

    virtual QString displayName() const = 0;
    virtual void onMarkStart();
    virtual void onMarkEnd();
    virtual void onMarkAborted();
    // False keeps the packet from being written.
    virtual bool prepareLaserPacket(mc_inp_t& packet, const StaPack_t& lastStatus);
    virtual void afterLaserPacket(const mc_inp_t& packet);

    // first/last: the packet's place in the segment; laserOn: the laser state
    // before the packet; offAtEnd: the laser goes off at the segment's end.
    virtual mc_laser_op_t makeLaserOp(const MarkSequence::Segment& seg, bool first, bool last, bool jump,
                                      bool auxiliary, bool laserOn, bool offAtEnd, bool simple) const;
    virtual mc_laser_op_t makeDotOp(const MarkSequence::Segment& seg, bool laserOn, bool simple) const;
    // A dwell with the laser off, keeping the previous operation's parameters.
    virtual mc_laser_op_t makeDelayOp(int delayUs, const mc_laser_op_t* previous) const;

    quint16 type = 0;
    QString name;
    quint16 defaultPulseNs = kDefaultPulseNs;
    GreyArray greyArray; // power byte per grey level
    mutable QReadWriteLock greyLock;

protected:
    Laser(quint16 type, const QString& name);

private:
    mc_laser_op_t commonOp(const MarkSequence::Segment& seg) const;
};

class LaserFactory
{
public:
    static std::unique_ptr<Laser> create(quint16 type);
    static QList<quint16> supportedTypes();
};
