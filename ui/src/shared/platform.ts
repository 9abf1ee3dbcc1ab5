// Texts that depend on the desktop the core runs on. The core names its
// platform in the app info record; until that answer arrives, Windows.
import type { AppInfo, PasteKeysState } from "./types";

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

/** The paste-keys row's line for the user's answer to the desktop's question. */
export function pasteKeysText(state: PasteKeysState): string {
  switch (state) {
    case "allowed":
      return "Allowed. Pelta types the paste keys into the app you were using.";
    case "refused":
      return "Not allowed. Items you pick are copied; press Ctrl+V to paste them.";
    case "notAsked":
      return "Not asked yet. Your desktop asks the first time Pelta pastes.";
  }
}
