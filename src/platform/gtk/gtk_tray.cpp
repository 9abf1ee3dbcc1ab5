// The desktop's Tray: the core's icon, tooltip and menu kept in one model
// and shown as a StatusNotifierItem or, with no watcher, an XEmbed icon.
#include "platform/gtk/gtk_tray.h"

#include <gio/gio.h>

#include <algorithm>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <utility>

#include "base/log.h"
#include "platform/gtk/sni_item.h"
#include "platform/gtk/xembed_icon.h"

namespace pelta::platform::gtk {
namespace {

using Task = std::function<void()>;

// True on the thread iterating the default main context (the UI thread).
bool OnUiThread() { return g_main_context_is_owner(g_main_context_default()) != FALSE; }

// Queues `task` to run on the UI thread from its own main-loop dispatch.
void PostToUi(Task task) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<Task*>(data))();
        return G_SOURCE_REMOVE;
      },
      new Task(std::move(task)), [](gpointer data) { delete static_cast<Task*>(data); });
}

// Runs `task` on the UI thread and returns when it is done: right here when
// this thread owns the default main context or nobody iterates it yet,
// otherwise on the thread that does.
void RunOnUiAndWait(const Task& task) {
  GMainContext* ui = g_main_context_default();
  if (g_main_context_acquire(ui)) {
    task();
    g_main_context_release(ui);
    return;
  }
  std::promise<void> done;
  PostToUi([&] {
    task();
    done.set_value();
  });
  done.get_future().wait();
}

class GtkTrayImpl : public std::enable_shared_from_this<GtkTrayImpl> {
 public:
  Status Create(std::span<const std::uint8_t> icon_png, std::string_view tooltip,
                std::vector<TrayMenuItem> items, TrayMenuHandler menu_handler,
                TrayIconHandler icon_handler) {
    auto icon = DecodeTrayImage(icon_png);
    if (!icon.ok()) return icon.error();
    {
      std::lock_guard lock(mutex_);
      if (created_) return MakeError("the tray icon was already created");
      created_ = true;
      content_ = {*icon, std::string(tooltip), std::move(items)};
      menu_handler_ = std::move(menu_handler);
      icon_handler_ = std::move(icon_handler);
    }
    Status built;
    RunOnUiAndWait([&] { built = BuildViews(); });
    if (built.ok()) {
      std::lock_guard lock(mutex_);
      exists_ = true;
    }
    return built;
  }

  bool Exists() {
    std::lock_guard lock(mutex_);
    return exists_;
  }

  bool Hosted() {
    std::lock_guard lock(mutex_);
    return exists_ && hosted_;
  }

  Status SetIcon(std::span<const std::uint8_t> icon_png) {
    auto icon = DecodeTrayImage(icon_png);
    if (!icon.ok()) return icon.error();
    {
      std::lock_guard lock(mutex_);
      if (!exists_) return MakeError("no tray icon");
      content_.icon = *icon;
    }
    QueueApply();
    return {};
  }

  Status SetTooltip(std::string_view tooltip) {
    {
      std::lock_guard lock(mutex_);
      if (!exists_) return MakeError("no tray icon");
      content_.tooltip = tooltip;
    }
    QueueApply();
    return {};
  }

  Status SetItemText(std::string_view item_id, std::string_view text) {
    {
      std::lock_guard lock(mutex_);
      auto item = std::find_if(content_.items.begin(), content_.items.end(),
                               [&](const TrayMenuItem& entry) { return entry.id == item_id; });
      if (item_id.empty() || item == content_.items.end()) {
        return MakeError("no such menu item");
      }
      item->text = text;
    }
    QueueApply();
    return {};
  }

  void Remove() {
    {
      std::lock_guard lock(mutex_);
      if (!exists_) return;
      exists_ = false;
    }
    if (OnUiThread()) {
      TearDown();
    } else {
      PostToUi([self = shared_from_this()] { self->TearDown(); });
    }
  }

  void Shutdown() {
    {
      std::lock_guard lock(mutex_);
      exists_ = false;
    }
    RunOnUiAndWait([this] { TearDown(); });
  }

  GtkTrayMode mode() const { return mode_; }

 private:
  // UI thread. The StatusNotifierItem when there is a session bus, else
  // the XEmbed icon right away.
  Status BuildViews() {
    const TrayContent content = CurrentContent();
    GErrorPtr error;
    GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, OutError(error)));
    std::string why = std::string("no session bus (") + ErrorText(error) + ")";
    if (bus) {
      auto item = SniItem::Create(bus.get(), content, ViewCallbacks(),
                                  [this](bool registered) { OnWatcherChanged(registered); });
      if (item.ok()) {
        sni_ = std::move(*item);
        // The watch reports a watcher (or none) from the main loop.
        return {};
      }
      why = item.message();
      log_line("tray: " + why);
    }
    ShowXembed();
    if (!xembed_) return MakeError("no notification area: " + why + " and no display");
    return {};
  }

  // UI thread.
  void OnWatcherChanged(bool registered) {
    watcher_reported_ = true;
    if (registered) {
      xembed_.reset();
      mode_ = GtkTrayMode::kStatusNotifier;
      UpdateHosted();
      return;
    }
    const bool was_shown = mode_ != GtkTrayMode::kNone || !watcher_reported_;
    watcher_reported_ = true;
    ShowXembed();
    mode_ = xembed_ ? GtkTrayMode::kXEmbed : GtkTrayMode::kNone;
    if (was_shown && mode_ == GtkTrayMode::kNone) {
      log_line("tray: no StatusNotifierWatcher and no display for an XEmbed icon");
    }
    UpdateHosted();
  }

  // UI thread: a watcher took the item, or a tray manager embeds the icon.
  void UpdateHosted() {
    const bool hosted = mode_ == GtkTrayMode::kStatusNotifier ||
                        (mode_ == GtkTrayMode::kXEmbed && xembed_ && xembed_->embedded());
    std::lock_guard lock(mutex_);
    hosted_ = hosted;
  }

  void ShowXembed() {
    if (!xembed_) xembed_ = XembedIcon::Create(CurrentContent(), ViewCallbacks());
    if (xembed_) mode_ = GtkTrayMode::kXEmbed;
  }

  // The views report from inside signal emissions; the core's handlers run
  // later from their own dispatch so they may change or remove the tray.
  TrayViewCallbacks ViewCallbacks() {
    std::weak_ptr<GtkTrayImpl> weak = weak_from_this();
    return TrayViewCallbacks{
        [weak](TrayIconEvent event) {
          PostToUi([weak, event] {
            if (auto self = weak.lock()) {
              if (auto handler = self->HandlerIfExists(&GtkTrayImpl::icon_handler_)) {
                handler(event);
              }
            }
          });
        },
        [weak](std::string_view item_id) {
          PostToUi([weak, id = std::string(item_id)] {
            if (auto self = weak.lock()) {
              if (auto handler = self->HandlerIfExists(&GtkTrayImpl::menu_handler_)) {
                handler(id);
              }
            }
          });
        },
        [weak] {
          if (auto self = weak.lock()) self->UpdateHosted();
        },
    };
  }

  template <typename Handler>
  Handler HandlerIfExists(Handler GtkTrayImpl::*member) {
    std::lock_guard lock(mutex_);
    return exists_ ? this->*member : Handler();
  }

  TrayContent CurrentContent() {
    std::lock_guard lock(mutex_);
    return content_;
  }

  // Shows the model: now on the UI thread, otherwise from one queued pass
  // that reads the model when it runs, so the last change always wins.
  void QueueApply() {
    if (OnUiThread()) {
      ApplyNow();
      return;
    }
    {
      std::lock_guard lock(mutex_);
      if (apply_queued_) return;
      apply_queued_ = true;
    }
    PostToUi([self = shared_from_this()] { self->ApplyNow(); });
  }

  void ApplyNow() {
    TrayContent content;
    {
      std::lock_guard lock(mutex_);
      apply_queued_ = false;
      if (!exists_) return;
      content = content_;
    }
    if (sni_) sni_->Apply(content);
    if (xembed_) xembed_->Apply(content);
  }

  void TearDown() {
    sni_.reset();
    xembed_.reset();
    mode_ = GtkTrayMode::kNone;
    UpdateHosted();
  }

  std::mutex mutex_;
  bool created_ = false;
  bool exists_ = false;
  bool apply_queued_ = false;
  bool hosted_ = false;  // written on the UI thread
  TrayContent content_;
  TrayMenuHandler menu_handler_;
  TrayIconHandler icon_handler_;

  // UI thread only.
  std::unique_ptr<SniItem> sni_;
  std::unique_ptr<XembedIcon> xembed_;
  GtkTrayMode mode_ = GtkTrayMode::kNone;
  bool watcher_reported_ = false;
};

// The port's face of GtkTrayImpl, which queued work keeps alive.
class GtkTray final : public Tray {
 public:
  GtkTray() : impl_(std::make_shared<GtkTrayImpl>()) {}
  ~GtkTray() override { impl_->Shutdown(); }

  Status create(std::span<const std::uint8_t> icon_png, std::string_view tooltip,
                std::vector<TrayMenuItem> items, TrayMenuHandler menu_handler,
                TrayIconHandler icon_handler) override {
    return impl_->Create(icon_png, tooltip, std::move(items), std::move(menu_handler),
                         std::move(icon_handler));
  }
  bool exists() override { return impl_->Exists(); }
  bool hosted() override { return impl_->Hosted(); }
  Status set_icon(std::span<const std::uint8_t> icon_png) override {
    return impl_->SetIcon(icon_png);
  }
  Status set_tooltip(std::string_view tooltip) override { return impl_->SetTooltip(tooltip); }
  Status set_item_text(std::string_view item_id, std::string_view text) override {
    return impl_->SetItemText(item_id, text);
  }
  void remove() override { impl_->Remove(); }

  GtkTrayMode mode() const { return impl_->mode(); }

 private:
  std::shared_ptr<GtkTrayImpl> impl_;
};

}  // namespace

std::unique_ptr<Tray> CreateGtkTray() { return std::make_unique<GtkTray>(); }

GtkTrayMode GtkTrayModeForTesting(Tray& tray) { return dynamic_cast<GtkTray&>(tray).mode(); }

}  // namespace pelta::platform::gtk
