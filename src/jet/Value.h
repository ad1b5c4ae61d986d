// A column value as the engine's API carries it. Text is UTF-16, exactly the code units the file
// holds, so every stored value round-trips.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace jet {

struct Currency {  // an integer count of 1/10,000 units
    std::int64_t units = 0;
    bool operator==(const Currency&) const = default;
};

struct DateTime {  // days since 1899-12-30, the fraction is the time of day
    double days = 0;
    bool operator==(const DateTime&) const = default;
};

struct Guid {  // the 16 bytes as stored
    std::array<std::uint8_t, 16> bytes{};
    bool operator==(const Guid&) const = default;
};

struct Decimal {  // magnitude is an unsigned 128-bit integer, value = ±magnitude / 10^scale
    bool negative = false;
    std::array<std::uint32_t, 4> magnitude{};  // least significant word first
    std::uint8_t precision = 0;
    std::uint8_t scale = 0;
    bool operator==(const Decimal&) const = default;
};

using Null = std::monostate;

// Index of each alternative is fixed: code switches on it.
using Value = std::variant<Null, bool, std::uint8_t, std::int16_t, std::int32_t, Currency, float, double, DateTime,
                           std::u16string, std::vector<std::uint8_t>, Guid, Decimal>;

inline bool isNull(const Value& v) { return std::holds_alternative<Null>(v); }

}  // namespace jet
