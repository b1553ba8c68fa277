#pragma once

namespace zemvar {

// What the system names an open file or console by: a descriptor on POSIX,
// a HANDLE on Windows.
#ifdef _WIN32
using NativeHandle = void*;
inline constexpr NativeHandle kNoHandle = nullptr;
#else
using NativeHandle = int;
inline constexpr NativeHandle kNoHandle = -1;
#endif

}  // namespace zemvar
