// The updater's build-time configuration: the endpoint, the public key and,
// in test builds only, extra trusted roots. Release builds take the maker's
// values from the CMake cache (PELTA_UPDATE_ENDPOINT, PELTA_UPDATE_PUBKEY);
// a build without them cannot update itself.
#pragma once

#include <string>

namespace pelta::updates {

struct BuildUpdateSettings {
  std::string endpoint;
  std::string public_key;
  std::string ca_bundle;  // empty: only the system's roots are trusted
};

// Defined by exactly one library linked into the program.
BuildUpdateSettings build_update_settings();

}  // namespace pelta::updates
