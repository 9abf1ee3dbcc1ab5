// MediaRequestPool: the few worker threads that answer media requests
// ("pelta://localhost/{kind}/{id}") off the UI thread, with a bounded queue.
// A burst of requests never starts a thread each; a full queue is answered
// with 500 at once, and stopping joins every worker before the state the
// reader uses goes away.
//
// Threading: submit() from any thread; stop() (or the destructor) once,
// from the owner, after which submit() answers 500.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/media_handler.h"

namespace pelta::media {

inline constexpr std::size_t kMediaWorkerThreads = 2;
// Requests waiting for a worker; a page shows at most a few dozen
// thumbnails at once.
inline constexpr std::size_t kMaxWaitingMediaRequests = 64;

using platform::MediaResponder;

class MediaRequestPool {
 public:
  // Starts up to `threads` workers that answer with serve_media(path,
  // policy, reader). A worker the system refuses to start is left out; with none
  // at all, every request is answered 500.
  explicit MediaRequestPool(EntryDataReader reader, std::size_t threads = kMediaWorkerThreads,
                            std::size_t max_waiting = kMaxWaitingMediaRequests);
  MediaRequestPool(const MediaRequestPool&) = delete;
  MediaRequestPool& operator=(const MediaRequestPool&) = delete;
  ~MediaRequestPool();

  // Queues one request, answered under `policy`. `respond` runs exactly
  // once: on a worker with the answer, or at once on this thread with a 500
  // when the queue is full, the pool has no worker or it has stopped.
  void submit(std::string path, MediaPolicy policy, MediaResponder respond);

  // Refuses new requests, answers the waiting ones with 500, lets the
  // running ones finish and joins the workers. Later calls do nothing.
  void stop();

  std::size_t worker_count() const { return workers_.size(); }

 private:
  struct Request {
    std::string path;
    MediaPolicy policy;
    MediaResponder respond;
  };

  void work();

  const EntryDataReader reader_;
  const std::size_t max_waiting_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Request> waiting_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

// The answer to a request the pool cannot take.
MediaResponse overloaded_response();

}  // namespace pelta::media
