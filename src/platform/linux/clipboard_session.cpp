// Format registry and the writing side of clipboard sessions.
#include "platform/linux/clipboard_session.h"

#include <algorithm>

#include "platform/linux/clipboard_formats.h"
#include "platform/standard_formats.h"

namespace pelta::platform {

namespace {

// Collects what a session writes and turns it into one offer. A session must be emptied by the
// thread that opened it before data is accepted; the bytes then gather in its written list, from
// which reads in the same session are answered. For publishing, the registry turns each format id
// back into its name, the name selects the targets, and the bytes are converted for each target.
constexpr const char* kNotOpenText = "Thread does not have a clipboard open.";

}  // namespace

FormatId FormatRegistry::register_format(std::string_view name) {
  if (name.empty()) return kNoFormat;
  std::lock_guard lock(mutex_);
  if (auto it = registered_.find(name); it != registered_.end()) return it->second;
  const FormatId id = next_format_++;
  registered_.emplace(std::string(name), id);
  return id;
}

std::string FormatRegistry::format_name(FormatId format) {
  // Ids below 0xC000 never enter the map, so they are answered without taking the lock.
  if (format < kFirstRegisteredFormat) return std::string(served_standard_format_name(format));
  std::lock_guard lock(mutex_);
  // The map is keyed by name, so finding an id means walking all entries.
  for (const auto& [name, id] : registered_) {
    if (id == format) return name;
  }
  return {};
}

Status empty_session(ClipboardWriteSession* session) {
  if (!session || !session->held_here()) return MakeError(kNotOpenText);
  session->emptied = true;
  session->written.clear();
  return {};
}

Status set_session_data(ClipboardWriteSession* session, FormatId format, bool registered,
                        std::span<const std::uint8_t> bytes) {
  if (format == kNoFormat || !registered) return MakeError("The format is not registered.");
  if (!session || !session->held_here() || !session->emptied) return MakeError(kNotOpenText);
  // Setting a format again drops its old bytes and moves it to the end of the list. Order matters:
  // session_offer gives a target claimed by two formats to the earlier one.
  std::erase_if(session->written, [&](const auto& f) { return f.first == format; });
  session->written.emplace_back(format, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  return {};
}

FormatRead read_written(const ClipboardWriteSession& session, FormatId format,
                        std::size_t max_bytes) {
  for (const auto& [id, bytes] : session.written) {
    if (id != format) continue;
    // The limit is inclusive: exactly max_bytes is still returned, one byte more yields only the
    // size.
    if (bytes.size() > max_bytes) return FormatRead::TooLarge(bytes.size());
    return FormatRead::Data(bytes);
  }
  return FormatRead::Absent();
}

std::vector<OfferedValue> session_offer(const ClipboardWriteSession& session,
                                        FormatRegistry& formats) {
  std::vector<OfferedValue> offer;
  for (const auto& [format, bytes] : session.written) {
    for (const TargetForm& form : write_forms(formats.format_name(format))) {
      if (std::any_of(offer.begin(), offer.end(),
                      [&](const OfferedValue& v) { return v.type == form.target; })) {
        continue;
      }
      offer.push_back({form.target, std::make_shared<const std::vector<std::uint8_t>>(
                                        to_x(form.encoding, bytes))});
    }
  }
  return offer;
}

}  // namespace pelta::platform
