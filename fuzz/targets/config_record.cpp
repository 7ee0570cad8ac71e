// The configuration record (TAVRECFG). Every field the setup tool shows can
// be given back to it: where the setter takes the text shown, the fields
// read the same afterwards. The setter refuses every value that breaks one
// of the settings' fatal value rules, and takes none that does. Text after
// the record is "name=value" lines for the setter.
#include <algorithm>
#include <string>

#include "fuzz_support.h"
#include "state/config.h"

using namespace tav;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const ConfigRecord c = fuzz::round_trip(input, decode_config, encode_config);
  const auto shown = config_fields(c);
  ConfigRecord again = c;
  // The RBBS names are shown joined by commas: a name holding a comma (no
  // BBS writes one) cannot be given back as it was.
  const std::string_view raw(reinterpret_cast<const char*>(c.rbbs_file_names.data()), c.rbbs_file_names.size());
  bool comma_in_a_name = false;
  for (std::size_t at = 0; at < raw.size(); at += 13) {
    std::string_view slot = raw.substr(at, 13);
    slot = slot.substr(0, slot.find('\0'));
    comma_in_a_name = comma_in_a_name || slot.find(',') != std::string_view::npos;
  }
  // The settings' value rules, replayed: a value shown back that breaks a
  // fatal rule is refused (for its text, or with the rule's message), and
  // one that is taken breaks none.
  const std::vector<ConfigFinding> findings = check_config(c, ConfigChecks::Values);
  for (const ConfigFinding& f : findings) FUZZ_CHECK(f.message.starts_with(f.field + ": "));
  for (const auto& field : shown) {
    // A plain reference, not a structured binding: a lambda below captures it.
    const std::string& name = field.first;
    const std::string& value = field.second;
    if (name == "rbbs_file_names" && comma_in_a_name) continue;
    const auto error = set_config_field(again, name, value);
    const auto fatal = std::find_if(findings.begin(), findings.end(),
                                    [&](const ConfigFinding& f) { return f.fatal && f.field == name; });
    if (fatal != findings.end()) FUZZ_CHECK(error && error->starts_with(name + ": "));
    if (!error) FUZZ_CHECK(fatal == findings.end());
  }
  FUZZ_CHECK(config_fields(again) == shown);

  if (input.size() <= ConfigRecord::kSize) return 0;
  std::string_view rest = input.substr(ConfigRecord::kSize);
  // From the record as a node would write it back (texts cut to their width).
  ConfigRecord set = decode_config(encode_config(c));
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const ConfigRecord before = set;
    const std::string_view name = line.substr(0, eq);
    const auto error = set_config_field(set, name, line.substr(eq + 1));
    if (error) {
      FUZZ_CHECK(!error->empty());
      FUZZ_CHECK(encode_config(set) == encode_config(before));  // a refusal changes nothing
    } else {
      // What the setter takes breaks none of the field's fatal value rules.
      for (const ConfigFinding& f : check_config(set, ConfigChecks::Values)) FUZZ_CHECK(!f.fatal || f.field != name);
    }
    // What the setter takes is stored whole: it reads back the same.
    FUZZ_CHECK(config_fields(decode_config(encode_config(set))) == config_fields(set));
  }
  return 0;
}
