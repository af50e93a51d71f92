#pragma once

// What the start-up asks of the operating system beyond Qt: a 1 ms system
// timer resolution while the window runs, a raised process priority, and the
// system font folder for the offscreen text-metrics report. Only Windows has
// these; on this platform each call does nothing. Tests install a double that
// records the calls.
class ProcessTuning
{
public:
    virtual ~ProcessTuning();

    // The installed tuning, or the default one.
    static ProcessTuning& instance();
    // Not owned; null puts the default back.
    static void install(ProcessTuning* tuning);

    virtual void beginTimerResolution();
    virtual void endTimerResolution();
    // Raised for the rest of the process; never restored.
    virtual void raiseProcessPriority();
    // Points the offscreen platform plugin at the system's font folder.
    virtual void useSystemFontFolder();
};
