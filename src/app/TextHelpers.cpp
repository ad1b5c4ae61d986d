#include "app/TextHelpers.h"

#include <cstring>

Text concatTexts(std::initializer_list<std::string_view> parts)
{
    std::size_t length = 0;
    for (std::string_view part : parts)
        length += part.size();
    Text joined;
    joined.reserve(length);
    for (std::string_view part : parts)
        if (!part.empty())  // an absent part has no data pointer to append from
            joined.append(part.data(), part.size());
    return joined;
}

int compareTexts(std::string_view a, std::string_view b)
{
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    // memcmp takes each byte as unsigned char: 0x80 and above sort after ASCII.
    const int byBytes = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
    if (byBytes != 0)
        return byBytes < 0 ? -1 : 1;
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}
