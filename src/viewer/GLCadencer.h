#pragma once
// The cadencer: a non-visual component that turns the passing of time into progress steps for a
// scene. Cycles are started by the application (cmManual), by a tick message that a hidden window
// posts to itself again and again (cmASAP), or by the application's idle event
// (cmApplicationIdle).

#include "platform/Component.h"
#include "platform/EnumInfo.h"
#include "platform/FreeGuard.h"
#include "platform/XDisplay.h"
#include "platform/Properties.h"
#include "scene/GLMisc.h"

#include <cstdint>

namespace vantor {

class TVantor;

inline constexpr const char* kGLCadencerUnit = "GLCadencer";

VANTOR_ENUM(TGLCadencerMode, std::uint8_t, cmManual, cmASAP, cmApplicationIdle);
VANTOR_ENUM(TGLCadencerTimeReference, std::uint8_t, cmRTC, cmPerformanceCounter, cmExternal);


class TGLCadencer : public TComponent {
public:
    VANTOR_CLASS(TGLCadencer)

    explicit TGLCadencer(TComponent* owner);
    ~TGLCadencer() override;

    TVantor* Scene() const { return scene_; }
    void SetScene(TVantor* scene);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    TGLCadencerTimeReference TimeReference() const { return time_reference_; }
    void SetTimeReference(TGLCadencerTimeReference reference) { time_reference_ = reference; }
    double TimeMultiplier() const { return time_multiplier_; }
    void SetTimeMultiplier(double multiplier);
    double MaxDeltaTime() const { return max_delta_time_; }
    void SetMaxDeltaTime(double v) { max_delta_time_ = v; }
    double MinDeltaTime() const { return min_delta_time_; }
    void SetMinDeltaTime(double v) { min_delta_time_ = v; }
    double FixedDeltaTime() const { return fixed_delta_time_; }
    void SetFixedDeltaTime(double v) { fixed_delta_time_ = v; }
    TGLCadencerMode Mode() const { return mode_; }
    void SetMode(TGLCadencerMode mode);
    // Milliseconds slept at the start of every enabled cycle; below 0: no sleep.
    int SleepLength() const { return sleep_length_; }
    void SetSleepLength(int milliseconds) { sleep_length_ = milliseconds; }

    TGLProgressEvent OnProgress;

    // One cycle: reads the clock and hands out the steps the elapsed time makes.
    void Tick();
    // The idle-event handler of cmApplicationIdle: a cycle, and more idle calls wanted.
    void IdleTick(TObject* sender, bool& done);
    // The raw clock in seconds.
    double ReadClock() const;
    // The produced time: (clock - origin) x multiplier, remembered as the latest time.
    double ComputeTime();

    // The latest produced time. With cmExternal it is also the clock: whoever drives the
    // cadencer sets it before each cycle.
    double CurrentTime() const { return latest_time_; }
    void SetCurrentTime(double time) { latest_time_ = time; }
    // The clock reading of produced time 0, and the time of the last step handed out.
    double TimeOrigin() const { return time_origin_; }
    double LastStepTime() const { return last_step_time_; }
    // Nesting depth of Tick; negative while the scene is being advanced.
    int TickDepth() const { return tick_depth_; }
    // What Tick raises when the cadencer was freed inside its own cycle.
    static constexpr const char* kFreedInCycle = "A cadencer cannot be freed inside its own cycle";

    void Loaded() override;
    void Notification(TComponent* component, TOperation operation) override;

    // Whether the cadencer is in the list of cadencers driven by tick messages.
    bool InAsapSchedule() const;

private:
    bool Designing() const { return ComponentState().Contains(csDesigning); }
    void UpdateSchedule();
    void JoinSchedule();
    void LeaveSchedule();

    TVantor* scene_ = nullptr;
    bool enabled_ = false;
    TGLCadencerTimeReference time_reference_ = cmPerformanceCounter;
    double time_multiplier_ = 1;
    double max_delta_time_ = 0;
    double min_delta_time_ = 0;
    double fixed_delta_time_ = 0;
    TGLCadencerMode mode_ = cmManual;
    int sleep_length_ = -1;

    double time_origin_ = 0;
    double last_step_time_ = 0;
    double paused_at_ = 0;
    double multiplier_before_pause_ = 0;
    double latest_time_ = 0;
    std::int32_t tick_depth_ = 0;
    TFreeWatch free_watch_;
};

// The message number registered under "TickGLCadencer".
std::uint32_t CadencerTickMessage();
// Whether the handler of the cmASAP cadencers (its hidden window and list) exists, and the
// window its tick messages go to (0 when none).
bool AsapHandlerExists();
XWindow AsapHandlerWindow();
// Whether the handler's 1 ms throttle timer runs.
bool AsapThrottleTimerRunning();

} // namespace vantor
