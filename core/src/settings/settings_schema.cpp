#include "settings/settings_schema.hpp"

#include <optional>
#include <string>
#include <vector>

#include "vuvi/error.hpp"

namespace vuvi {

namespace {

// Deeper forms are refused: the writer and the interface walk documents
// recursively, and a hostile drone must not exhaust their stack.
constexpr std::size_t kMaxDepth = 128;

std::string json_kind(Json::value_t type) {
  switch (type) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::string: return "a string";
    case Json::value_t::array: return "an array";
    case Json::value_t::object: return "an object";
    default: return "a number";
  }
}

std::string type_error(Json::value_t found, std::string_view expected) {
  return "invalid type: " + json_kind(found) + ", expected " + std::string(expected);
}

Json pair_of(std::string first, Json second) {
  Json pair = Json::array();
  pair.push_back(std::move(first));
  pair.push_back(std::move(second));
  return pair;
}

// Builds the schema from the reader's events. Ordinary objects keep the last
// of repeated members, as the JSON reader does; the top level and `variants`
// keep every pair as well.
class SchemaBuilder {
 public:
  Json schema = Json::array();
  std::optional<std::string> error;

  bool null() { return value(Json(nullptr)); }
  bool boolean(bool v) { return value(Json(v)); }
  bool number_integer(Json::number_integer_t v) { return value(Json(v)); }
  bool number_unsigned(Json::number_unsigned_t v) { return value(Json(v)); }
  bool number_float(Json::number_float_t v, const Json::string_t&) { return value(Json(v)); }
  bool string(Json::string_t& v) { return value(Json(std::move(v))); }
  bool binary(Json::binary_t&) { return value(Json(nullptr)); }  // text JSON has none
  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool key(Json::string_t& name) {
    frames_.back().key = std::move(name);
    return true;
  }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const Json::exception& e) {
    error = std::string("invalid JSON: ") + e.what();
    return false;
  }

 private:
  struct Frame {
    Json value;                // the object or array being filled
    std::string key;           // the member whose value comes next
    bool is_variants = false;  // an entry's `variants`
    Json choices;              // variants: [value, label] pairs; entries: those of their `variants`
  };
  std::vector<Frame> frames_;

  // Whether the value about to start is an entry's `variants`.
  bool at_variants() const {
    return frames_.size() == 2 && frames_[1].value.is_object() && frames_[1].key == "variants";
  }

  bool fail(std::string text) {
    error = std::move(text);
    return false;
  }

  bool check_start(Json::value_t type) {
    if (frames_.empty() && type != Json::value_t::object) return fail(type_error(type, "the settings form object"));
    if (at_variants() && type != Json::value_t::object) return fail(type_error(type, "a JSON object"));
    return true;
  }

  bool value(Json v) {
    if (!check_start(v.type())) return false;
    add(std::move(v));
    return true;
  }

  bool open(Json container) {
    if (!check_start(container.type())) return false;
    if (frames_.size() >= kMaxDepth) {
      return fail("invalid JSON: the settings form nests more than " + std::to_string(kMaxDepth) + " levels deep");
    }
    Frame frame;
    frame.is_variants = at_variants();
    frame.value = std::move(container);
    frames_.push_back(std::move(frame));
    return true;
  }

  bool close() {
    Frame done = std::move(frames_.back());
    frames_.pop_back();
    if (frames_.empty()) return true;  // the form itself: its pairs are in `schema`
    if (done.is_variants) {
      frames_.back().choices = done.choices.is_null() ? Json::array() : std::move(done.choices);
    } else if (frames_.size() == 1 && !done.choices.is_null()) {
      done.value["variant_list"] = std::move(done.choices);
    }
    add(std::move(done.value));
    return true;
  }

  void add(Json v) {
    Frame& parent = frames_.back();
    if (frames_.size() == 1) {
      schema.push_back(pair_of(parent.key, std::move(v)));
    } else if (parent.value.is_object()) {
      if (parent.is_variants) {
        std::string label = v.is_string() ? v.get<std::string>() : to_json_text(v);
        if (parent.choices.is_null()) parent.choices = Json::array();
        parent.choices.push_back(pair_of(parent.key, Json(std::move(label))));
      }
      parent.value[parent.key] = std::move(v);  // the last of repeated members wins, in the first's place
    } else {
      parent.value.push_back(std::move(v));
    }
  }
};

}  // namespace

Json parse_settings_schema(std::string_view text) {
  SchemaBuilder builder;
  bool complete = Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json,
                                  /*strict=*/true, /*ignore_comments=*/false);
  if (!complete) throw Error(builder.error.value_or("invalid JSON"));
  return std::move(builder.schema);
}

}  // namespace vuvi
