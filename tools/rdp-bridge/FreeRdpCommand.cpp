/*
 * Finds the FreeRDP executable, builds its argument list and scans what it prints for a refused
 * certificate. The lookup takes the override or the default name and hands it to the PATH search.
 * The watcher carries state from call to call, so chunks must be fed in the order they were
 * printed.
 */
#include "FreeRdpCommand.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace bridge {
namespace {

bool isExecutableFile(const std::string& path) {
    struct stat info;
    // A directory can pass the X_OK test too, so the regular-file check must stay.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string onPath(const std::string& name) {
    if (name.find('/') != std::string::npos) return isExecutableFile(name) ? name : std::string();
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (true) {
        const std::size_t colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);  // empty: the working directory
        std::string candidate(folder.empty() ? std::string_view(".") : folder);
        candidate.append("/").append(name);
        if (isExecutableFile(candidate)) return candidate;
        if (colon == std::string_view::npos) return {};
        rest.remove_prefix(colon + 1);
    }
}

const char* const kRefusalMarkers[] = {
    "certificate not trusted, aborting",
    "Host key verification failed",
    "has changed!!!",
};
// Must be at least one less than the length of the longest marker, which now has 33 characters;
// check it when a marker is added.
constexpr std::size_t kLongestMarker = 40;

}  // namespace

std::string findFreeRdp() {
    const char* override = std::getenv(kFreeRdpOverride);
    return onPath(override && override[0] ? override : "xfreerdp");
}

std::vector<std::string> freerdpArguments(const std::string& settingsFile, bool console, const std::string& userName,
                                          bool shareClipboard) {
    std::vector<std::string> args{settingsFile, "/from-stdin:force", "/cert:tofu"};
    if (!shareClipboard) args.emplace_back("-clipboard");
    if (console) args.emplace_back("/admin");
    if (!userName.empty()) args.push_back(std::string("/u:").append(userName));
    return args;
}

void CertificateWatch::feed(std::string_view output) {
    std::string text = tail_;
    text.append(output);
    for (const char* marker : kRefusalMarkers)
        if (text.find(marker) != std::string::npos) refused_ = true;
    // The tail is cut from the old tail plus the new chunk, so a marker spread over several tiny
    // chunks still adds up: "Host key ver" and then "ification failed" match on the second call.
    tail_ = text.size() > kLongestMarker ? text.substr(text.size() - kLongestMarker) : text;
}

}  // namespace bridge
