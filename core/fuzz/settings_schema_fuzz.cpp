// `/localsettings`: the settings form as the interface receives it.
#include "fuzz_input.hpp"
#include "settings/settings_schema.hpp"
#include "vuvi/error.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vuvi;
  try {
    Json schema = parse_settings_schema(fuzz::as_text(data, size));
    fuzz::require(schema.is_array(), "the form is a list of pairs");
    (void)to_json_text(schema);
  } catch (const Error&) {
    // Not a form: the command's error text.
  }
  return 0;
}
