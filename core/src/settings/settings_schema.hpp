#pragma once
// The drone's settings form ("/localsettings"): how an editor lays out each
// setting. The core passes it on in the drone's own order.
#include <string_view>

#include "vuvi/json_text.hpp"

namespace vuvi {

// The form's members as a list of [name, entry] pairs in document order; a
// repeated name gives a second pair. An entry that is an object and has
// `variants` (which must be an object) keeps it and gains `variant_list`: its
// choices as [value, label] pairs in document order, repeats kept, each label
// as text (a string's content, any other value's compact JSON). Everything
// else passes through unchanged.
//
// Throws vuvi::Error when the text is not JSON, has anything after the form,
// nests more than 128 levels deep, is not an object ("invalid type: an
// array, expected the settings form object"), or has `variants` that is not
// an object ("... expected a JSON object").
Json parse_settings_schema(std::string_view text);

}  // namespace vuvi
