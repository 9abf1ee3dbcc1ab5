// libcurl behind the Http port. The body reaches the caller from the write
// callback, which also enforces the byte cap and reports progress; only a
// 2xx body is passed on.
#include "platform/curl/curl_http.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <mutex>

#include "base/version.h"

namespace pelta::platform {
namespace {

// Performs one blocking HTTPS GET per call. CurlHttp::get sets up a fresh handle and a Transfer on
// its own stack; during curl_easy_perform libcurl calls on_body with pieces of the body and, when
// the request has a deadline, on_tick. The callbacks share that Transfer: their return value can
// only stop the transfer, so they leave the reason in it, and get reads it afterwards to choose
// between an error and a response.
struct CurlCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

bool global_init() {
  // The function-local static runs the initialization once, even when several threads arrive
  // together. A failure is remembered, so later requests fail too.
  static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ok;
}

using SteadyClock = std::chrono::steady_clock;

struct Transfer {
  CURL* handle = nullptr;
  const HttpRequest* request = nullptr;
  HttpResponse response;
  std::uint64_t received = 0;
  std::uint64_t error_body = 0;        // bytes of a non-2xx body seen
  bool error_body_cut = false;         // the transfer stopped inside one
  std::optional<std::string> failure;  // set when a callback aborted
  SteadyClock::time_point started = SteadyClock::now();
  std::optional<std::chrono::milliseconds> deadline;  // none yet
  bool deadline_knows_length = false;                 // asked with the announced length
};

std::optional<std::uint64_t> announced_length(CURL* handle) {
  curl_off_t length = -1;
  curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  return length >= 0 ? std::optional<std::uint64_t>(length) : std::nullopt;
}

std::string seconds_text(std::chrono::milliseconds duration) {
  // Rounds up to whole seconds: 1500 ms gives (1500 + 999) / 1000 = 2, and 2000 ms stays 2.
  return std::to_string((duration.count() + 999) / 1000) + " s";
}

// Called by libcurl often while data flows and about once a second while
// none does; a non-zero answer aborts the transfer.
int on_tick(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& transfer = *static_cast<Transfer*>(user);
  const HttpDeadline& deadline_for = transfer.request->deadline;
  // The first tick asks for a deadline with whatever length is known. If none was, a later tick
  // asks once more when a length appears, and that answer replaces the first. Both are measured
  // from the same start, so time already spent still counts.
  if (!transfer.deadline_knows_length) {
    const auto length = announced_length(transfer.handle);
    if (!transfer.deadline || length) {
      transfer.deadline = deadline_for(length);
      transfer.deadline_knows_length = length.has_value();
    }
  }
  if (SteadyClock::now() - transfer.started <= *transfer.deadline) return 0;
  transfer.failure = "the request took longer than " + seconds_text(*transfer.deadline);
  return 1;
}

long response_code(CURL* handle) {
  long code = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code);
  return code;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  const long code = response_code(transfer.handle);
  if (code < 200 || code > 299) {
    // An error page: dropped, and not read past its cap.
    transfer.error_body += bytes;
    if (transfer.error_body <= kMaxErrorBodyBytes) return bytes;
    // Set without a failure text, so get still returns the HTTP status instead of an error.
    transfer.error_body_cut = true;
    return 0;
  }
  const HttpRequest& request = *transfer.request;
  transfer.received += bytes;
  // Checked before the piece is handed on, so the receiver gets no bytes past the cap: with
  // max_bytes 1000 and 900 received, a 200-byte piece makes 1100 and is dropped whole. Zero means
  // no cap.
  if (request.max_bytes > 0 && transfer.received > request.max_bytes) {
    transfer.failure = "response larger than " + std::to_string(request.max_bytes) + " bytes";
    return 0;
  }
  if (request.sink) {
    if (!request.sink(std::string_view(data, bytes))) {
      transfer.failure = "the receiver refused the data";
      return 0;
    }
  } else {
    transfer.response.body.insert(transfer.response.body.end(), data, data + bytes);
  }
  if (request.progress) request.progress(transfer.received, announced_length(transfer.handle));
  return bytes;
}

}  // namespace

CurlHttp::CurlHttp(std::optional<std::filesystem::path> extra_roots)
    : extra_roots_(std::move(extra_roots)) {}

Result<HttpResponse> CurlHttp::get(const HttpRequest& request) {
  if (!global_init()) return MakeError("couldn't start libcurl");
  std::unique_ptr<CURL, CurlCleanup> handle(curl_easy_init());
  if (!handle) return MakeError("couldn't start libcurl");
  CURL* curl = handle.get();
  Transfer transfer{curl, &request};
  char error_text[CURL_ERROR_SIZE] = {};
  const std::string user_agent = std::string("Pelta/") + kVersion;
  // Rounded up because libcurl takes whole seconds here, and at least 1 because 0 would turn the
  // stall check off: 1200 ms gives 2.
  const long stall_seconds =
      std::max<long>(1, static_cast<long>((request.timeout.count() + 999) / 1000));

  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (extra_roots_) curl_easy_setopt(curl, CURLOPT_CAINFO, extra_roots_->c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(kConnectTimeout.count()));
  // Fewer than 1 byte per second for `stall_seconds` aborts the transfer.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, stall_seconds);
  if (request.max_bytes > 0) {
    // Lets libcurl refuse a body whose announced length is over the cap before reading it; on_body
    // still counts the bytes for when no length is announced.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_bytes));
  }
  curl_easy_setopt(curl, CURLOPT_USERAGENT, user_agent.c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  if (request.deadline) {
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_tick);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    // Progress callbacks are off by default; without this line on_tick would never run.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  }

  transfer.started = SteadyClock::now();
  const CURLcode code = curl_easy_perform(curl);
  // Checked before the result code: an abort by a callback shows there only as a generic error,
  // while the failure text holds the actual reason.
  if (transfer.failure) return MakeError(*transfer.failure);
  // Cutting an error page short also makes curl_easy_perform fail, so this case must be handled
  // before the result code is.
  if (transfer.error_body_cut) {
    transfer.response.status = static_cast<int>(response_code(curl));
    return std::move(transfer.response);
  }
  if (code != CURLE_OK) {
    if (code == CURLE_FILESIZE_EXCEEDED) {
      return MakeError("response larger than " + std::to_string(request.max_bytes) + " bytes");
    }
    std::string reason = error_text[0] != '\0' ? error_text : curl_easy_strerror(code);
    return MakeError(reason);
  }
  transfer.response.status = static_cast<int>(response_code(curl));
  return std::move(transfer.response);
}

}  // namespace pelta::platform
