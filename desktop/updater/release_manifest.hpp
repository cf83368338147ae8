#pragma once
// The release manifest: one JSON document naming the newest release and,
// per platform, where its package is and the package's minisign signature.
#include <map>
#include <string>
#include <string_view>

namespace vuvi::updater {

struct PlatformPackage {
  std::string url;        // absolute http or https URL
  std::string signature;  // the full text of the package's .minisig file
};

struct ReleaseManifest {
  std::string version;
  std::string notes;
  std::string pub_date;
  std::map<std::string, PlatformPackage> platforms;
};

// Throws std::runtime_error naming what is wrong when `text` is not a
// manifest (unknown members are allowed, for later additions).
ReleaseManifest parse_release_manifest(std::string_view text);

}  // namespace vuvi::updater
