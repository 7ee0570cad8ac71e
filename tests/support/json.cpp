/*
 * Parses text with nlohmann::json and turns the result, recursively, into the test Json variant.
 * Arrays keep their order, objects become std::map keyed by member name, and every number becomes
 * a double. Only a parse_error is caught: parse_json then returns nothing and, if asked, copies
 * the message into error.
 */
#include "support/json.h"

#include <nlohmann/json.hpp>

namespace tav::test {

namespace {

Json from(const nlohmann::json& j) {
  switch (j.type()) {
    case nlohmann::json::value_t::null:
      return Json{nullptr};
    case nlohmann::json::value_t::boolean:
      return Json{j.get<bool>()};
    case nlohmann::json::value_t::string:
      return Json{j.get<std::string>()};
    case nlohmann::json::value_t::array: {
      JsonArray a;
      for (const nlohmann::json& e : j) a.push_back(from(e));
      return Json{std::move(a)};
    }
    case nlohmann::json::value_t::object: {
      JsonObject o;
      // A std::map sorts the members by key, so their order in the text is not kept.
      for (const auto& [key, value] : j.items()) o.emplace(key, from(value));
      return Json{std::move(o)};
    }
    default:  // the three kinds of number
      return Json{j.get<double>()};
  }
}

}  // namespace

std::optional<Json> parse_json(std::string_view text, std::string* error) {
  try {
    return from(nlohmann::json::parse(text));
  } catch (const nlohmann::json::parse_error& e) {
    // error is optional; with a null pointer the caller gets only the empty result.
    if (error) *error = e.what();
    return std::nullopt;
  }
}

}  // namespace tav::test
