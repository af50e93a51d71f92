#pragma once

// The mode rig with the mode as a table value and operations that return
// what the SDK answered.
#include "sdk/sdkmoderig.h"

#include <QMetaType>
#include <utility>

namespace SdkDualMode {

enum class Mode { Local, Remote };

inline const char* modeName(Mode mode)
{
    return mode == Mode::Local ? "local" : "remote";
}

class Rig : public SdkModeRig
{
public:
    explicit Rig(Mode mode)
        : SdkModeRig(mode == Mode::Remote)
    {
    }

    // The operation's result; its default when a remote call did not end.
    template <typename Op>
    auto run(Op op) -> decltype(op(std::declval<TarvexSDK&>()))
    {
        decltype(op(std::declval<TarvexSDK&>())) result{};
        if (!SdkModeRig::run([&](TarvexSDK& sdk) { result = op(sdk); }))
            qWarning("remote operation did not finish");
        return result;
    }
};

} // namespace SdkDualMode

Q_DECLARE_METATYPE(SdkDualMode::Mode)
