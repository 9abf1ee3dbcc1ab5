// The popup's keyboard table, the image grid, and the paste flow with its banners.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import {
  announcement, calls, clearCalls, emit, entry, failNext, hold, image, listSettled, listState, manyEntries, release, settleFrames, visible, setUpViews,
} from "./harness";

const views = setUpViews();

const selected = (page: Page) => listState(page).then((s) => s.selected);

type KeyInit = { key: string; code: string; altKey?: boolean; shiftKey?: boolean };

async function dispatchKey(page: Page, init: KeyInit): Promise<void> {
  await page.evaluate((i) => {
    document.activeElement!.dispatchEvent(new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...i }));
  }, init);
}

describe("keyboard", () => {
  it("moves through the list without wrapping, by pages and to either end", async () => {
    const { page, context } = await views.open({ items: manyEntries(20) });
    await page.waitForSelector("#item-entry-1");
    const steps: [string, string][] = [
      ["ArrowUp", "item-entry-1"],
      ["ArrowDown", "item-entry-2"],
      ["PageDown", "item-entry-10"],
      ["PageDown", "item-entry-18"],
      ["PageDown", "item-entry-20"],
      ["ArrowDown", "item-entry-20"],
      ["PageUp", "item-entry-12"],
      ["Control+Home", "item-entry-1"],
      ["Control+End", "item-entry-20"],
      ["PageUp", "item-entry-12"],
      ["PageUp", "item-entry-4"],
      ["PageUp", "item-entry-1"],
    ];
    for (const [key, expected] of steps) {
      await page.keyboard.press(key);
      expect(await selected(page), key).toBe(expected);
    }
    // The caret of the search field does not move with ArrowUp/ArrowDown.
    await page.getByRole("combobox").fill("text");
    await page.keyboard.press("ArrowDown");
    expect(await page.getByRole("combobox").evaluate((el: HTMLInputElement) => el.selectionStart)).toBe(4);
    await context.close();
  });

  it("pastes with Enter, copies with Shift+Enter, ignores Ctrl+Enter, and refuses a second paste in flight", async () => {
    const { page, context } = await views.open({ items: manyEntries(5) });
    await page.waitForSelector("#item-entry-1");
    await page.keyboard.press("ArrowDown");
    await hold(page, "paste");
    await page.keyboard.press("Enter");
    await page.keyboard.press("Enter");
    await page.keyboard.press("Shift+Enter");
    expect((await calls(page, "paste")).map((c) => c.args)).toEqual([{ kind: "entry", id: 2, mode: "paste", transform: null }]);
    await release(page, "paste");
    await hold(page, "paste", false);
    await page.keyboard.press("Shift+Enter");
    await page.keyboard.press("Control+Enter");
    await page.keyboard.press("Alt+Enter");
    await expect.poll(async () => (await calls(page, "paste")).map((c) => c.args.mode)).toEqual(["paste", "copy"]);
    await context.close();
  });

  it("pastes by Alt+digit from the physical key, shows quick keys while Alt is held", async () => {
    const { page, context } = await views.open({ items: manyEntries(3) });
    await page.waitForSelector("#item-entry-1");
    await page.keyboard.down("Alt");
    await visible(page.locator(".quick-key"));
    expect(await page.locator(".quick-key").allTextContents()).toEqual(["1", "2", "3"]);
    await page.keyboard.press("Digit3");
    await page.keyboard.press("Digit5");
    await page.keyboard.up("Alt");
    expect(await page.locator(".quick-key").count()).toBe(0);
    // A layout where the Digit2 key types a quote: the physical key decides.
    await dispatchKey(page, { key: '"', code: "Digit2", altKey: true });
    // No physical code at all: the typed character is used.
    await dispatchKey(page, { key: "1", code: "", altKey: true });
    await dispatchKey(page, { key: "1", code: "Digit1", altKey: true, shiftKey: true });
    await dispatchKey(page, { key: "1", code: "Numpad1", altKey: true });
    await expect.poll(async () => (await calls(page, "paste")).map((c) => c.args.id)).toEqual([3, 2, 1, 1]);
    await context.close();
  });

  it("switches tabs, toggles favourites and preview, opens settings and hides on Escape", async () => {
    const { page, context } = await views.open();
    await page.waitForSelector("#item-entry-1");
    await page.keyboard.press("Control+4");
    await expect.poll(() => page.getByRole("radio", { name: "Images" }).getAttribute("aria-checked")).toBe("true");
    // The focused search field carries the page's focus ring.
    const ring = await page.locator(".search-field").evaluate((el) => {
      const style = getComputedStyle(el);
      return [style.outlineStyle, style.outlineWidth, style.outlineOffset];
    });
    expect(ring).toEqual(["solid", "2px", "2px"]);
    await page.keyboard.press("Control+3");
    await page.waitForSelector("#item-snippet-101");
    await page.keyboard.press("Control+S");
    expect(await calls(page, "toggle_favorite")).toHaveLength(0);
    // Snippets have no favourite, so the footer doesn't offer one there.
    expect(await page.locator(".popup-footer").textContent()).not.toContain("Favorite");
    await page.keyboard.press("Control+1");
    await page.waitForSelector("#item-entry-1");
    await page.keyboard.press("Control+s");
    await expect.poll(() => announcement(page)).toBe("Added to favorites");
    await page.keyboard.press("Control+Shift+S");
    expect((await calls(page, "toggle_favorite")).map((c) => c.args)).toEqual([{ id: 1 }]);
    await page.keyboard.press("Control+p");
    await expect.poll(() => announcement(page)).toBe("Preview hidden");
    expect(await page.locator(".preview").count()).toBe(0);
    await page.keyboard.press("Control+Comma");
    await page.keyboard.press("Escape");
    const names = (await calls(page)).map((c) => c.cmd);
    expect(names).toContain("set_preview");
    expect(names).toContain("open_settings");
    expect(names.at(-1)).toBe("hide_popup");
    expect((await calls(page, "set_preview"))[0].args).toEqual({ enabled: false });
    await context.close();
  });

  it("moves the tab focus with the arrow keys on a focused tab, wrapping around", async () => {
    const { page, context } = await views.open();
    await page.waitForSelector("#item-entry-1");
    await page.getByRole("radio", { name: "All" }).focus();
    await page.keyboard.press("ArrowLeft");
    await expect.poll(() => page.getByRole("radio", { name: "Images" }).getAttribute("aria-checked")).toBe("true");
    expect(await page.evaluate(() => document.activeElement?.id)).toBe("tab-images");
    await page.keyboard.press("ArrowRight");
    await expect.poll(() => page.evaluate(() => document.activeElement?.id)).toBe("tab-all");
    await page.getByRole("radio", { name: "Snippets" }).click();
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute("role"))).toBe("combobox");
    await context.close();
  });

  it("moves three tiles up and down in the image grid, and one sideways unless the search holds text", async () => {
    const images = Array.from({ length: 9 }, (_, i) => image(i + 1));
    const { page, context } = await views.open({ items: images });
    await page.keyboard.press("Control+4");
    await listSettled(page, "", "images");
    await page.keyboard.press("ArrowDown");
    expect(await selected(page)).toBe("item-entry-4");
    await page.keyboard.press("ArrowRight");
    expect(await selected(page)).toBe("item-entry-5");
    await page.keyboard.press("ArrowLeft");
    await page.keyboard.press("ArrowLeft");
    expect(await selected(page)).toBe("item-entry-3");
    await page.keyboard.press("ArrowUp");
    expect(await selected(page)).toBe("item-entry-1");
    await page.keyboard.press("Shift+F10");
    expect(await page.getByRole("menu").count()).toBe(0);
    await clearCalls(page);
    await page.getByRole("combobox").fill(" ");
    await expect.poll(async () => (await calls(page, "search")).map((c) => c.args.query)).toEqual([" "]);
    await settleFrames(page);
    await page.keyboard.press("ArrowDown");
    expect(await selected(page)).toBe("item-entry-4");
    await page.keyboard.press("ArrowRight");
    expect(await selected(page)).toBe("item-entry-4");
    await context.close();
  });

  it("renders the image grid by rows of three in view, and keeps positions right", async () => {
    const images = Array.from({ length: 90 }, (_, i) => image(i + 1));
    const { page, context } = await views.open({ items: images });
    await page.keyboard.press("Control+4");
    await listSettled(page, "", "images");
    expect((await listState(page)).ids.length).toBeLessThan(60);
    await page.keyboard.press("Control+End");
    expect(await selected(page)).toBe("item-entry-90");
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("ArrowLeft");
    expect(await selected(page)).toBe("item-entry-86");
    const tile = page.locator("#item-entry-86");
    expect(await tile.getAttribute("aria-posinset")).toBe("86");
    // In the middle column of its row, below the tile three places before it.
    const [box, above] = await Promise.all([tile.boundingBox(), page.locator("#item-entry-83").boundingBox()]);
    expect(Math.round(box!.x)).toBe(Math.round(above!.x));
    // Lines are a measured tile height apart, with the grid's 8 px gap between them.
    expect(Math.round(box!.y - (above!.y + above!.height))).toBe(8);
    await context.close();
  });

  it("leaves the scrolling keys to the focused preview text", async () => {
    const long = Array.from({ length: 80 }, (_, i) => `Line ${i + 1} of a long note`).join("\n");
    const { page, context } = await views.open({ items: [entry(1, long), ...manyEntries(5, 2)] });
    await page.waitForSelector("#item-entry-1");
    const text = page.locator(".preview-text");
    await expect.poll(async () => (await text.textContent())?.length).toBe(long.length);
    await text.focus();
    for (const key of ["PageDown", "ArrowDown", "End", "Control+End"]) await page.keyboard.press(key);
    expect(await selected(page)).toBe("item-entry-1");
    await expect.poll(() => text.evaluate((el) => el.scrollTop)).toBeGreaterThan(0);
    // The popup's other keys still work from there.
    await page.keyboard.press("Escape");
    await expect.poll(async () => (await calls(page, "hide_popup")).length).toBe(1);
    await context.close();
  });

  it("deletes the selected entry and moves the selection to its neighbour", async () => {
    const { page, context } = await views.open({ items: manyEntries(3) });
    await page.waitForSelector("#item-entry-1");
    await page.keyboard.press("Control+End");
    await page.keyboard.press("Shift+Delete");
    await expect.poll(() => announcement(page)).toBe("Deleted from history");
    expect(await selected(page)).toBe("item-entry-2");
    await page.keyboard.press("Control+Home");
    await page.keyboard.press("Shift+Delete");
    expect(await selected(page)).toBe("item-entry-2");
    expect((await calls(page, "delete_entry")).map((c) => c.args)).toEqual([{ id: 3 }, { id: 1 }]);
    await context.close();
  });
});

describe("paste flow", () => {
  it("shows the copied-but-not-pasted warning and announces it, keeps it across a hide while in flight", async () => {
    const { page, context } = await views.open({
      items: manyEntries(3),
      tweak: (s) => {
        s.pasteOutcome = { status: "copiedOnly", targetApp: null, reason: "No app window was active when Pelta opened." };
      },
    });
    await page.waitForSelector("#item-entry-1");
    await hold(page, "paste");
    await page.locator("#item-entry-2").click();
    await emit(page, "popup-hidden");
    await release(page, "paste");
    const text = "Copied, but not pasted. No app window was active when Pelta opened. Press Ctrl+V to paste it yourself.";
    await visible(page.locator(".banner-warning", { hasText: text }));
    await expect.poll(() => announcement(page)).toBe(text);
    expect(await page.locator(".banner-warning").getAttribute("role")).toBe("alert");
    expect((await calls(page, "paste"))[0].args).toEqual({ kind: "entry", id: 2, mode: "paste", transform: null });
    await page.getByRole("button", { name: "Dismiss" }).click();
    expect(await page.locator(".banner").count()).toBe(0);

    // Without a reason the sentence closes up, with no double space.
    await page.evaluate(() => {
      window.__fake.state.pasteOutcome = { status: "copiedOnly", targetApp: null, reason: null };
    });
    await hold(page, "paste", false);
    await page.keyboard.press("Enter");
    await visible(page.locator(".banner-warning"));
    expect(await page.locator(".banner-text").textContent()).toBe("Copied, but not pasted. Press Ctrl+V to paste it yourself.");

    // A failing paste shows the core's sentence as an error banner; a pasted outcome clears it.
    await hold(page, "paste", false);
    await failNext(page, "paste", "That item no longer exists.");
    await page.keyboard.press("Enter");
    await visible(page.locator(".banner-error", { hasText: "That item no longer exists." }));
    await page.evaluate(() => {
      window.__fake.state.pasteOutcome = { status: "pasted", targetApp: "notepad.exe", reason: null };
    });
    await page.keyboard.press("Enter");
    await expect.poll(() => page.locator(".banner").count()).toBe(0);
    await context.close();
  });

  it("shows the status banners in order, with their actions and dismiss", async () => {
    const { page, context } = await views.open({
      items: [entry(1, "x")],
      tweak: (s) => {
        s.status = { ...s.status, consentGiven: false, recording: false };
      },
    });
    await visible(page.getByText("Recording is off until you review the privacy notice."));
    await page.getByRole("button", { name: "Set up" }).click();
    expect(await calls(page, "open_settings")).toHaveLength(1);
    const base = { recording: true, consentGiven: true, monitorOk: true, hotkey: "Ctrl+Alt+KeyK", hotkeyError: null, notice: null, updateAvailable: null };
    await emit(page, "status-changed", { ...base, recording: false });
    await visible(page.getByText("Recording is paused. New copies aren't saved."));
    await page.getByRole("button", { name: "Resume", exact: true }).click();
    expect((await calls(page, "set_recording"))[0].args).toEqual({ enabled: true });
    await emit(page, "status-changed", { ...base, notice: "Pelta couldn't read an image.", updateAvailable: "2.0.0" });
    await visible(page.getByText("Pelta couldn't read an image."));
    expect(await page.getByRole("button", { name: "Install…" }).count()).toBe(0);
    await page.getByRole("button", { name: "Dismiss" }).click();
    expect(await calls(page, "dismiss_notice")).toHaveLength(1);
    await emit(page, "status-changed", { ...base, updateAvailable: "2.0.0" });
    await visible(page.getByText("Pelta 2.0.0 is available."));
    await page.getByRole("button", { name: "Dismiss" }).click();
    expect(await calls(page, "dismiss_update_notice")).toHaveLength(1);
    await emit(page, "status-changed", { ...base, monitorOk: false, hotkeyError: "That shortcut is taken." });
    await visible(page.locator(".banner-error", { hasText: "Clipboard monitoring is unavailable. Pelta is retrying." }));
    await emit(page, "status-changed", { ...base, hotkeyError: "That shortcut is taken." });
    await visible(page.locator(".banner-warning", { hasText: "That shortcut is taken." }));
    expect(await page.locator(".search-hotkey").textContent()).toBe("Ctrl Alt K");
    await context.close();
  });

  it("offers empty states by tab and recording state", async () => {
    const { page, context } = await views.open({
      items: [],
      tweak: (s) => {
        s.status = { ...s.status, recording: false };
        s.settings = { ...s.settings, saveImages: false };
      },
    });
    await visible(page.getByText("History is empty"));
    // On an empty list only the hints that do something remain.
    expect((await page.locator(".popup-footer .hint").allTextContents()).map((t) => t.trim())).toEqual(["Esc Close"]);
    await page.keyboard.press("Control+2");
    await visible(page.getByText("No favorites yet"));
    await page.keyboard.press("Control+3");
    await visible(page.getByText("No snippets yet"));
    await page.keyboard.press("Control+4");
    await visible(page.getByText("Saving images is off"));
    await page.getByRole("combobox").fill("cat");
    await visible(page.getByText("No matches for “cat”"));
    expect(await page.getByText("Try fewer words").count()).toBe(0);
    await context.close();
  });
});
