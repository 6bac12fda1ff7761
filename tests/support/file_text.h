#pragma once

#include <cstdio>
#include <string>

namespace support {

// The whole of a file from its start, what was written through f flushed first: the
// output a child process left in a temporary file.
std::string file_text(std::FILE *f);
// The whole of the file at path; empty where it can't be opened.
std::string file_text(const std::string &path);

} // namespace support
