#pragma once
// An ordered list of pointers that appends and takes out any element in constant time, for the
// owned components of a component and the children of a scene object:
//
//   struct TItem { std::uint32_t slot; };
//   struct TItemSlot { static std::uint32_t& Of(TItem* i) { return i->slot; } };
//   TSlotList<TItem, TItemSlot> list;
//   list.Append(a); list.Append(b); list.Append(c);
//   list.Remove(b);          // leaves a hole where b was
//   list.At(1);              // c: the holes are squeezed out first
//
// Each element remembers its slot (Slot::Of). Taking one out leaves a hole; the holes are
// squeezed out, renumbering the slots, when an index is asked for or when they outnumber the
// elements, so every operation costs the same per element however many there are. A walk over
// the list (ForEach, or a TPin held by the caller) keeps the slots still: elements may be taken
// out meanwhile (they are skipped) and are never moved.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/KeptStorage.h"

namespace vantor {

template <class T, class Slot>
class TSlotList {
public:
    // Large lists keep their storage for the next large list (see TKeptStorage).
    using TStorage = std::vector<T*, TKeptAllocator<T*>>;

    // Keeps the slots from being renumbered while held.
    class TPin {
    public:
        explicit TPin(const TSlotList& list) : list_(list) { ++list_.pins_; }
        ~TPin() { --list_.pins_; }
        TPin(const TPin&) = delete;
        TPin& operator=(const TPin&) = delete;

    private:
        const TSlotList& list_;
    };

    std::size_t Count() const { return slots_.size() - holes_; }
    bool Empty() const { return Count() == 0; }

    void Append(T* item) {
        Slot::Of(item) = static_cast<std::uint32_t>(slots_.size());
        slots_.push_back(item);
    }

    // Puts item at index (0 ... Count()), moving the ones from there on by one.
    void Insert(std::size_t index, T* item) {
        Squeeze();
        slots_.insert(slots_.begin() + static_cast<std::ptrdiff_t>(index), item);
        Renumber(index);
    }

    // item must be in the list.
    void Remove(T* item) {
        std::uint32_t& slot = Slot::Of(item);
        slots_[slot] = nullptr;
        ++holes_;
        if (pins_ != 0) return;
        while (!slots_.empty() && slots_.back() == nullptr) {
            slots_.pop_back();
            --holes_;
        }
        if (holes_ > 16 && holes_ > Count()) Squeeze();
    }

    bool Holds(const T* item, std::uint32_t slot) const { return slot < slots_.size() && slots_[slot] == item; }

    // The element at index 0 ... Count() - 1.
    T* At(std::size_t index) const {
        if (holes_ == 0) return slots_[index];
        if (Squeeze()) return slots_[index];
        for (T* item : slots_)
            if (item != nullptr && index-- == 0) return item;
        return nullptr;
    }

    std::size_t IndexOf(const T* item) const {
        const std::uint32_t slot = Slot::Of(const_cast<T*>(item));
        if (holes_ == 0 || Squeeze()) return slot;
        std::size_t index = 0;
        for (std::uint32_t i = 0; i < slot; ++i)
            if (slots_[i] != nullptr) ++index;
        return index;
    }

    T* Last() const {
        for (std::size_t i = slots_.size(); i-- > 0;)
            if (slots_[i] != nullptr) return slots_[i];
        return nullptr;
    }

    // The elements in order with no holes; valid until the list changes.
    const TStorage& Dense() const {
        if (holes_ != 0 && !Squeeze()) {
            scratch_.clear();
            for (T* item : slots_)
                if (item != nullptr) scratch_.push_back(item);
            return scratch_;
        }
        return slots_;
    }

    // Calls f on every element in order (or from the last with reverse), also while f takes
    // elements out (they are skipped when not reached yet); elements appended meanwhile are not
    // visited.
    template <class F>
    void ForEach(F&& f, bool reverse = false) const {
        TPin pin(*this);
        const std::size_t n = slots_.size();
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t i = reverse ? n - 1 - k : k;
            if (i < slots_.size() && slots_[i] != nullptr) f(slots_[i]);
        }
    }

private:
    // Squeezes the holes out unless pinned; answers whether the slots are now dense.
    bool Squeeze() const {
        if (holes_ == 0) return true;
        if (pins_ != 0) return false;
        std::size_t to = 0;
        for (T* item : slots_)
            if (item != nullptr) slots_[to++] = item;
        slots_.resize(to);
        holes_ = 0;
        Renumber(0);
        return true;
    }

    void Renumber(std::size_t from) const {
        for (std::size_t i = from; i < slots_.size(); ++i) Slot::Of(slots_[i]) = static_cast<std::uint32_t>(i);
    }

    mutable TStorage slots_;
    mutable std::size_t holes_ = 0;
    mutable int pins_ = 0;
    mutable TStorage scratch_;
};

} // namespace vantor
