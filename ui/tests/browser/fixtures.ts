// The fake core's data for the views: history items and the default state of
// a window. Free of Node's and the browser's modules, so unit tests that draw a
// view in a simulated DOM use the same records.
import type { FakeState } from "./fake-bridge";

export const kNow = Date.now();
const minutesAgo = (m: number) => kNow - m * 60_000;

export function entry(id: number, preview: string, extra: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    kind: "entry",
    id,
    preview,
    charCount: preview.length,
    lineCount: preview.split("\n").length,
    favorite: false,
    createdAt: minutesAgo(id),
    lastUsedAt: minutesAgo(id * 7),
    sourceApp: "chrome.exe",
    contentType: "text",
    width: null,
    height: null,
    byteSize: null,
    formatted: false,
    hasHtml: false,
    ...extra,
  };
}

export function image(id: number, extra: Record<string, unknown> = {}): Record<string, unknown> {
  return entry(id, "", { contentType: "image", width: 1920, height: 1080, byteSize: 245_760, sourceApp: "snippingtool.exe", charCount: 0, lineCount: 0, ...extra });
}

export function snippet(id: number, name: string, preview: string): Record<string, unknown> {
  return { kind: "snippet", id, name, preview, charCount: preview.length, updatedAt: minutesAgo(60) };
}

/** A history that looks like a working day: every kind of item the list shows. */
export function realisticItems(): Record<string, unknown>[] {
  return [
    entry(1, "Thanks for the update! I'll review the draft this afternoon and send my notes before the call.", { sourceApp: "outlook.exe", formatted: true, hasHtml: true, lastUsedAt: minutesAgo(0.5) }),
    entry(2, "https://github.com/pelta-app/pelta/pull/482", { lastUsedAt: minutesAgo(4) }),
    entry(3, "SELECT id, preview, last_used_at\nFROM entries\nWHERE favorite = 1\nORDER BY last_used_at DESC;", { sourceApp: "code.exe", lastUsedAt: minutesAgo(18) }),
    entry(4, "git rebase -i origin/main", { sourceApp: "windowsterminal.exe", lastUsedAt: minutesAgo(42), favorite: true }),
    image(5, { lastUsedAt: minutesAgo(65) }),
    entry(6, "#E9A23B", { sourceApp: "figma.exe", lastUsedAt: minutesAgo(130) }),
    entry(7, '{\n  "name": "pelta-ui",\n  "private": true\n}', { sourceApp: "code.exe", lastUsedAt: minutesAgo(200) }),
    entry(8, "Meeting notes — roadmap review\n\n1. Ship search paging\n2. Polish the settings window\n3. Accessibility pass", { sourceApp: "obsidian.exe", lastUsedAt: minutesAgo(60 * 20) }),
    entry(9, "4021 Harbor Lane, Suite 300, Portland, OR 97205", { sourceApp: "msedge.exe", lastUsedAt: minutesAgo(60 * 30), favorite: true }),
    entry(10, "const total = items.reduce((sum, item) => sum + item.size, 0);", { sourceApp: "code.exe", lastUsedAt: minutesAgo(60 * 50) }),
    image(11, { sourceApp: "chrome.exe", width: 640, height: 480, lastUsedAt: minutesAgo(60 * 70) }),
    image(12, { sourceApp: "sharex.exe", width: 2560, height: 1440, lastUsedAt: minutesAgo(60 * 80) }),
    image(13, { width: 1280, height: 720, lastUsedAt: minutesAgo(60 * 100), favorite: true }),
    entry(14, "   ", { sourceApp: "notepad.exe", lastUsedAt: minutesAgo(60 * 200) }),
    snippet(101, "Home address", "4021 Harbor Lane, Suite 300\nPortland, OR 97205"),
    snippet(102, "Email signature", "Best regards,\nSam Rivera\nProduct Design · Pelta"),
    snippet(103, "Standup template", "Yesterday: {cursor}\nToday:\nBlockers: none"),
  ];
}

/** n plain text entries, numbered from 1, newest first. */
export function manyEntries(n: number, start = 1): Record<string, unknown>[] {
  return Array.from({ length: n }, (_, i) => entry(start + i, `Clipboard text number ${start + i}`, { sourceApp: "notepad.exe" }));
}

export function defaultState(origin: string, label: "popup" | "settings", items = realisticItems()): FakeState {
  return {
    label,
    mediaBase: origin,
    settings: {
      recordingEnabled: true,
      consentGiven: true,
      hotkey: "CommandOrControl+Shift+V",
      maxEntries: 10000,
      retentionDays: 0,
      theme: "light",
      excludedApps: ["1password.exe", "bitwarden.exe", "keepass.exe"],
      launchAtStartup: true,
      showTimestamps: true,
      saveImages: true,
      keepFormatting: true,
      maxImages: 300,
      showPreview: true,
      checkUpdates: true,
      secretHandling: "expire",
      secretLifetimeMinutes: 5,
      terminalApps: [],
    },
    status: {
      recording: true,
      consentGiven: true,
      monitorOk: true,
      hotkey: "CommandOrControl+Shift+V",
      hotkeyError: null,
      notice: null,
      updateAvailable: null,
    },
    items,
    texts: {},
    counts: { entries: 1204, favorites: 12, snippets: 3, images: 48 },
    appInfo: { version: "1.4.0", dataDir: "/home/sam/.local/share/com.pelta.app", updatesSupported: true },
    updateStatus: { supported: true, checking: false, installing: false, available: null, lastChecked: kNow - 3_600_000, error: null },
    runningApps: [
      { exeName: "firefox.exe", path: "/usr/bin/firefox", title: "Pelta — Mozilla Firefox" },
      { exeName: "keepass.exe", path: "/usr/bin/keepass", title: "Passwords" },
      { exeName: "slack.exe", path: "/usr/bin/slack", title: "Slack | design-team | a very long channel title that goes on and on" },
    ],
    pasteOutcome: { status: "pasted", targetApp: "notepad.exe", reason: null },
  };
}
