// The data-file checker: reads a game's data files and says what is wrong
// with them, changing nothing. Every file made of records must hold a whole
// number of them, within the game's limits; every record must be one the
// game could have written (texts terminated in their width, codes and counts
// in the ranges the rules keep them in); no character's name may be there
// twice. Reads take the same shared locks as the game's, so a check beside
// running nodes sees whole records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "state/login_record.h"

namespace tav {

// One thing found wrong.
struct DataFinding {
  std::string file;          // the file's name as the game names it ("CHARACS")
  std::int64_t record = -1;  // index of the record; kWholeFile for the file as a whole
  std::string problem;       // what is wrong, in plain words

  static constexpr std::int64_t kWholeFile = -1;
  bool operator==(const DataFinding&) const = default;
};

// Checks every data file of the game in `data_dir`: the record files
// (characters, monsters, voids, the gold pool, the scoreboard, the login
// records, the time definitions) and the text files the game writes (the
// announcement and last-death lines, the error log). A file the game creates
// when missing, or may do without, is not missed; the monster, character and
// void files are. No findings: the files are fit to play on.
std::vector<DataFinding> check_data_files(const std::string& data_dir);

// Checks the configuration record at `path` (it lies beside the program, not
// in the data directory): whole texts, and every value the settings' rules
// call fatal (check_config, a relative data directory taken from beside
// `path`). The rules' warnings are not findings.
std::vector<DataFinding> check_config_file(const std::string& path);

// What is wrong with the time definitions' values, one problem a line (the
// checker's findings of TAVRTIME, and setup's check before writing it).
std::vector<std::string> time_definition_problems(const TimeDefinitions& t);

// "CHARACS record 3: level 12000 is above 10000", or "GOLD: ..." for the
// file as a whole.
std::string finding_text(const DataFinding& f);

}  // namespace tav
