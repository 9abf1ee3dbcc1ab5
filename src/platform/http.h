// Http port: HTTPS GET for the updater (the release manifest and the
// installer download), with a progress callback.
//
// Thread safety: every method may be called from any thread; calls are
// independent. The progress callback runs on the calling thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace pelta::platform {

struct HttpResponse {
  int status = 0;  // HTTP status code, e.g. 200
  std::vector<std::uint8_t> body;
};

// Called after each received chunk with the bytes received so far and the
// length announced by the server ("Content-Length"), if any.
using HttpProgress =
    std::function<void(std::uint64_t downloaded, std::optional<std::uint64_t> total)>;

class Http {
 public:
  virtual ~Http() = default;

  // Fetches `url`, following redirects, giving up after `timeout` without
  // progress. Any status code is a response; the error text is the
  // transport's reason (DNS, TLS, connection, timeout).
  virtual Result<HttpResponse> get(std::string_view url, std::chrono::milliseconds timeout,
                                   const HttpProgress& progress) = 0;
};

}  // namespace pelta::platform
