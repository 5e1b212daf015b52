#pragma once
// A small set of enumerators, stored as bits: the published set properties and the flag sets of
// the engine (traits, change flags, component state) are made of it.

#include <cstdint>
#include <initializer_list>
#include <type_traits>

namespace vantor {

template <class E>
class TSet {
    static_assert(std::is_enum_v<E>, "TSet holds enumerators");

public:
    using value_type = E;

    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> members) {
        for (E e : members) bits_ |= Bit(e);
    }

    static constexpr TSet FromBits(std::uint64_t bits) {
        TSet s;
        s.bits_ = bits;
        return s;
    }
    constexpr std::uint64_t Bits() const { return bits_; }

    constexpr bool Contains(E e) const { return (bits_ & Bit(e)) != 0; }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr TSet& Include(E e) {
        bits_ |= Bit(e);
        return *this;
    }
    constexpr TSet& Exclude(E e) {
        bits_ &= ~Bit(e);
        return *this;
    }

    constexpr TSet operator|(TSet o) const { return FromBits(bits_ | o.bits_); }
    constexpr TSet operator&(TSet o) const { return FromBits(bits_ & o.bits_); }
    constexpr TSet operator-(TSet o) const { return FromBits(bits_ & ~o.bits_); }
    constexpr TSet& operator|=(TSet o) {
        bits_ |= o.bits_;
        return *this;
    }
    constexpr TSet& operator-=(TSet o) {
        bits_ &= ~o.bits_;
        return *this;
    }
    constexpr bool operator==(const TSet&) const = default;

private:
    static constexpr std::uint64_t Bit(E e) {
        return std::uint64_t{1} << static_cast<std::uint64_t>(e);
    }
    std::uint64_t bits_ = 0;
};

} // namespace vantor
