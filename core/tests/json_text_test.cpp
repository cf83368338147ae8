#include "vuvi/json_text.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "vuvi/error.hpp"
#include "vuvi/text.hpp"

namespace vuvi {
namespace {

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
  for (double d : {0.1 + 0.2, 1.0 / 3.0, 48.858370, 2.0e-308, 1.7976931348623157e308}) {
    EXPECT_EQ(Json::parse(to_json_text(Json(d))).get<double>(), d);
  }
}

TEST(JsonText, InvalidUtf8InStringsIsReplaced) {
  EXPECT_EQ(to_json_text(Json(std::string("a\xff"))), "\"a\xEF\xBF\xBD\"");
}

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
    try {
      parse_strict_json(c.text);
    } catch (const Error&) {
      ok = false;
    }
    EXPECT_EQ(ok, c.ok) << c.text.substr(0, 40);
  }
}

TEST(Utf8Lossy, ReplacesMaximalSubparts) {
  struct Case {
    std::string bytes, text;
  };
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

TEST(TrimUnicodeSpace, BothEnds) {
  EXPECT_EQ(trim_unicode_space(" \t\r\nkey\n"), "key");
  EXPECT_EQ(trim_unicode_space("\u00A0\u3000key\u2028\u0085"), "key");
  EXPECT_EQ(trim_unicode_space("a b"), "a b");
  EXPECT_EQ(trim_unicode_space("  "), "");
  EXPECT_EQ(trim_unicode_space("\xFFkey\xFF"), "\xFFkey\xFF");
}

}  // namespace
}  // namespace vuvi
