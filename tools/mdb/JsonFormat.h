// How corvalt-mdb prints values: one JSON value per column, chosen so that every stored value can
// be read back exactly (shortest round-trip numbers, exact decimals, lowercase hex for bytes).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "jet/TableDef.h"
#include "jet/Value.h"

namespace corvalt::mdb {

void appendJsonString(std::string& out, std::u16string_view text);
void appendJsonString(std::string& out, std::string_view utf8);

std::string formatDouble(double value);  // shortest round-trip form, non-finite as a JSON string
std::string formatSingle(float value);
std::string formatCurrency(const jet::Currency& value);  // always four decimals
std::string formatDecimal(const jet::Decimal& value);    // exactly `scale` decimals
// "YYYY-MM-DD HH:MM:SS" (a quoted JSON string); dates outside years 1-9999 as the plain day count.
std::string formatDateTime(const jet::DateTime& value);
std::string formatGuid(const jet::Guid& value);  // {xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}, unquoted
std::string formatHex(std::span<const std::uint8_t> bytes);

// The JSON text of one column value.
void appendValue(std::string& out, const jet::Value& value);

// One row as a JSON object, keys = column names in column order.
void appendRow(std::string& out, const std::vector<jet::Column>& columns, const std::vector<jet::Value>& values);

}  // namespace corvalt::mdb
