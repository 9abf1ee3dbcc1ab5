// Test tools for the updater: a throwaway certificate authority (openssl),
// an HTTPS server on loopback (Python), minisign keys and signatures made
// by Debian's minisign, release archives, and snapshots of folder trees.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace pelta::testing {

// Runs a shell command; throws when it fails.
inline void run_command(const std::string& command) {
  const std::string quiet = command + " >/dev/null 2>&1";
  if (std::system(quiet.c_str()) != 0) throw std::runtime_error("command failed: " + command);
}

inline std::string base64(const std::string& bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    unsigned value = static_cast<unsigned char>(bytes[at]) << 16;
    if (at + 1 < bytes.size()) value |= static_cast<unsigned char>(bytes[at + 1]) << 8;
    if (at + 2 < bytes.size()) value |= static_cast<unsigned char>(bytes[at + 2]);
    out += kAlphabet[(value >> 18) & 63];
    out += kAlphabet[(value >> 12) & 63];
    out += at + 1 < bytes.size() ? kAlphabet[(value >> 6) & 63] : '=';
    out += at + 2 < bytes.size() ? kAlphabet[value & 63] : '=';
  }
  return out;
}

inline std::string base64_of_file(const std::filesystem::path& path) {
  return base64(read_file(path));
}

// How often `fragment` occurs in the file at `path` (log lines).
inline int count_in_file(const std::filesystem::path& path, const std::string& fragment) {
  const std::string text = read_file(path);
  int n = 0;
  for (auto at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1)) {
    ++n;
  }
  return n;
}

// A certificate authority and a server certificate for 127.0.0.1 made by it.
class TestCertificates {
 public:
  explicit TestCertificates(const std::string& name) {
    const auto d = dir_.path().string();
    run_command(
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
        "-keyout " +
        d + "/ca.key -out " + d + "/ca.pem -days 2 -subj '/CN=" + name + "'");
    run_command("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + d +
                "/server.key -out " + d + "/server.csr -subj /CN=127.0.0.1");
    write_file(dir_.path() / "server.ext",
               "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
    run_command("openssl x509 -req -in " + d + "/server.csr -CA " + d + "/ca.pem -CAkey " + d +
                "/ca.key -CAcreateserial -out " + d + "/server.pem -days 2 -extfile " + d +
                "/server.ext");
  }
  std::filesystem::path ca() const { return dir_.path() / "ca.pem"; }
  std::filesystem::path certificate() const { return dir_.path() / "server.pem"; }
  std::filesystem::path key() const { return dir_.path() / "server.key"; }

 private:
  TempDir dir_;
};

// The test HTTPS server serving `root`; stopped when the object goes.
class HttpsServer {
 public:
  HttpsServer(const TestCertificates& certificates, const std::filesystem::path& root) {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      ::execl(PELTA_PYTHON, PELTA_PYTHON, PELTA_HTTPS_SERVER, certificates.certificate().c_str(),
              certificates.key().c_str(), root.c_str(), nullptr);
      ::_exit(127);
    }
    ::close(out[1]);
    // The server prints its port once it listens.
    std::string line;
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    if (line.empty()) throw std::runtime_error("the test HTTPS server did not start");
    port_ = std::stoi(line);
  }
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;
  ~HttpsServer() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  std::string url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + "/" + path;
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// A minisign key pair without a password.
class MinisignKey {
 public:
  MinisignKey() { run_command("minisign -G -W -p " + pub().string() + " -s " + sec().string()); }
  // The base64 text of the public key file, as the build configures it.
  std::string public_key_text() const { return base64_of_file(pub()); }
  // The public key file itself.
  std::string public_key_file() const { return read_file(pub()); }
  // Signs `file` ("Ed" when `legacy`, else "ED"); returns the signature
  // file's text.
  std::string signature_file(const std::filesystem::path& file, bool legacy,
                             const std::string& trusted_comment = "pelta release") const {
    const auto sig = dir_.path() / "out.minisig";
    run_command("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + sec().string() +
                " -m " + file.string() + " -x " + sig.string() + " -t '" + trusted_comment + "'");
    return read_file(sig);
  }
  // The same as base64 text, as the manifest carries it.
  std::string sign(const std::filesystem::path& file, bool legacy,
                   const std::string& trusted_comment = "pelta release") const {
    return base64(signature_file(file, legacy, trusted_comment));
  }

 private:
  std::filesystem::path pub() const { return dir_.path() / "key.pub"; }
  std::filesystem::path sec() const { return dir_.path() / "key.sec"; }
  TempDir dir_;
};

// One entry of a test archive.
struct TarEntry {
  std::string path;
  mode_t type = AE_IFREG;
  std::string data;  // file contents
  std::string link;  // symlink target (AE_IFLNK) or hard link target
  mode_t permissions = 0644;
  bool hard_link = false;
};

// Writes a .tar.gz (pax) with exactly these entries, paths as given.
inline void write_tar_gz(const std::filesystem::path& out, const std::vector<TarEntry>& entries) {
  archive* writer = archive_write_new();
  archive_write_add_filter_gzip(writer);
  archive_write_set_format_pax_restricted(writer);
  archive_write_open_filename(writer, out.c_str());
  for (const auto& item : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, item.path.c_str());
    archive_entry_set_filetype(entry, item.type);
    archive_entry_set_perm(entry, item.permissions);
    if (item.type == AE_IFLNK) archive_entry_set_symlink(entry, item.link.c_str());
    if (item.hard_link) archive_entry_set_hardlink(entry, item.link.c_str());
    if (item.type == AE_IFCHR) archive_entry_set_rdev(entry, makedev(1, 3));
    if (item.type == AE_IFREG && !item.hard_link) archive_entry_set_size(entry, item.data.size());
    archive_write_header(writer, entry);
    if (item.type == AE_IFREG && !item.hard_link && !item.data.empty()) {
      archive_write_data(writer, item.data.data(), item.data.size());
    }
    archive_entry_free(entry);
  }
  archive_write_close(writer);
  archive_write_free(writer);
}

// The bytes of a file, read in one go (the snapshot reads whole programs).
inline std::string read_whole(const std::filesystem::path& path) {
  std::string bytes(std::filesystem::file_size(path), '\0');
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return {};
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
  std::fclose(file);
  return bytes;
}

// Everything below `root`: path → kind, permission bits and contents (or
// link target). Two equal snapshots mean nothing was changed.
inline std::map<std::string, std::string> tree_snapshot(const std::filesystem::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
    struct stat info {};
    ::lstat(item.path().c_str(), &info);
    std::string value = std::to_string(info.st_mode) + ":";
    if (S_ISREG(info.st_mode)) value += read_whole(item.path());
    if (S_ISLNK(info.st_mode)) value += std::filesystem::read_symlink(item.path()).string();
    out[std::filesystem::relative(item.path(), root).string()] = value;
  }
  return out;
}

}  // namespace pelta::testing
