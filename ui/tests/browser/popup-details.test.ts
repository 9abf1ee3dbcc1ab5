// Item details in the popup: preview settle and cache, the item menu by item
// kind, the snippet editor and the snippet delete confirmation.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import {
  announcement, calls, clearCalls, emit, entry, failNext, hold, image, isFocused, manyEntries, pageTimersPast, realisticItems, release, settleFrames,
  setState, snippet, visible, setUpViews,
} from "./harness";

const views = setUpViews();

/** Key repeat at its fastest: each keydown renders (and sets and cancels its
 * settle timer) before the next, all within one page task, so no settle timer
 * can fire in between however loaded the machine is. */
async function holdKey(page: Page, key: string, times: number): Promise<void> {
  await page.evaluate(
    async ([k, n]) => {
      for (let i = 0; i < (n as number); i++) {
        document.activeElement!.dispatchEvent(new KeyboardEvent("keydown", { key: k as string, code: k as string, bubbles: true, cancelable: true, repeat: i > 0 }));
        for (let j = 0; j < 3; j++) await Promise.resolve();
      }
    },
    [key, times] as const,
  );
}

const previewText = (page: Page) => page.locator(".preview-text").textContent();
const fetches = async (page: Page) => (await calls(page)).filter((c) => c.cmd === "get_entry_text" || c.cmd === "get_snippet");

describe("preview pane", () => {
  it("fetches full text only where the selection rests, cuts it to 4,000 characters, and caches it", async () => {
    const long = "L".repeat(4100);
    const { page, context } = await views.open({
      items: manyEntries(25),
      tweak: (s) => {
        s.texts["entry:1"] = "Full text of the first entry";
        s.texts["entry:21"] = long;
      },
    });
    await page.waitForSelector("#item-entry-1");
    // The full text differs from the row preview, so this waits for the fetch itself.
    await expect.poll(() => previewText(page)).toBe("Full text of the first entry");
    await clearCalls(page);
    await holdKey(page, "ArrowDown", 20);
    await expect.poll(async () => (await fetches(page)).map((c) => c.args.id)).toEqual([21]);
    await expect.poll(async () => (await previewText(page))?.length).toBe(4000);
    await page.keyboard.press("ArrowUp");
    await expect.poll(async () => (await fetches(page)).map((c) => c.args.id)).toEqual([21, 20]);
    await page.keyboard.press("ArrowDown");
    // From the cache: shown again without a second fetch of item 21, even once its settle time has passed.
    await expect.poll(async () => (await previewText(page))?.length).toBe(4000);
    await pageTimersPast(page, 200);
    expect((await fetches(page)).map((c) => c.args.id)).toEqual([21, 20]);
    await context.close();
  });

  it("empties the cache before storing its 52nd text, and falls back to the row preview on failure", async () => {
    const { page, context } = await views.open({
      items: manyEntries(60),
      tweak: (s) => {
        s.texts["entry:60"] = "Full text of entry 60, longer than its row";
      },
    });
    await page.waitForSelector("#item-entry-1");
    // The first row's text is fetched after the selection settles; wait for it before moving on.
    await expect.poll(async () => (await fetches(page)).map((c) => c.args.id)).toEqual([1]);
    for (let i = 1; i < 52; i++) {
      await page.keyboard.press("ArrowDown");
      await expect.poll(async () => (await fetches(page)).length).toBe(i + 1);
    }
    // 52 distinct texts fetched; the cache held 51 before the 52nd, so it was emptied.
    await clearCalls(page);
    await page.keyboard.press("Control+Home");
    await expect.poll(async () => (await fetches(page)).map((c) => c.args.id)).toEqual([1]);
    await page.keyboard.press("ArrowDown");
    await expect.poll(async () => (await fetches(page)).map((c) => c.args.id)).toEqual([1, 2]);

    // The fetch fails: the row's preview stays, not cached, so the next visit fetches again.
    await failNext(page, "get_entry_text", "That item no longer exists.");
    await page.keyboard.press("Control+End");
    await expect.poll(async () => (await fetches(page)).map((c) => c.args.id)).toEqual([1, 2, 60]);
    await settleFrames(page);
    expect(await previewText(page)).toBe("Clipboard text number 60");
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("ArrowDown");
    await expect.poll(() => previewText(page)).toBe("Full text of entry 60, longer than its row");
    await context.close();
  });

  it("never shows a deleted or edited item's old text under its key", async () => {
    const { page, context } = await views.open({
      items: [entry(5, "hunter2 secret"), ...manyEntries(3, 6)],
      tweak: (s) => {
        s.texts["entry:5"] = "hunter2 secret, the whole text";
      },
    });
    await expect.poll(() => previewText(page)).toBe("hunter2 secret, the whole text");
    await page.keyboard.press("Shift+Delete");
    await expect.poll(() => announcement(page)).toBe("Deleted from history");
    // The next copy gets the deleted row's id, as SQLite hands out the largest id again.
    await setState(page, {
      items: [entry(5, "lunch at noon"), ...manyEntries(3, 6)],
      texts: { "entry:5": "lunch at noon, the whole text" },
    });
    await emit(page, "history-changed");
    await page.keyboard.press("Control+Home");
    await expect.poll(() => previewText(page)).toBe("lunch at noon, the whole text");

    // A snippet edited beyond its row preview, to the same length: only the save tells.
    const head = "Dear customer,\n".padEnd(120, "x");
    await setState(page, {
      items: [{ ...snippet(101, "Reply", head.slice(0, 100)), charCount: head.length + 11 }],
      texts: { "snippet:101": `${head}\nregards, A` },
    });
    await page.keyboard.press("Control+3");
    await page.waitForSelector("#item-snippet-101");
    await expect.poll(async () => (await previewText(page))?.endsWith("regards, A")).toBe(true);
    await page.keyboard.press("Control+e");
    const body = page.getByRole("dialog", { name: "Edit snippet" }).getByLabel("Text");
    await visible(body);
    await body.fill(`${head}\nregards, B`);
    await page.keyboard.press("Control+Enter");
    await expect.poll(() => announcement(page)).toBe("Snippet saved");
    await emit(page, "history-changed");
    await expect.poll(async () => (await previewText(page))?.endsWith("regards, B")).toBe(true);
    await context.close();
  });

  it("shows formatted text as plain text when the shell renders no copied pages", async () => {
    const { page, context } = await views.open({
      tweak: (s) => {
        s.htmlPreview = false;
      },
    });
    await page.waitForSelector("#item-entry-1");
    await expect.poll(() => previewText(page)).toContain("Thanks for the update!");
    expect(await page.locator(".preview-frame").count()).toBe(0);
    await visible(page.getByText("Pastes with its formatting. For plain text, use Paste as."));
    await context.close();
  });

  it("shows images, formatted HTML in a sandboxed frame, and facts by kind", async () => {
    const { page, context } = await views.open();
    await page.waitForSelector("#item-entry-1");
    const frame = page.locator("iframe.preview-frame");
    expect(await frame.getAttribute("title")).toBe("Formatted text preview");
    expect(await frame.getAttribute("sandbox")).toBe("");
    expect(await frame.getAttribute("src")).toBe(`${views.origin()}/html/1`);
    await visible(page.getByText("Pastes with its formatting. For plain text, use Paste as."));
    await page.locator("#item-entry-5").hover();
    await page.mouse.move(10, 300);
    await page.keyboard.press("Control+Home");
    for (let i = 0; i < 4; i++) await page.keyboard.press("ArrowDown");
    const img = page.locator("img.preview-image");
    expect(await img.getAttribute("alt")).toBe("Screenshot preview");
    expect(await img.getAttribute("src")).toBe(`${views.origin()}/image/5`);
    expect(await page.locator(".preview-facts").textContent()).toContain("PNG · 1920 × 1080240 KB");

    // Hidden, the preview holds no image or frame; shown again, the selection's preview returns.
    await emit(page, "popup-hidden");
    await expect.poll(() => page.locator("img.preview-image, iframe.preview-frame").count()).toBe(0);
    await emit(page, "popup-shown", true);
    await expect.poll(() => page.locator("iframe.preview-frame").getAttribute("src")).toBe(`${views.origin()}/html/1`);
    await context.close();
  });
});

describe("item menu", () => {
  const menuLabels = async (page: Page) => (await page.getByRole("menuitem").allTextContents()).map((t) => t.trim());

  it("offers Paste as… by kind and pastes with the chosen transform", async () => {
    const { page, context } = await views.open();
    await page.waitForSelector("#item-entry-1");
    await page.keyboard.press("Shift+F10");
    await visible(page.getByRole("menu"));
    expect(await menuLabels(page)).toEqual([
      "Paste Enter",
      "Copy without pasting Shift+Enter",
      "Paste as…",
      "Add to favorites Ctrl+S",
      "Save as snippet… Ctrl+E",
      "Delete from history Shift+Del",
    ]);
    await page.getByRole("menuitem", { name: "Paste as…" }).press("ArrowRight");
    await visible(page.getByRole("menuitem", { name: "Plain text" }));
    const sub = page.locator(".item-submenu");
    expect(await sub.getByRole("menuitem").allTextContents()).toEqual(["Plain text", "Trimmed", "Single line", "UPPERCASE", "lowercase", "Title Case"]);
    expect(await sub.locator(".menu-separator").count()).toBe(1);
    await page.getByRole("menuitem", { name: "UPPERCASE" }).click();
    await expect.poll(async () => (await calls(page, "paste")).map((c) => c.args)).toEqual([{ kind: "entry", id: 1, mode: "paste", transform: "upper" }]);
    expect(await page.getByRole("menu").count()).toBe(0);
    await expect.poll(() => isFocused(page.getByRole("combobox"))).toBe(true);

    // A plain entry starts with Trimmed; while the menu is open the popup's keys are off.
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ContextMenu");
    await visible(page.getByRole("menu"));
    await page.keyboard.press("Control+End");
    await page.getByRole("menuitem", { name: "Paste as…" }).press("ArrowRight");
    expect(await page.locator(".item-submenu").getByRole("menuitem").first().textContent()).toBe("Trimmed");
    // Escape closes the menu (submenu and all) without reaching the popup's own Escape.
    await page.keyboard.press("Escape");
    await expect.poll(() => page.getByRole("menu").count()).toBe(0);
    expect(await calls(page, "hide_popup")).toHaveLength(0);
    expect((await page.locator('[aria-selected="true"]').getAttribute("id"))).toBe("item-entry-2");
    await context.close();
  });

  it("has no Paste as… or snippet entry for images, and no favourite for snippets", async () => {
    const { page, context } = await views.open({ items: [image(1), snippet(2, "Greeting", "Hello there")] });
    await page.waitForSelector("#item-entry-1");
    await page.keyboard.press("Shift+F10");
    await visible(page.getByRole("menu"));
    const imageMenu = await page.getByRole("menuitem").allTextContents();
    expect(imageMenu.some((t) => t.startsWith("Paste as"))).toBe(false);
    expect(imageMenu.some((t) => t.includes("snippet"))).toBe(false);
    await page.keyboard.press("Escape");
    await page.keyboard.press("Control+3");
    await page.waitForSelector("#item-snippet-2");
    await page.locator("#item-snippet-2 .row-action[title^='More']").click();
    await visible(page.getByRole("menu"));
    const snippetMenu = await page.getByRole("menuitem").allTextContents();
    expect(snippetMenu.some((t) => t.includes("favorites"))).toBe(false);
    await page.getByRole("menuitem", { name: /Delete snippet…/ }).click();
    const dialog = page.getByRole("alertdialog", { name: "Delete snippet?" });
    await visible(dialog);
    await visible(dialog.getByText("“Greeting” will be permanently deleted. This can't be undone."));
    expect(await calls(page, "paste")).toHaveLength(0);
    await dialog.getByRole("button", { name: "Delete" }).click();
    await expect.poll(() => announcement(page)).toBe("Snippet deleted");
    expect((await calls(page, "delete_snippet"))[0].args).toEqual({ id: 2 });
    await expect.poll(() => isFocused(page.getByRole("combobox"))).toBe(true);
    await context.close();
  });
});

describe("snippet editor", () => {
  it("saves an entry as a snippet named by its first 48 collapsed characters, with Ctrl+Enter", async () => {
    const text = "Dear   team,\n\nplease find the quarterly numbers attached below for review";
    const { page, context } = await views.open({ items: [entry(7, text)] });
    await page.waitForSelector("#item-entry-7");
    await page.keyboard.press("Control+e");
    const dialog = page.getByRole("dialog", { name: "New snippet" });
    await visible(dialog);
    const name = dialog.getByLabel("Name");
    expect(await name.inputValue()).toBe("Dear team, please find the quarterly numbers att");
    expect(await isFocused(name)).toBe(true);
    const body = dialog.getByLabel("Text");
    expect(await body.inputValue()).toBe(text);
    await body.focus();
    await page.keyboard.press("Control+End");
    await page.keyboard.press("Enter");
    await page.keyboard.type("Thanks");
    expect(await calls(page, "create_snippet")).toHaveLength(0);
    await page.keyboard.press("Control+Enter");
    await expect.poll(() => announcement(page)).toBe("Snippet “Dear team, please find the quarterly numbers att” created");
    expect((await calls(page, "create_snippet"))[0].args).toEqual({ name: "Dear team, please find the quarterly numbers att", content: `${text}\nThanks` });
    expect(await page.getByRole("dialog", { name: "New snippet" }).count()).toBe(0);
    await expect.poll(() => isFocused(page.getByRole("combobox"))).toBe(true);
    await context.close();
  });

  it("keeps the dialog open with the core's message on a failed save, and edits snippets by id", async () => {
    const { page, context } = await views.open({ items: realisticItems() });
    await page.keyboard.press("Control+3");
    await page.waitForSelector("#item-snippet-101");
    await page.keyboard.press("Control+e");
    const dialog = page.getByRole("dialog", { name: "Edit snippet" });
    await visible(dialog);
    expect((await calls(page, "get_snippet"))[0].args).toEqual({ id: 101 });
    const name = dialog.getByLabel("Name");
    await name.fill("");
    await failNext(page, "update_snippet", "Give the snippet a name.");
    await dialog.getByRole("button", { name: "Save" }).click();
    await visible(dialog.getByRole("alert").filter({ hasText: "Give the snippet a name." }));
    expect(await name.getAttribute("aria-invalid")).toBe("true");
    expect(await name.getAttribute("aria-describedby")).toBe("snippet-error");
    await name.fill("Home");
    await hold(page, "update_snippet");
    await dialog.getByRole("button", { name: "Save" }).click();
    expect(await dialog.getByRole("button", { name: "Saving…" }).isDisabled()).toBe(true);
    await dialog.getByLabel("Text").press("Control+Enter");
    await release(page, "update_snippet");
    await expect.poll(() => announcement(page)).toBe("Snippet saved");
    const updates = await calls(page, "update_snippet");
    expect(updates.map((c) => c.args)).toEqual([
      { id: 101, name: "", content: "4021 Harbor Lane, Suite 300\nPortland, OR 97205" },
      { id: 101, name: "Home", content: "4021 Harbor Lane, Suite 300\nPortland, OR 97205" },
    ]);

    // Ctrl+N opens an empty editor; Escape closes it without saving; a hide closes it too.
    await page.keyboard.press("Control+n");
    await visible(page.getByRole("dialog", { name: "New snippet" }));
    expect(await page.getByLabel("Name").inputValue()).toBe("");
    await page.keyboard.press("Escape");
    await expect.poll(() => page.getByRole("dialog", { name: "New snippet" }).count()).toBe(0);
    expect(await calls(page, "hide_popup")).toHaveLength(0);
    await page.getByRole("button", { name: "New snippet" }).click();
    await visible(page.getByRole("dialog", { name: "New snippet" }));
    await emit(page, "popup-hidden");
    await expect.poll(() => page.getByRole("dialog", { name: "New snippet" }).count()).toBe(0);
    await context.close();
  });
});

describe("a secret", () => {
  it("shows masked in the row and the preview, never in the formatted preview, until Show; paste uses the item", async () => {
    const card = "4111 1111 1111 1111";
    const { page, context } = await views.open({
      items: [
        entry(1, "1111", { secretKind: "cardNumber", formatted: true, hasHtml: true, charCount: 19 }),
        entry(2, "an ordinary note"),
      ],
      tweak: (s) => {
        s.texts["entry:1"] = card;
      },
    });
    const row = page.locator("#item-entry-1");
    await visible(row.getByText("Card number ••••1111"));
    expect(await row.getAttribute("aria-label")).toContain("Card number ••••1111, hidden");
    await visible(page.locator(".preview").getByText("Card number ••••1111"));
    expect(await page.locator(".preview-frame").count()).toBe(0);
    expect(await page.content()).not.toContain(card);
    expect((await calls(page, "get_entry_text")).filter((c) => c.args.id === 1)).toHaveLength(0);

    await page.getByRole("button", { name: "Show" }).click();
    await expect.poll(() => previewText(page)).toBe(card);
    expect((await calls(page, "get_entry_text")).map((c) => c.args.id)).toContain(1);

    await clearCalls(page);
    await page.getByRole("combobox", { name: "Search clipboard history" }).focus();
    await page.keyboard.press("Enter");
    await expect.poll(async () => (await calls(page, "paste")).map((c) => c.args.id)).toEqual([1]);
    await context.close();
  });
});
