// What the system says before the game's data files are in use: why the
// data directory cannot hold them, and the system log for a message that no
// file of the game can take.
#pragma once

#include <string>
#include <string_view>

namespace tav {

// Why dir cannot hold the game's data (files read, made and written in it),
// in the system's words ("No such file or directory", "Not a directory",
// "Permission denied"); "" when it can.
std::string data_directory_problem(const std::string& dir);

// The process's working directory, where a relative path is taken from ("" when
// it cannot be told).
std::string working_directory();

// One line to the system log (the "user" facility, as an error of
// "tavrenoth"), for a message no file of the game could take.
void system_log(std::string_view message);

// Appends bytes to the file at path as append_file does (a regular
// file only, never waiting); when that fails, message goes to the system log
// instead, with the path and the reason.
void append_or_system_log(const std::string& path, std::string_view bytes, std::string_view message);

}  // namespace tav
