// CurlHttp: the Http port on libcurl. HTTPS only (redirects included, at
// most kMaxRedirects), TLS verification on, a byte cap, a stall timeout and
// the request's total deadline.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/http.h"

namespace pelta::platform {

inline constexpr long kMaxRedirects = 5;
inline constexpr std::chrono::milliseconds kConnectTimeout = std::chrono::seconds(20);
// The body of a non-2xx answer is read up to this size, then the transfer
// stops: a server can't keep a request open with an endless error page.
inline constexpr std::uint64_t kMaxErrorBodyBytes = 16 * 1024;

// Thread-safe: each call uses its own curl handle.
class CurlHttp final : public Http {
 public:
  // `extra_roots`: a PEM file of roots trusted besides the system's (the
  // build's test configuration); none for release builds.
  explicit CurlHttp(std::optional<std::filesystem::path> extra_roots = std::nullopt);

  Result<HttpResponse> get(const HttpRequest& request) override;

 private:
  std::optional<std::filesystem::path> extra_roots_;
};

}  // namespace pelta::platform
