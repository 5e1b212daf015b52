// The tagged binary archive encoding: TBinaryWriter, TBinaryReader and the 80-bit float format.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <istream>
#include <ostream>

#include "lists/PersistentClasses.h"

namespace vantor {

namespace {

// Strings and raw blocks are read in pieces of at most this size, so that a length read from an
// archive allocates no more than the data that actually follows it.
constexpr std::size_t kReadChunk = 64 * 1024;

// Writes the low sizeof(T) bytes, least significant first. Converting to the unsigned type first
// makes the right shifts well defined for negative values, so -2 as int16 becomes FE FF.
template <class T>
void PutLittleEndian(std::ostream& stream, T value) {
    std::uint8_t bytes[sizeof(T)];
    auto u = static_cast<std::make_unsigned_t<T>>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<std::uint8_t>(u >> (8 * i));
    stream.write(reinterpret_cast<const char*>(bytes), sizeof(T));
}

// UTF-16 little-endian to our 8-bit strings (UTF-8); a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const std::string& bytes) {
    std::string out;
    // Only whole 16-bit units are counted, so an odd trailing byte is ignored.
    const std::size_t n = bytes.size() / 2;
    auto unit = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[2 * i])) |
               static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[2 * i + 1])) << 8;
    };
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t u = unit(i);
        // A high surrogate followed by a low one forms one code point, and the low unit is
        // skipped: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < n && unit(i + 1) >= 0xDC00 && unit(i + 1) < 0xE000) {
            AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u < 0xE000) {
            // Reached by a high surrogate with no low one after it, and by a low surrogate on its
            // own.
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

} // namespace

// ---- 80-bit extended floats

void DoubleToExtended(double value, std::uint8_t bytes[10]) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const std::uint16_t sign = (bits >> 63) ? 0x8000 : 0;
    const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    std::uint64_t mantissa = 0;
    std::uint16_t biased = 0;
    if (exponent == 0x7FF) {
        biased = 0x7FFF;
        // Infinity keeps only the integer bit; a non-number keeps its payload and quiet bit.
        mantissa = (std::uint64_t{1} << 63) | (fraction << 11);
    } else if (exponent != 0) {
        // The exponent loses the double bias of 1023 and takes the extended bias of 16383. The
        // 52-bit fraction moves up under an explicit integer bit, so 1.0 (exponent 1023) gets
        // biased 0x3FFF and mantissa 0x8000000000000000.
        biased = static_cast<std::uint16_t>(exponent - 1023 + 16383);
        mantissa = (std::uint64_t{1} << 63) | (fraction << 11);
    } else if (fraction != 0) {
        // A double subnormal is a normal extended number.
        const int msb = 63 - std::countl_zero(fraction);
        // The highest set bit becomes the integer bit, and the exponent drops by the same shift.
        // The smallest subnormal (fraction 1, msb 0) gets mantissa 1 << 63 and biased 16383 - 1074
        // = 15309, which is still 2^-1074.
        mantissa = fraction << (63 - msb);
        biased = static_cast<std::uint16_t>(msb - 1074 + 16383);
    }
    // Zero leaves mantissa and biased at 0, so only the sign survives and -0.0 stays negative.
    // Bytes 0 to 7 hold the mantissa, low byte first; bytes 8 and 9 hold the sign and exponent.
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(mantissa >> (8 * i));
    const std::uint16_t top = sign | biased;
    bytes[8] = static_cast<std::uint8_t>(top);
    bytes[9] = static_cast<std::uint8_t>(top >> 8);
}

double ExtendedToDouble(const std::uint8_t bytes[10]) {
    std::uint64_t mantissa = 0;
    for (int i = 0; i < 8; ++i) mantissa |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    // The shift of bytes[9] happens in int, so the high byte is kept until the result is narrowed.
    const std::uint16_t top = static_cast<std::uint16_t>(bytes[8] | (bytes[9] << 8));
    const bool negative = (top & 0x8000) != 0;
    const int biased = top & 0x7FFF;
    double result;
    if (biased == 0x7FFF) {
        // The integer bit plays no part here. A zero fraction is an infinity, and the sign is
        // applied at the end.
        const std::uint64_t fraction = mantissa & ~(std::uint64_t{1} << 63);
        if (fraction == 0) {
            result = HUGE_VAL;
        } else {
            // The top 52 fraction bits become the double's payload. The quiet bit is forced on, so
            // the result is still a non-number even when those top bits are all zero.
            const std::uint64_t payload = (fraction >> 11) | (std::uint64_t{1} << 51);
            result = std::bit_cast<double>((std::uint64_t{0x7FF} << 52) | payload);
        }
    } else if (mantissa == 0) {
        // A zero significand means zero whatever the exponent is, and this covers biased 0 with
        // mantissa 0 as well.
        result = 0.0;
    } else {
        // Denormals (biased 0) share the exponent of the smallest normal number.
        const int exponent = (biased == 0 ? 1 : biased) - 16383 - 63;
        // Split the significand so that its conversion to double is exact before scaling.
        const double high = std::ldexp(static_cast<double>(mantissa >> 32), exponent + 32);
        // Each half has at most 32 bits and converts exactly, so only the final addition rounds.
        // For 1.0 the exponent is -63 and the high half is 2^31, which is scaled by 2^-31 to 1.
        // Exponents beyond the double range make ldexp give infinity or zero.
        const double low = std::ldexp(static_cast<double>(mantissa & 0xFFFFFFFFu), exponent);
        result = high + low;
    }
    // The sign is applied last, so -0.0 and negative infinity come out right.
    return negative ? -result : result;
}

// ---- TBinaryWriter

std::unique_ptr<TVirtualWriter> TBinaryWriter::Create(std::ostream& stream) {
    return std::make_unique<TBinaryWriter>(stream);
}

void TBinaryWriter::PutTag(std::uint8_t tag) { Stream().put(static_cast<char>(tag)); }

void TBinaryWriter::PutRaw(const void* bytes, std::size_t count) {
    Stream().write(static_cast<const char*>(bytes), static_cast<std::streamsize>(count));
}

void TBinaryWriter::PutInteger(std::int32_t value) {
    // The range checks pick the narrowest tag. 100 is written as atInt8 plus one byte, 200 as
    // atInt16 plus C8 00, and 40000 as atInt32 plus four bytes.
    if (value >= -128 && value <= 127) {
        PutTag(atInt8);
        PutLittleEndian(Stream(), static_cast<std::int8_t>(value));
    } else if (value >= -32768 && value <= 32767) {
        PutTag(atInt16);
        PutLittleEndian(Stream(), static_cast<std::int16_t>(value));
    } else {
        PutTag(atInt32);
        PutLittleEndian(Stream(), value);
    }
}

void TBinaryWriter::PutBoolean(bool value) { PutTag(value ? atTrue : atFalse); }

void TBinaryWriter::PutString(const std::string& value) {
    // Lengths up to 255 fit the one-byte atString header, and longer ones use atLongString with a
    // four-byte little-endian length. The bytes follow unchanged, with no terminator.
    if (value.size() <= 255) {
        PutTag(atString);
        PutLittleEndian(Stream(), static_cast<std::uint8_t>(value.size()));
    } else {
        PutTag(atLongString);
        PutLittleEndian(Stream(), static_cast<std::int32_t>(value.size()));
    }
    PutRaw(value.data(), value.size());
}

void TBinaryWriter::PutFloat(double value) {
    std::uint8_t bytes[10];
    DoubleToExtended(value, bytes);
    PutTag(atExtended);
    PutRaw(bytes, sizeof bytes);
}

void TBinaryWriter::PutListStart() { PutTag(atListStart); }
void TBinaryWriter::PutListEnd() { PutTag(atListEnd); }

// ---- TBinaryReader

std::unique_ptr<TVirtualReader> TBinaryReader::Create(std::istream& stream) {
    return std::make_unique<TBinaryReader>(stream);
}

void TBinaryReader::ReadTypeError() const {
    throw EReadError(std::string(ReaderClassName()) + ", read type error");
}

void TBinaryReader::GetRaw(void* bytes, std::size_t count) {
    // An empty block leaves the stream untouched, so reading an empty string at the very end of
    // the data does not fail.
    if (count == 0) return;
    Stream().read(static_cast<char*>(bytes), static_cast<std::streamsize>(count));
    // A short read, whether from end of data or a stream error, throws instead of returning
    // partial bytes.
    if (static_cast<std::size_t>(Stream().gcount()) != count) throw EReadError("Stream read error");
}

std::uint8_t TBinaryReader::GetTag() {
    std::uint8_t tag;
    GetRaw(&tag, 1);
    return tag;
}

std::uint8_t TBinaryReader::PeekTag() {
    // peek consumes nothing, so the next Get call reads the same tag. End of data is raised as an
    // error instead of being returned as a tag value.
    const auto c = Stream().peek();
    if (c == std::char_traits<char>::eof()) throw EReadError("Stream read error");
    return static_cast<std::uint8_t>(c);
}

std::int32_t TBinaryReader::GetInteger() {
    // The tag gives the width that PutInteger chose. Any other tag, such as a string where a
    // number is expected, raises the read type error.
    switch (GetTag()) {
    case atInt8: {
        std::uint8_t b[1];
        GetRaw(b, 1);
        // Casting through int8_t sign-extends, so byte FF reads as -1.
        return static_cast<std::int8_t>(b[0]);
    }
    case atInt16: {
        std::uint8_t b[2];
        GetRaw(b, 2);
        // The bytes are put together in int and then narrowed, so 7F FF reads as -129.
        return static_cast<std::int16_t>(b[0] | (b[1] << 8));
    }
    case atInt32: {
        std::uint8_t b[4];
        GetRaw(b, 4);
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                                         static_cast<std::uint32_t>(b[2]) << 16 |
                                         static_cast<std::uint32_t>(b[3]) << 24);
    }
    default:
        // ReadTypeError never returns, so no value is needed after the switch.
        ReadTypeError();
    }
}

bool TBinaryReader::GetBoolean() {
    switch (GetTag()) {
    case atFalse: return false;
    case atTrue: return true;
    default: ReadTypeError();
    }
}

std::string TBinaryReader::GetBytes(std::int64_t count) {
    // A negative count comes from a four-byte length with its top bit set.
    if (count < 0) ReadTypeError();
    std::string result;
    // The string grows only as the bytes arrive. A count of 150000 is read in pieces of 65536,
    // 65536 and 18928, and a stream that ends early throws from GetRaw after at most one piece
    // past the real data has been allocated.
    while (static_cast<std::int64_t>(result.size()) < count) {
        const std::size_t piece = static_cast<std::size_t>(
            std::min<std::int64_t>(count - static_cast<std::int64_t>(result.size()), kReadChunk));
        const std::size_t at = result.size();
        result.resize(at + piece);
        GetRaw(result.data() + at, piece);
    }
    return result;
}

std::string TBinaryReader::GetString() {
    // The four-byte length is read as signed, so lengths of 2^31 and above arrive negative and
    // GetBytes rejects them.
    auto length32 = [this] {
        std::uint8_t b[4];
        GetRaw(b, 4);
        return static_cast<std::int64_t>(static_cast<std::int32_t>(
            static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
            static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24));
    };
    switch (GetTag()) {
    case atString: {
        std::uint8_t length;
        GetRaw(&length, 1);
        return GetBytes(length);
    }
    case atLongString:
    case atUtf8String:
        // Our strings are UTF-8 already.
        return GetBytes(length32());
    case atWideString: {
        const std::int64_t characters = length32();
        if (characters < 0) ReadTypeError();
        // Each character is one 16-bit unit. The count is at most 2^31 - 1, so doubling it cannot
        // overflow the 64-bit byte count.
        return Utf16ToUtf8(GetBytes(2 * characters));
    }
    default:
        ReadTypeError();
    }
}

double TBinaryReader::GetFloat() {
    if (GetTag() != atExtended) ReadTypeError();
    std::uint8_t bytes[10];
    GetRaw(bytes, sizeof bytes);
    return ExtendedToDouble(bytes);
}

void TBinaryReader::GetListStart() {
    if (GetTag() != atListStart) ReadTypeError();
}

void TBinaryReader::GetListEnd() {
    if (GetTag() != atListEnd) ReadTypeError();
}

// True when the next tag closes the current list. The tag is not consumed, so GetListEnd still has
// to read it.
bool TBinaryReader::AtListEnd() { return PeekTag() == atListEnd; }

} // namespace vantor
