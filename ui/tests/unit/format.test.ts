import { describe, expect, it } from "vitest";
import { byteSize, collapseWhitespace, countPhrase, longTime, shortTime, shortcutParts, sizeSummary } from "../../src/shared/format";
import { errorText } from "../../src/shared/api";

const at = (y: number, mo: number, d: number, h = 0, mi = 0) => new Date(y, mo - 1, d, h, mi).getTime();

describe("shortTime", () => {
  const now = at(2026, 3, 10, 0, 10);
  it.each([
    ["59,999 ms ago", now - 59_999, "now"],
    ["60,000 ms ago", now - 60_000, "1m"],
    ["a time in the future", now + 5_000, "now"],
    ["59 minutes ago", now - 59 * 60_000 - 59_000, "59m"],
    ["23:30 yesterday, read at 00:10", at(2026, 3, 9, 23, 30), "40m"],
    ["23:00 yesterday, read at 00:10", at(2026, 3, 9, 23, 0), "Yesterday"],
    ["the first minute of yesterday", at(2026, 3, 9, 0, 0), "Yesterday"],
    ["just before yesterday", at(2026, 3, 8, 23, 59), "Mar 8"],
    ["earlier this year", at(2026, 1, 7, 12), "Jan 7"],
    ["last year", at(2025, 12, 31, 23), "Dec 31, 2025"],
  ])("%s", (_name, time, expected) => {
    expect(shortTime(time, now)).toBe(expected);
  });

  it("counts whole hours since a time earlier today", () => {
    const afternoon = at(2026, 3, 10, 15, 0);
    expect(shortTime(at(2026, 3, 10, 11, 59), afternoon)).toBe("3h");
    expect(shortTime(at(2026, 3, 10, 0, 0), afternoon)).toBe("15h");
  });

  it("uses the current year of 'now' across New Year", () => {
    const newYear = at(2027, 1, 1, 9, 0);
    expect(shortTime(at(2026, 12, 31, 8, 0), newYear)).toBe("Yesterday");
    expect(shortTime(at(2026, 12, 30, 8, 0), newYear)).toBe("Dec 30, 2026");
  });
});

describe("longTime", () => {
  const now = at(2026, 3, 10, 12, 0);
  it.each([
    [now - 30_000, "just now"],
    [now - 60_000, "1 minute ago"],
    [now - 5 * 60_000, "5 minutes ago"],
    [now - 3 * 3_600_000, "3 hours ago"],
    [now - 86_400_000 + 1, "23 hours ago"],
    [at(2026, 3, 7, 9, 5), "Mar 7, 2026, 9:05 AM"],
  ])("%i", (time, expected) => {
    expect(longTime(time, now).replace(/\u202f/g, " ")).toBe(expected);
  });
});

describe("sizeSummary", () => {
  it.each([
    [999, 1, null],
    [10, 2, "2 lines"],
    [1000, 1, "1.0k chars"],
    [1234, 1, "1.2k chars"],
    [12_345, 1, "12k chars"],
    [10_000, 2, "2 lines · 10k chars"],
    [50_000, 1_234, "1,234 lines · 50k chars"],
  ])("%i chars, %i lines", (chars, lines, expected) => {
    expect(sizeSummary(chars, lines)).toBe(expected);
  });
});

describe("shortcutParts", () => {
  it.each([
    ["CommandOrControl+Shift+V", ["Ctrl", "Shift", "V"]],
    ["Control+Alt+KeyK", ["Ctrl", "Alt", "K"]],
    ["cmdorctrl + option + Digit5", ["Ctrl", "Alt", "5"]],
    ["Super+Meta+Win+Command+Cmd", ["Win", "Win", "Win", "Win", "Win"]],
    ["Ctrl+F13", ["Ctrl", "F13"]],
    ["Ctrl+keyk", ["Ctrl", "keyk"]],
    ["Ctrl+KeyKK", ["Ctrl", "KeyKK"]],
    ["Ctrl+Numpad1", ["Ctrl", "Numpad1"]],
  ])("%s", (accelerator, expected) => {
    expect(shortcutParts(accelerator)).toEqual(expected);
  });
});

describe("small helpers", () => {
  it("collapses every run of white space, including non-breaking and line breaks", () => {
    expect(collapseWhitespace("  a \t\n b\u00a0\u00a0c \r\n")).toBe("a b c");
    expect(collapseWhitespace(" \n\t ")).toBe("");
  });

  it.each([
    [1, "item", "1 item"],
    [0, "item", "0 items"],
    [2, "favorite", "2 favorites"],
    [1204, "favorite", "1,204 favorites"],
  ])("countPhrase(%i, %s)", (n, word, expected) => {
    expect(countPhrase(n, word)).toBe(expected);
  });

  it.each([
    [null, null],
    [0, null],
    [100, "1 KB"],
    [1536, "2 KB"],
    [1_048_575, "1024 KB"],
    [1_048_576, "1.0 MB"],
    [5_452_595, "5.2 MB"],
  ])("byteSize(%s)", (bytes, expected) => {
    expect(byteSize(bytes)).toBe(expected);
  });

  it.each([
    ["That item no longer exists.", "That item no longer exists."],
    [new Error("Database error: disk I/O error"), "Database error: disk I/O error"],
    [{ code: 5 }, "Something went wrong."],
    [undefined, "Something went wrong."],
    [42, "Something went wrong."],
  ])("errorText(%o)", (rejection, expected) => {
    expect(errorText(rejection)).toBe(expected);
  });
});
