// Joining and comparing the program's texts. Both work on bytes only: no code page, no locale.
// A default-constructed std::string_view (no data) is the absent text, the same value as "".
#pragma once

#include <initializer_list>
#include <string_view>

#include "platform/Text.h"

// The bytes of every part one after another, no separator; always a present text.
Text concatTexts(std::initializer_list<std::string_view> parts);

template <class... Parts>
Text concatTexts(const Parts&... parts)
{
    return concatTexts({std::string_view(parts)...});
}

// Negative, 0 or positive; bytes taken as 0..255, a prefix sorts first, absent equals empty.
int compareTexts(std::string_view a, std::string_view b);
