// The updater component: manifest, download, signature, unpack, swap,
// restart. Nothing is unpacked before the signature has been checked.
#include "updates/updater.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "updates/archive_unpack.h"
#include "updates/install_swap.h"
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

// Staging folders of an install that was interrupted (power loss, kill).
void remove_leftover_staging(const std::filesystem::path& root) {
  std::error_code error;
  for (const auto& item : std::filesystem::directory_iterator(root, error)) {
    if (item.path().filename().string().starts_with(kStagingPrefix)) {
      std::error_code ignored;
      std::filesystem::remove_all(item.path(), ignored);
    }
  }
}

Result<std::string> read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return MakeError("couldn't read the download");
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return MakeError("couldn't read the download");
  return bytes;
}

// Downloads `url` into a new file only this user can read.
Status download_to_file(platform::Http& http, const std::string& url,
                        const std::filesystem::path& file, const platform::HttpProgress& progress) {
  const int fd =
      ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return MakeError("couldn't create the download file");
  bool write_failed = false;
  platform::HttpRequest request{.url = url,
                                .timeout = kDownloadTimeout,
                                .max_bytes = kMaxDownloadBytes,
                                .progress = progress};
  request.sink = [&](std::string_view chunk) {
    while (!chunk.empty()) {
      const ssize_t wrote = ::write(fd, chunk.data(), chunk.size());
      if (wrote <= 0) {
        write_failed = true;
        return false;
      }
      chunk.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return true;
  };
  auto response = http.get(request);
  const bool closed = ::close(fd) == 0;
  if (write_failed || !closed) return MakeError("couldn't write the download file");
  if (!response.ok()) return response.error();
  if (!success_status(response->status)) {
    return MakeError("Download request failed with status: " + std::to_string(response->status));
  }
  return {};
}

bool holds(const std::vector<UnpackedEntry>& entries, std::string_view path,
           UnpackedEntry::Kind kind) {
  return std::any_of(entries.begin(), entries.end(), [&](const UnpackedEntry& entry) {
    return entry.kind == kind && entry.path == std::filesystem::path(path);
  });
}

}  // namespace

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
  auto response = http_.get(
      {.url = config_.endpoint, .timeout = kManifestTimeout, .max_bytes = kMaxManifestBytes});
  if (!response.ok()) return response.error();
  if (!success_status(response->status)) {
    return MakeError("Manifest request failed with status: " + std::to_string(response->status));
  }
  const std::string_view body(reinterpret_cast<const char*>(response->body.data()),
                              response->body.size());
  auto release = parse_manifest(body, config_.platform_key);
  if (!release.ok()) return release.error();
  if (!is_offered(*release, config_.running_version)) return std::optional<Release>();
  return std::optional<Release>(std::move(*release));
}

Status Updater::install(const Release& release, const platform::HttpProgress& progress) {
  remove_leftover_staging(installation_.root);
  auto staging = StagingFolder::create(installation_.root);
  if (!staging.ok()) return staging.error();
  PELTA_RETURN_IF_ERROR(download_and_install(release, progress, staging->path()));
  restart_(installation_.root / kProgramPath);
  return {};
}

Status Updater::download_and_install(const Release& release, const platform::HttpProgress& progress,
                                     const std::filesystem::path& staging) {
  auto key = parse_public_key(config_.public_key);
  if (!key.ok()) return MakeError("the configured public key is unusable: " + key.message());
  auto signature = parse_signature(release.signature);
  if (!signature.ok()) return signature.error();
  if (!release.url.starts_with("https://")) return MakeError("the download address is not https");

  const auto download = staging / "release.tar.gz";
  PELTA_RETURN_IF_ERROR(download_to_file(http_, release.url, download, progress));
  {
    auto bytes = read_whole_file(download);
    if (!bytes.ok()) return bytes.error();
    PELTA_RETURN_IF_ERROR(verify(*key, *signature, *bytes));
  }

  const auto tree = staging / "tree";
  const auto kept = staging / "kept";
  if (::mkdir(tree.c_str(), 0700) != 0 || ::mkdir(kept.c_str(), 0700) != 0) {
    return MakeError("couldn't create the staging folders");
  }
  auto entries = unpack_release(download, tree);
  if (!entries.ok()) return entries.error();
  if (!holds(*entries, kInstallMarker, UnpackedEntry::Kind::kFile) ||
      !holds(*entries, kProgramPath, UnpackedEntry::Kind::kFile)) {
    return MakeError("the archive is not an installed Pelta tree");
  }
  return swap_into_installation(tree, *entries, installation_.root, kept);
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
