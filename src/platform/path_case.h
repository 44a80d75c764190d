// How paths compare. A path the host stores is a Windows path, and Windows compares file
// names ignoring case: ASCII letters and, through its upper-casing table, every other letter
// that has a capital. Paths here are host-form GBK bytes, so the table applies to whole
// characters, never to single bytes: a trail byte that happens to be an ASCII letter (the
// second byte of many Chinese characters is 0x40-0x7E) is not a letter. A GBK letter is
// upper-cased only to a capital that GBK also holds, which keeps every character's length.
// The pairs GBK holds are the full-width Latin, Greek and Cyrillic letters and the small
// Roman numerals; the pinyin letters (ā, é, ü, ...) have no capital in GBK and stay as they
// are.
//
// Every comparison of paths goes through here: the program directory's match, a shortcut's
// extension, the tool identity of the tool table.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Whose rule compares: a path the host stores always follows Windows; a native path follows
// the system the program runs on (a POSIX folder's case matters).
enum class PathCase { exact, windows };
#ifdef _WIN32
inline constexpr PathCase kNativePathCase = PathCase::windows;
#else
inline constexpr PathCase kNativePathCase = PathCase::exact;
#endif

// `gbk` with every letter upper-cased as Windows does; same length, character for character.
std::string windows_upper(std::string_view gbk);

bool same_path(std::string_view a, std::string_view b, PathCase rule = PathCase::windows);
bool path_ends_with(std::string_view path, std::string_view suffix,
                    PathCase rule = PathCase::windows);

// Where `part` starts in `path` at a character boundary, at or after `from`;
// std::string_view::npos when nowhere.
size_t find_in_path(std::string_view path, std::string_view part, size_t from = 0,
                    PathCase rule = PathCase::windows);

// Bytes of the GBK character that starts at `i`.
size_t gbk_char_size(std::string_view text, size_t i);

}  // namespace platform
