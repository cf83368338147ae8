#include "vuvi/json_text.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <optional>
#include <random>
#include <vector>

#include "vuvi/error.hpp"

namespace vuvi {

namespace {

void append_string(std::string& out, const std::string& text) {
  // nlohmann's own escaping; invalid UTF-8 becomes U+FFFD rather than failing.
  out += Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

void append_double(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void append_value(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out += ',';
        first = false;
        append_string(out, key);
        out += ':';
        append_value(out, member);
      }
      out += '}';
      return;
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& element : value) {
        if (!first) out += ',';
        first = false;
        append_value(out, element);
      }
      out += ']';
      return;
    }
    case Json::value_t::string:
      append_string(out, value.get_ref<const std::string&>());
      return;
    case Json::value_t::number_float:
      append_double(out, value.get<double>());
      return;
    case Json::value_t::discarded:
    case Json::value_t::binary:
      out += "null";
      return;
    default:  // null, booleans, integers
      out += value.dump();
      return;
  }
}

// Builds the document from the reader's events, refusing a member name that
// is already in its object. nlohmann's own reader with a callback would do
// the same, but looks through the whole parent after every inner object,
// which makes a long list of objects quadratic.
class StrictBuilder {
 public:
  Json root;
  std::optional<std::string> error;  // the reader's own; none for a repeated name

  bool null() { return put(Json(nullptr)); }
  bool boolean(bool v) { return put(Json(v)); }
  bool number_integer(Json::number_integer_t v) { return put(Json(v)); }
  bool number_unsigned(Json::number_unsigned_t v) { return put(Json(v)); }
  bool number_float(Json::number_float_t v, const Json::string_t&) { return put(Json(v)); }
  bool string(Json::string_t& v) { return put(Json(std::move(v))); }
  bool binary(Json::binary_t&) { return put(Json(nullptr)); }  // text JSON has none
  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool key(Json::string_t& name) {
    auto& members = open_.back()->get_ref<Json::object_t&>();
    auto [member, fresh] = members.emplace(std::move(name), Json());
    if (!fresh) return false;
    slot_ = &member->second;
    return true;
  }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  // Syntax errors and numbers out of a double's range alike.
  bool parse_error(std::size_t, const std::string&, const Json::exception& e) {
    error = e.what();
    return false;
  }

 private:
  // The containers being filled, innermost last. A parent never grows while
  // a child of it is open, so these stay valid.
  std::vector<Json*> open_;
  Json* slot_ = nullptr;  // the member whose value comes next

  Json* place(Json v) {
    if (open_.empty()) {
      root = std::move(v);
      return &root;
    }
    Json& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(v));
      return &parent.back();
    }
    *slot_ = std::move(v);
    return slot_;
  }
  bool put(Json v) {
    place(std::move(v));
    return true;
  }
  bool open(Json container) {
    open_.push_back(place(std::move(container)));
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }
};

}  // namespace

std::uint64_t member_name_hash(std::string_view name) noexcept {
  // A polynomial over 7-byte pieces modulo the prime 2^61 - 1 at a random
  // point: two different names collide with a chance of about their length
  // in pieces over 2^61, whatever names are chosen.
  constexpr std::uint64_t kPrime = (std::uint64_t{1} << 61) - 1;
  static const std::uint64_t point = [] {
    std::uint64_t drawn = 0;
    try {
      std::random_device device;
      drawn = (std::uint64_t{device()} << 32) ^ device();
    } catch (const std::exception&) {
      drawn = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
    return drawn % (kPrime - 2) + 2;
  }();
  auto reduce = [](unsigned __int128 x) {
    std::uint64_t r = static_cast<std::uint64_t>(x & kPrime) + static_cast<std::uint64_t>(x >> 61);
    r = (r & kPrime) + (r >> 61);
    return r >= kPrime ? r - kPrime : r;
  };
  std::uint64_t h = name.size() % kPrime;
  for (std::size_t at = 0; at < name.size(); at += 7) {
    std::uint64_t piece = 0;
    const std::size_t n = std::min<std::size_t>(7, name.size() - at);
    for (std::size_t i = 0; i < n; ++i) piece |= std::uint64_t{static_cast<unsigned char>(name[at + i])} << (8 * i);
    h = reduce(static_cast<unsigned __int128>(h) * point + piece);
  }
  // Spread the value over the low bits the index slots are taken from.
  h ^= h >> 31;
  h *= 0x9e3779b97f4a7c15ULL;
  return h ^ (h >> 29);
}

std::string to_json_text(const Json& value) {
  std::string out;
  append_value(out, value);
  return out;
}

Json parse_strict_json(std::string_view text) {
  StrictBuilder builder;
  bool complete = Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json,
                                  /*strict=*/true, /*ignore_comments=*/false);
  if (!complete) throw Error("invalid JSON: " + builder.error.value_or("a member name is repeated"));
  return std::move(builder.root);
}

}  // namespace vuvi
