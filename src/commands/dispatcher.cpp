// Command dispatch onto the Asio worker pool.
#include "commands/dispatcher.h"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <cstdlib>

#include "base/log.h"

namespace pelta::commands {

void Dispatcher::add(Command command) {
  // A second command of one name would replace the first, and the front
  // end's calls of it would run the wrong handler: a fault of the program's
  // own table, stopped at start-up before any call.
  if (commands_.contains(command.name)) {
    log_line("the command \u201c" + command.name + "\u201d is registered twice");
    std::abort();
  }
  std::string name = command.name;
  commands_.emplace(std::move(name), std::move(command));
}

Result<std::pair<const Command*, Args>> Dispatcher::prepare(std::string_view name,
                                                            std::string_view args_json) const {
  const auto found = commands_.find(name);
  if (found == commands_.end()) {
    return MakeError("Unknown command \u201c" + std::string(name) + "\u201d.");
  }
  auto args = decode_args(name, args_json, found->second.args);
  if (!args.ok()) return args.error();
  return std::pair<const Command*, Args>(&found->second, std::move(args).value());
}

void Dispatcher::dispatch(std::string_view name, std::string_view args_json,
                          std::function<void(platform::CommandReply)> reply) {
  auto prepared = prepare(name, args_json);
  if (!prepared.ok()) {
    reply(platform::CommandReply{false, prepared.message()});
    return;
  }
  asio::post(pool_, [this, prepared = std::move(prepared).value(), reply = std::move(reply)] {
    reply(to_reply(run_handler(*prepared.first, prepared.second)));
  });
}

Result<nlohmann::ordered_json> Dispatcher::call(std::string_view name, std::string_view args_json) {
  auto prepared = prepare(name, args_json);
  if (!prepared.ok()) return prepared.error();
  return run_handler(*prepared->first, prepared->second);
}

Result<nlohmann::ordered_json> Dispatcher::run_handler(const Command& command, const Args& args) {
  try {
    return command.handler(ctx_, args);
  } catch (const std::exception& e) {
    // A handler bug must not take the worker down; the user sees the
    // generic sentence and the log keeps the detail.
    log_line("command " + command.name + " failed: " + e.what());
    return MakeError("Something went wrong.");
  }
}

platform::CommandReply to_reply(const Result<nlohmann::ordered_json>& result) {
  if (!result.ok()) return {false, result.message()};
  return {true, result->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)};
}

}  // namespace pelta::commands
