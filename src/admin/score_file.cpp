/*
 * Reads the whole scoreboard through a shared read-only open; an open failure is returned as is,
 * before anything is read.
 */
#include "admin/score_file.h"

#include "character/record_file.h"

namespace tav {

int read_scoreboard(Game& g, std::vector<ScoreRecord>& out) {
  out.clear();
  SharedFile f(g.call.paths[kScoreboard]);
  const int opened = shared_open(f, 0, true, false);
  if (opened != 0) return opened;
  return RecordFile<ScoreRecord>(f, {decode_score, encode_score}).read_all(out, TornTail::Drop, kMaxScoreRecords);
}

}  // namespace tav
