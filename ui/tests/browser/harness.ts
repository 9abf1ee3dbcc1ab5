// Shared set-up of the browser tests: a static server for the built page and
// fake media, headless Chromium, pages with the fake core, fixtures and helpers.
import { afterAll, beforeAll, expect } from "vitest";
import { createServer, type Server } from "node:http";
import { mkdirSync, readFileSync, statSync } from "node:fs";
import { extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium, type Browser, type BrowserContext, type Locator, type Page } from "playwright-core";
import { installFake, type FakeState } from "./fake-bridge";
import { defaultState } from "./fixtures";

export * from "./fixtures";

export const uiRoot = fileURLToPath(new URL("../..", import.meta.url)).replace(/\/$/, "");
const distDir = join(uiRoot, "dist");
export const resultsDir = join(uiRoot, "test-results");

const kTypes: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".css": "text/css",
  ".woff2": "font/woff2",
  ".svg": "image/svg+xml",
};

const kTileColors = ["#5b7fa6", "#a0603c", "#4f8a5b", "#8b5a9c", "#b38a2e", "#3f7f86"];

function fakeImage(kind: string, id: number): string {
  const color = kTileColors[id % kTileColors.length];
  const [w, h] = kind === "thumb" ? [160, 100] : [800, 500];
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${w}" height="${h}" viewBox="0 0 160 100">
<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="${color}"/><stop offset="1" stop-color="#1f1b16"/></linearGradient></defs>
<rect width="160" height="100" fill="url(#g)"/><rect x="14" y="14" width="70" height="8" rx="4" fill="#fff" opacity=".8"/>
<rect x="14" y="30" width="110" height="6" rx="3" fill="#fff" opacity=".45"/><rect x="14" y="42" width="96" height="6" rx="3" fill="#fff" opacity=".45"/>
<circle cx="128" cy="74" r="14" fill="#e9a23b"/></svg>`;
}

/** Serves ui/dist and fake media (/thumb/N, /image/N, /html/N) on 127.0.0.1 with a random port. */
export async function startServer(): Promise<{ origin: string; server: Server }> {
  let origin = "";
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url ?? "/", "http://x").pathname);
    const media = /^\/(thumb|image|html)\/(\d+)$/.exec(path);
    if (media) {
      if (media[1] === "html") {
        res.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
        res.end("<p><b>Formatted</b> preview</p>");
      } else {
        res.writeHead(200, { "Content-Type": "image/svg+xml" });
        res.end(fakeImage(media[1], Number(media[2])));
      }
      return;
    }
    const file = normalize(join(distDir, path === "/" ? "index.html" : path));
    if (!file.startsWith(distDir)) {
      res.writeHead(403).end();
      return;
    }
    try {
      if (!statSync(file).isFile()) throw new Error("not a file");
      res.writeHead(200, { "Content-Type": kTypes[extname(file)] ?? "application/octet-stream" });
      // The page policy names the media origin; here the media come from this server.
      const body = readFileSync(file);
      res.end(extname(file) === ".html" ? body.toString("utf8").replaceAll("pelta://localhost", origin) : body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
  const address = server.address();
  if (!address || typeof address === "string") throw new Error("no port");
  origin = `http://127.0.0.1:${address.port}`;
  return { origin, server };
}

export async function launchBrowser(): Promise<{ browser: Browser; close: () => Promise<void> }> {
  // launch() gives every browser a fresh temporary profile of its own.
  const browser = await chromium.launch({
    executablePath: process.env.PELTA_CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
  return {
    browser,
    close: async () => {
      await browser.close();
    },
  };
}

export interface OpenOptions {
  label?: "popup" | "settings";
  items?: Record<string, unknown>[];
  tweak?: (state: FakeState) => void;
  dark?: boolean;
  size?: { width: number; height: number };
}

export interface Opened {
  page: Page;
  context: BrowserContext;
}

/** Opens the built page with the fake core, waits for the view's first paint. */
export async function openView(browser: Browser, origin: string, options: OpenOptions = {}): Promise<Opened> {
  const label = options.label ?? "popup";
  const state = defaultState(origin, label, options.items);
  options.tweak?.(state);
  const showPreview = (state.settings as { showPreview?: boolean }).showPreview !== false;
  const size = options.size ?? (label === "popup" ? { width: 540, height: showPreview ? 760 : 580 } : { width: 700, height: 680 });
  const context = await browser.newContext({
    viewport: size,
    locale: "en-US",
    timezoneId: "UTC",
    colorScheme: options.dark ? "dark" : "light",
    reducedMotion: "reduce",
  });
  const page = await context.newPage();
  page.on("pageerror", (err) => console.error("page error:", err.message));
  await page.addInitScript(installFake, state);
  await page.goto(`${origin}/index.html`, { waitUntil: "domcontentloaded" });
  if (label === "popup") await page.waitForSelector(".popup");
  else await page.waitForSelector("main");
  return { page, context };
}

export type Call = { cmd: string; args: Record<string, unknown> };

export async function calls(page: Page, cmd?: string): Promise<Call[]> {
  const all: Call[] = await page.evaluate(() => window.__fake.calls);
  return cmd ? all.filter((c) => c.cmd === cmd) : all;
}

export async function clearCalls(page: Page): Promise<void> {
  await page.evaluate(() => {
    window.__fake.calls = [];
  });
}

export async function emit(page: Page, name: string, payload: unknown = null): Promise<void> {
  await page.evaluate(([n, p]) => window.__pelta!.emit!(n, p), [name, payload] as const);
}

export async function hold(page: Page, cmd: string, on = true): Promise<void> {
  await page.evaluate(([c, o]) => {
    window.__fake.held[c as string] = o;
  }, [cmd, on] as const);
}

export async function release(page: Page, cmd: string, index = 0, override?: { value?: unknown; error?: unknown }): Promise<void> {
  await page.evaluate(([c, i, o]) => window.__fake.release(c, i, o ?? undefined), [cmd, index, override ?? null] as const);
}

export async function failNext(page: Page, cmd: string, error: unknown, times = 1): Promise<void> {
  await page.evaluate(([c, e, t]) => {
    window.__fake.failures[c as string] = { error: e, times: t };
  }, [cmd, error, times] as const);
}

export async function setState(page: Page, patch: Record<string, unknown>): Promise<void> {
  await page.evaluate((p) => Object.assign(window.__fake.state, p), patch);
}

/** The rendered options of the list in order, how many items are loaded, and the selected one. */
export async function listState(page: Page): Promise<{ ids: string[]; count: number; selected: string | null; setSize: string | null }> {
  return page.evaluate(() => {
    const list = document.getElementById("result-list");
    const options = [...document.querySelectorAll('#result-list [role="option"]')];
    const selected = options.find((o) => o.getAttribute("aria-selected") === "true");
    return {
      ids: options.map((o) => o.id),
      count: Number(list?.dataset.count ?? 0),
      selected: selected?.id ?? null,
      setSize: options[0]?.getAttribute("aria-setsize") ?? null,
    };
  });
}

/** Resolves once the page has rendered two more frames: whatever React had
 * scheduled before the call (state updates, effects) has been committed and painted. */
export async function settleFrames(page: Page): Promise<void> {
  await page.evaluate(
    () => new Promise<void>((done) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 0)))),
  );
}

/** Waits until the newest search asked for this query and tab and its answer
 * has been rendered: keys pressed after it act on the new list, not the old one. */
export async function listSettled(page: Page, query: string, filter: string): Promise<void> {
  await expect
    .poll(async () => {
      const last = (await calls(page, "search")).at(-1)?.args;
      return last ? [last.query, last.filter] : null;
    })
    .toEqual([query, filter]);
  await settleFrames(page);
}

/** Resolves once a page timer of `ms` has fired: every page timer that was due
 * earlier (a settle delay, a coalescing wait) has run by then, whatever the load. */
export async function pageTimersPast(page: Page, ms: number): Promise<void> {
  await page.evaluate((delay) => new Promise<void>((done) => setTimeout(done, delay)), ms);
}

export async function announcement(page: Page): Promise<string> {
  return (await page.locator('[aria-live="polite"]').textContent()) ?? "";
}

export async function screenshot(page: Page, name: string): Promise<void> {
  mkdirSync(join(resultsDir, "screens"), { recursive: true });
  await page.screenshot({ path: join(resultsDir, "screens", `${name}.png`) });
}

/** Waits until the locator's element is visible (fails after the timeout). */
export async function visible(locator: Locator, timeout = 5000): Promise<void> {
  await locator.first().waitFor({ state: "visible", timeout });
}

export async function isFocused(locator: Locator): Promise<boolean> {
  return locator.evaluate((el) => el === document.activeElement);
}

/** Starts the test server and the browser before the tests of one file and
 * stops them after; `open` loads a view in a fresh page of that browser. */
export function setUpViews(): { open: (options?: OpenOptions) => Promise<Opened>; origin: () => string } {
  let browser: Browser | undefined;
  let close: (() => Promise<void>) | undefined;
  let server: Server | undefined;
  let origin = "";
  beforeAll(async () => {
    ({ origin, server } = await startServer());
    ({ browser, close } = await launchBrowser());
  });
  afterAll(async () => {
    await close?.();
    server?.close();
  });
  return {
    open: (options = {}) => openView(browser as Browser, origin, options),
    origin: () => origin,
  };
}
