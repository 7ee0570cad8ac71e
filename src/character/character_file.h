// The character file: a plain array of 183-byte records shared by every node.
// Record i lies at i × 183; the index is a character's identity while a copy
// runs. At most 180 records (offsets into the file are 16-bit).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "character/record_file.h"
#include "state/character_record.h"
#include "state/game.h"

namespace tav {

inline constexpr int kMaxCharacters = 180;
// The bytes the records may fill; whole-file work locks them all.
inline constexpr std::int64_t kCharacterDataBytes = kMaxCharacters * static_cast<std::int64_t>(CharacterRecord::kSize);

inline constexpr RecordCodec<CharacterRecord> kCharacterCodec{decode_character, encode_character};
// The open character file as records.
inline RecordFile<CharacterRecord> character_records(Game& g) { return {g.files.character_file, kCharacterCodec}; }

// Every record of the file, read with one locked read of the data range.
// Scans use this. A read that fails is unrecoverable: it is never taken for
// an empty file.
std::vector<CharacterRecord> read_all_characters(Game& g);

// Every record, for a screen or a scan, which never ends the call: when the
// lock of the records is not had within kShowingWaitMs (another node stopped
// in the middle of a write), they are read one by one, each under its own
// lock, and a record whose lock another holds is taken from this copy's last
// good read of the file (one it never read is shown as a free slot). The
// sysop hears of such a stretch once. Only a failing file is unrecoverable.
std::vector<CharacterRecord> show_all_characters(Game& g);

// The same, each record read as glance_character reads it (no password, no
// login): what the scans of every turn need.
std::vector<CharacterRecord> glance_all_characters(Game& g);
// The records of the last glance_all_characters, read again only when this
// copy has since waited for the caller (or paused) or written the file: the
// rules between a key and the next wait (the scan after the key, the turn
// start's effects and scan) see the file as it was at one moment of that
// stretch, with one read.
const std::vector<CharacterRecord>& recent_characters(Game& g);

// Index of the first character whose name matches (ASCII letters in any case),
// never a free slot or a placeholder; −1 when there is none. The record is
// copied to `out` when given. A lookup, read as a screen reads
// (show_all_characters): whoever acts on the answer reads the record again
// under its lock.
int find_character(Game& g, std::string_view name, CharacterRecord* out);

// Reads record `index`; returns the bytes read (0 past the end of the file).
// A read that fails is unrecoverable.
std::size_t read_character(Game& g, int index, CharacterRecord& out);

// Writes record `index` under that record's lock on the open file (no
// reopen, no file-wide marker, so saves of many nodes never queue on one
// byte). The running copy's own record first takes over, under that lock,
// the effects other copies sent into it (character/sent_effects.h). While the
// player is alone, unchanged writes of the own record in play are dropped up
// to nine times in a row. A failure is unrecoverable and ends the game.
void write_character(Game& g, const CharacterRecord& r, int index);
// The write itself, without the skipping rule; returns 0 or the failing result.
int store_character(Game& g, const CharacterRecord& r, int index);
// Writes the character in play at once, never skipped: an action that changed
// another record or a shared file (the gold pool, an effect sent, a void, the
// throne, the Grail) saves its own record before its result is shown, so that
// a crash keeps the one change without the other only for the moment between
// the two writes. A failure is unrecoverable.
void save_own_character(Game& g, const CharacterRecord& r);

// Start values of a new or re-used slot (draws: x, y, then two for gold).
void init_character(Game& g, CharacterRecord& r);

// Reserves the slot for a new character named `name`: the first free slot,
// or one past the end, holding an "inuse" placeholder until the character is
// written. The claim holds the whole data range locked from its scan to its
// write, so claims of several nodes never take one slot nor give one name
// twice. −1 when the file is full; kNameTaken when a character of that name
// exists (another node may have created it since the name was asked). The
// claimed slot's presence is this copy's from then on; a free slot whose
// presence another copy still holds (its character died for good and the
// copy has not ended) is passed over.
inline constexpr int kNameTaken = -2;
// A claim or a settling that could not lock the records in time (another
// node stopped in the middle of a write): the caller is told and may try again.
inline constexpr int kRealmBusy = -3;
inline constexpr std::string_view kRealmBusyText = "The realm is busy.  Try again in a moment.";
int claim_character_slot(Game& g, std::string_view name);
// The first write of a new character into the slot its claim reserved,
// under the lock of the whole data range: when another node has meanwhile
// given a character the same name, the slot is given back (freed) and
// kNameTaken returned instead. 0 when written.
int settle_new_character(Game& g, const CharacterRecord& r, int slot);

// Frees the slots of characters not played for more than purge_days (never
// one that a running copy plays; none at all, and a line in the error log,
// when purge_days is below 0), and writes back Off over a status whose copy
// is gone. When the records cannot be locked within kShowingWaitMs the purge
// is put off to a later call (and the sysop told). Returns the names of the
// characters purged.
std::vector<std::string> purge_idle_characters(Game& g);

// Name comparisons ignore the case of ASCII letters.
bool same_name(std::string_view a, std::string_view b);
// Whether a line of a names or passwords file accepts `text`: the text
// begins with the line (a CR at its end dropped), letters in any case. A blank
// line accepts nothing.
bool line_accepts(std::string_view line, std::string_view text);
// A name that marks a slot rather than a character.
bool is_reserved_name(std::string_view name);

}  // namespace tav
