#pragma once
// Lets code that calls out (an event handler, a message loop) learn whether the object it works
// for was freed meanwhile, so that it returns without touching the object again.
//
//   class TThing { ... TFreeWatch free_watch_; };       // a member of the object
//   void TThing::Fire() {
//       TFreeGuard guard(free_watch_);                  // on the stack, around the call out
//       if (OnSomething) OnSomething(this);
//       if (guard.Freed()) return;                      // the handler freed this object
//       ...
//   }

namespace vantor {

class TFreeGuard;

class TFreeWatch {
public:
    TFreeWatch() = default;
    ~TFreeWatch();
    TFreeWatch(const TFreeWatch&) = delete;
    TFreeWatch& operator=(const TFreeWatch&) = delete;

    // Whether a guard on it is running (the object is inside one of its own calls out).
    bool Guarded() const { return innermost_ != nullptr; }

private:
    friend class TFreeGuard;
    TFreeGuard* innermost_ = nullptr;
};

// Guards nest (a handler may run a message loop that calls out again); every one of them learns
// of the free.
// The watch points at a guard on the stack only while that guard lives: its destructor takes it
// out again (the compiler cannot see that and would warn of a dangling pointer).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
class TFreeGuard {
public:
    explicit TFreeGuard(TFreeWatch& watch) : watch_(watch), outer_(watch.innermost_) {
        watch.innermost_ = this;
    }
    ~TFreeGuard() {
        if (!freed_) watch_.innermost_ = outer_;
    }
    TFreeGuard(const TFreeGuard&) = delete;
    TFreeGuard& operator=(const TFreeGuard&) = delete;

    // A reference stays valid after the object is gone (it lives in the guard).
    const bool& Freed() const { return freed_; }

private:
    friend class TFreeWatch;
    TFreeWatch& watch_;
    TFreeGuard* outer_;
    bool freed_ = false;
};
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

inline TFreeWatch::~TFreeWatch() {
    for (TFreeGuard* guard = innermost_; guard; guard = guard->outer_) guard->freed_ = true;
}

} // namespace vantor
