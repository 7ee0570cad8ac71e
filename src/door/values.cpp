/*
 * Reads a leading decimal number and upper-cases ASCII letters, without locale or exceptions.
 */
#include "door/values.h"

namespace tav {

std::int64_t leading_number(std::string_view s, bool* any) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  std::int64_t v = 0;
  const std::size_t first = i;
  // Digits stop counting once v reaches 10^12, so v stays below 10^13 and cannot overflow.
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
    if (v < 1'000'000'000'000) v = v * 10 + (s[i] - '0');
  if (any) *any = i > first;
  return negative ? -v : v;
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = upper(c);
  return out;
}

}  // namespace tav
