#pragma once
// What ties an offer to its signature: the manifest itself is not signed,
// so the trusted comment of the package's signature decides. It must name
// the file the manifest offers (minisign writes "file:<name>" into it by
// default), and the version in that signed name must be the one offered;
// otherwise an older signed package could be offered as a newer release.
#include <optional>
#include <string>
#include <string_view>

#include "minisign.hpp"

namespace vuvi::updater {

// The value of the one "file:" field of a trusted comment (fields are
// separated by tabs); throws when there is none or more than one.
std::string signed_file_name(std::string_view trusted_comment);

// The last segment of the URL's path, percent-decoded; throws when the URL
// names no file.
std::string offered_file_name(const std::string& url);

// The version in a package name as the release packaging writes them,
// "kalveron-vuvi_<version>_<arch>.deb" and
// "kalveron-vuvi-<version>-linux-<arch>.tar.gz"; nullopt when it has none.
std::optional<std::string> package_version(std::string_view file_name);

// Throws unless the trusted comment of `signature` names the file at `url`
// and that name's version is `version`. Whether the comment itself verifies
// is minisign's part.
void require_signed_offer(const MinisignSignature& signature, const std::string& url, const std::string& version);

}  // namespace vuvi::updater
