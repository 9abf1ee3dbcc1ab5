// RestoreTokenFile: the RemoteDesktop portal's restore token, kept in one
// file of the data folder so the user's consent outlives the program.
// The token stands for a permission: the file is the user's alone (0600)
// and replaced atomically, so a crash never leaves half a token.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"

namespace pelta::platform::portal {

inline constexpr char kRestoreTokenFileName[] = "remote-desktop-token";

class RestoreTokenFile {
 public:
  // An empty `folder` keeps nothing (every paste asks).
  explicit RestoreTokenFile(std::filesystem::path folder);

  // The stored token, or nothing when none is kept (or it can't be read).
  std::optional<std::string> load() const;
  // Replaces the stored token.
  Status store(const std::string& token) const;
  // Forgets the token. Never fails.
  void clear() const;

 private:
  std::filesystem::path folder_;
};

}  // namespace pelta::platform::portal
