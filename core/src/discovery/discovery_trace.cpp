/*
 * Writes tagged trace lines to standard error and renders durations as short text.
 */
#include "discovery/discovery_trace.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vuvi {

void discovery_trace(std::string_view message) {
  // An empty value still turns tracing on, since getenv returns null only for an absent variable.
  if (!std::getenv("KALVERON_LINK_TRACE")) return;
  std::string line = "[discovery] ";
  line += message;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

namespace {

// whole + "." + fraction (of `digits` digits) without trailing zeros.
std::string decimal(std::uint64_t whole, std::uint64_t fraction, int digits) {
  std::string text = std::to_string(whole);
  if (fraction == 0) return text;
  std::string part = std::to_string(fraction);
  // Restores leading zeros lost by to_string: 1'005'000 ns has fraction 5000, padded to 005000 and
  // trimmed to 005, giving "1.005ms". `fraction` must have at most `digits` digits, and being
  // non-zero it ends the trimming.
  part.insert(0, static_cast<std::size_t>(digits) - part.size(), '0');
  while (part.back() == '0') part.pop_back();
  return text + "." + part;
}

}  // namespace

std::string format_elapsed(std::chrono::nanoseconds elapsed) {
  auto ns = static_cast<std::uint64_t>(elapsed.count() < 0 ? 0 : elapsed.count());
  if (ns >= 1'000'000'000) return decimal(ns / 1'000'000'000, ns % 1'000'000'000, 9) + "s";
  if (ns >= 1'000'000) return decimal(ns / 1'000'000, ns % 1'000'000, 6) + "ms";
  if (ns >= 1'000) return decimal(ns / 1'000, ns % 1'000, 3) + "\u00B5s";
  return std::to_string(ns) + "ns";
}

}  // namespace vuvi
