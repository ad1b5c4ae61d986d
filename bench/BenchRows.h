// Host rows for the benchmarks: plausible lengths, a memo on every row, a longer one now and then.
#pragma once

#include <string>
#include <vector>

#include "jet/Database.h"

namespace corvalt::bench {

inline std::u16string ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

inline std::vector<jet::NamedValue> hostRow(int i) {
    std::u16string remarks = u"主机备注 " + ascii(std::to_string(i)) + u" ";
    const int repeat = i % 10 == 0 ? 60 : 8;  // every tenth memo leaves the row
    for (int k = 0; k < repeat; ++k) remarks += u"remote desktop host, 远程桌面 ";
    return {
        {u"Host", ascii("127.0.0." + std::to_string(1 + i % 254))},
        {u"Port", ascii(std::to_string(3389 + i % 7))},
        {u"Account", ascii("user" + std::to_string(i % 100))},
        {u"Abstract", u"测试主机 " + ascii(std::to_string(i))},
        {u"Remarks", remarks},
    };
}

// Adds `count` rows to RD in transactions of up to 5,000 rows.
inline jet::Result<void> addHostRows(jet::Database& db, int first, int count) {
    for (int done = 0; done < count;) {
        std::vector<std::vector<jet::NamedValue>> batch;
        for (int k = 0; k < 5000 && done < count; ++k, ++done) batch.push_back(hostRow(first + done));
        auto ids = db.insertRows(u"RD", batch);
        if (!ids) return ids.error();
    }
    return {};
}

}  // namespace corvalt::bench
