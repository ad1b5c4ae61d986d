// The program's text: the bytes of an 8-bit string in code page 936. An absent text and the empty
// text are the same value; lengths and cuts count bytes.
//
// Paths, file names and the arguments handed to other programs are not the program's text but the
// system's own: UTF-8 (Windows' UTF-16 names convert to it without loss), with '\' between folders
// as the program builds them. Only the database's texts are CP936, so a folder may have any name.
#pragma once

#include <string>

using Text = std::string;
using Path = std::string;
