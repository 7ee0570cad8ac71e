// The title screen with the state of the realm, and character selection.
#pragma once

#include <string>

#include "state/game.h"

namespace tav {

// What the title screen reports of the character file.
struct RealmState {
  std::string ruler_name;
  int ruler_level = 0;
  bool has_valar = false;
  std::string valar_name, valar_login;
  struct Councillor {
    std::string name, login;
  };
  std::vector<Councillor> council;  // at most five; the fifth is "and others."
  struct Highest {
    std::string name;
    double experience = 0;
    int level = 0;
  };
  Highest first, second;
};

RealmState scan_realm(const std::vector<CharacterRecord>& all);

void title_screen(Game& g);

// The title screen and character selection; ends in end_session or with the
// caller's character in play.
void select_character(Game& g);

}  // namespace tav
