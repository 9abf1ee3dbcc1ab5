// Texts that depend on the desktop the core runs on. The core names its
// platform in the app info record; until that answer arrives, Windows.
import type { AppInfo } from "./types";

/** Whether texts name Windows. */
export function onWindows(info: AppInfo | null): boolean {
  return !info?.platform || info.platform === "Windows";
}

/** The second line of the empty Images tab. */
export function noImagesHint(info: AppInfo | null): string {
  return onWindows(info)
    ? "Copy an image, or take a screenshot with Win+Shift+S."
    : "Copy an image, or copy a screenshot to the clipboard.";
}

/** "Capture: yes · Paste keys: yes · Hotkey: set in sway · Source apps: yes", or "" when the core named nothing. */
export function sessionLine(info: AppInfo | null): string {
  return (info?.capabilities ?? []).map((c) => `${c.label}: ${c.value}`).join(" · ");
}
