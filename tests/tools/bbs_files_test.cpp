// The ready settings for today's BBS software in bbs/, and the README's
// lines for them: a sysop who copies either gets the same door.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string source_file(const std::string& name) {
  std::ifstream in(std::string(TAV_SOURCE_DIR) + "/" + name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Whether the README holds the line as a line of a code block (indented).
bool readme_shows(const std::string& readme, const std::string& line) {
  return readme.find("\n      " + line + "\n") != std::string::npos;
}

TEST(BbsFiles, TheSynchronetInstallerFileIsTheTriedOneAndTheReadmeShowsIt) {
  const std::string ini = source_file("bbs/synchronet/install-xtrn.ini");
  EXPECT_EQ(ini,
            "[prog:TAVRENOTH]\n"
            "name = Tavrenoth\n"
            "cmd = ./tavrenoth %# %n\n"
            "settings = XTRN_MULTIUSER | XTRN_NATIVE\n"
            "type = XTRN_DOOR32\n");
  const std::string readme = source_file("README.md");
  for (const std::string& line : lines_of(ini)) EXPECT_TRUE(readme_shows(readme, line)) << line;
}

TEST(BbsFiles, TheEnigmaDoorHasTheTriedSettingsAndTheReadmeShowsThem) {
  const std::string door = source_file("bbs/enigma/tavrenoth-door.hjson");
  const std::string readme = source_file("README.md");
  for (const std::string line : {"module: abracadabra", "dropFileType: DOOR32", "io: stdio", "cmd: DIR/tavrenoth",
                                 "args: [ \"{node}\", \"{dropFileDir}\" ]"}) {
    EXPECT_NE(door.find("    " + std::string(line) + "\n"), std::string::npos) << line << " in the door's entry";
    EXPECT_TRUE(readme_shows(readme, line)) << line;
  }
  EXPECT_EQ(door.find("{dropFilePath}"), std::string::npos) << "the file, where the game wants its directory";
  EXPECT_EQ(readme.find("\"{dropFilePath}\" ]"), std::string::npos);
}

}  // namespace
