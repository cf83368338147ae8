// The settings rules that need no drone: the /locals text, the camera state,
// the settings form, held keys, the fingerprint and how a write is put together.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/camera_choice.hpp"
#include "settings/held_keys.hpp"
#include "settings/locals_text.hpp"
#include "settings/settings_fingerprint.hpp"
#include "settings/settings_schema.hpp"
#include "settings/settings_write.hpp"
#include "vuvi/error.hpp"

namespace vuvi {
namespace {

// Runs fn, drops its result and turns the outcome into text, so one table column can hold refusals
// and successes alike. Only vuvi's Error is caught here; another exception type leaves the helper
// and fails the calling test.
template <typename Fn>
std::string error_of(Fn&& fn) {
  try {
    fn();
  } catch (const Error& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(LocalsText, ParsesLinesAsTheDroneWritesThem) {
  struct Case {
    std::string name, text;
    SettingsMap expected;
  };
  // White space around the key and the value is trimmed, then one enclosing pair of quotes is
  // dropped and the inside is left as it is, backslashes included. A lone quote has no partner, so
  // it stays. Lines without =, and lines whose first visible character is #, yield nothing. The
  // binary row gives its lengths, 8 and 5, because a plain literal would end at the NUL.
  const std::vector<Case> cases = {
      {"quoted value keeps inner =", "name = \"a=b\"\n", {{"name", "a=b"}}},
      {"lone quote is kept", "k=\"\n", {{"k", "\""}}},
      {"empty quotes give empty", "k=\"\"", {{"k", ""}}},
      {"inner quotes untouched", "k=\"a\\\"b\"", {{"k", "a\\\"b"}}},
      {"comment with =", "#a=1\n  # b=2\nc=3", {{"c", "3"}}},
      {"line without =", "garbage\nc=3\n\n", {{"c", "3"}}},
      {"value keeps later =", "a=b=c", {{"a", "b=c"}}},
      {"last repeat wins", "a=1\nb=2\na=3\n", {{"a", "3"}, {"b", "2"}}},
      {"CRLF and tabs", "a=1\r\n\tb = 2 \r\n", {{"a", "1"}, {"b", "2"}}},
      {"Unicode white space trimmed", "\u00a0a = 1\u2003\n", {{"a", "1"}}},
      {"empty key kept", "=v", {{"", "v"}}},
      {"empty text", "", {}},
      {"binary bytes pass", std::string("k=\0v\xEF\xBF\xBD\n", 8), {{"k", std::string("\0v\xEF\xBF\xBD", 5)}}},
  };
  // Whole maps are compared, so one entry too many fails a row just as a missing one does.
  for (const auto& c : cases) EXPECT_EQ(parse_locals_text(c.text), c.expected) << c.name;
}

TEST(HeldKeys, AirframeKeysAndKeysBelowThem) {
  // A key is held when it equals a held name or continues it with a dot, even with nothing behind
  // the dot. That is why "manage.hash." is held and manage.hashx is not. Matching is
  // case-sensitive and starts at the first character, so x.manage.hash is free.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"manage.hash", true},
      {"manage.serial", true},
      {"manage.uuid", true},
      {"vision_gps.start_latitude", true},
      {"vision_gps.start_longitude", true},
      {"manage.hash.old", true},
      {"vision_gps.start_latitude.deg", true},
      {"manage.hash.", true},
      {"manage.hashx", false},
      {"manage", false},
      {"manage.", false},
      {"Manage.hash", false},
      {"x.manage.hash", false},
      {"vision_gps.start_altitude", false},
      {"", false},
  };
  for (const auto& [key, held] : cases) EXPECT_EQ(is_held_key(key), held) << key;

  // The input mixes both kinds and is out of order. Shareable entries keep their values, while
  // held ones come back as names alone, in key order: manage.hash.old before manage.uuid, though
  // it was given last.
  SplitSettings split = split_held_keys({{"z", "1"}, {"manage.uuid", "u"}, {"a", "2"}, {"manage.hash.old", "h"}});
  EXPECT_EQ(split.shareable, (SettingsMap{{"a", "2"}, {"z", "1"}}));
  EXPECT_EQ(split.held, (std::vector<std::string>{"manage.hash.old", "manage.uuid"}));
}

TEST(SettingsFingerprint, FnvOverShareableEntriesInKeyOrder) {
  struct Case {
    std::string name;
    SettingsMap values;
    std::string expected;
  };
  // With nothing to hash, the result is the 64-bit FNV starting value. A map of held keys alone
  // gives the same, so held entries add no bytes at all, not even a separator. The one-entry pair
  // of rows shows it again beside a shareable entry, and manage.hashx counts because is_held_key
  // does not hold it.
  const std::vector<Case> cases = {
      {"empty map", {}, "cbf29ce484222325"},
      {"only held keys", {{"manage.serial", "S"}, {"vision_gps.start_latitude", "50.1"}}, "cbf29ce484222325"},
      {"one entry", {{"a", "1"}}, "ed9ed282c45f76f4"},
      {"held keys never count", {{"a", "1"}, {"manage.hash", "x"}, {"manage.uuid.b", "y"}}, "ed9ed282c45f76f4"},
      {"two entries", {{"b", "2"}, {"a", "1"}}, "e1906f913755e085"},
      {"near-held key counts", {{"manage.hashx", "1"}}, "18824a5aa38670b8"},
      {"UTF-8 bytes", {{"k", "\u00e9"}}, "94348a1ab443f521"},
      {"leading zero digits kept", {{"camera.profile", "front"}, {"recorder.required_free_gb", "4"}},
       "1d18748ba1147f96"},
  };
  for (const auto& c : cases) EXPECT_EQ(settings_fingerprint(c.values), c.expected) << c.name;
}

TEST(CameraChoice, AcceptsOnlyTheCameraStateShape) {
  // The sd member is no part of the result; members like it are passed over without spoiling the
  // answer.
  auto choice = parse_camera_choice(R"({"camera":"rear","cameras":["front","rear"],"sd":true})");
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->camera, "rear");
  EXPECT_EQ(choice->cameras, (std::vector<std::string>{"front", "rear"}));

  // A null member reads like one left out: no camera and an empty list. A returned choice
  // therefore says only that the shape was right, and callers still have to check whether a camera
  // is named.
  auto nulls = parse_camera_choice(R"({"camera":null,"cameras":null})");
  ASSERT_TRUE(nulls);
  EXPECT_FALSE(nulls->camera);
  EXPECT_TRUE(nulls->cameras.empty());
  EXPECT_TRUE(parse_camera_choice("{}"));

  // One wrong type spoils the whole answer, down to a single number in the list. A repeated camera
  // is refused instead of letting one of them win, and text after the object is refused too.
  for (const char* bad : {R"({"camera":7})", R"({"cameras":"front"})", R"({"cameras":["front",1]})", "[]",
                          R"({"camera":"a","camera":"b"})", "<html>login</html>", "", R"({"camera":"a"} x)"}) {
    EXPECT_FALSE(parse_camera_choice(bad)) << bad;
  }
}

// The result is an array of [name, entry] pairs because an object could not hold the same name
// twice. variant_list does the same for the choices inside one entry.
TEST(SettingsSchema, KeepsDocumentOrderAndAddsVariantLists) {
  struct Case {
    std::string name, document, expected;
  };
  // Labels in variant_list become text: 1 gives "1", null gives "null", an object its compact
  // JSON. For the choices a, b, a the list keeps three pairs, while the variants object keeps two
  // members and gives a its last label, B. A variant_list that is already there is overwritten
  // where it stands; a new one goes to the end. Only variants directly inside an entry are treated
  // this way, not deeper ones or an entry of that name.
  const std::vector<Case> cases = {
      {"document order", R"({"b":1,"a":2})", R"([["b",1],["a",2]])"},
      {"repeated name gives a second pair", R"({"a":1,"a":{"x":2}})", R"([["a",1],["a",{"x":2}]])"},
      {"labels as text in document order",
       R"({"b":{"label":"B","variants":{"2":"Two","1":1},"value":"2"}})",
       R"([["b",{"label":"B","variants":{"2":"Two","1":1},"value":"2","variant_list":[["2","Two"],["1","1"]]}]])"},
      {"repeated choice: list keeps both, object the last",
       R"({"x":{"variants":{"a":"A","b":null,"a":"B"}}})",
       R"([["x",{"variants":{"a":"B","b":null},"variant_list":[["a","A"],["b","null"],["a","B"]]}]])"},
      {"label of any JSON as compact text", R"({"x":{"variants":{"v":{"k": [1, 2.5, true]}}}})",
       R"([["x",{"variants":{"v":{"k":[1,2.5,true]}},"variant_list":[["v","{\"k\":[1,2.5,true]}"]]}]])"},
      {"empty variants", R"({"x":{"variants":{}}})", R"([["x",{"variants":{},"variant_list":[]}]])"},
      {"a drone's own variant_list is replaced", R"({"x":{"variant_list":1,"variants":{"a":"A"}}})",
       R"([["x",{"variant_list":[["a","A"]],"variants":{"a":"A"}}]])"},
      {"other entries pass through", R"({"s":"text","n":null,"t":{"columns":["a","b"],"reference":"t.k"}})",
       R"([["s","text"],["n",null],["t",{"columns":["a","b"],"reference":"t.k"}]])"},
      {"variants below an entry are just data", R"({"s":{"inner":{"variants":[1]}}})",
       R"([["s",{"inner":{"variants":[1]}}]])"},
      {"an entry named variants is just an entry", R"({"variants":[1,2]})", R"([["variants",[1,2]]])"},
      {"repeated member inside an entry: last wins in first place", R"({"e":{"a":1,"b":2,"a":3}})",
       R"([["e",{"a":3,"b":2}]])"},
      {"empty form", " {} \n", "[]"},
  };
  // Comparing text instead of parsed values makes the order of members count.
  for (const auto& c : cases) EXPECT_EQ(to_json_text(parse_settings_schema(c.document)), c.expected) << c.name;
}

TEST(SettingsSchema, RefusesWhatIsNotASettingsForm) {
  // 200 nested arrays inside the form object make 201 levels, well past the limit of 128.
  const std::string too_deep = "{\"a\":" + std::string(200, '[') + std::string(200, ']') + "}";
  struct Case {
    std::string name, document, error;  // an error ending in ":" is a prefix
  };
  const std::vector<Case> cases = {
      {"top level array", "[1]", "invalid type: an array, expected the settings form object"},
      {"top level string", "\"x\"", "invalid type: a string, expected the settings form object"},
      {"top level null", "null", "invalid type: null, expected the settings form object"},
      {"variants array", R"({"x":{"variants":["a"]}})", "invalid type: an array, expected a JSON object"},
      {"variants null", R"({"x":{"variants":null}})", "invalid type: null, expected a JSON object"},
      {"variants number", R"({"x":{"variants":1}})", "invalid type: a number, expected a JSON object"},
      {"text after the form", "{} x", "invalid JSON:"},
      {"second document", "{}{}", "invalid JSON:"},
      {"cut off", R"({"a":{"variants":{"1":)", "invalid JSON:"},
      {"empty body", "", "invalid JSON:"},
      {"login page", "<html></html>", "invalid JSON:"},
      {"nested past the limit", too_deep, "invalid JSON: the settings form nests more than 128 levels deep"},
  };
  for (const auto& c : cases) {
    std::string error = error_of([&] { parse_settings_schema(c.document); });
    // A colon at the end marks a row that leaves the rest of the wording open. back() needs a
    // non-empty string, so a new row must always give an error text.
    if (c.error.back() == ':') {
      // With position 0, rfind can match only at the very start, so this asks whether the error
      // begins with the expected text.
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.name << ": " << error;
    } else {
      EXPECT_EQ(error, c.error) << c.name;
    }
  }
  // Up to the limit is fine, and so is a huge flat entry.
  const std::string deep = "{\"a\":" + std::string(120, '[') + std::string(120, ']') + "}";
  // 120 arrays plus the form object make 121 levels, still under 128.
  EXPECT_EQ(parse_settings_schema(deep).size(), 1u);
  std::string wide = "{\"e\":{";
  // Writes "k0":0,"k1":1 and so on. The comma goes in front of each member except the first, where
  // i is 0.
  for (int i = 0; i < 50000; ++i) wide += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  wide += "}}";
  // [0] is the first pair and [1] its entry, so this counts the members of e; none may be lost.
  EXPECT_EQ(parse_settings_schema(wide)[0][1].size(), 50000u);
}

TEST(SettingsWrite, GivenValuesWinAndTheRestStays) {
  SettingsMap current = {{"a", "1"}, {"b", "old"}, {"manage.serial", "S1"}};
  // b is replaced, c is added, and a and manage.serial stay. The held key is not filtered out
  // here, so the serial already in current goes on into the body below.
  SettingsMap merged = merge_settings(current, {{"b", "new"}, {"c", "3"}});
  EXPECT_EQ(merged, (SettingsMap{{"a", "1"}, {"b", "new"}, {"c", "3"}, {"manage.serial", "S1"}}));
  // Added so that the next check shows setlocals_body leaving it out: the other four entries get a
  // line each, in key order, and camera.profile gets none.
  merged["camera.profile"] = "front";
  EXPECT_EQ(setlocals_body(merged), "a=1\nb=new\nc=3\nmanage.serial=S1\n");
  EXPECT_EQ(setlocals_body({}), "");
}

TEST(SettingsWrite, CameraProfileIsOneEncodedSegment) {
  struct Case {
    std::string profile, segment;
  };
  // White space and slashes are stripped from both ends before encoding, so "  /cam/one/ " becomes
  // cam/one and then cam%2Fone. A percent sign is encoded even where it looks like an escape: %2F
  // gives %252F, which decodes back to the same name. One or two dots give an empty segment, as a
  // URL path reads those as steps and not as names; three dots are an ordinary name.
  const std::vector<Case> cases = {
      {"front", "front"},
      {"  /cam/one/ ", "cam%2Fone"},
      {"a b?c#d%e\\f", "a%20b%3Fc%23d%25e%5Cf"},
      {"%2F", "%252F"},
      {"\u00e9", "%C3%A9"},
      {"a&b=c;d", "a&b=c;d"},
      {"cam\n1", "cam%0A1"},
      {".", ""},
      {"/../", ""},
      {"...", "..."},
  };
  for (const auto& c : cases) EXPECT_EQ(camera_profile_segment(c.profile), c.segment) << c.profile;
  // Nothing is left of these after stripping, and that is an error, unlike the dot rows above,
  // which return an empty segment.
  for (const char* empty : {"/", "  ", "//", " / ", ""}) {
    EXPECT_EQ(error_of([&] { camera_profile_segment(empty); }), "empty camera profile") << empty;
  }
}

TEST(SettingsWrite, RefusesEntriesThatWouldNotReadBackAsOneLine) {
  struct Case {
    std::string name;
    SettingsMap given;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"plain", {{"a.b", "1 2"}, {"c", "\"q\""}, {"d", "tab\tinside"}, {"e", ""}, {"ü", "ß \u00a0"}}, "(no error)"},
      {"value line feed", {{"a", "1\nmanage.serial=X"}}, "the value of \"a\" holds a line break"},
      {"value carriage return", {{"a", "1\r"}}, "the value of \"a\" holds a line break"},
      {"key with =", {{"manage.serial=X", "1"}}, "the setting key \"manage.serial=X\" holds \"=\""},
      {"key line feed", {{"a\nb", "1"}}, "the setting key \"a\\nb\" holds a line break"},
      {"comment key", {{"#a", "1"}}, "the setting key \"#a\" begins with \"#\""},
      {"padded key", {{" manage.serial", "1"}}, "the setting key \" manage.serial\" begins or ends with white space"},
      {"trailing tab", {{"a\t", "1"}}, "the setting key \"a\\t\" holds a control character"},
      // Nothing the drone would read as a line or a path of its own.
      {"empty key", {{"", "x"}}, "the setting key \"\" is empty"},
      {"NUL in a key", {{std::string("a\0b", 3), "1"}}, "the setting key \"a\\u0000b\" holds a control character"},
      {"escape in a key", {{"a\x1b[2J", "1"}}, "the setting key \"a\\u001B[2J\" holds a control character"},
      {"DEL in a key", {{"a\x7f", "1"}}, "the setting key \"a\\u007F\" holds a control character"},
      {"C1 control in a key", {{"a\xc2\x85", "1"}}, "the setting key \"a\\u0085\" holds a control character"},
      {"NUL in a value", {{"a", std::string("1\0", 2)}}, "the value of \"a\" holds a control character"},
      {"bell in a value", {{"a", "x\ay"}}, "the value of \"a\" holds a control character"},
      {"C1 control in a value", {{"a", "x\xc2\x9b"}}, "the value of \"a\" holds a control character"},
      {"camera profile too", {{"camera.profile", "a\nb"}}, "the value of \"camera.profile\" holds a line break"},
      {"camera profile with NUL", {{"camera.profile", std::string("a\0", 2)}},
       "the value of \"camera.profile\" holds a control character"},
  };
  // check_postable reports by throwing, so an accepted map is one for which error_of gives "(no
  // error)".
  for (const auto& c : cases) EXPECT_EQ(error_of([&] { check_postable(c.given); }), c.error) << c.name;
}

}  // namespace
}  // namespace vuvi
