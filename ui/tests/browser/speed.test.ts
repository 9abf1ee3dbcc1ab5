// Speed figures of the popup path, measured in headless Chromium and written
// to test-results/speed.json: gzip size of what the popup loads, the time from
// "popup-shown" to the selection painted, and from a keystroke to the new list
// committed and painted with 100 and 1,000 rows loaded (input times from the
// Event Timing API). Figures are reported, not asserted: wall-clock limits
// would make the run flaky on a busy machine.
import { afterAll, expect, it } from "vitest";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { gzipSync } from "node:zlib";
import type { Page } from "playwright-core";
import { manyEntries, resultsDir, settleFrames, uiRoot, setUpViews } from "./harness";

const views = setUpViews();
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
const percentile = (xs: number[], p: number) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.ceil(p * s.length) - 1)];
};
const round = (x: number) => Math.round(x * 100) / 100;

/** Installs the in-page probe: resolves after the watched element changes and the next frame has painted. */
async function installProbe(page: Page): Promise<void> {
  await page.evaluate(() => {
    window.__afterChange = (target: Element, options: MutationObserverInit) =>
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
  await page.waitForSelector("#item-entry-1");
  await installProbe(page);
  const commit: number[] = [];
  const paint: number[] = [];
  for (let i = 0; i < 25; i++) {
    await page.keyboard.press("PageDown");
    await page.keyboard.press("PageDown");
    await settleFrames(page);
    const t = await page.evaluate(async () => {
      const list = document.getElementById("result-list")!;
      const done = window.__afterChange(list, { attributes: true, attributeFilter: ["aria-selected"], subtree: true, childList: true });
      const start = performance.now();
      performance.mark("popup-shown");
      window.__pelta!.emit!("popup-shown", true);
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

/** The in-page recorder of the keystroke test: Event Timing entries of key
 * events, each keydown's own timestamp, and when the list's DOM changed. */
interface KeyProbe {
  entries: { name: string; startTime: number; duration: number; processingStart: number; processingEnd: number }[];
  keydowns: number[];
  commits: number[];
}

declare global {
  interface Window {
    __keyProbe: KeyProbe;
    __afterChange: (target: Element, options: MutationObserverInit) => Promise<{ commit: number; paint: number }>;
  }
}

for (const rows of [100, 1000]) {
  it(`measures a keystroke to the new list committed, with ${rows} rows loaded (Event Timing)`, async () => {
    const { page, context } = await views.open({ items: manyEntries(1) });
    await page.waitForSelector("#item-entry-1");
    // Every answer is a whole list of `rows` items, new for every query: each
    // keystroke replaces all the loaded rows.
    await page.evaluate((n) => {
      const fake = window.__fake;
      const answer = fake.answer;
      fake.answer = (cmd, args) => {
        if (cmd !== "search") return answer(cmd, args);
        const query = String(args.query);
        const base = (query.length + 1) * 10_000;
        const items = Array.from({ length: n }, (_, i) => ({
          kind: "entry", id: base + i, preview: `Result ${i} for ${query}`, charCount: 40, lineCount: 1, favorite: i % 7 === 0,
          lastUsedAt: Date.now() - i * 60_000, sourceApp: "code.exe", contentType: "text", width: null, height: null,
          byteSize: null, formatted: i % 5 === 0, hasHtml: false,
        }));
        return { items, hasMore: false };
      };
    }, rows);
    const search = page.getByRole("combobox");
    await search.fill("b");
    await expect.poll(() => page.evaluate(() => document.querySelector('#result-list [role="option"]')?.id)).toBe("item-entry-20000");
    await page.evaluate(() => {
      const probe: KeyProbe = { entries: [], keydowns: [], commits: [] };
      window.__keyProbe = probe;
      new PerformanceObserver((list) => {
        for (const e of list.getEntries() as PerformanceEventTiming[]) {
          if (e.name === "keydown") {
            probe.entries.push({ name: e.name, startTime: e.startTime, duration: e.duration, processingStart: e.processingStart, processingEnd: e.processingEnd });
          }
        }
      }).observe({ type: "event", durationThreshold: 16, buffered: false } as PerformanceObserverInit);
      window.addEventListener("keydown", (e) => probe.keydowns.push(e.timeStamp), { capture: true });
      new MutationObserver(() => probe.commits.push(performance.now())).observe(document.getElementById("result-list")!, {
        childList: true,
        subtree: true,
        characterData: true,
        attributes: true,
      });
    });
    const kPresses = 30;
    for (let i = 0; i < kPresses; i++) {
      const before = await page.evaluate(() => window.__keyProbe.commits.length);
      await page.keyboard.press(i % 2 === 0 ? "KeyA" : "Backspace");
      const expected = i % 2 === 0 ? "item-entry-30000" : "item-entry-20000";
      await expect.poll(() => page.evaluate(() => document.querySelector('#result-list [role="option"]')?.id)).toBe(expected);
      await expect.poll(() => page.evaluate(() => window.__keyProbe.commits.length)).toBeGreaterThan(before);
      // Let the paint after the commit happen and its Event Timing entry arrive.
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
    }
    await settleFrames(page);
    const probe = await page.evaluate(() => window.__keyProbe);
    expect(probe.keydowns).toHaveLength(kPresses);
    const commit: number[] = [];
    const paint: number[] = [];
    const processing: number[] = [];
    for (const [i, start] of probe.keydowns.entries()) {
      const next = probe.keydowns[i + 1] ?? Infinity;
      const first = probe.commits.find((t) => t >= start && t < next);
      if (first !== undefined) commit.push(first - start);
      // Event Timing reports events that took 16 ms or more to the next paint; the others painted sooner.
      const entry = probe.entries.find((e) => Math.abs(e.startTime - start) < 0.5);
      paint.push(entry ? entry.duration : 16);
      if (entry) processing.push(entry.processingEnd - entry.processingStart);
    }
    expect(commit).toHaveLength(kPresses);
    figures[`keystrokeToListCommit${rows}RowsMs`] = { median: round(median(commit)), p99: round(percentile(commit, 0.99)) };
    figures[`keystrokeToNextPaint${rows}RowsMs`] = {
      median: round(median(paint)),
      p99: round(percentile(paint, 0.99)),
      reportedByEventTiming: processing.length,
      of: kPresses,
    };
    figures[`keydownHandlers${rows}RowsMs`] = processing.length ? { median: round(median(processing)) } : null;
    await context.close();
  }, 180_000);
}
