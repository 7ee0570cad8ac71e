// The void record's codec; the layout table is in void_record.h.
#include "character/void_record.h"

#include "state/record_fields.h"

namespace tav {
namespace {

struct VoidLayout {
  template <class Io, class R>
  constexpr void operator()(Io& io, R& v) const {
    io.field(v.active);
    io.field(v.x);
    io.field(v.y);
  }
};

static_assert(counted_size<VoidRecord>(VoidLayout{}) == VoidRecord::kSize);

}  // namespace

VoidRecord decode_void(const VoidBytes& bytes) { return decode_fields<VoidRecord>(bytes, VoidLayout{}); }

VoidBytes encode_void(const VoidRecord& v) { return encode_fields(v, VoidLayout{}); }

}  // namespace tav
