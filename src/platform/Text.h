// The program's text: the bytes of an 8-bit string in code page 936. An absent text and the empty
// text are the same value; lengths and cuts count bytes.
#pragma once

#include <string>

using Text = std::string;
