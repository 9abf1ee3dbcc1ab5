import { describe, expect, it } from "vitest";
import { accountName, deviceName, startsWithTitle, themeOptions } from "../../src/settings/settingsText";
import { noImagesHint, pasteKeysText, sessionLine } from "../../src/shared/platform";
import type { AppInfo } from "../../src/shared/types";

const info = (platform?: string): AppInfo => ({ version: "1.0.0", dataDir: "/d", updatesSupported: true, platform });

describe("texts that name the desktop", () => {
  // Before the core answers, and on Windows, texts keep their Windows names.
  it.each([
    ["no answer yet", null, "this PC", "Windows account", "Starts with Windows", "Use Windows setting", "Win+Shift+S"],
    ["Windows", info("Windows"), "this PC", "Windows account", "Starts with Windows", "Use Windows setting", "Win+Shift+S"],
    ["Linux", info("Linux"), "this computer", "user account", "Starts when you sign in", "Use system setting", "to the clipboard"],
    ["unknown record", info(), "this PC", "Windows account", "Starts with Windows", "Use Windows setting", "Win+Shift+S"],
  ])("%s", (_, record, device, account, starts, theme, images) => {
    expect(deviceName(record)).toBe(device);
    expect(accountName(record)).toBe(account);
    expect(startsWithTitle(record)).toBe(starts);
    expect(themeOptions(record)[0].label).toBe(theme);
    expect(noImagesHint(record)).toContain(images);
  });
});

describe("what works on this desktop", () => {
  it("joins the core's capabilities in its order", () => {
    const record: AppInfo = {
      ...info("Linux"),
      desktop: "sway",
      capabilities: [
        { label: "Capture", value: "yes" },
        { label: "Paste keys", value: "yes" },
        { label: "Hotkey", value: "set in sway" },
        { label: "Source apps", value: "yes" },
      ],
    };
    expect(sessionLine(record)).toBe("Capture: yes · Paste keys: yes · Hotkey: set in sway · Source apps: yes");
  });
  it.each([
    ["no answer yet", null],
    ["an older core", info("Linux")],
  ])("is empty for %s", (_, record) => {
    expect(sessionLine(record)).toBe("");
  });
});

describe("the paste-keys row", () => {
  it.each([
    ["allowed", "Allowed."],
    ["refused", "press Ctrl+V to paste"],
    ["notAsked", "asks the first time Pelta pastes"],
  ] as const)("words %s", (state, fragment) => {
    expect(pasteKeysText(state)).toContain(fragment);
  });
});
