// The popup's list: searching per keystroke with only the newest answer shown,
// paging, refresh coalescing, show and hide.
import { describe, expect, it } from "vitest";
import {
  announcement, calls, clearCalls, emit, hold, isFocused, visible, listState, manyEntries, pageTimersPast, release, settleFrames, setUpViews,
} from "./harness";

const views = setUpViews();

describe("search", () => {
  it("fires one search per keystroke and shows only the newest answer", async () => {
    const { page, context } = await views.open({ items: manyEntries(30) });
    await page.waitForSelector("#item-entry-1");
    await clearCalls(page);
    await hold(page, "search");
    await page.getByRole("combobox", { name: "Search clipboard history" }).pressSequentially("number 2");
    await expect
      .poll(async () => (await calls(page, "search")).map((c) => c.args.query))
      .toEqual(["n", "nu", "num", "numb", "numbe", "number", "number ", "number 2"]);
    const searches = await calls(page, "search");
    expect(searches[0].args).toEqual({ query: "n", filter: "all", offset: 0, limit: 100 });

    // The newest answer arrives first; older ones arrive later and must not replace it.
    await release(page, "search", 7);
    await expect.poll(() => listState(page).then((s) => s.count)).toBe(11);
    await release(page, "search", 0, { value: { items: [], hasMore: false } });
    await release(page, "search", 0, { error: "stale failure" });
    await settleFrames(page);
    const state = await listState(page);
    expect(state.count).toBe(11);
    expect(state.selected).toBe("item-entry-2");
    await expect.poll(() => announcement(page)).toBe("11 results");
    expect(await page.locator(".banner-error").count()).toBe(0);
    await context.close();
  });

  it("announces no results, one result, and a plus while more exist", async () => {
    const { page, context } = await views.open({ items: manyEntries(150) });
    await expect.poll(() => announcement(page)).toBe("100+ results");
    const search = page.getByRole("combobox", { name: "Search clipboard history" });
    await search.fill("number 149");
    await expect.poll(() => announcement(page)).toBe("1 result");
    await search.fill("zebra");
    await expect.poll(() => announcement(page)).toBe("No results");
    await visible(page.getByText("No matches for “zebra”"));
    await visible(page.getByText("Try fewer words, or check Favorites and Snippets."));
    await context.close();
  });
});

describe("paging", () => {
  it("appends the next page near the end of the selection and reports an unknown set size while more exist", async () => {
    const { page, context } = await views.open({ items: manyEntries(250) });
    await page.waitForSelector("#item-entry-1");
    let state = await listState(page);
    expect(state.count).toBe(100);
    expect(state.setSize).toBe("-1");
    await clearCalls(page);
    await page.keyboard.press("PageDown");
    expect(await calls(page, "search")).toHaveLength(0);
    for (let i = 0; i < 12; i++) await page.keyboard.press("PageDown");
    await expect.poll(() => listState(page).then((s) => s.count)).toBe(200);
    const appended = (await calls(page, "search"))[0];
    expect(appended.args).toMatchObject({ offset: 100, limit: 100 });
    await page.keyboard.press("Control+End");
    await expect.poll(() => listState(page).then((s) => s.count)).toBe(250);
    state = await listState(page);
    expect(state.setSize).toBe("250");
    expect(state.selected).toBe("item-entry-200");

    // A refresh reloads what is loaded, at most 200, and keeps the selection.
    await clearCalls(page);
    // A burst, emitted in one go so no wait can elapse between the events, then a wait past the coalescing.
    await page.evaluate(() => {
      for (let i = 0; i < 3; i++) window.__pelta!.emit!("history-changed", null);
    });
    await expect.poll(async () => (await calls(page, "search")).length).toBe(1);
    await pageTimersPast(page, 100);
    const refreshes = await calls(page, "search");
    expect(refreshes).toHaveLength(1);
    expect(refreshes[0].args).toMatchObject({ offset: 0, limit: 200 });
    expect((await listState(page)).selected).toBe("item-entry-200");
    await context.close();
  });

  it("renders only the rows in view, keeps positions and the active row right, and re-renders only changed rows", async () => {
    const { page, context } = await views.open({ items: manyEntries(250) });
    await page.waitForSelector("#item-entry-1");
    await page.keyboard.press("Control+End");
    await expect.poll(() => listState(page).then((s) => s.count)).toBe(200);
    await page.keyboard.press("Control+End");
    await expect.poll(() => listState(page).then((s) => s.count)).toBe(250);
    await page.keyboard.press("Control+End");
    const state = await listState(page);
    expect(state.selected).toBe("item-entry-250");
    expect(state.ids.length).toBeLessThan(40);
    const row = page.locator("#item-entry-250");
    expect([await row.getAttribute("aria-posinset"), await row.getAttribute("aria-setsize")]).toEqual(["250", "250"]);
    expect(await page.getByRole("combobox").getAttribute("aria-activedescendant")).toBe("item-entry-250");
    await expect.poll(() => row.evaluate((el) => {
      const list = el.parentElement!.getBoundingClientRect();
      const box = el.getBoundingClientRect();
      return box.top >= list.top - 0.5 && box.bottom <= list.bottom + 0.5;
    })).toBe(true);

    // One step up changes the two rows involved and nothing else.
    await page.evaluate(() => {
      const touched = new Set<string>();
      (window as unknown as { __touched: Set<string> }).__touched = touched;
      new MutationObserver((records) => {
        for (const r of records) {
          const option = (r.target instanceof Element ? r.target : r.target.parentElement)?.closest('[role="option"]');
          touched.add(option?.id ?? "(list)");
        }
      }).observe(document.getElementById("result-list")!, { subtree: true, childList: true, attributes: true, characterData: true });
    });
    await page.keyboard.press("ArrowUp");
    await settleFrames(page);
    const touched = await page.evaluate(() => [...(window as unknown as { __touched: Set<string> }).__touched].sort());
    expect(touched).toEqual(["item-entry-249", "item-entry-250"]);

    // PageUp by eight still lands on the right row once the rows above render.
    for (let i = 0; i < 10; i++) await page.keyboard.press("PageUp");
    expect((await listState(page)).selected).toBe("item-entry-169");
    expect(await page.locator("#item-entry-169").getAttribute("aria-posinset")).toBe("169");
    await page.keyboard.press("Control+Home");
    await expect.poll(() => page.locator("#result-list").evaluate((el) => el.scrollTop)).toBe(0);
    await context.close();
  });

  it("loads more when the list is scrolled near its end", async () => {
    const { page, context } = await views.open({ items: manyEntries(130) });
    await page.waitForSelector("#item-entry-1");
    // Scroll as a user would, once the first page is laid out and painted.
    await settleFrames(page);
    await page.locator("#result-list").evaluate((el) => el.scrollTo(0, el.scrollHeight));
    await expect.poll(() => listState(page).then((s) => s.count)).toBe(130);
    expect((await listState(page)).setSize).toBe("130");
    await context.close();
  });

  it("counts only snippets as the offset on the Snippets tab, and only entries elsewhere", async () => {
    const snippets = Array.from({ length: 105 }, (_, i) => ({ kind: "snippet", id: 1000 + i, name: `S${i}`, preview: "text", charCount: 4 }));
    const { page, context } = await views.open({ items: [...manyEntries(120), ...snippets] });
    await page.waitForSelector("#item-entry-1");
    // Mix a snippet into the loaded "all" list, as the core does for a first page with a query.
    await page.keyboard.press("Control+3");
    await page.waitForSelector("#item-snippet-1000");
    await clearCalls(page);
    await page.keyboard.press("Control+End");
    await expect.poll(async () => (await calls(page, "search")).map((c) => c.args.offset)).toEqual([100]);
    await page.keyboard.press("Control+1");
    await page.waitForSelector("#item-entry-1");
    await clearCalls(page);
    await hold(page, "search");
    await emit(page, "history-changed");
    await expect.poll(async () => (await calls(page, "search")).length).toBe(1);
    await release(page, "search", 0, { value: { items: [snippets[0], ...((await page.evaluate(() => window.__fake.state.items.slice(0, 100))) as unknown[])], hasMore: true } });
    await hold(page, "search", false);
    await clearCalls(page);
    await page.keyboard.press("Control+End");
    await expect.poll(async () => (await calls(page, "search")).map((c) => c.args.offset)).toEqual([100]);
    await context.close();
  });
});

describe("empty tabs", () => {
  it("names the screenshot key of the core's own desktop on the empty Images tab", async () => {
    for (const [platform, line] of [
      ["Linux", "Copy an image, or copy a screenshot to the clipboard."],
      ["Windows", "Copy an image, or take a screenshot with Win+Shift+S."],
    ] as const) {
      const { page, context } = await views.open({
        items: manyEntries(3),
        tweak: (s) => {
          s.appInfo = { ...s.appInfo, platform };
        },
      });
      await page.waitForSelector("#item-entry-1");
      await page.keyboard.press("Control+4");
      await visible(page.getByText(line));
      await context.close();
    }
  });
});

describe("show and hide", () => {
  it("resets query and tab on hide, and returns to the top of a fresh list on show", async () => {
    const { page, context } = await views.open({ items: manyEntries(40) });
    await page.waitForSelector("#item-entry-1");
    await page.keyboard.press("Control+2");
    await page.getByRole("combobox").fill("number 3");
    await page.keyboard.press("ArrowDown");
    await clearCalls(page);
    await emit(page, "popup-hidden");
    await expect.poll(async () => (await calls(page, "search")).at(-1)?.args).toEqual({ query: "", filter: "all", offset: 0, limit: 100 });
    await expect.poll(() => page.getByRole("radio", { name: "All" }).getAttribute("aria-checked")).toBe("true");
    expect(await page.getByRole("combobox").inputValue()).toBe("");

    await page.waitForSelector("#item-entry-1");
    for (let i = 0; i < 20; i++) await page.keyboard.press("ArrowDown");
    expect((await listState(page)).selected).toBe("item-entry-21");
    await page.locator("body").click({ position: { x: 5, y: 5 } });
    await emit(page, "popup-shown", false);
    // The selection and the offset change in the same commit: once the first row
    // is selected, the list is at its top, and stays there.
    const topAndSelection = () =>
      page.evaluate(() => ({
        top: document.getElementById("result-list")!.scrollTop,
        selected: document.querySelector('#result-list [aria-selected="true"]')?.id,
      }));
    await expect.poll(() => topAndSelection().then((s) => s.selected)).toBe("item-entry-1");
    expect((await topAndSelection()).top).toBe(0);
    await settleFrames(page);
    expect(await topAndSelection()).toEqual({ top: 0, selected: "item-entry-1" });
    expect(await isFocused(page.getByRole("combobox"))).toBe(true);
    const footer = await page.locator(".popup-footer").textContent();
    expect(footer).toContain("↵ Copy");
    expect(footer).not.toContain("Paste");
    await context.close();
  });

  it("keeps the first row selected under a resting pointer until the pointer moves", async () => {
    const { page, context } = await views.open({ items: manyEntries(10) });
    await page.waitForSelector("#item-entry-1");
    const third = await page.locator("#item-entry-3").boundingBox();
    await emit(page, "popup-shown", true);
    await page.mouse.move(third!.x + 40, third!.y + 20);
    await page.mouse.move(third!.x + 40, third!.y + 20);
    expect((await listState(page)).selected).toBe("item-entry-1");
    await page.mouse.move(third!.x + 60, third!.y + 22);
    await expect.poll(() => listState(page).then((s) => s.selected)).toBe("item-entry-3");
    await context.close();
  });
});
