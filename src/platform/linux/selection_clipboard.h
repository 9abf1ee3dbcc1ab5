// SelectionClipboard: the Clipboard port on both Linux desktops, over a
// SelectionTransport that moves the bytes (X11 selections, Wayland
// data-control). What the port does the same way on both lives here: the
// format ids and their names, the session (open … close) with its
// thread, the read of a format through its offered forms in order of
// preference with the byte limit and the conversion to the core's form,
// the "busy" answer of an owner that does not hand data over in time,
// and the writes collected in a session and published as one offer on
// close. The transport supplies the facts of its desktop: the sequence
// number and owner, the offered types (X targets / MIME types) with the
// password managers' hint, the read of one type with deadlines, and the
// publish.
//
// Thread safety: every method may be called from any thread, as the port
// says; a session belongs to the thread that opened it, and its pinned
// contents (SelectionContents) are used only by that thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/clipboard.h"
#include "platform/linux/clipboard_formats.h"
#include "platform/linux/clipboard_session.h"

namespace pelta::platform {

// The types a selection offers and whether the password managers' hint
// among them said "secret" (or could not be read: better a missing entry
// than a stored password).
struct SelectionOffer {
  std::set<std::string> types;
  bool secret_hint = false;
};

// One value asked of the owner of the contents.
struct SelectionValue {
  enum class Kind {
    kData,      // `bytes` holds the whole value, in `encoding`
    kTooLarge,  // larger than the limit; `size` is its size (or a lower bound)
    kRefused,   // the owner gave nothing for this type: the next form may do
    kBusy,      // the owner did not hand it over in time
    kGone,      // the contents were replaced meanwhile: nothing of them is read
  };
  Kind kind = Kind::kRefused;
  std::size_t size = 0;
  std::vector<std::uint8_t> bytes;
  // The encoding of the value: the form's, unless the owner named another.
  Encoding encoding = Encoding::kRaw;
};

// The contents a session opened on, as its transport reads them. Used
// only by the session's thread, and gone when the session closes.
class SelectionContents {
 public:
  virtual ~SelectionContents() = default;
  // The offer of these contents, asked of their owner at most once, with a
  // deadline; nullptr when the owner did not answer in time (busy). The
  // offer stays valid as long as the contents.
  virtual const SelectionOffer* offer() = 0;
  // Asks the owner for `form` with deadlines, keeping at most `max_bytes`
  // (in the exchanged encoding).
  virtual SelectionValue read(const TargetForm& form, std::size_t max_bytes) = 0;
};

// What one desktop's selection mechanism supplies. Every method may be
// called from any thread.
class SelectionTransport {
 public:
  virtual ~SelectionTransport() = default;
  // The port's sequence_number() and owner().
  virtual std::uint32_t sequence() = 0;
  virtual WindowId owner() = 0;
  // The offer of the current contents without asking any other process
  // (what is known of it since it last changed).
  virtual SelectionOffer current_offer() = 0;
  // Pins the current contents for a session opening on this thread;
  // nullptr when their owner is busy and the session cannot open.
  virtual std::unique_ptr<SelectionContents> open_contents() = 0;
  // Makes `offer` the selection, owned by `window`, once its session closes.
  virtual void publish(std::vector<OfferedValue> offer, WindowId window) = 0;
  // The port's served_conversions() and fetch_settle().
  virtual std::uint64_t served_conversions() = 0;
  virtual std::chrono::milliseconds fetch_settle() = 0;
};

// One open session of SelectionClipboard. Declared outside the class: a
// nested struct with member initialisers is not yet default-constructible
// inside its enclosing class for some compilers (clang), which breaks
// std::optional<Session>::emplace().
struct SelectionSession : ClipboardWriteSession {
  // Null while the session is still opening.
  std::unique_ptr<SelectionContents> contents;
};

class SelectionClipboard : public Clipboard {
 public:
  static constexpr FormatId kFirstRegisteredFormat = FormatRegistry::kFirstRegisteredFormat;

  explicit SelectionClipboard(std::unique_ptr<SelectionTransport> transport);
  ~SelectionClipboard() override;

  std::uint32_t sequence_number() override { return transport_->sequence(); }
  WindowId owner() override { return transport_->owner(); }
  FormatId register_format(std::string_view name) override;
  bool is_format_available(FormatId format) override;
  bool open(WindowId owner) override;
  void close() override;
  Status empty() override;
  Status set_data(FormatId format, std::span<const std::uint8_t> bytes) override;
  FormatRead read(FormatId format, std::size_t max_bytes) override;
  std::uint64_t served_conversions() override { return transport_->served_conversions(); }
  std::chrono::milliseconds fetch_settle() override { return transport_->fetch_settle(); }

  // The name a format id stands for ("CF_UNICODETEXT" and "CF_DIB" for the
  // standard ids), or "" when unknown.
  std::string format_name(FormatId format) { return formats_.format_name(format); }

 protected:
  // For a desktop's clipboard to reach its own transport.
  SelectionTransport& transport() { return *transport_; }

 private:
  using Session = SelectionSession;
  bool is_session_thread();  // REQUIRES: mutex_ held
  // The contents of the calling thread's session when it reads (has not
  // emptied the clipboard), else null. The pointer stays valid until this
  // thread closes the session.
  SelectionContents* reading_contents();

  std::unique_ptr<SelectionTransport> transport_;
  FormatRegistry formats_;
  std::mutex mutex_;
  std::optional<Session> session_;
};

}  // namespace pelta::platform
