/*
 * Pins how JSON text is written and read, and the two text helpers for lossy UTF-8 decoding and
 * trimming. The writer must keep insertion order and give numbers that read back exactly; the
 * strict parser must throw Error for input that a lenient reader lets through. Objects are tried
 * on both sides of the size where member lookup switches to an index, since order, lookup and
 * removal must not change there.
 */
#include "vuvi/json_text.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "runtime/text.hpp"
#include "vuvi/error.hpp"

namespace vuvi {
namespace {

// A whole number loses its fraction, so 3.0 becomes 3, and negative zero keeps its sign. JSON has
// no spelling for NaN or infinity, so both become null.
TEST(JsonText, KeepsMemberOrderAndShortestNumbers) {
  Json value = Json::object();
  value["zeta"] = 0.1;
  value["alpha"] = 3.0;
  value["mid"] = Json::array({1e21, -0.0, 5e-324, 123456789012, 2.5e-7, std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity()});
  value["text"] = "a\"b\n";
  EXPECT_EQ(to_json_text(value),
            R"({"zeta":0.1,"alpha":3,"mid":[1e+21,-0,5e-324,123456789012,2.5e-07,null,null],"text":"a\"b\n"})");
}

TEST(JsonText, ShortestFormReadsBackExactly) {
  // 0.1 + 0.2 needs 17 digits (0.30000000000000004), 2.0e-308 is subnormal and the last value is
  // the largest double, so rounding in the writer would show in the exact comparison.
  for (double d : {0.1 + 0.2, 1.0 / 3.0, 48.858370, 2.0e-308, 1.7976931348623157e308}) {
    EXPECT_EQ(Json::parse(to_json_text(Json(d))).get<double>(), d);
  }
}

TEST(JsonText, InvalidUtf8InStringsIsReplaced) {
  EXPECT_EQ(to_json_text(Json(std::string("a\xff"))), "\"a\xEF\xBF\xBD\"");
}

// A repeated key is refused within one object at any depth, but the same key in a parent and its
// child, or in two list items, is fine.
TEST(StrictJson, RejectsWhatLenientReadersAccept) {
  struct Case {
    std::string text;
    bool ok;
  };
  const std::vector<Case> cases = {
      {R"({"a":1,"b":{"a":2}})", true},
      {R"([{"a":1},{"a":2}])", true},
      {R"({"a":1,"a":2})", false},
      {R"({"a":{"b":1,"b":1}})", false},
      {R"({"a":1} x)", false},
      {R"({"a":1}{"a":1})", false},
      {"  {\"a\":1}\n ", true},
      {"", false},
      {R"({"a":1,})", false},
      {std::string(10000, '['), false},
  };
  for (const auto& c : cases) {
    bool ok = true;
    // Catches Error alone; any other exception escapes the loop and fails the test.
    try {
      parse_strict_json(c.text);
    } catch (const Error&) {
      ok = false;
    }
    EXPECT_EQ(ok, c.ok) << c.text.substr(0, 40);
  }
}

// The largest double is about 1.8e308, so 1e309 must be refused rather than turned into infinity,
// which would be written back as null.
TEST(StrictJson, NumbersPastADoubleAreInvalidJson) {
  for (std::string text : {"1e999", "[-1e400]", R"({"a":1e309})"}) {
    try {
      parse_strict_json(text);
      ADD_FAILURE() << text << " was read";
    } catch (const Error& e) {
      EXPECT_TRUE(std::string_view(e.what()).starts_with("invalid JSON: ")) << text << ": " << e.what();
    }
  }
}

// A document's objects past the size where members are indexed behave as
// small ones do: order kept, repeats refused, compact text the same.
TEST(StrictJson, WideObjectsKeepOrderAndRefuseRepeats) {
  std::string text = "{";
  // Keys run from "99" down to "0", so an object that sorted its members would not reproduce the
  // text.
  for (int i = 99; i >= 0; --i) text += "\"" + std::to_string(i) + "\":[" + std::to_string(i) + "]" + (i ? "," : "}");
  EXPECT_EQ(to_json_text(parse_strict_json(text)), text);
  for (std::string repeat : {"99", "50", "0"}) {
    // Drops the closing brace and appends a key already used first, in the middle or last.
    std::string twice = text.substr(0, text.size() - 1) + ",\"" + repeat + "\":1}";
    EXPECT_THROW(parse_strict_json(twice), Error) << repeat;
  }
}

TEST(JsonMembers, OrderLookupReplacementAndRemovalAtEverySize) {
  // Below, at and past the size where the index starts.
  for (int n : {3, 8, 9, 1000}) {
    Json object = Json::object();
    for (int i = n - 1; i >= 0; --i) object[std::to_string(i)] = i;
    const std::string middle = std::to_string(n / 2);
    object[middle] = "again";  // replaced where it stands
    ASSERT_EQ(object.size(), static_cast<std::size_t>(n)) << n;
    int expected = n - 1;
    for (const auto& [key, value] : object.items()) EXPECT_EQ(key, std::to_string(expected--)) << n;
    EXPECT_EQ(object.at(middle), "again") << n;
    EXPECT_EQ(object.count(std::string_view("0")), 1u) << n;
    EXPECT_FALSE(object.contains("x")) << n;
    EXPECT_EQ(object.find("x"), object.end()) << n;

    // Removing the first member moves the others up one place, so the lookup of "0" below fails if
    // an index still holds old positions.
    object.erase(std::to_string(n - 1));
    EXPECT_EQ(object.begin().key(), std::to_string(n - 2)) << n;
    EXPECT_FALSE(object.contains(std::to_string(n - 1))) << n;
    EXPECT_EQ(object.at("0"), 0) << n;

    Json copy = object;
    EXPECT_EQ(copy, object) << n;
    // The copy must have members and index of its own: the new key goes to its end and leaves the
    // original unequal.
    copy["new"] = 1;
    EXPECT_NE(copy, object) << n;
    EXPECT_EQ((--copy.end()).key(), "new") << n;
    EXPECT_EQ(copy.at("1"), object.at("1")) << n;
  }
}

TEST(Utf8Lossy, ReplacesMaximalSubparts) {
  struct Case {
    std::string bytes, text;
  };
  // One replacement stands for the longest prefix that could still have become a character. E2 82
  // is such a prefix, while F4 90 would pass U+10FFFF and C0 never starts a character, so their
  // bytes are replaced one by one.
  const std::vector<Case> cases = {
      {"plain", "plain"},
      {"\xC3\xA9t\xC3\xA9", "été"},
      {"\xF0\x9F\x9A\x81", "🚁"},
      {"a\x80z", "a\uFFFDz"},
      {"\xE2\x82", "\uFFFD"},                // truncated sequence: one replacement
      {"\xE2\x82z", "\uFFFDz"},
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},  // surrogate: each byte on its own
      {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xC0\xAF", "\uFFFD\uFFFD"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_utf8_lossy(c.bytes), c.text) << c.text;
}

// Trimming covers Unicode spaces such as U+00A0 and U+3000, while bytes that are not valid UTF-8
// count as content and stay.
TEST(TrimUnicodeSpace, BothEnds) {
  EXPECT_EQ(trim_unicode_space(" \t\r\nkey\n"), "key");
  EXPECT_EQ(trim_unicode_space("\u00A0\u3000key\u2028\u0085"), "key");
  EXPECT_EQ(trim_unicode_space("a b"), "a b");
  EXPECT_EQ(trim_unicode_space("  "), "");
  EXPECT_EQ(trim_unicode_space("\xFFkey\xFF"), "\xFFkey\xFF");
}

}  // namespace
}  // namespace vuvi
