// The program's text: the bytes of an 8-bit string in code page 936. An absent text and the empty
// text are the same value; lengths and cuts count bytes.
//
// Paths, file names and the arguments handed to other programs are not the program's text but the
// system's own: UTF-8 (Windows' UTF-16 names convert to it without loss), with '\' between folders
// as the program builds them. Only the database's texts are CP936, so a folder may have any name.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

using Text = std::string;

// A distinct type, so that the compiler refuses a Text where a path is meant and the other way
// round: a path is made from the system's own text on purpose (Path{utf8}) and read back with
// utf8(). Joined only with a literal of the program's source or with another path, so that no
// CP936 text slips into a file name unconverted.
class Path {
public:
    Path() = default;
    explicit Path(std::string utf8) : utf8_(std::move(utf8)) {}

    const std::string& utf8() const { return utf8_; }
    bool empty() const { return utf8_.empty(); }

    template <std::size_t N>
    Path operator+(const char (&tail)[N]) const {
        return Path(utf8_ + tail);
    }
    Path operator+(const Path& tail) const { return Path(utf8_ + tail.utf8_); }

    friend bool operator==(const Path&, const Path&) = default;
    template <std::size_t N>
    friend bool operator==(const Path& path, const char (&literal)[N]) {
        return path.utf8_ == literal;
    }

private:
    std::string utf8_;
};
