import { describe, expect, it } from "vitest";
import { copiedOnlyText, statusBanner } from "../../src/popup/banner";
import { sameItem } from "../../src/popup/items";
import { PreviewCache, kPreviewCacheLimit } from "../../src/popup/previewCache";
import { kTabs, stepTab, tabLabel } from "../../src/popup/tabs";
import { resultsText } from "../../src/popup/useResultList";
import { revealLine, visibleLines } from "../../src/popup/virtualWindow";
import type { EntryItem, Status } from "../../src/shared/types";

const ok: Status = {
  recording: true,
  consentGiven: true,
  monitorOk: true,
  hotkey: "Ctrl+Shift+V",
  hotkeyError: null,
  notice: null,
  updateAvailable: null,
};
const noop = () => {};
const ops = { openSettings: noop, resume: noop, dismissNotice: noop, dismissUpdate: noop };

describe("statusBanner", () => {
  it.each<[string, Partial<Status>, string | null, string | null, string | null, boolean]>([
    ["all well", {}, null, null, null, false],
    ["monitor down wins", { monitorOk: false, hotkeyError: "Taken.", recording: false }, "error", "Clipboard monitoring is unavailable. Pelta is retrying.", "Resume", false],
    ["hotkey error", { hotkeyError: "That shortcut is taken." }, "warning", "That shortcut is taken.", null, false],
    ["no consent", { consentGiven: false, recording: false }, "info", "Recording is off until you review the privacy notice.", "Set up", false],
    ["paused", { recording: false }, "warning", "Recording is paused. New copies aren't saved.", "Resume", false],
    ["notice before update", { notice: "Heads up.", updateAvailable: "2.0.0" }, "info", "Heads up.", null, true],
    ["update", { updateAvailable: "2.0.0" }, "info", "Pelta 2.0.0 is available.", "Install…", true],
  ])("%s", (_, patch, tone, text, action, dismissable) => {
    const banner = statusBanner({ ...ok, ...patch }, ops);
    expect(banner?.tone ?? null).toBe(tone);
    expect(banner?.text ?? null).toBe(text);
    expect(banner?.action?.label ?? null).toBe(action);
    expect(Boolean(banner?.dismiss)).toBe(dismissable);
  });

  it("shows nothing before the status arrives", () => {
    expect(statusBanner(null, ops)).toBeNull();
  });
});

describe("copiedOnlyText", () => {
  it.each([
    ["No app window was active when Pelta opened.", "Copied, but not pasted. No app window was active when Pelta opened. Press Ctrl+V to paste it yourself."],
    [null, "Copied, but not pasted. Press Ctrl+V to paste it yourself."],
    ["", "Copied, but not pasted. Press Ctrl+V to paste it yourself."],
  ])("reason %j", (reason, text) => {
    expect(copiedOnlyText(reason)).toBe(text);
  });

  it.each([
    ["Ctrl+Shift+V", "Copied, but not pasted. Another window took focus before pasting. Press Ctrl+Shift+V to paste it yourself."],
    [null, "Copied, but not pasted. Another window took focus before pasting."],
  ])("names the target's paste keys %j", (keys, text) => {
    expect(copiedOnlyText("Another window took focus before pasting.", keys)).toBe(text);
  });
});

describe("tabs", () => {
  it("labels by filter and steps with wrap-around", () => {
    expect(kTabs.map((t) => t.value)).toEqual(["all", "favorites", "snippets", "images"]);
    expect(tabLabel("snippets")).toBe("Snippets");
    expect([stepTab(0, -1).value, stepTab(3, 1).value, stepTab(1, 1).value]).toEqual(["images", "all", "snippets"]);
  });
});

describe("resultsText", () => {
  it.each([
    [0, false, "No results"],
    [1, false, "1 result"],
    [11, false, "11 results"],
    [100, true, "100+ results"],
  ])("%i, more %s", (n, more, text) => expect(resultsText(n, more)).toBe(text));
});

const entry = (id: number, preview: string, extra: Partial<EntryItem> = {}): EntryItem => ({
  kind: "entry", id, preview, charCount: preview.length, lineCount: 1, favorite: false, lastUsedAt: 1, sourceApp: null,
  contentType: "text", width: null, height: null, byteSize: null, formatted: false, hasHtml: false, ...extra,
});

describe("sameItem", () => {
  it("compares content, not identity", () => {
    expect(sameItem(entry(1, "a"), entry(1, "a"))).toBe(true);
    expect(sameItem(entry(1, "a"), entry(1, "a", { favorite: true }))).toBe(false);
    expect(sameItem(entry(1, "a"), entry(2, "a"))).toBe(false);
  });
});

describe("PreviewCache", () => {
  const stamp = { preview: "hunter2 secret", charCount: 40 };
  it("misses when the item under the key changed, and after a drop", () => {
    const cache = new PreviewCache();
    cache.set("entry:5", stamp, "hunter2 secret, the whole text");
    expect(cache.get("entry:5", stamp)).toBe("hunter2 secret, the whole text");
    expect(cache.get("entry:5", { preview: "lunch at noon", charCount: 13 })).toBeUndefined();
    expect(cache.get("entry:5", { ...stamp, charCount: 41 })).toBeUndefined();
    cache.drop("entry:5");
    expect(cache.get("entry:5", stamp)).toBeUndefined();
  });

  it("empties itself before storing the text after the limit", () => {
    const cache = new PreviewCache();
    for (let i = 0; i <= kPreviewCacheLimit; i++) cache.set(`entry:${i}`, stamp, "t");
    expect(cache.size).toBe(kPreviewCacheLimit + 1);
    cache.set("entry:999", stamp, "t");
    expect(cache.size).toBe(1);
  });
});

describe("virtual window", () => {
  it.each([
    // scrollTop, viewport, line, lines, offset, overscan → range
    [0, 300, 54, 250, 6, 6, { first: 0, end: 12 }],
    [5400, 300, 54, 250, 6, 6, { first: 93, end: 112 }],
    [13300, 300, 54, 250, 6, 6, { first: 240, end: 250 }],
    [0, 300, 54, 0, 6, 6, { first: 0, end: 0 }],
    [0, 300, 54, 3, 6, 6, { first: 0, end: 3 }],
  ])("visibleLines(%i, %i, %i, %i)", (top, viewport, h, n, offset, overscan, range) => {
    expect(visibleLines(top, viewport, h, n, offset, overscan)).toEqual(range);
  });

  it.each([
    // line, scrollTop, viewport, height, offset → new scrollTop or null
    [0, 500, 300, 54, 6, 0],
    [3, 0, 300, 54, 6, null],
    [5, 0, 300, 54, 6, 30],
    [10, 1000, 300, 54, 6, 546],
    [249, 0, 300.4, 54, 6, 13206],
  ])("revealLine(%i) from %i", (line, top, viewport, h, offset, expected) => {
    expect(revealLine(line, top, viewport, h, offset)).toBe(expected);
  });
});
