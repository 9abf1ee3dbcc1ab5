// Fragments of a text left in files: which three-byte pieces of it (as
// written, and in lower case as the trigram index keeps them) still occur
// in any of the given files. For tests that prove deleted text is gone
// from the database, its write-ahead log and its shared-memory file.
#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace pelta::testing {

inline constexpr std::size_t kFragmentBytes = 3;

// The database file with its side files, those that exist.
inline std::vector<std::filesystem::path> database_files(const std::filesystem::path& db) {
  std::vector<std::filesystem::path> files;
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::filesystem::path file = db.string() + suffix;
    if (std::filesystem::exists(file)) files.push_back(file);
  }
  return files;
}

// The distinct fragments of `text` found in `files` (empty: no trace).
inline std::set<std::string> fragments_left(const std::string& text,
                                            const std::vector<std::filesystem::path>& files) {
  std::string lower = text;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::set<std::string> found;
  for (const auto& file : files) {
    const std::string bytes = read_file(file);
    for (const std::string* form : {&text, static_cast<const std::string*>(&lower)}) {
      for (std::size_t i = 0; i + kFragmentBytes <= form->size(); ++i) {
        std::string piece = form->substr(i, kFragmentBytes);
        if (bytes.find(piece) != std::string::npos) found.insert(std::move(piece));
      }
    }
  }
  return found;
}

}  // namespace pelta::testing
