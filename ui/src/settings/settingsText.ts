// Texts and option lists of the settings view that depend only on their
// inputs: option lists, the history summary, privacy and update sentences,
// and the accelerator made from a recorded key press.
import { countPhrase, mediumDateTime } from "../shared/format";
import { onWindows } from "../shared/platform";
import type { AppInfo, Counts, UpdateProgress, UpdateStatus } from "../shared/types";

export interface Option {
  value: string;
  label: string;
}

const kMaxEntriesValues = [1000, 5000, 10000, 50000, 100000];
const kMaxImagesValues = [50, 100, 300, 1000];

/** Numeric choices in locale digit grouping, with a current value outside the list added in order. */
export function numericOptions(values: number[], current: number | undefined): Option[] {
  const all = current === undefined || values.includes(current) ? [...values] : [...values, current];
  all.sort((a, b) => a - b);
  return all.map((n) => ({ value: String(n), label: n.toLocaleString() }));
}

export const maxEntriesOptions = (current?: number) => numericOptions(kMaxEntriesValues, current);
export const maxImagesOptions = (current?: number) => numericOptions(kMaxImagesValues, current);

export const kSecretHandlingOptions: Option[] = [
  { value: "expire", label: "Keep briefly" },
  { value: "keep", label: "Keep like other items" },
  { value: "skip", label: "Don't save" },
];

const kSecretLifetimeValues = [1, 5, 15, 60, 480, 1440];

function lifetimeLabel(minutes: number): string {
  if (minutes % 60 === 0) return minutes === 60 ? "1 hour" : `${minutes / 60} hours`;
  return minutes === 1 ? "1 minute" : `${minutes} minutes`;
}

/** The lifetimes offered, with a stored value that is not among them kept in order. */
export function secretLifetimeOptions(current: number): Option[] {
  const values = kSecretLifetimeValues.includes(current)
    ? kSecretLifetimeValues
    : [...kSecretLifetimeValues, current].sort((a, b) => a - b);
  return values.map((m) => ({ value: String(m), label: `For ${lifetimeLabel(m)}` }));
}

export const kRetentionOptions: Option[] = [
  { value: "0", label: "Until the item limit is reached" },
  { value: "1", label: "1 day" },
  { value: "7", label: "7 days" },
  { value: "30", label: "30 days" },
  { value: "90", label: "90 days" },
  { value: "365", label: "1 year" },
];

/** How texts name the machine: "this PC" on Windows, "this computer" elsewhere. */
export function deviceName(info: AppInfo | null): string {
  return onWindows(info) ? "this PC" : "this computer";
}

/** The account that protects the data folder. */
export function accountName(info: AppInfo | null): string {
  return onWindows(info) ? "Windows account" : "user account";
}

/** The welcome page's title of the launch-at-sign-in card. */
export function startsWithTitle(info: AppInfo | null): string {
  return onWindows(info) ? "Starts with Windows" : "Starts when you sign in";
}

export function themeOptions(info: AppInfo | null): Option[] {
  return [
    { value: "system", label: onWindows(info) ? "Use Windows setting" : "Use system setting" },
    { value: "light", label: "Light" },
    { value: "dark", label: "Dark" },
  ];
}

/** "1,204 items in history (3 images), 2 favorites, 0 snippets". */
export function historySummary(counts: Counts | null): string {
  if (!counts) return "Loading…";
  const images = counts.images ? ` (${countPhrase(counts.images, "image")})` : "";
  return `${countPhrase(counts.entries, "item")} in history${images}, ${countPhrase(counts.favorites, "favorite")}, ${countPhrase(counts.snippets, "snippet")}`;
}

/** The sentence of the clear-history confirmation; favourites are never part of {n}. */
export function clearConfirmText(counts: Counts | null): string {
  const n = Math.max(0, (counts?.entries ?? 0) - (counts?.favorites ?? 0));
  return `${countPhrase(n, "item")} will be permanently deleted. Snippets are kept. This can't be undone.`;
}

export function privacyIntro(updatesSupported: boolean, device = "this PC"): string {
  return updatesSupported
    ? `Everything you copy stays on ${device}. Pelta has no account, no sync and no analytics. Its only internet connection is the update check, which sends nothing about you or your history.`
    : `Everything stays on ${device}. Pelta has no account, no sync, no analytics, and never connects to the internet.`;
}

/** What the running version keeps, by the image and formatting settings. */
export function privacyKept(version: string | null, saveImages: boolean, keepFormatting: boolean): string {
  const name = version ? `Pelta v${version}` : "Pelta";
  if (saveImages || keepFormatting) {
    return `${name} saves the text${saveImages ? ", images" : ""}${keepFormatting ? " and formatting" : ""} you copy. Copied files aren't kept.`;
  }
  return `${name} only saves plain text. Images, files and formatting aren't kept.`;
}

export function whereKeptSecond(updatesSupported: boolean): string {
  return updatesSupported
    ? "There's no account, sync or analytics. The only internet connection is a daily check for updates, which you can turn off in Settings."
    : "There's no account, sync, analytics, or internet connection.";
}

export interface UpdateLine {
  text: string;
  error: boolean;
}

/** The description of the update row: the first state that applies. */
export function updateDescription(update: UpdateStatus | null, progress: UpdateProgress | null): UpdateLine {
  const version = update?.available?.version ?? "";
  if (update?.installing && progress && progress.total) {
    const percent = Math.min(100, Math.round((progress.downloaded / progress.total) * 100));
    return { text: `Downloading version ${version}: ${percent}%. Pelta restarts when it's done.`, error: false };
  }
  if (update?.installing) return { text: "Downloading the update. Pelta restarts when it's done.", error: false };
  if (update?.error) return { text: update.error, error: true };
  if (update?.available) return { text: `Version ${version} is available. Pelta closes, updates and starts again.`, error: false };
  if (update?.checking) return { text: "Checking…", error: false };
  if (update?.lastChecked) return { text: `You're up to date. Last checked ${mediumDateTime(update.lastChecked)}.`, error: false };
  return { text: "Not checked yet.", error: false };
}

const kModifierCodes = new Set([
  "ControlLeft", "ControlRight", "ShiftLeft", "ShiftRight", "AltLeft", "AltRight", "MetaLeft", "MetaRight", "OSLeft", "OSRight",
]);

export type RecordedKey =
  | { kind: "ignore" }
  | { kind: "needsModifier" }
  | { kind: "accelerator"; accelerator: string };

/** Turns a key press during shortcut recording into an accelerator of physical key codes. */
export function acceleratorFromKey(e: Pick<KeyboardEvent, "code" | "ctrlKey" | "altKey" | "shiftKey" | "metaKey">): RecordedKey {
  if (kModifierCodes.has(e.code)) return { kind: "ignore" };
  const modifiers: string[] = [];
  if (e.ctrlKey) modifiers.push("Control");
  if (e.altKey) modifiers.push("Alt");
  if (e.shiftKey) modifiers.push("Shift");
  if (e.metaKey) modifiers.push("Super");
  if (!modifiers.length || !e.code) return { kind: "needsModifier" };
  return { kind: "accelerator", accelerator: [...modifiers, e.code].join("+") };
}
