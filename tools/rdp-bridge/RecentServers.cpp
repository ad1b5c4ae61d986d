/*
 * Keeps the recent-server list in numbered registry values, newest first. Recording a server reads
 * the whole list into memory, changes it there and writes every slot back, so gaps left by empty
 * values close on the way.
 */
#include "RecentServers.h"

#include <algorithm>
#include <cctype>

#include "platform/Registry.h"
#include "sessions/RdpClient.h"

namespace bridge {
namespace {

bool sameServer(const Text& a, const Text& b) {
    // The overload with both end iterators also compares lengths, so a prefix is not a match.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        // Only ASCII letters fold: a code page 936 second byte may fall in 'A'..'Z'.
        return (x < 0x80 && y < 0x80) ? std::tolower(x) == std::tolower(y) : x == y;
    });
}

}  // namespace

std::vector<Text> recentServers() {
    std::vector<Text> servers;
    for (int i = 0; i < rdp::kRecentServerCount; ++i) {
        Text value = platform::registry::readText(rdp::kRecentServersKey, rdp::recentServerValueName(i));
        if (!value.empty()) servers.push_back(std::move(value));
    }
    return servers;
}

bool recordRecentServer(const Text& server) {
    std::vector<Text> servers = recentServers();
    // Removing the old entry before inserting turns A, B, C into C, A, B when C is used again.
    std::erase_if(servers, [&](const Text& old) { return sameServer(old, server); });
    servers.insert(servers.begin(), server);
    if (servers.size() > static_cast<std::size_t>(rdp::kRecentServerCount)) servers.resize(rdp::kRecentServerCount);
    bool ok = true;
    for (int i = 0; i < rdp::kRecentServerCount; ++i) {
        const Text name = rdp::recentServerValueName(i);
        // The write stands before "&& ok" so that one failure does not keep the later slots from
        // being written. Slots past the end are deleted, or old entries would show up again as
        // duplicates.
        if (static_cast<std::size_t>(i) < servers.size())
            ok = platform::registry::writeText(rdp::kRecentServersKey, name, servers[i]) && ok;
        else
            platform::registry::deleteValue(rdp::kRecentServersKey, name);
    }
    return ok;
}

}  // namespace bridge
