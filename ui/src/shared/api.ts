// Typed wrappers around the core's commands and events, and the helpers every
// view shares for errors and media addresses.
import { invoke, listen, peltaGlobal, type Unlisten } from "./bridge";
import type {
  AppInfo,
  Counts,
  DesktopShortcut,
  Filter,
  PasteKeysState,
  PasteMode,
  PasteOutcome,
  RunningApp,
  SearchPage,
  Settings,
  Snippet,
  Status,
  Transform,
  UpdateProgress,
  UpdateStatus,
} from "./types";

const call = <T>(cmd: string, args: Record<string, unknown> = {}) => invoke(cmd, args) as Promise<T>;

export const search = (query: string, filter: Filter, offset: number, limit: number) =>
  call<SearchPage>("search", { query, filter, offset, limit });
export const getEntryText = (id: number) => call<string>("get_entry_text", { id });
export const paste = (kind: "entry" | "snippet", id: number, mode: PasteMode, transform?: Transform | null) =>
  call<PasteOutcome>("paste", { kind, id, mode, transform: transform ?? null });
export const toggleFavorite = (id: number) => call<boolean>("toggle_favorite", { id });
export const deleteEntry = (id: number) => call<null>("delete_entry", { id });
export const clearHistory = (includeFavorites: boolean) => call<number>("clear_history", { includeFavorites });
export const getCounts = () => call<Counts>("get_counts");
export const getSnippet = (id: number) => call<Snippet>("get_snippet", { id });
export const createSnippet = (name: string, content: string) => call<Snippet>("create_snippet", { name, content });
export const updateSnippet = (id: number, name: string, content: string) =>
  call<Snippet>("update_snippet", { id, name, content });
export const deleteSnippet = (id: number) => call<null>("delete_snippet", { id });
export const getSettings = () => call<Settings>("get_settings");
export const updateSettings = (settings: Settings) => call<Settings>("update_settings", { settings });
export const setHotkey = (accelerator: string) => call<Settings>("set_hotkey", { accelerator });
export const setPreview = (enabled: boolean) => call<Settings>("set_preview", { enabled });
export const setRecording = (enabled: boolean) => call<Status>("set_recording", { enabled });
export const giveConsent = () => call<Status>("give_consent");
export const getStatus = () => call<Status>("get_status");
export const dismissNotice = () => call<null>("dismiss_notice");
export const listRunningApps = () => call<RunningApp[]>("list_running_apps");
export const hidePopup = () => call<null>("hide_popup");
export const openSettings = () => call<null>("open_settings");
export const quitApp = () => call<null>("quit_app");
export const appInfo = () => call<AppInfo>("app_info");
/** Forgets the desktop's stored consent to paste keys and asks again; resolves once the user answered. */
export const askPasteKeys = () => call<PasteKeysState>("ask_paste_keys");
export const getDesktopShortcut = () => call<DesktopShortcut | null>("get_desktop_shortcut");
export const addDesktopShortcut = () => call<DesktopShortcut>("add_desktop_shortcut");
export const removeDesktopShortcut = () => call<DesktopShortcut>("remove_desktop_shortcut");
export const getUpdateStatus = () => call<UpdateStatus>("get_update_status");
export const checkForUpdates = () => call<UpdateStatus>("check_for_updates");
export const installUpdate = () => call<null>("install_update");
export const dismissUpdateNotice = () => call<null>("dismiss_update_notice");

export type ViewName = "popup" | "settings";
/** Writes a fault that broke a view into the core's log (one line, cut to the core's limit). */
export const logUiError = (view: ViewName, message: string) => call<null>("log_ui_error", { view, message });

type Pending = Promise<Unlisten>;
const on =
  <T>(event: string) =>
  (handler: (payload: T) => void): Pending =>
    listen(event, (payload) => handler(payload as T));

export const historyChanged = (handler: () => void): Pending => listen("history-changed", () => handler());
export const settingsChanged = on<Settings>("settings-changed");
export const statusChanged = on<Status>("status-changed");
export const popupShown = (handler: (canPaste: boolean) => void): Pending =>
  listen("popup-shown", (payload) => handler(payload === true));
export const popupHidden = (handler: () => void): Pending => listen("popup-hidden", () => handler());
export const updateChanged = on<UpdateStatus>("update-changed");
export const updateProgress = on<UpdateProgress>("update-progress");

/**
 * Returns a synchronous cleanup for several pending subscriptions: it removes
 * those already registered, and any that registers later as soon as it does.
 */
export function unlistenAll(...pending: Pending[]): () => void {
  let done = false;
  const registered: Unlisten[] = [];
  for (const p of pending) {
    p.then(
      (unlisten) => {
        if (done) unlisten();
        else registered.push(unlisten);
      },
      () => {},
    );
  }
  return () => {
    if (done) return;
    done = true;
    for (const unlisten of registered.splice(0)) unlisten();
  };
}

/** Display text for a rejected command. */
export function errorText(err: unknown): string {
  if (typeof err === "string") return err;
  if (err instanceof Error) return err.message;
  return "Something went wrong.";
}

export type MediaKind = "thumb" | "image" | "html";

/** Whether formatted text may be previewed as a web page (the shell turns it off without its sandbox). */
export function htmlPreviewAllowed(): boolean {
  return peltaGlobal().htmlPreview !== false;
}

/** Address of a stored image, thumbnail or formatted-text preview. */
export function mediaUrl(kind: MediaKind, id: number): string {
  const base = (peltaGlobal().mediaBase ?? "pelta://localhost").replace(/\/+$/, "");
  return `${base}/${kind}/${id}`;
}
