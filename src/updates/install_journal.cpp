// The journal file (NUL-separated fields, since archive paths may hold any
// other byte) and the recovery that reads it.
#include "updates/install_journal.h"

#include <unistd.h>

#include <fstream>
#include <system_error>

#include "updates/installation_state.h"

namespace pelta::updates {
namespace {

constexpr std::string_view kJournalHeader = "pelta-update-journal-1";
// A journal lists at most one step per archive entry.
constexpr std::size_t kMaxJournalBytes = std::size_t{16} * 1024 * 1024;
constexpr std::string_view kNoKept = "-";

// Every field ends in NUL, the last one too, which lets read_journal refuse a file cut off inside
// a field.
void add_field(std::string& out, std::string_view field) {
  out.append(field);
  out.push_back('\0');
}

// A relative path without "..", "." or empty parts.
bool plain_relative(const std::filesystem::path& path) {
  if (path.empty() || path.is_absolute()) return false;
  for (const auto& part : path) {
    if (part.empty() || part == "." || part == "..") return false;
  }
  return true;
}

// Keeps the folder directly under the root: no slash, and something after the prefix. Recovery
// moves files out of the folder this name selects.
bool valid_staging_name(std::string_view name) {
  return name.starts_with(kStagingPrefix) && name.size() > kStagingPrefix.size() &&
         name.find('/') == std::string_view::npos;
}

// Failed removals are ignored: a folder that can't be deleted stays for a later recovery and
// doesn't fail this one.
void remove_staging_folders(const std::filesystem::path& root) {
  std::error_code error;
  for (const auto& item : std::filesystem::directory_iterator(root, error)) {
    if (item.path().filename().string().starts_with(kStagingPrefix)) {
      std::error_code ignored;
      std::filesystem::remove_all(item.path(), ignored);
    }
  }
}

}  // namespace

// Four head fields, then three per step. A replaced bin/pelta kept as 0 becomes "F", "0",
// "bin/pelta"; a new folder share/x becomes "D", "-", "share/x".
Status write_journal(const std::filesystem::path& root, const InstallJournal& journal) {
  std::string text;
  add_field(text, kJournalHeader);
  add_field(text, journal.phase == InstallJournal::Phase::kSwapped ? "swapped" : "swapping");
  add_field(text, journal.version);
  add_field(text, journal.staging);
  for (const auto& step : journal.steps) {
    add_field(text, step.kind == SwapStep::Kind::kNewFolder ? "D" : "F");
    add_field(text, step.kept ? std::to_string(*step.kept) : std::string(kNoKept));
    add_field(text, step.path.string());
  }
  if (!replace_file(root / kJournalPath, text, 0600).ok()) {
    return MakeError("couldn't write the install journal");
  }
  return {};
}

Result<std::optional<InstallJournal>> read_journal(const std::filesystem::path& root) {
  const auto path = root / kJournalPath;
  std::error_code error;
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
    return std::optional<InstallJournal>();
  }
  const auto broken = MakeError("the install journal " + path.string() + " is unreadable");
  std::ifstream in(path, std::ios::binary);
  if (!in) return broken;
  // One byte over the limit is asked for, so a full read shows that the file is too big.
  std::string text(kMaxJournalBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > kMaxJournalBytes || text.empty() || text.back() != '\0') return broken;

  std::vector<std::string_view> fields;
  // The check above guarantees a final NUL, so find can't fail here; with npos, end + 1 would wrap
  // to 0 and the loop would never advance.
  for (std::string_view rest = text; !rest.empty();) {
    const std::size_t end = rest.find('\0');
    fields.push_back(rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }
  // 4 fields are a journal without steps, 10 hold two steps, 9 are refused.
  if (fields.size() < 4 || (fields.size() - 4) % 3 != 0 || fields[0] != kJournalHeader) {
    return broken;
  }
  InstallJournal journal;
  if (fields[1] == "swapped") {
    journal.phase = InstallJournal::Phase::kSwapped;
  } else if (fields[1] != "swapping") {
    return broken;
  }
  journal.version = fields[2];
  journal.staging = fields[3];
  if (!valid_staging_name(journal.staging)) return broken;
  for (std::size_t at = 4; at < fields.size(); at += 3) {
    SwapStep step;
    if (fields[at] == "D") {
      step.kind = SwapStep::Kind::kNewFolder;
    } else if (fields[at] != "F") {
      return broken;
    }
    if (fields[at + 1] != kNoKept) {
      std::size_t index = 0;
      try {
        std::size_t used = 0;
        // stoul stops at the first character that isn't a digit, so "12x" gives used = 2 against a
        // size of 3 and is refused; a field without digits or a number too large throws.
        index = std::stoul(std::string(fields[at + 1]), &used);
        if (used != fields[at + 1].size()) return broken;
      } catch (const std::exception&) {
        return broken;
      }
      step.kept = index;
    }
    step.path = std::string(fields[at + 2]);
    // The path is later joined to the root, and joining an absolute path would drop the root
    // altogether.
    if (!plain_relative(step.path)) return broken;
    journal.steps.push_back(std::move(step));
  }
  return std::optional<InstallJournal>(std::move(journal));
}

Result<std::string> recover_interrupted_install(const std::filesystem::path& root) {
  auto journal = read_journal(root);
  if (!journal.ok()) return journal.error();
  std::string done;
  if (*journal) {
    const InstallJournal& j = **journal;
    const auto staging = root / j.staging;
    if (j.phase == InstallJournal::Phase::kSwapping) {
      undo_swap(staging / "tree", j.steps, root, staging / "kept");
      done = "undid the interrupted install of " + j.version;
    } else {
      // The version is recorded while the journal still exists: if this fails, the next recovery
      // finds kSwapped again and retries.
      PELTA_RETURN_IF_ERROR(record_installed_version(root, j.version));
      done = "finished the install of " + j.version;
    }
    const auto path = root / kJournalPath;
    // The journal goes before the staging folders. In the other order, a crash in between could
    // leave a journal whose undo no longer finds the kept files.
    if (::unlink(path.c_str()) != 0) return MakeError("couldn't remove " + path.string());
  }
  // Also runs without a journal, which clears staging folders that no journal names.
  remove_staging_folders(root);
  return done;
}

}  // namespace pelta::updates
