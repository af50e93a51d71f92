#pragma once

// The mode rig with rows of their own per mode and operations that return a
// value (a remote one still runs on a second thread).
#include "sdk/sdkmoderig.h"
#include "sequence/sequencetesthelpers.h"

#include <QMetaType>
#include <QTemporaryDir>

namespace SdkModes {

enum class Mode { Local, Remote };

// Fresh settings in `dir` and the rig's window settings; once per test case.
inline void prepareProcess(const QTemporaryDir& dir)
{
    SequenceTest::useFreshSettings(dir);
    SdkModeRig::prepareSettings();
}

inline const char* modeName(Mode mode)
{
    return mode == Mode::Local ? "local" : "remote";
}

class Side : public SdkModeRig
{
public:
    explicit Side(Mode mode)
        : SdkModeRig(mode == Mode::Remote)
    {
    }

    MarkDocument& doc() { return document(); }

    // The operation's result; false in `ok` when a remote call did not end,
    // a warning when nobody asked.
    template<typename F>
    auto run(F f, bool* ok = nullptr) -> decltype(f(std::declval<TarvexSDK&>()))
    {
        decltype(f(std::declval<TarvexSDK&>())) value{};
        const bool ended = SdkModeRig::run([&](TarvexSDK& s) { value = f(s); });
        if (ok)
            *ok = ended;
        else if (!ended)
            qWarning("remote operation did not finish");
        return value;
    }
};

using Rig = Side;

} // namespace SdkModes

Q_DECLARE_METATYPE(SdkModes::Mode)
