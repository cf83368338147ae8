#pragma once
// Where the application keeps its files.
#include <filesystem>
#include <optional>

namespace vuvi {

// $XDG_DATA_HOME, else ~/.local/share, joined with the application identifier.
// Nothing when neither can be resolved.
std::optional<std::filesystem::path> app_data_dir();

}  // namespace vuvi
