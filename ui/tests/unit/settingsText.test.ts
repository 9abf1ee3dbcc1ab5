import { describe, expect, it } from "vitest";
import {
  acceleratorFromKey,
  clearConfirmText,
  historySummary,
  maxEntriesOptions,
  maxImagesOptions,
  privacyKept,
  updateDescription,
} from "../../src/settings/settingsText";
import type { UpdateStatus } from "../../src/shared/types";

describe("option lists", () => {
  it("adds a current value outside the list in sorted order", () => {
    expect(maxEntriesOptions(2500).map((o) => o.label)).toEqual(["1,000", "2,500", "5,000", "10,000", "50,000", "100,000"]);
    expect(maxEntriesOptions(10000)).toHaveLength(5);
    expect(maxImagesOptions(10_000).map((o) => o.value)).toEqual(["50", "100", "300", "1000", "10000"]);
  });
});

describe("history texts", () => {
  it.each([
    [null, "Loading…"],
    [{ entries: 1, images: 0, favorites: 1, snippets: 0 }, "1 item in history, 1 favorite, 0 snippets"],
    [{ entries: 1204, images: 3, favorites: 2, snippets: 1 }, "1,204 items in history (3 images), 2 favorites, 1 snippet"],
    [{ entries: 5, images: 1, favorites: 0, snippets: 2 }, "5 items in history (1 image), 0 favorites, 2 snippets"],
  ])("summary of %o", (counts, text) => {
    expect(historySummary(counts)).toBe(text);
  });

  it("counts entries minus favourites in the clear confirmation", () => {
    expect(clearConfirmText({ entries: 12, favorites: 3, images: 0, snippets: 0 })).toBe(
      "9 items will be permanently deleted. Snippets are kept. This can't be undone.",
    );
    expect(clearConfirmText({ entries: 1, favorites: 0, images: 0, snippets: 0 }).startsWith("1 item will")).toBe(true);
  });
});

describe("privacy sentence", () => {
  it.each([
    ["1.4.0", true, true, "Pelta v1.4.0 saves the text, images and formatting you copy. Copied files aren't kept."],
    ["1.4.0", true, false, "Pelta v1.4.0 saves the text, images you copy. Copied files aren't kept."],
    ["1.4.0", false, true, "Pelta v1.4.0 saves the text and formatting you copy. Copied files aren't kept."],
    ["1.4.0", false, false, "Pelta v1.4.0 only saves plain text. Images, files and formatting aren't kept."],
    [null, false, false, "Pelta only saves plain text. Images, files and formatting aren't kept."],
  ])("v%s images=%s formatting=%s", (version, images, formatting, text) => {
    expect(privacyKept(version, images, formatting)).toBe(text);
  });
});

describe("update description", () => {
  const base: UpdateStatus = { checking: false, installing: false, available: null, lastChecked: null, error: null };
  const available = { version: "2.0.0", notes: null };
  it.each([
    [{ ...base, installing: true, available }, { downloaded: 512, total: 1024 }, "Downloading version 2.0.0: 50%. Pelta restarts when it's done."],
    [{ ...base, installing: true, available }, { downloaded: 2048, total: 1024 }, "Downloading version 2.0.0: 100%. Pelta restarts when it's done."],
    [{ ...base, installing: true, available }, { downloaded: 10, total: null }, "Downloading the update. Pelta restarts when it's done."],
    [{ ...base, error: "Couldn't check.", available }, null, "Couldn't check."],
    [{ ...base, available, checking: true }, null, "Version 2.0.0 is available. Pelta closes, updates and starts again."],
    [{ ...base, checking: true }, null, "Checking…"],
    [base, null, "Not checked yet."],
    [null, null, "Not checked yet."],
  ])("%#", (status, progress, text) => {
    expect(updateDescription(status, progress).text).toBe(text);
  });
});

describe("recorded shortcut", () => {
  const key = (code: string, mods: Partial<Record<"ctrlKey" | "altKey" | "shiftKey" | "metaKey", boolean>> = {}) => ({
    code,
    ctrlKey: false,
    altKey: false,
    shiftKey: false,
    metaKey: false,
    ...mods,
  });
  it.each([
    [key("ShiftLeft", { shiftKey: true }), { kind: "ignore" }],
    [key("OSRight", { metaKey: true }), { kind: "ignore" }],
    [key("KeyK"), { kind: "needsModifier" }],
    [key("", { ctrlKey: true }), { kind: "needsModifier" }],
    [key("KeyK", { ctrlKey: true, shiftKey: true }), { kind: "accelerator", accelerator: "Control+Shift+KeyK" }],
    [key("Digit1", { metaKey: true, altKey: true }), { kind: "accelerator", accelerator: "Alt+Super+Digit1" }],
    [key("F5", { ctrlKey: true, altKey: true, shiftKey: true, metaKey: true }), { kind: "accelerator", accelerator: "Control+Alt+Shift+Super+F5" }],
  ])("%o", (event, result) => {
    expect(acceleratorFromKey(event)).toEqual(result);
  });
});
