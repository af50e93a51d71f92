#include "platform/processtuning.h"

namespace {

ProcessTuning*& installedTuning()
{
    static ProcessTuning* tuning = nullptr;
    return tuning;
}

} // namespace

ProcessTuning::~ProcessTuning() = default;

ProcessTuning& ProcessTuning::instance()
{
    static ProcessTuning defaultTuning;
    ProcessTuning* installed = installedTuning();
    return installed ? *installed : defaultTuning;
}

void ProcessTuning::install(ProcessTuning* tuning)
{
    installedTuning() = tuning;
}

// The system timer already ticks finely enough here, the scheduler needs no
// priority class, and fontconfig finds the fonts without a folder.
void ProcessTuning::beginTimerResolution() {}
void ProcessTuning::endTimerResolution() {}
void ProcessTuning::raiseProcessPriority() {}
void ProcessTuning::useSystemFontFolder() {}
