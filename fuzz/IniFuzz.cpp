// libFuzzer target over the INI reader and writer: any file contents, looked up and stored under a
// few names, with values that reading would trim or unquote unless written in quotes. A stored value
// must read back exactly, a stored file must keep every other section's values, storing the old
// value again must give the file back byte for byte (the line kept its blanks and quotes), a file
// with a byte-order mark must keep its encoding, and nothing may crash or hang.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/IniFile.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view contents(reinterpret_cast<const char*>(data), size);
    // Names in other case, CP936 names whose second bytes are 'A', '\' and ']'.
    const std::string_view sections[] = {"config", "CONFIG", "other", "\x81\x41", "\x81\x5D", "\x81"};
    const std::string_view keys[] = {"Password", "password", "Console", "\x81\x61", "\x81\x5C"};
    struct Value {
        std::string_view text;
        // Storing the old value again gives the file back: not once quotes were added, nor after an
        // empty value left only blanks, which no longer tell where the value stood between them.
        bool restores;
    };
    const Value values[] = {{"v = \"1\" \x81\x7C", true}, {"\"", true},          {"", false},
                            {" padded\t", false},         {"\"quoted\"", false}, {"'single'", false}};
    const std::string value(values[0].text);
    for (auto section : sections)
        for (auto key : keys) {
            auto before = platform::iniLookup(contents, section, key);
            const bool restorable = before && before->find_first_of("\r\n") == std::string::npos;
            // Storing what is already there changes nothing.
            if (restorable) check(platform::iniStore(contents, section, key, *before) == std::string(contents));
            for (const Value& v : values) {
                auto stored = platform::iniStore(contents, section, key, v.text);
                if (!stored) continue;  // names the file cannot hold are refused, never half written
                check(platform::iniLookup(*stored, section, key) == v.text);
                check(platform::iniLookup(*stored, "elsewhere", key) ==
                      platform::iniLookup(contents, "elsewhere", key));
                // The line kept its blanks and quotes around the value.
                if (restorable && v.restores)
                    check(platform::iniStore(*stored, section, key, *before) == std::string(contents));
            }
        }
    // Decoded by its mark: a file without one is its own text; one that encodes back unchanged
    // keeps a stored value through its encoding.
    if (auto file = platform::iniDecode(contents)) {
        const bool same = platform::iniEncode(*file) == std::string(contents);
        if (file->encoding == platform::IniEncoding::Cp936) check(same && file->text == contents);
        if (auto stored = platform::iniStore(file->text, "config", "Password", value); stored && same) {
            auto bytes = platform::iniEncode({file->encoding, *stored});
            check(bytes.has_value());
            auto again = platform::iniDecode(*bytes);
            check(again && again->encoding == file->encoding && again->text == *stored);
            check(platform::iniLookup(again->text, "config", "Password") == value);
        }
    }
    return 0;
}
