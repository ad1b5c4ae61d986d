// UTF-16 <-> UTF-8 at the terminal edge of corvalt-mdb. The engine hands out exactly the code
// units a file holds, so output must survive unpaired surrogates (they become U+FFFD).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvalt::mdb {

std::string toUtf8(std::u16string_view text);
// nullopt when the bytes are not well-formed UTF-8 (overlong forms and encoded surrogates included).
std::optional<std::u16string> fromUtf8(std::string_view bytes);

}  // namespace corvalt::mdb
