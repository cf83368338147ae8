/*
 * Turns key=value lines into a settings map in one pass, working on views and copying only what is
 * stored.
 */
#include "settings/locals_text.hpp"

#include "runtime/text.hpp"

namespace vuvi {

SettingsMap parse_locals_text(std::string_view text) {
  SettingsMap values;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    // Trimming also drops the carriage return of a CRLF line end.
    std::string_view line = trim_unicode_space(text.substr(start, end - start));
    // After a last line without a line feed this is size + 1, which ends the loop.
    start = end + 1;
    if (line.empty() || line.front() == '#') continue;
    std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    std::string_view key = trim_unicode_space(line.substr(0, equals));
    // Only the first "=" splits, so "a=b=c" gives "a" the value "b=c".
    std::string_view value = trim_unicode_space(line.substr(equals + 1));
    // Quotes only delimit; nothing inside them is unescaped.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    values.insert_or_assign(std::string(key), std::string(value));
  }
  return values;
}

}  // namespace vuvi
