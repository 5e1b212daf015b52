#include "viewer/GLCadencer.h"

#include "context/GLCrossPlatform.h"
#include "platform/Application.h"
#include "scene/Scene.h"
#include "scene/ScopedValue.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace vantor {

namespace {

// Days between the day the date-time scale counts from and the Unix epoch.
constexpr double kDateTimeEpochDays = 25569.0;

// Read once at start; 0 would mean that the system has no such counter.
const int64_t kCounterFrequency = PerformanceFrequency();

// The handler of the cmASAP cadencers: a hidden window that posts itself a tick message after
// each pass, with a 1 ms timer that takes over when the ticks come too fast.
class TASAPHandler {
public:
    TASAPHandler();
    ~TASAPHandler();
    TASAPHandler(const TASAPHandler&) = delete;
    TASAPHandler& operator=(const TASAPHandler&) = delete;

    XWindow Handle() const { return window_.Handle(); }
    bool ThrottleTimerRunning() const { return throttle_timer_ != 0; }

private:
    void HandleMessage(TMessage& message);

    TMessageWindow window_;
    int fast_repeat_count_ = 0;
    uintptr_t throttle_timer_ = 0;
};

// Plain pointers: freed when the last cadencer leaves, never by the exit of the process (the
// application object they use may be gone by then).
std::vector<TGLCadencer*>* AsapCadencers = nullptr;
TASAPHandler* AsapHandler = nullptr;
bool AsapBusy = false;

void FreeHandlerAndList() {
    delete AsapHandler;
    AsapHandler = nullptr;
    delete AsapCadencers;
    AsapCadencers = nullptr;
}

const uint32_t TickMessage = CadencerTickMessage();

bool ListHolds(const TGLCadencer* cadencer) {
    return AsapCadencers &&
           std::find(AsapCadencers->begin(), AsapCadencers->end(), cadencer) != AsapCadencers->end();
}

// Frees the list and the handler when no cadencer is left in it. Not while the handler is
// handling a message: it packs the list itself at the end.
void ReleaseHandlerWhenUnused() {
    if (AsapBusy || !AsapCadencers) return;
    if (std::any_of(AsapCadencers->begin(), AsapCadencers->end(),
                    [](TGLCadencer* c) { return c != nullptr; }))
        return;
    FreeHandlerAndList();
}

TASAPHandler::TASAPHandler() : window_([this](TMessage& m) { HandleMessage(m); }) {
    Application().PostMessage(window_.Handle(), TickMessage);
}

TASAPHandler::~TASAPHandler() {
    if (throttle_timer_ != 0) Application().KillTimer(window_.Handle(), throttle_timer_);
}

void TASAPHandler::HandleMessage(TMessage& message) {
    message.Result = 0;
    const bool timer = message.Msg == WM_TIMER;
    if (timer) {
        Application().KillTimer(window_.Handle(), throttle_timer_);
        throttle_timer_ = 0;
        fast_repeat_count_ = 0;
    } else if (message.Time == GetTickCount()) {
        // Ticks that come back within the same millisecond, thousands of times in a row: let a
        // 1 ms timer pace them.
        if (++fast_repeat_count_ > 5000) {
            if (throttle_timer_ == 0) throttle_timer_ = Application().SetTimer(window_.Handle(), 1, 1);
            fast_repeat_count_ = 0;
        }
    } else {
        fast_repeat_count_ = 0;
    }
    if (throttle_timer_ != 0 || AsapBusy) return;
    if (!timer && message.Msg != TickMessage) return;

    {
        TScopedValue<bool> busy(AsapBusy, true);
        // Indices, not iterators: a tick may append cadencers while it processes messages.
        for (size_t i = AsapCadencers ? AsapCadencers->size() : 0; i-- > 0;) {
            TGLCadencer* cadencer = (*AsapCadencers)[i];
            if (!cadencer || cadencer->Mode() != cmASAP || !cadencer->Enabled() ||
                cadencer->TickDepth() != 0)
                continue;
            if (Application().Terminated()) {
                cadencer->SetEnabled(false);
                continue;
            }
            try {
                cadencer->Tick();
            } catch (const std::exception& e) {
                Application().HandleException(e);
                // The cadencer may have gone while the error was shown.
                if (ListHolds(cadencer)) cadencer->SetEnabled(false);
            }
        }
        if (AsapCadencers)
            std::erase(*AsapCadencers, nullptr);
    }
    if (!AsapCadencers || AsapCadencers->empty()) {
        // Frees this handler: nothing of it may be touched afterwards.
        FreeHandlerAndList();
        return;
    }
    Application().PostMessage(window_.Handle(), TickMessage);
}

} // namespace

uint32_t CadencerTickMessage() { return Application().RegisterWindowMessage("TickGLCadencer"); }

bool AsapHandlerExists() { return AsapHandler != nullptr; }

XWindow AsapHandlerWindow() { return AsapHandler ? AsapHandler->Handle() : 0; }

bool AsapThrottleTimerRunning() { return AsapHandler && AsapHandler->ThrottleTimerRunning(); }

const TClassInfo& TGLCadencer::StaticClass() {
    static const TClassInfo info =
        DefineClass<TGLCadencer, TComponent>("TGLCadencer", [](TClassBuilder<TGLCadencer>& b) {
            b.Component("Scene", &TGLCadencer::Scene, &TGLCadencer::SetScene);
            b.Boolean("Enabled", &TGLCadencer::Enabled, &TGLCadencer::SetEnabled).Default(true);
            b.Enumeration("TimeReference", &TGLCadencer::TimeReference,
                          &TGLCadencer::SetTimeReference)
                .Default(cmPerformanceCounter);
            b.Double("TimeMultiplier", &TGLCadencer::TimeMultiplier,
                     &TGLCadencer::SetTimeMultiplier)
                .Default(1.0);
            b.Double("MaxDeltaTime", &TGLCadencer::MaxDeltaTime, &TGLCadencer::SetMaxDeltaTime);
            b.Double("MinDeltaTime", &TGLCadencer::MinDeltaTime, &TGLCadencer::SetMinDeltaTime);
            b.Double("FixedDeltaTime", &TGLCadencer::FixedDeltaTime,
                     &TGLCadencer::SetFixedDeltaTime);
            b.Enumeration("Mode", &TGLCadencer::Mode, &TGLCadencer::SetMode)
                .Default(cmASAP);
            b.Integer("SleepLength", &TGLCadencer::SleepLength, &TGLCadencer::SetSleepLength)
                .Default(-1);
            b.Event("OnProgress", &TGLCadencer::OnProgress);
        });
    return info;
}

static TClassRegistration registration(TGLCadencer::StaticClass());

TGLCadencer::TGLCadencer(TComponent* owner) : TComponent(owner) {
    time_reference_ = cmPerformanceCounter;
    paused_at_ = ReadClock();
    time_origin_ = paused_at_;
    time_multiplier_ = 1;
    sleep_length_ = -1;
    SetMode(cmASAP);
    SetEnabled(true);
}

TGLCadencer::~TGLCadencer() {
    // Freeing a cadencer inside its own cycle is a programming error, but a destructor cannot
    // raise it: the running Ticks learn of it through their guards and raise it themselves.
    LeaveSchedule();
    if (scene_) RemoveFreeNotification(scene_);
}

double TGLCadencer::ReadClock() const {
    switch (time_reference_) {
    case cmRTC: {
        using namespace std::chrono;
        double seconds = duration<double>(system_clock::now().time_since_epoch()).count();
        return seconds + kDateTimeEpochDays * 86400.0;
    }
    case cmPerformanceCounter:
        if (kCounterFrequency > 0) return double(PerformanceCounter()) / double(kCounterFrequency);
        // Without a counter the millisecond tick count serves (it wraps after 49 days).
        return GetTickCount() / 1000.0;
    case cmExternal:
        return latest_time_;
    }
    return latest_time_;
}

double TGLCadencer::ComputeTime() {
    latest_time_ = (ReadClock() - time_origin_) * time_multiplier_;
    return latest_time_;
}

bool TGLCadencer::InAsapSchedule() const { return ListHolds(this); }

void TGLCadencer::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (Designing()) return;
    if (enabled_)
        time_origin_ = ReadClock() + time_origin_ - paused_at_;
    else
        paused_at_ = ReadClock();
    UpdateSchedule();
}

void TGLCadencer::SetScene(TVantor* scene) {
    if (scene == scene_) return;
    if (scene_) RemoveFreeNotification(scene_);
    scene_ = scene;
    if (scene_) FreeNotification(scene_);
    UpdateSchedule();
}

void TGLCadencer::SetTimeMultiplier(double multiplier) {
    if (multiplier == time_multiplier_) return;
    if (multiplier == 0) {
        multiplier_before_pause_ = time_multiplier_;
        SetEnabled(false);
    } else {
        const double r = ReadClock();
        if (time_multiplier_ == 0) {
            SetEnabled(true);
            time_origin_ = r - (r - time_origin_) * multiplier_before_pause_ / multiplier;
        } else {
            time_origin_ = r - (r - time_origin_) * time_multiplier_ / multiplier;
        }
    }
    time_multiplier_ = multiplier;
}

void TGLCadencer::SetMode(TGLCadencerMode mode) {
    if (mode == mode_) return;
    if (mode_ != cmManual) LeaveSchedule();
    mode_ = mode;
    UpdateSchedule();
}

void TGLCadencer::Loaded() {
    TComponent::Loaded();
    UpdateSchedule();
}

void TGLCadencer::Notification(TComponent* component, TOperation operation) {
    if (operation == opRemove && component == scene_) SetScene(nullptr);
    TComponent::Notification(component, operation);
}

void TGLCadencer::UpdateSchedule() {
    if (IsLoading()) return;
    if ((mode_ == cmASAP || mode_ == cmApplicationIdle) && !Designing() && scene_ && enabled_)
        JoinSchedule();
    else
        LeaveSchedule();
}

void TGLCadencer::JoinSchedule() {
    switch (mode_) {
    case cmASAP:
        if (!AsapCadencers) AsapCadencers = new std::vector<TGLCadencer*>();
        if (!ListHolds(this)) {
            AsapCadencers->push_back(this);
            if (!AsapHandler) AsapHandler = new TASAPHandler();
        }
        break;
    case cmApplicationIdle:
        Application().OnIdle = [this](TObject* sender, bool& done) { IdleTick(sender, done); };
        break;
    case cmManual:
        break;
    }
}

void TGLCadencer::LeaveSchedule() {
    switch (mode_) {
    case cmASAP:
        if (AsapCadencers) {
            std::replace(AsapCadencers->begin(), AsapCadencers->end(), this,
                         static_cast<TGLCadencer*>(nullptr));
            ReleaseHandlerWhenUnused();
        }
        break;
    case cmApplicationIdle:
        Application().OnIdle = nullptr;
        break;
    case cmManual:
        break;
    }
}

void TGLCadencer::IdleTick(TObject*, bool& done) {
    Tick();
    done = false;
}

void TGLCadencer::Tick() {
    if (tick_depth_ < 0) return;
    TFreeGuard guard(free_watch_);
    // Inside a cycle of its own already when called from OnProgress.
    const bool nested = tick_depth_ != 0;
    if (enabled_) {
        if (sleep_length_ >= 0) SleepMilliseconds(uint32_t(sleep_length_));
        if (mode_ == cmASAP) {
            Application().ProcessMessages();
            // The messages may have freed this cadencer (a misuse only inside a cycle), or
            // taken it out of the schedule.
            if (guard.Freed() && nested) RaiseAssertion(kGLCadencerUnit, kFreedInCycle);
            if (guard.Freed() || !ListHolds(this)) return;
        }
    }
    TScopedValue<int32_t> depth(tick_depth_, tick_depth_ + 1, guard.Freed());
    if (!enabled_) return;

    double new_time = ComputeTime();
    double delta_time = new_time - last_step_time_;
    if (delta_time < min_delta_time_ || delta_time < fixed_delta_time_) return;
    if (max_delta_time_ > 0 && delta_time > max_delta_time_) {
        time_origin_ += (delta_time - max_delta_time_) / time_multiplier_;
        delta_time = max_delta_time_;
        new_time = last_step_time_ + delta_time;
    }
    double remaining = delta_time;
    const double step = fixed_delta_time_ > 0 ? fixed_delta_time_ : delta_time;
    while (remaining >= step) {
        last_step_time_ += step;
        if (scene_ && step != 0) {
            TScopedValue<int32_t> advancing(tick_depth_, -tick_depth_, guard.Freed());
            scene_->Progress(step, last_step_time_);
        }
        if (guard.Freed()) RaiseAssertion(kGLCadencerUnit, kFreedInCycle);
        if (OnProgress && !Designing()) OnProgress(this, step, new_time);
        if (guard.Freed()) RaiseAssertion(kGLCadencerUnit, kFreedInCycle);
        if (step > 0)
            remaining -= step;
        else
            break;
    }
}

} // namespace vantor
