// The install journal: the plan of a swap and how far it got, written
// before the first file moves, so the next start (or the next install)
// can undo a swap that was cut short, or finish one that completed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "updates/install_swap.h"

namespace pelta::updates {

// Relative to the installation prefix, beside the marker.
inline constexpr std::string_view kJournalPath = "share/pelta/update-journal";
// Staging folders are made inside the installation (same file system, so
// renames work) under this prefix; each holds "tree" (the unpacked
// release) and "kept" (the files the swap replaced).
inline constexpr std::string_view kStagingPrefix = ".pelta-update-";

struct InstallJournal {
  enum class Phase {
    kSwapping,  // files may be moving: undo on recovery
    kSwapped,   // every step ran: finish on recovery
  };
  Phase phase = Phase::kSwapping;
  std::string version;  // the release being installed
  std::string staging;  // the staging folder's name in the installation
  std::vector<SwapStep> steps;
  bool operator==(const InstallJournal&) const = default;
};

// Writes the journal to a temporary file, flushes it and renames it into
// place, so a reader finds the old journal or the new one, whole.
Status write_journal(const std::filesystem::path& root, const InstallJournal& journal);

// None when there is no journal; an error when it can't be read or does
// not hold a journal (its staging folder and paths are checked to stay
// inside the installation).
Result<std::optional<InstallJournal>> read_journal(const std::filesystem::path& root);

// Run with the install lock held, before an install and at start. Undoes
// a swap the journal shows cut short, or finishes one it shows complete
// (records its version), then removes the journal and every staging
// folder. Answers a line for the log, or "" when there was nothing to do.
// Fails, and leaves everything as it is, when the journal is unreadable.
Result<std::string> recover_interrupted_install(const std::filesystem::path& root);

}  // namespace pelta::updates
