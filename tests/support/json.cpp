#include "support/json.h"

#include <cstdlib>
#include <stdexcept>

namespace tav::test {

namespace {

class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  Json document() {
    Json v = value();
    space();
    if (at_ < s_.size()) fail("bytes after the value");
    return v;
  }

 private:
  [[noreturn]] void fail(const std::string& why) {
    throw std::runtime_error(why + " at byte " + std::to_string(at_));
  }
  void space() {
    while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\n' || s_[at_] == '\r' || s_[at_] == '\t')) ++at_;
  }
  char peek() {
    space();
    if (at_ >= s_.size()) fail("unexpected end");
    return s_[at_];
  }
  void expect(char c) {
    if (peek() != c) fail(std::string("expected '") + c + "'");
    ++at_;
  }
  bool word(std::string_view w) {
    if (s_.substr(at_, w.size()) != w) return false;
    at_ += w.size();
    return true;
  }

  Json value() {
    const char c = peek();
    if (c == '{') return Json{object()};
    if (c == '[') return Json{array()};
    if (c == '"') return Json{string()};
    if (word("null")) return Json{nullptr};
    if (word("true")) return Json{true};
    if (word("false")) return Json{false};
    return Json{number()};
  }

  JsonObject object() {
    JsonObject out;
    expect('{');
    if (peek() == '}') {
      ++at_;
      return out;
    }
    for (;;) {
      if (peek() != '"') fail("expected a key");
      std::string key = string();
      expect(':');
      if (!out.emplace(key, value()).second) fail("key twice: " + key);
      if (peek() == ',') {
        ++at_;
        continue;
      }
      expect('}');
      return out;
    }
  }

  JsonArray array() {
    JsonArray out;
    expect('[');
    if (peek() == ']') {
      ++at_;
      return out;
    }
    for (;;) {
      out.push_back(value());
      if (peek() == ',') {
        ++at_;
        continue;
      }
      expect(']');
      return out;
    }
  }

  std::string string() {
    expect('"');
    std::string out;
    for (;;) {
      if (at_ >= s_.size()) fail("unterminated string");
      const auto c = static_cast<unsigned char>(s_[at_++]);
      if (c == '"') return out;
      if (c < 0x20) fail("control byte in a string");
      if (c >= 0x80) fail("a byte that is not ASCII");  // the game writes ASCII only
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (at_ >= s_.size()) fail("unterminated escape");
      const char e = s_[at_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          if (at_ + 4 > s_.size()) fail("short \\u escape");
          const std::string hex(s_.substr(at_, 4));
          if (hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) fail("bad \\u escape");
          const long code = std::strtol(hex.c_str(), nullptr, 16);
          if (code >= 0x80) fail("\\u escape beyond ASCII");
          out += static_cast<char>(code);
          at_ += 4;
          break;
        }
        default: fail(std::string("bad escape \\") + e);
      }
    }
  }

  double number() {
    const std::size_t start = at_;
    if (at_ < s_.size() && s_[at_] == '-') ++at_;
    auto digits = [&] {
      const std::size_t from = at_;
      while (at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9') ++at_;
      return at_ - from;
    };
    const std::size_t first = at_;
    const std::size_t whole = digits();
    if (whole == 0) fail("not a value");
    if (whole > 1 && s_[first] == '0') fail("leading zero");
    if (at_ < s_.size() && s_[at_] == '.') {
      ++at_;
      if (digits() == 0) fail("no digits after the point");
    }
    if (at_ < s_.size() && (s_[at_] == 'e' || s_[at_] == 'E')) {
      ++at_;
      if (at_ < s_.size() && (s_[at_] == '+' || s_[at_] == '-')) ++at_;
      if (digits() == 0) fail("no digits in the exponent");
    }
    return std::strtod(std::string(s_.substr(start, at_ - start)).c_str(), nullptr);
  }

  std::string_view s_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<Json> parse_json(std::string_view text, std::string* error) {
  try {
    return Reader(text).document();
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return std::nullopt;
  }
}

}  // namespace tav::test
