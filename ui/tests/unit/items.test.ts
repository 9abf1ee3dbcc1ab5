import { describe, expect, it } from "vitest";
import { appDisplayName, codeBadge, dimensions, imageLabel, itemKind, rowAccessibleName, tileAccessibleName } from "../../src/popup/items";
import type { EntryItem, SnippetItem } from "../../src/shared/types";

const entry = (preview: string, extra: Partial<EntryItem> = {}): EntryItem => ({
  kind: "entry",
  id: 1,
  preview,
  charCount: preview.length,
  lineCount: preview.split("\n").length,
  favorite: false,
  lastUsedAt: Date.now() - 5 * 60_000,
  sourceApp: null,
  contentType: "text",
  width: null,
  height: null,
  byteSize: null,
  formatted: false,
  hasHtml: false,
  ...extra,
});

describe("itemKind", () => {
  it.each([
    ["#fff", "color"],
    ["  #A1B2C3 ", "color"],
    ["#a1b2c3d4", "color"],
    ["#abcd", "text"],
    ["#ggg", "text"],
    ["https://example.com/a?b=c", "link"],
    ["WWW.example.com", "link"],
    ["https://example.com and more", "text"],
    ["git status", "command"],
    ["  NPM install react", "command"],
    ["docker\trun -it debian", "command"],
    ["gitk", "text"],
    ["cd", "text"],
    ["git log\ngit status\ngit diff\ngit push", "text"],
    ["select * from entries", "code"],
    ["DELETE   FROM entries", "code"],
    ["selection of words", "text"],
    ["const a = 1", "code"],
    ["if (x) y()", "code"],
    ["for(;;)", "code"],
    ["#include <stdio.h>", "code"],
    ["using System;", "code"],
    ["body {\n  color: red\n}", "code"],
    ['{"a": 1}', "code"],
    ["important note", "text"],
    ["Dear Sam,\nthanks for the call.", "text"],
  ])("%j is %s", (preview, kind) => {
    expect(itemKind(entry(preview))).toBe(kind);
  });

  it("puts snippets and images first, whatever their text", () => {
    const snippet: SnippetItem = { kind: "snippet", id: 2, name: "n", preview: "git status", charCount: 10 };
    expect(itemKind(snippet)).toBe("snippet");
    expect(itemKind(entry("#fff", { contentType: "image" }))).toBe("image");
  });

  it.each([
    ["select 1", "SQL"],
    ['[ "a", {\n "b": 1 }\n]', "JSON"],
    ['[ "a", "b" ]', null],
    ['{"key": true}', "JSON"],
    ["const x = {}", null],
    ["plain words", null],
  ])("badge of %j is %s", (preview, badge) => {
    expect(codeBadge(entry(preview))).toBe(badge);
  });
});

describe("application names and image labels", () => {
  it.each([
    ["chrome.exe", "Chrome"],
    ["CHROME.EXE", "Chrome"],
    ["code - insiders.exe", "VS Code"],
    ["windowsterminal.exe", "Terminal"],
    ["notepad++.exe", "Notepad++"],
    ["screenclippinghost.exe", "Snipping Tool"],
    ["olk.exe", "Outlook"],
    ["keepassxc.exe", "Keepassxc"],
    ["gimp", "Gimp"],
    [null, null],
  ])("%s shows as %s", (source, name) => {
    expect(appDisplayName(source)).toBe(name);
  });

  it.each([
    ["sharex.exe", "Screenshot"],
    ["SnippingTool.exe", "Screenshot"],
    ["chrome.exe", "Image"],
    [null, "Image"],
  ])("an image from %s is labelled %s", (source, label) => {
    expect(imageLabel(entry("", { contentType: "image", sourceApp: source }))).toBe(label);
  });

  it("joins dimensions only when both are known", () => {
    expect(dimensions(entry("", { width: 1920, height: 1080 }))).toBe("1920 × 1080");
    expect(dimensions(entry("", { width: 1920, height: 0 }))).toBeNull();
  });
});

describe("accessible names", () => {
  const now = Date.now();
  it("describes a formatted favourite text entry part by part", () => {
    const item = entry("Hello\n  world", { formatted: true, favorite: true, sourceApp: "winword.exe", lastUsedAt: now - 120_000 });
    expect(rowAccessibleName(item, now)).toBe("Hello world, formatted, favorite, copied 2 minutes ago, from Word, 2 lines");
  });

  it("names blank entries and cuts long text to 160 characters", () => {
    expect(rowAccessibleName(entry("  \n ", { lineCount: 1, lastUsedAt: now }), now)).toBe("(whitespace), copied just now");
    const long = rowAccessibleName(entry("x".repeat(300), { lastUsedAt: now }), now);
    expect(long.startsWith("x".repeat(160) + ", copied")).toBe(true);
  });

  it("names snippets, images and tiles", () => {
    const snippet: SnippetItem = { kind: "snippet", id: 2, name: "Home\naddress", preview: "1 Main St", charCount: 9 };
    expect(rowAccessibleName(snippet, now)).toBe("Snippet Home address: 1 Main St");
    const image = entry("", { contentType: "image", width: 800, height: 600, sourceApp: "sharex.exe", favorite: true, lastUsedAt: now });
    expect(rowAccessibleName(image, now)).toBe("Screenshot, 800 by 600 pixels, favorite, copied just now, from Sharex");
    expect(tileAccessibleName(image, now)).toBe("Screenshot, 800 by 600 pixels, from Sharex, copied just now, favorite");
  });
});
