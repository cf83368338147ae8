// The version rule shared with the interface's banner.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "updater.hpp"
#include "version_rule.hpp"

namespace vuvi::updater {

namespace {

// The dot-separated numbers of a version, leading zeros dropped so that any
// length compares without overflow; nullopt when a piece is not a number.
std::optional<std::vector<std::string_view>> pieces(std::string_view version) {
  if (version.starts_with('v')) version.remove_prefix(1);
  std::vector<std::string_view> out;
  for (;;) {
    auto dot = version.find('.');
    std::string_view piece = version.substr(0, dot);
    if (piece.empty() || !std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return std::nullopt;
    }
    while (piece.size() > 1 && piece.front() == '0') piece.remove_prefix(1);
    out.push_back(piece);
    if (dot == std::string_view::npos) return out;
    version.remove_prefix(dot + 1);
  }
}

// -1, 0 or 1 for two numbers written without leading zeros.
int compare_numbers(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace

bool Updater::is_newer(std::string_view candidate, std::string_view current) {
  auto a = pieces(candidate);
  auto b = pieces(current);
  if (!a || !b) return false;
  std::size_t n = std::max(a->size(), b->size());
  for (std::size_t i = 0; i < n; ++i) {
    std::string_view x = i < a->size() ? (*a)[i] : "0";
    std::string_view y = i < b->size() ? (*b)[i] : "0";
    if (int c = compare_numbers(x, y); c != 0) return c > 0;
  }
  return false;
}

bool same_version(std::string_view a, std::string_view b) {
  return pieces(a) && pieces(b) && !Updater::is_newer(a, b) && !Updater::is_newer(b, a);
}

}  // namespace vuvi::updater
