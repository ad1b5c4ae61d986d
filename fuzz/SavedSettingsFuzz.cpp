// libFuzzer target over the client's saved settings: any bytes as Default.rdp, decoded and parsed
// the way the host import does. The decoded text never holds a zero byte and is valid CP936; the
// parse finds only what its lines say; nothing may crash or hang.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/Codepage.h"
#include "sessions/SavedSettings.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

bool isPart(std::string_view text, const Text& part) { return text.find(part) != std::string_view::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const Text text = rdp::decodeSavedSettings(bytes);
    check(text.find('\0') == Text::npos);
    std::u16string decoded;
    check(platform::cp936ToUtf16(text, decoded));
    // Every code unit after the mark gives at least one byte.
    check(text.size() >= (size - (size >= 2 && data[0] == 0xFF && data[1] == 0xFE ? 2 : 0)) / 4);

    const rdp::SavedSettings found = rdp::parseSavedSettings(text);
    check(!found.host || found.port);
    if (found.host) {
        check(found.host->find(':') == Text::npos);
        check(isPart(text, "full address:s:" + *found.host));
    }
    if (found.port) check(found.port->find(':') == Text::npos);
    if (found.account) check(isPart(text, *found.account));
    check(found.summary.size() <= text.size() * 2 + 32);

    // The parse takes any bytes, not only decoded ones.
    rdp::parseSavedSettings(bytes);
    return 0;
}
