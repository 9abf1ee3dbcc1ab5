// Speed figures of the popup path, measured in headless Chromium and written
// to test-results/speed.json: gzip size of what the popup loads, the time from
// "popup-shown" to the selection painted, and from a keystroke to a new
// 100-item list painted. Figures are reported, not asserted: wall-clock limits
// would make the run flaky on a busy machine.
import { afterAll, expect, it } from "vitest";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { gzipSync } from "node:zlib";
import type { Page } from "playwright-core";
import { manyEntries, resultsDir, uiRoot, useViews } from "./harness";

const views = useViews();
const figures: Record<string, unknown> = {};

afterAll(() => {
  mkdirSync(resultsDir, { recursive: true });
  writeFileSync(join(resultsDir, "speed.json"), `${JSON.stringify(figures, null, 2)}\n`);
  console.log("speed figures:", JSON.stringify(figures));
});

const median = (xs: number[]) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const round = (x: number) => Math.round(x * 100) / 100;

/** Installs the in-page probe: resolves after the watched element changes and the next frame has painted. */
async function installProbe(page: Page): Promise<void> {
  await page.evaluate(() => {
    (window as any).__afterChange = (target: Element, options: MutationObserverInit) =>
      new Promise<{ commit: number; paint: number }>((resolve) => {
        const observer = new MutationObserver(() => {
          observer.disconnect();
          const commit = performance.now();
          requestAnimationFrame(() => setTimeout(() => resolve({ commit, paint: performance.now() }), 0));
        });
        observer.observe(target, options);
      });
  });
}

it("measures the gzip size of everything the popup loads", async () => {
  const loaded = new Set<string>();
  const { page, context } = await views.open({
    items: manyEntries(5),
  });
  page.on("response", () => {});
  await page.waitForSelector("#item-entry-1");
  const urls: string[] = await page.evaluate(() => performance.getEntriesByType("resource").map((e) => e.name));
  for (const url of [`${views.origin()}/index.html`, ...urls]) {
    const path = new URL(url).pathname;
    if (/\.(js|css|html)$/.test(path)) loaded.add(path);
  }
  let gzip = 0;
  const files: Record<string, number> = {};
  for (const path of loaded) {
    const size = gzipSync(readFileSync(join(uiRoot, "dist", path)), { level: 9 }).length;
    files[path] = size;
    gzip += size;
  }
  expect([...loaded].some((p) => p.includes("PopupView"))).toBe(true);
  expect([...loaded].some((p) => p.includes("SettingsView"))).toBe(false);
  figures.popupPathGzipKB = round(gzip / 1024);
  figures.popupPathFiles = files;
  await context.close();
});

it("measures popup-shown to the selection painted, with 100 items loaded", async () => {
  const { page, context } = await views.open({ items: manyEntries(100) });
  await page.waitForSelector("#item-entry-100");
  await installProbe(page);
  const commit: number[] = [];
  const paint: number[] = [];
  for (let i = 0; i < 25; i++) {
    await page.keyboard.press("PageDown");
    await page.keyboard.press("PageDown");
    await page.waitForTimeout(30);
    const t = await page.evaluate(async () => {
      const first = document.querySelector('#result-list [role="option"]')!;
      const done = (window as any).__afterChange(first, { attributes: true, attributeFilter: ["aria-selected"] });
      const start = performance.now();
      performance.mark("popup-shown");
      (window as any).__pelta.emit("popup-shown", true);
      const { commit, paint } = await done;
      performance.mark("selection-painted");
      return { commit: commit - start, paint: paint - start };
    });
    commit.push(t.commit);
    paint.push(t.paint);
  }
  figures.popupShownToSelectionCommitMsMedian = round(median(commit));
  figures.popupShownToSelectionPaintedMsMedian = round(median(paint));
  await context.close();
});

it("measures a keystroke to a new 100-item list painted", async () => {
  const { page, context } = await views.open({ items: manyEntries(100) });
  await page.waitForSelector("#item-entry-100");
  await page.evaluate(() => {
    const fake = (window as any).__fake;
    const answer = fake.answer;
    fake.answer = (cmd: string, args: any) => {
      if (cmd !== "search") return answer(cmd, args);
      const base = args.query.length * 1000;
      const items = Array.from({ length: 100 }, (_, i) => ({
        kind: "entry", id: base + i, preview: `Result ${i} for ${args.query}`, charCount: 40, lineCount: 1, favorite: i % 7 === 0,
        lastUsedAt: Date.now() - i * 60_000, sourceApp: "code.exe", contentType: "text", width: null, height: null,
        byteSize: null, formatted: i % 5 === 0, hasHtml: false,
      }));
      return { items, hasMore: true };
    };
  });
  await installProbe(page);
  const search = page.getByRole("combobox");
  await search.focus();
  const commit: number[] = [];
  const paint: number[] = [];
  for (let i = 0; i < 25; i++) {
    await page.evaluate(() => {
      const list = document.getElementById("result-list")!;
      (window as any).__keystroke = new Promise((resolve) => {
        window.addEventListener(
          "keydown",
          () => {
            const start = performance.now();
            performance.mark("keystroke");
            (window as any).__afterChange(list, { childList: true, subtree: true, characterData: true, attributes: true }).then((t: { commit: number; paint: number }) => {
              performance.mark("list-painted");
              resolve({ commit: t.commit - start, paint: t.paint - start });
            });
          },
          { capture: true, once: true },
        );
      });
    });
    await page.keyboard.press(i % 2 === 0 ? "KeyA" : "Backspace");
    const t: { commit: number; paint: number } = await page.evaluate(() => (window as any).__keystroke);
    commit.push(t.commit);
    paint.push(t.paint);
  }
  figures.keystrokeToListCommitMsMedian = round(median(commit));
  figures.keystrokeToListPaintedMsMedian = round(median(paint));
  await context.close();
});
