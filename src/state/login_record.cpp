// Codecs of the login record and the time definitions; the layout tables are
// in login_record.h.
#include "state/login_record.h"

#include "state/record_fields.h"

namespace tav {
namespace {

struct LoginLayout {
  template <class Io, class R>
  constexpr void operator()(Io& io, R& r) const {
    io.text(r.login_name, 32);
    io.text(r.last_date, 12);
    io.field(r.last_time);
    io.field(r.time_today);
    io.field(r.games_today);
    io.field(r.bad_wizard_passwords);
    io.field(r.locked_out);
  }
};

struct TimeDefinitionsLayout {
  template <class Io, class Array>
  static constexpr void each(Io& io, Array& values) {
    for (auto& v : values) io.field(v);
  }

  template <class Io, class R>
  constexpr void operator()(Io& io, R& t) const {
    io.field(t.sysop_from);
    io.field(t.sysop_until);
    each(io, t.class_min_security);
    each(io, t.daily_minutes);
    each(io, t.daily_runs);
    each(io, t.wait_minutes);
    for (auto& period : t.periods) {
      io.field(period.start);
      each(io, period.call_minutes);
    }
  }
};

static_assert(counted_size<LoginRecord>(LoginLayout{}) == LoginRecord::kSize);
static_assert(counted_size<TimeDefinitions>(TimeDefinitionsLayout{}) == TimeDefinitions::kSize);

}  // namespace

LoginRecord decode_login(const LoginBytes& bytes) { return decode_fields<LoginRecord>(bytes, LoginLayout{}); }

LoginBytes encode_login(const LoginRecord& r) { return encode_fields(r, LoginLayout{}); }

TimeDefinitions decode_time_definitions(const TimeDefinitionBytes& bytes) {
  return decode_fields<TimeDefinitions>(bytes, TimeDefinitionsLayout{});
}

TimeDefinitionBytes encode_time_definitions(const TimeDefinitions& t) {
  return encode_fields(t, TimeDefinitionsLayout{});
}

}  // namespace tav
