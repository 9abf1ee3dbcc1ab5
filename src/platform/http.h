// Http port: HTTPS GET for the updater (the release manifest and the
// release download), with a size cap, a progress callback and an optional
// sink that takes the body instead of memory.
//
// Thread safety: every method may be called from any thread; calls are
// independent. The progress callback and the sink run on the calling thread.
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
  int status = 0;                  // HTTP status code, e.g. 200
  std::vector<std::uint8_t> body;  // empty when a sink took the body
};

// Called after each received chunk with the bytes received so far and the
// length announced by the server ("Content-Length"), if any.
using HttpProgress =
    std::function<void(std::uint64_t downloaded, std::optional<std::uint64_t> total)>;

// Takes one chunk of a success (2xx) body; returning false aborts the
// request with an error.
using HttpSink = std::function<bool(std::string_view chunk)>;

// How long the whole request may take, counted from its start, given the
// length the server announced (none until the headers arrive, or when the
// server sends none). Asked again once the length is known.
using HttpDeadline =
    std::function<std::chrono::milliseconds(std::optional<std::uint64_t> announced)>;

struct HttpRequest {
  std::string url;
  // The request fails when no byte arrives for this long.
  std::chrono::milliseconds timeout{30'000};
  // The request fails when it is not done by this deadline ("took longer
  // than …"), however steadily bytes arrive; empty: no total deadline.
  HttpDeadline deadline;
  // A body larger than this fails the request ("response larger than …");
  // 0 means no cap.
  std::uint64_t max_bytes = 0;
  HttpProgress progress;  // may be empty
  HttpSink sink;          // may be empty: the body is kept in the response
};

class Http {
 public:
  virtual ~Http() = default;

  // Fetches `request.url`, following redirects (HTTPS only). Any status
  // code is a response; only a 2xx body reaches the progress callback and
  // the sink. The body of any other status is dropped after a few KiB and
  // the response is returned without it. The error text is the transport's
  // reason (DNS, TLS, connection, stall, deadline, truncated body, size cap).
  virtual Result<HttpResponse> get(const HttpRequest& request) = 0;
};

}  // namespace pelta::platform
