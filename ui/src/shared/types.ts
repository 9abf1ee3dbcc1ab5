// Records exchanged with the native core, as the front end reads them.

export type Theme = "system" | "light" | "dark";
export type Filter = "all" | "favorites" | "snippets" | "images";
export type PasteMode = "paste" | "copy";
export type SecretHandling = "skip" | "expire" | "keep";
/** The kinds of secret the core recognises in a copied text. */
export type SecretKind =
  | "privateKey"
  | "cloudKey"
  | "accessToken"
  | "botToken"
  | "paymentKey"
  | "apiKey"
  | "webToken"
  | "cardNumber"
  | "iban"
  | "password";
export type Transform = "plain" | "trim" | "upper" | "lower" | "title" | "singleLine";

export interface Settings {
  recordingEnabled: boolean;
  consentGiven: boolean;
  hotkey: string;
  maxEntries: number;
  retentionDays: number;
  theme: Theme;
  excludedApps: string[];
  launchAtStartup: boolean;
  showTimestamps: boolean;
  saveImages: boolean;
  keepFormatting: boolean;
  maxImages: number;
  showPreview: boolean;
  checkUpdates: boolean;
  secretHandling: SecretHandling;
  secretLifetimeMinutes: number;
  /** Extra WM_CLASS names (lower case) that paste with Ctrl+Shift+V. */
  terminalApps: string[];
}

export interface Status {
  recording: boolean;
  consentGiven: boolean;
  monitorOk: boolean;
  hotkey: string;
  hotkeyError: string | null;
  notice: string | null;
  updateAvailable: string | null;
  /** No notification area shows the tray icon (so its menu is out of reach). */
  trayMissing?: boolean;
}

export interface EntryItem {
  kind: "entry";
  id: number;
  preview: string;
  charCount: number;
  lineCount: number;
  favorite: boolean;
  createdAt?: number;
  lastUsedAt: number;
  sourceApp: string | null;
  contentType: "text" | "image";
  width: number | null;
  height: number | null;
  byteSize: number | null;
  formatted: boolean;
  hasHtml: boolean;
  /**
   * Set when the core recognised the text as a secret; null otherwise. For a
   * secret, `preview` is not the text but at most its last four characters;
   * the text itself comes only from `get_entry_text` when the user asks to
   * see it, and paste or copy use it through the core as for any item.
   */
  secretKind?: SecretKind | null;
}

export interface SnippetItem {
  kind: "snippet";
  id: number;
  name: string;
  preview: string;
  charCount: number;
  updatedAt?: number;
}

export type ResultItem = EntryItem | SnippetItem;

export interface SearchPage {
  items: ResultItem[];
  hasMore: boolean;
}

export interface Snippet {
  id: number;
  name: string;
  content: string;
  createdAt?: number;
  updatedAt?: number;
  lastUsedAt?: number | null;
}

export interface Counts {
  entries: number;
  favorites: number;
  snippets: number;
  images: number;
}

export interface PasteOutcome {
  status: "pasted" | "copied" | "copiedOnly";
  targetApp?: string | null;
  reason?: string | null;
  /** copiedOnly: the keys that paste by hand in the target, or null when none does. */
  pasteKeys?: string | null;
}

/** The shortcut kept in the desktop's own settings (GNOME's custom keyboard shortcut). */
export interface DesktopShortcut {
  available: boolean;
  installed: boolean;
  /** Its trigger as the desktop writes it ("<Control><Alt>v"). */
  binding: string;
  /** Why the desktop's settings can't hold it, when not available. */
  reason: string;
}

export interface AppInfo {
  version: string;
  dataDir: string;
  updatesSupported: boolean;
  /** The operating system the core was built for ("Windows", "Linux"). */
  platform?: string;
  /** The desktop session ("X11", "sway", "KDE Plasma", "GNOME"). */
  desktop?: string;
  /** What works in this session, in order ("Capture": "yes", "Hotkey": "set in sway", …). */
  capabilities?: Capability[];
  /** Whether the desktop lets Pelta type the paste keys, where that takes the user's consent; null elsewhere. */
  pasteKeys?: PasteKeysState | null;
}

/** The user's answer to the desktop's question whether Pelta may type the paste keys. */
export type PasteKeysState = "notAsked" | "allowed" | "refused";

export interface Capability {
  label: string;
  value: string;
}

export interface RunningApp {
  exeName: string;
  path?: string;
  title: string;
}

export interface UpdateStatus {
  supported?: boolean;
  checking: boolean;
  installing: boolean;
  available: { version: string; notes: string | null } | null;
  lastChecked: number | null;
  error: string | null;
}

export interface UpdateProgress {
  downloaded: number;
  total: number | null;
}

/** Lists, selection and caches key an item by its kind and id, e.g. "entry:42". */
export function itemKey(item: { kind: string; id: number }): string {
  return `${item.kind}:${item.id}`;
}
