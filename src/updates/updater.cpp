// The updater component: manifest, download, signature, unpack, swap,
// restart. Nothing is unpacked before the signature has been checked, and
// what is unpacked is the checked bytes in memory.
#include "updates/updater.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "updates/archive_unpack.h"
#include "updates/install_swap.h"
#include "updates/installation_state.h"
#include "updates/minisign.h"

namespace pelta::updates {
namespace {

bool success_status(int status) { return status >= 200 && status <= 299; }

// A private folder inside the installation, removed with its contents
// when the object goes.
class StagingFolder {
 public:
  static Result<StagingFolder> create(const std::filesystem::path& root) {
    std::string pattern = (root / (std::string(kStagingPrefix) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      return MakeError("couldn't create a staging folder in " + root.string());
    }
    return StagingFolder(pattern);
  }
  StagingFolder(StagingFolder&& other) noexcept : path_(std::move(other.path_)) {
    other.path_.clear();
  }
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;
  ~StagingFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  explicit StagingFolder(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

// Downloads `url` into memory: the bytes verified are the bytes unpacked.
Result<std::vector<std::uint8_t>> download(platform::Http& http, const std::string& url,
                                           const platform::HttpDeadline& deadline,
                                           const platform::HttpProgress& progress) {
  auto response = http.get({.url = url,
                            .timeout = kStallTimeout,
                            .deadline = deadline,
                            .max_bytes = kMaxDownloadBytes,
                            .progress = progress});
  if (!response.ok()) return response.error();
  if (!success_status(response->status)) {
    return MakeError("Download request failed with status: " + std::to_string(response->status));
  }
  return std::move(response->body);
}

bool holds(const std::vector<UnpackedEntry>& entries, std::string_view path,
           UnpackedEntry::Kind kind) {
  return std::any_of(entries.begin(), entries.end(), [&](const UnpackedEntry& entry) {
    return entry.kind == kind && entry.path == std::filesystem::path(path);
  });
}

// The updater's own files must not come from a release: replacing the lock
// would let a second install in, the journal and the record steer recovery
// and the version rule.
bool touches_updater_state(const std::vector<UnpackedEntry>& entries) {
  return std::any_of(entries.begin(), entries.end(), [](const UnpackedEntry& entry) {
    const std::string path = entry.path.string();
    return path.starts_with(kLockPath) || path.starts_with(kJournalPath) ||
           path.starts_with(kInstalledVersionPath);
  });
}

std::string trusted_comment_for(const Release& release, std::string_view platform_key) {
  return "pelta " + release.version + " " + std::string(platform_key);
}

}  // namespace

std::chrono::milliseconds download_deadline(std::optional<std::uint64_t> announced) {
  if (!announced) return kDownloadDeadlineCeiling;
  const auto transfer =
      std::chrono::milliseconds(*announced / kSlowestDownloadBytesPerSecond * 1000);
  return std::min(kDownloadDeadlineBase + transfer, kDownloadDeadlineCeiling);
}

Updater::Updater(UpdaterConfig config, platform::Http& http, Installation installation,
                 RestartHook restart)
    : config_(std::move(config)),
      http_(http),
      installation_(std::move(installation)),
      restart_(std::move(restart)) {}

Result<std::optional<Release>> Updater::check() {
  if (!config_.endpoint.starts_with("https://")) {
    return MakeError("the update endpoint is not an https address");
  }
  auto response = http_.get({.url = config_.endpoint,
                             .timeout = kStallTimeout,
                             .deadline = config_.manifest_deadline,
                             .max_bytes = kMaxManifestBytes});
  if (!response.ok()) return response.error();
  if (!success_status(response->status)) {
    return MakeError("Manifest request failed with status: " + std::to_string(response->status));
  }
  const std::string_view body(reinterpret_cast<const char*>(response->body.data()),
                              response->body.size());
  auto release = parse_manifest(body, config_.platform_key);
  if (!release.ok()) return release.error();
  if (!is_offered(*release, config_.running_version, read_installed_version(installation_.root))) {
    return std::optional<Release>();
  }
  return std::optional<Release>(std::move(*release));
}

std::string Updater::recover() {
  auto lock = InstallLock::acquire(installation_.root);
  if (!lock.ok()) return "";  // an install runs; it recovers first itself
  auto recovered = recover_interrupted_install(installation_.root);
  return recovered.ok() ? *recovered : "update recovery failed: " + recovered.message();
}

Status Updater::install(const Release& release, const platform::HttpProgress& progress) {
  const auto& root = installation_.root;
  auto lock = InstallLock::acquire(root);
  if (!lock.ok()) return lock.error();
  auto recovered = recover_interrupted_install(root);
  if (!recovered.ok()) return recovered.error();
  // Checked again under the lock: another process may have installed since.
  if (!is_offered(release, config_.running_version, read_installed_version(root))) {
    return MakeError("version " + release.version + " is not newer than the installed one");
  }
  auto staging = StagingFolder::create(root);
  if (!staging.ok()) return staging.error();
  PELTA_RETURN_IF_ERROR(download_and_install(release, progress, staging->path()));
  // The journal says the swap is complete, so finishing it records the
  // version and removes the staging folder; a crash before this line only
  // leaves the same work for the next start.
  auto finished = recover_interrupted_install(root);
  if (!finished.ok()) return finished.error();
  restart_(root / kProgramPath);
  return {};
}

Status Updater::download_and_install(const Release& release, const platform::HttpProgress& progress,
                                     const std::filesystem::path& staging) {
  auto key = parse_public_key(config_.public_key);
  if (!key.ok()) return MakeError("the configured public key is unusable: " + key.message());
  auto signature = parse_signature(release.signature);
  if (!signature.ok()) return signature.error();
  if (!release.url.starts_with("https://")) return MakeError("the download address is not https");

  auto bytes = download(http_, release.url, config_.download_deadline, progress);
  if (!bytes.ok()) return bytes.error();
  const std::string_view archive(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  PELTA_RETURN_IF_ERROR(verify(*key, *signature, archive));
  // The version, notes and platform of the manifest are not signed; the
  // trusted comment is, so it must name exactly this release.
  const std::string expected = trusted_comment_for(release, config_.platform_key);
  if (signature->trusted_comment != expected) {
    return MakeError("the signature's trusted comment is \"" + signature->trusted_comment +
                     "\", not \"" + expected + "\"");
  }

  const auto tree = staging / "tree";
  const auto kept = staging / "kept";
  if (::mkdir(tree.c_str(), 0700) != 0 || ::mkdir(kept.c_str(), 0700) != 0) {
    return MakeError("couldn't create the staging folders");
  }
  auto entries = unpack_release(archive, tree, current_umask());
  if (!entries.ok()) return entries.error();
  if (!holds(*entries, kInstallMarker, UnpackedEntry::Kind::kFile) ||
      !holds(*entries, kProgramPath, UnpackedEntry::Kind::kFile)) {
    return MakeError("the archive is not an installed Pelta tree");
  }
  if (touches_updater_state(*entries))
    return MakeError("the archive holds the updater's own files");
  auto steps = plan_swap(*entries, installation_.root);
  if (!steps.ok()) return steps.error();

  InstallJournal journal{InstallJournal::Phase::kSwapping, release.version,
                         staging.filename().string(), std::move(*steps)};
  PELTA_RETURN_IF_ERROR(write_journal(installation_.root, journal));
  Status swapped = swap_into_installation(tree, journal.steps, installation_.root, kept);
  if (swapped.ok()) {
    journal.phase = InstallJournal::Phase::kSwapped;
    swapped = write_journal(installation_.root, journal);
    if (!swapped.ok()) undo_swap(tree, journal.steps, installation_.root, kept);
  }
  if (!swapped.ok()) {
    // Everything was put back, so the journal has nothing left to undo
    // (and one left behind would undo nothing more).
    ::unlink((installation_.root / kJournalPath).c_str());
  }
  return swapped;
}

void exec_in_place(const std::filesystem::path& program,
                   const std::vector<std::string>& arguments) {
  std::vector<std::string> owned;
  owned.push_back(program.string());
  owned.insert(owned.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& argument : owned) argv.push_back(argument.data());
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
}

}  // namespace pelta::updates
