/*
 * Turns the text of a camera state document into a CameraChoice, giving nothing as soon as a
 * member has the wrong type.
 */
#include "net/camera_choice.hpp"

#include "vuvi/json_text.hpp"

namespace vuvi {

std::optional<CameraChoice> parse_camera_choice(std::string_view text) {
  Json document;
  try {
    document = parse_strict_json(text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!document.is_object()) return std::nullopt;
  CameraChoice choice;
  // A missing member and an explicit null both skip the block, leaving the field at its empty
  // default.
  if (auto camera = document.find("camera"); camera != document.end() && !camera->is_null()) {
    if (!camera->is_string()) return std::nullopt;
    choice.camera = camera->get<std::string>();
  }
  if (auto cameras = document.find("cameras"); cameras != document.end() && !cameras->is_null()) {
    if (!cameras->is_array()) return std::nullopt;
    for (const Json& name : *cameras) {
      // One entry that is not a string refuses the whole document, including the names already
      // read.
      if (!name.is_string()) return std::nullopt;
      choice.cameras.push_back(name.get<std::string>());
    }
  }
  return choice;
}

}  // namespace vuvi
