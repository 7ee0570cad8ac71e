// A small strict JSON reader for tests of the files the game writes for
// other programs: whatever it accepts, a web page's JSON parser accepts.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tav::test {

struct Json;
using JsonArray = std::vector<Json>;
using JsonObject = std::map<std::string, Json>;

struct Json {
  std::variant<std::nullptr_t, bool, double, std::string, JsonArray, JsonObject> value;

  bool is_null() const { return std::holds_alternative<std::nullptr_t>(value); }
  bool boolean() const { return std::get<bool>(value); }
  double number() const { return std::get<double>(value); }
  const std::string& text() const { return std::get<std::string>(value); }
  const JsonArray& array() const { return std::get<JsonArray>(value); }
  const JsonObject& object() const { return std::get<JsonObject>(value); }
  bool has(const std::string& key) const { return object().count(key) != 0; }
  // A member of an object (throws when missing).
  const Json& operator[](const std::string& key) const { return object().at(key); }
  const Json& operator[](std::size_t i) const { return array().at(i); }
};

// The value of a whole document, or nothing (with `error` set) when the text
// is not JSON: trailing commas, unescaped control bytes, bad escapes, bytes
// after the value and the like are refused.
std::optional<Json> parse_json(std::string_view text, std::string* error = nullptr);

}  // namespace tav::test
