// Path translation of the file functions. Internal to platform/win32.
#pragma once

#include <string>

namespace Win32 {

// The POSIX path a system path names: '\' turned into '/', and, when that
// does not exist, each component that does not matched in its folder without
// regard to ASCII case (see Win32File.h).
std::string ResolvePath(const char* path);

}  // namespace Win32
