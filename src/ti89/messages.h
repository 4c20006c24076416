#pragma once

// What the program and the web page say, each message after the name it is
// about ("notes.txt couldn't be opened"). Scripts and users rely on the
// wording: it changes only with care.

#include <string_view>

namespace wexal::messages {

inline constexpr std::string_view usage =
    "Usage: Wexal <file> [<TI foldername>]\n  Default TI foldername: main";
inline constexpr std::string_view cannot_open = " couldn't be opened";
inline constexpr std::string_view cannot_read = " couldn't be read";
inline constexpr std::string_view too_long = " is too long for a TI-89 text variable";
inline constexpr std::string_view cannot_create = " couldn't be created";
inline constexpr std::string_view cannot_write = " couldn't be written";
inline constexpr std::string_view in_use = " is in use by another program";
inline constexpr std::string_view not_removed = " couldn't be removed";
inline constexpr std::string_view bad_folder = " can't be a folder name";
inline constexpr std::string_view no_variable = " gives no variable name";
inline constexpr std::string_view overwrites_input = " would overwrite the input";
inline constexpr std::string_view out_of_memory = " couldn't be converted: out of memory";

}  // namespace wexal::messages
