// The copy of a settings file that FreeRDP reads: in a fresh folder only the user can enter
// (0700), the file itself 0600, both removed when the copy is destroyed.
#pragma once

#include <string>
#include <string_view>

namespace bridge {

class PrivateCopy {
public:
    PrivateCopy() = default;
    ~PrivateCopy();
    PrivateCopy(const PrivateCopy&) = delete;
    PrivateCopy& operator=(const PrivateCopy&) = delete;

    // Under $XDG_RUNTIME_DIR when set, else $TMPDIR, else /tmp. False when nothing could be made.
    bool create(std::string_view bytes);
    void remove();
    const std::string& path() const { return path_; }  // empty until created

private:
    std::string folder_;
    std::string path_;
};

}  // namespace bridge
