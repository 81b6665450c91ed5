#pragma once
#include <string_view>
#include <type_traits>

// Compile-time checks of printf-style templates: a template's conversions against the list of
// values it is documented to take, and a caller's arguments against that list. Values are written
// as letters, 'd' for a number (int) and 's' for a text; no other conversion is accepted, not even
// "%%", so a template that takes no values is its own text.
namespace pellox {

consteval bool formatTakes(const char* format, const char* values) {
  for (const char* at = format; *at != '\0'; ++at) {
    if (*at != '%') continue;
    ++at;
    if ((*at != 'd' && *at != 's') || *values != *at) return false;
    ++values;
  }
  return *values == '\0';
}

template <class Value>
consteval char valueLetter() {
  using Bare = std::remove_cvref_t<Value>;
  if constexpr (std::is_same_v<Bare, int>) {
    return 'd';
  } else if constexpr (std::is_convertible_v<const Bare&, std::string_view>) {
    return 's';
  } else {
    return '?';
  }
}

template <class... Values>
consteval bool valuesAre(const char* values) {
  const char letters[] = {valueLetter<Values>()..., '\0'};
  return std::string_view(letters) == std::string_view(values);
}

}  // namespace pellox
