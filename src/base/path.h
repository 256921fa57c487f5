// Lexical path rules of the two kinds of system: POSIX, where "/" alone separates, and Windows,
// where "\" and "/" both separate and a path may begin with a volume name ("C:" or
// "\\host\share"). Nothing here looks at a file; every function takes the rules to apply and
// defaults to those of the system the program runs on.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace quillet::base {

struct PathStyle {
  char separator;  // the one written between elements
  bool windows;    // "\" separates too, and volume names exist
};

inline constexpr PathStyle kPosixPaths{'/', false};
inline constexpr PathStyle kWindowsPaths{'\\', true};
#ifdef _WIN32
inline constexpr PathStyle kNativePaths = kWindowsPaths;
#else
inline constexpr PathStyle kNativePaths = kPosixPaths;
#endif

bool IsPathSeparator(char c, PathStyle style = kNativePaths);

// The length of the volume name that begins path: 2 for "C:", the "\\host\share" part of a
// UNC path; 0 when there is none, and always on POSIX.
std::size_t VolumeNameLength(std::string_view path, PathStyle style = kNativePaths);

// True for a path that names the same file whatever the working directory: on POSIX one that
// starts with "/", on Windows one with a volume name followed by a separator, or a UNC path.
bool IsAbsolutePath(std::string_view path, PathStyle style = kNativePaths);

// The path cleaned: separators written as style.separator, repeated separators made one, "."
// elements dropped, ".." removing the element before it (and dropped at the root), no trailing
// separator except for a root. An empty result becomes "." (after a volume name: "C:.").
std::string CleanPath(std::string_view path, PathStyle style = kNativePaths);

// The final element: the text after the last separator (and after any volume name).
std::string_view BaseName(std::string_view path, PathStyle style = kNativePaths);

// The parts written one after another with style.separator between them, as they are
// otherwise: JoinPath({"~", ".aws", "config"}) is "~/.aws/config" on POSIX.
std::string JoinPath(std::initializer_list<std::string_view> parts, PathStyle style = kNativePaths);

}  // namespace quillet::base
