#pragma once
// Scope guards: what a scope sets up is undone when it ends, also when an error leaves it.

#include <utility>

namespace vantor {

// Runs an action when the scope ends: `TScopeExit popMatrix([] { glPopMatrix(); });`.
template <class F> class TScopeExit {
public:
    explicit TScopeExit(F action) : action_(std::move(action)) {}
    ~TScopeExit() { action_(); }
    TScopeExit(const TScopeExit&) = delete;
    TScopeExit& operator=(const TScopeExit&) = delete;

private:
    F action_;
};

// Sets a field for the lifetime of a scope and puts the old value back when the scope ends.
template <class V> class TScopedValue {
public:
    TScopedValue(V& field, V value) : field_(field), saved_(field) { field_ = value; }
    // Only restores: the caller may change the field meanwhile.
    explicit TScopedValue(V& field) : field_(field), saved_(field) {}
    // Leaves the field alone at the end when ownerGone is true by then: the object that held the
    // field was freed inside the scope.
    TScopedValue(V& field, V value, const bool& ownerGone)
        : field_(field), saved_(field), owner_gone_(&ownerGone) {
        field_ = value;
    }
    ~TScopedValue() {
        if (!owner_gone_ || !*owner_gone_) field_ = saved_;
    }
    TScopedValue(const TScopedValue&) = delete;
    TScopedValue& operator=(const TScopedValue&) = delete;

private:
    V& field_;
    V saved_;
    const bool* owner_gone_ = nullptr;
};

} // namespace vantor
