// Release archives are read from memory with libarchive (gzip + tar only) and written
// by hand with O_EXCL | O_NOFOLLOW, so no entry can touch anything outside
// the staging folder or write through a link.
#include "updates/archive_unpack.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <set>

namespace pelta::updates {
namespace {

constexpr std::size_t kReadBlockBytes = std::size_t{64} * 1024;
constexpr mode_t kFolderMode = 0755;

// Frees the reader on each early return of unpack_release. Error texts belong to the reader, so
// they are copied into a std::string first.
struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveCloser>;

// Owns one descriptor and closes it on each way out of write_file. Copying is deleted because two
// owners would close the same number twice.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool close() {
    // fd_ is cleared before the call, so the destructor won't close the number again, even when
    // close reports an error.
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

Error refuse(const std::string& what, const std::string& path) {
  return MakeError("the archive " + what + ": " + path);
}

// "./bin//pelta/" → "bin/pelta"; empty for the archive's root folder;
// nullopt for absolute paths and any "..".
std::optional<std::filesystem::path> normalise(std::string_view name) {
  if (name.empty() || name.front() == '/') return std::nullopt;
  std::filesystem::path out;
  while (!name.empty()) {
    // On the last part find gives npos and substr takes the rest. For "./bin//pelta/" the parts
    // are ".", "bin", "" and "pelta"; the first and third add nothing.
    const std::size_t slash = name.find('/');
    const std::string_view part = name.substr(0, slash);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") out /= std::string(part);
    if (slash == std::string_view::npos) break;
    name.remove_prefix(slash + 1);
  }
  return out;
}

// A link target is acceptable when it is relative, climbs only at its start
// ("../lib/libx.so") and never above the staging folder. Every other link
// then also resolves inside, so a chain of links can't lead out either.
bool link_stays_inside(const std::filesystem::path& link, std::string_view target) {
  if (target.empty() || target.front() == '/') return false;
  // depth counts the folders between the staging folder and the link. For lib/a/libx.so it is 3 -
  // 1 = 2, so "../../bin/x" is accepted and a third ".." is refused.
  int depth = 0;
  for (auto it = link.begin(); it != link.end(); ++it) ++depth;
  --depth;  // the link's own name
  bool descended = false;
  while (!target.empty()) {
    const std::size_t slash = target.find('/');
    const std::string_view part = target.substr(0, slash);
    if (part == "..") {
      // After a named part ".." is refused even if the count would allow it: in "a/../b", a could
      // itself be a link, and ".." would then start from where it leads.
      if (descended || --depth < 0) return false;
    } else if (!part.empty() && part != ".") {
      descended = true;
    }
    if (slash == std::string_view::npos) break;
    target.remove_prefix(slash + 1);
  }
  return true;
}

// Streams the current entry's data into a new file, so the reader must still stand at that entry.
// total runs on across the archive's files, which makes the size limit cover their sum.
Status write_file(archive* reader, const std::filesystem::path& target, mode_t mode,
                  std::uint64_t& total) {
  Fd fd(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (fd.get() < 0) return MakeError("couldn't create " + target.string());
  std::vector<char> block(kReadBlockBytes);
  for (;;) {
    const la_ssize_t n = archive_read_data(reader, block.data(), block.size());
    if (n < 0)
      return MakeError(std::string("the archive is damaged: ") + archive_error_string(reader));
    if (n == 0) break;
    total += static_cast<std::uint64_t>(n);
    // Checked before the block is written, so the file data on disk stays within the limit; a sum
    // of exactly kMaxUnpackedBytes passes.
    if (total > kMaxUnpackedBytes) return MakeError("the archive unpacks to too much data");
    for (la_ssize_t done = 0; done < n;) {
      const ssize_t wrote = ::write(fd.get(), block.data() + done, static_cast<size_t>(n - done));
      if (wrote < 0) return MakeError("couldn't write " + target.string());
      done += wrote;
    }
  }
  // The process umask may have cut the mode given to open; fchmod sets exactly the bits asked for.
  // A failing fsync or close counts as a failed write, as the data may not have reached the disk.
  if (::fchmod(fd.get(), mode) != 0 || ::fsync(fd.get()) != 0 || !fd.close()) {
    return MakeError("couldn't write " + target.string());
  }
  return {};
}

}  // namespace

// An error returns at once and leaves what was unpacked so far in the folder.
Result<std::vector<UnpackedEntry>> unpack_release(std::string_view archive_bytes,
                                                  const std::filesystem::path& folder,
                                                  unsigned umask) {
  ArchivePtr reader(archive_read_new());
  if (!reader) return MakeError("couldn't start the archive reader");
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  // The reader works on the caller's bytes without a copy, so they must stay alive until it is
  // freed.
  if (archive_read_open_memory(reader.get(), archive_bytes.data(), archive_bytes.size()) !=
      ARCHIVE_OK) {
    return MakeError(std::string("the archive can't be read: ") +
                     archive_error_string(reader.get()));
  }

  std::vector<UnpackedEntry> entries;
  // Starts with the empty path, the parent of top-level names such as "bin", so these pass the
  // parent check below.
  std::set<std::filesystem::path> folders{{}};
  // Paths of files and links. A folder's entry is inserted only for the duplicate test and taken
  // out again, so no path stays in both sets.
  std::set<std::filesystem::path> taken;
  std::uint64_t total = 0;
  for (;;) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    // Warnings refuse the archive too, since anything but ARCHIVE_OK ends here.
    if (status != ARCHIVE_OK) {
      return MakeError(std::string("the archive is damaged: ") +
                       archive_error_string(reader.get()));
    }
    if (entries.size() >= kMaxArchiveEntries) return MakeError("the archive has too many entries");
    const char* raw_name = archive_entry_pathname(entry);
    const std::string name = raw_name ? raw_name : "";
    auto path = normalise(name);
    if (!path) return refuse("has a path outside its folder", name);
    const mode_t type = archive_entry_filetype(entry);
    if (path->empty()) {
      if (type == AE_IFDIR) continue;  // "./" itself
      return refuse("has an entry without a name", name);
    }
    if (!folders.contains(path->parent_path())) {
      // Parents must be folders of this archive (never links), created in order.
      const auto parent = path->parent_path();
      if (taken.contains(parent)) return refuse("writes through a link or file", name);
      std::filesystem::path walked;
      // For "lib/a/x" with nothing seen yet this makes lib, then lib/a, and lists both ahead of x,
      // so a swap planned from the list creates parents before their contents.
      for (const auto& part : parent) {
        walked /= part;
        if (folders.contains(walked)) continue;
        if (taken.contains(walked)) return refuse("writes through a link or file", name);
        if (::mkdir((folder / walked).c_str(), kFolderMode) != 0) {
          return MakeError("couldn't create " + (folder / walked).string());
        }
        folders.insert(walked);
        entries.push_back({UnpackedEntry::Kind::kFolder, walked});
      }
    }
    if (archive_entry_hardlink(entry) != nullptr) return refuse("has a hard link", name);
    // A repeated folder is skipped, also when it was made earlier as a parent. A repeated file or
    // link, or one path used as both folder and file, is refused.
    if (folders.contains(*path) || !taken.insert(*path).second) {
      if (type == AE_IFDIR && folders.contains(*path)) continue;
      return refuse("has the same path twice", name);
    }
    const auto target = folder / *path;
    // For example, 04775 with a umask of 022 gives 0755.
    const mode_t permissions = archive_entry_perm(entry) & 0777 & ~static_cast<mode_t>(umask);
    switch (type) {
      case AE_IFDIR:
        taken.erase(*path);
        if (::mkdir(target.c_str(), kFolderMode) != 0) {
          return MakeError("couldn't create " + target.string());
        }
        folders.insert(*path);
        entries.push_back({UnpackedEntry::Kind::kFolder, *path});
        break;
      case AE_IFREG:
        PELTA_RETURN_IF_ERROR(write_file(reader.get(), target, permissions, total));
        entries.push_back({UnpackedEntry::Kind::kFile, *path});
        break;
      case AE_IFLNK: {
        const char* link = archive_entry_symlink(entry);
        if (link == nullptr || !link_stays_inside(*path, link)) {
          return refuse("has a link pointing outside its folder", name);
        }
        if (::symlink(link, target.c_str()) != 0) {
          return MakeError("couldn't create " + target.string());
        }
        entries.push_back({UnpackedEntry::Kind::kLink, *path});
        break;
      }
      default:
        return refuse("has a device, pipe or socket entry", name);
    }
  }
  return entries;
}

}  // namespace pelta::updates
