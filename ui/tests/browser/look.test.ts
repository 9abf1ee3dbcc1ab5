// Look and accessibility: screenshots of every face of both views in light and
// dark, and axe-core checks with no serious or critical violations allowed.
import { describe, expect, it, vi } from "vitest";
import { AxeBuilder } from "@axe-core/playwright";
import type { Page } from "playwright-core";
import { emit, failNext, listSettled, realisticItems, screenshot, settleFrames, visible, type OpenOptions, setUpViews } from "./harness";

const views = setUpViews();

async function axe(page: Page, where: string): Promise<void> {
  // The formatted-text preview is the user's own HTML in a frame that may run no
  // script: axe can't be injected there, and trying to while the frame loads
  // can wait forever. Its title and sandbox are checked by the tests of the pane.
  const result = await new AxeBuilder({ page }).exclude(".preview-frame").analyze();
  const bad = result.violations.filter((v) => v.impact === "serious" || v.impact === "critical");
  const report = bad.map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(" ")).join(" | ")}`);
  expect(report, `${where}: ${report.join("\n")}`).toEqual([]);
}

/** Fonts loaded, every image decoded, and two frames rendered since. */
async function settle(page: Page): Promise<void> {
  await page.evaluate(async () => {
    await document.fonts.ready;
    await Promise.all([...document.images].map((img) => img.decode().catch(() => {})));
  });
  await settleFrames(page);
}

vi.setConfig({ testTimeout: 90_000 });

for (const theme of ["light", "dark"] as const) {
  const dark = theme === "dark";
  const open = (options: OpenOptions = {}) =>
    views.open({
      dark,
      ...options,
      tweak: (s) => {
        s.settings = { ...s.settings, theme };
        options.tweak?.(s);
      },
    });

  describe(`popup, ${theme}`, () => {
    it("list, tabs and grid", async () => {
      const { page, context } = await open({ items: realisticItems() });
      await page.waitForSelector("#item-entry-1");
      await page.keyboard.press("ArrowDown");
      await page.keyboard.press("ArrowDown");
      await settle(page);
      await screenshot(page, `popup-all-${theme}`);
      await axe(page, "popup list");
      await page.keyboard.down("Alt");
      await settle(page);
      await screenshot(page, `popup-quick-keys-${theme}`);
      await page.keyboard.up("Alt");
      for (const [n, name] of [[2, "favorites"], [3, "snippets"], [4, "images"]] as const) {
        await page.keyboard.press(`Control+${n}`);
        await listSettled(page, "", name);
        await page.waitForSelector(`[role="radio"][aria-checked="true"]#tab-${name}`);
        await page.waitForSelector('#result-list [role="option"]');
        await settle(page);
        await screenshot(page, `popup-${name}-${theme}`);
      }
      await page.keyboard.press("ArrowRight");
      await settle(page);
      await axe(page, "popup grid");
      await context.close();
    });

    it("menu, editor, confirmation and banner", async () => {
      const { page, context } = await open({
        items: realisticItems(),
        tweak: (s) => {
          s.pasteOutcome = { status: "copiedOnly", targetApp: null, reason: "No app window was active when Pelta opened." };
        },
      });
      await page.waitForSelector("#item-entry-1");
      await page.keyboard.press("ArrowDown");
      await page.keyboard.press("ArrowDown");
      await page.keyboard.press("Shift+F10");
      await page.getByRole("menuitem", { name: "Paste as…" }).press("ArrowRight");
      await visible(page.getByRole("menuitem", { name: "Trimmed" }));
      await settle(page);
      await screenshot(page, `popup-menu-${theme}`);
      await page.keyboard.press("Escape");
      await expect.poll(() => page.getByRole("menu").count()).toBe(0);

      await page.keyboard.press("Control+e");
      await visible(page.getByRole("dialog", { name: "New snippet" }));
      await settle(page);
      await screenshot(page, `popup-editor-${theme}`);
      await axe(page, "snippet editor");
      await page.keyboard.press("Escape");

      await page.keyboard.press("Control+3");
      await page.waitForSelector("#item-snippet-101");
      await page.keyboard.press("Shift+Delete");
      await visible(page.getByRole("alertdialog"));
      await settle(page);
      await screenshot(page, `popup-delete-snippet-${theme}`);
      await page.keyboard.press("Escape");

      await page.keyboard.press("Control+1");
      await page.waitForSelector("#item-entry-1");
      await page.keyboard.press("Enter");
      await visible(page.locator(".banner-warning"));
      await settle(page);
      await screenshot(page, `popup-banner-${theme}`);
      await context.close();
    });

    it("empty state and status banner, preview hidden", async () => {
      const { page, context } = await open({
        items: [],
        tweak: (s) => {
          s.settings = { ...s.settings, showPreview: false };
          s.status = { ...s.status, consentGiven: false, recording: false };
        },
      });
      await visible(page.getByText("History is empty"));
      await settle(page);
      await screenshot(page, `popup-empty-${theme}`);
      await emit(page, "status-changed", { recording: true, consentGiven: true, monitorOk: true, hotkey: "CommandOrControl+Shift+V", hotkeyError: null, notice: null, updateAvailable: "2.0.0" });
      await page.keyboard.press("Control+3");
      await visible(page.getByText("No snippets yet"));
      await settle(page);
      await screenshot(page, `popup-empty-snippets-${theme}`);
      await context.close();
    });
  });

  describe(`popup states, ${theme}`, () => {
    it("error banner, paused, no matches, empty images, editor save error", async () => {
      const { page, context } = await open({
        items: realisticItems().filter((item) => item.contentType !== "image"),
        tweak: (s) => {
          s.status = { ...s.status, recording: false };
        },
      });
      await visible(page.getByText("Recording is paused. New copies aren't saved."));
      await page.waitForSelector("#item-entry-1");
      await settle(page);
      await screenshot(page, `popup-paused-${theme}`);

      await emit(page, "status-changed", { recording: true, consentGiven: true, monitorOk: true, hotkey: "CommandOrControl+Shift+V", hotkeyError: null, notice: null, updateAvailable: null });
      await failNext(page, "paste", "Database error: disk I/O error");
      await page.keyboard.press("Enter");
      await visible(page.locator(".banner-error", { hasText: "Database error: disk I/O error" }));
      await settle(page);
      await screenshot(page, `popup-error-banner-${theme}`);
      await axe(page, "error banner");
      await page.getByRole("button", { name: "Dismiss" }).click();

      await page.getByRole("combobox").fill("zebra");
      await visible(page.getByText("No matches for “zebra”"));
      await settle(page);
      await screenshot(page, `popup-no-matches-${theme}`);
      await page.getByRole("button", { name: "Clear search" }).click();

      await page.keyboard.press("Control+4");
      await visible(page.getByText("No images yet"));
      await settle(page);
      await screenshot(page, `popup-empty-images-${theme}`);

      await page.keyboard.press("Control+1");
      await page.waitForSelector("#item-entry-1");
      await page.keyboard.press("Control+n");
      const dialog = page.getByRole("dialog", { name: "New snippet" });
      await visible(dialog);
      await failNext(page, "create_snippet", "Give the snippet a name.");
      await dialog.getByRole("button", { name: "Save" }).click();
      await visible(dialog.getByRole("alert").filter({ hasText: "Give the snippet a name." }));
      await settle(page);
      await screenshot(page, `popup-editor-error-${theme}`);
      await axe(page, "editor save error");
      await context.close();
    });
  });

  describe(`settings, ${theme}`, () => {
    it("welcome page", async () => {
      const { page, context } = await open({
        label: "settings",
        tweak: (s) => {
          s.status = { ...s.status, consentGiven: false, recording: false };
        },
      });
      await visible(page.getByRole("heading", { name: "Welcome to Pelta" }));
      await settle(page);
      await screenshot(page, `settings-welcome-${theme}`);
      await axe(page, "welcome");
      await context.close();
    });

    it("settings page", async () => {
      const { page, context } = await open({
        label: "settings",
        tweak: (s) => {
          s.status = { ...s.status, hotkeyError: null };
          s.updateStatus = { ...s.updateStatus, available: { version: "1.5.0", notes: "Faster search.\nA grid for images." } };
        },
      });
      await visible(page.getByRole("heading", { name: "Settings" }));
      await page.getByRole("button", { name: "Choose from running apps…" }).click();
      await settle(page);
      await screenshot(page, `settings-top-${theme}`);
      const height = await page.evaluate(() => document.querySelector("main")!.scrollHeight);
      await page.setViewportSize({ width: 700, height });
      await settle(page);
      await screenshot(page, `settings-full-${theme}`);
      // No row's controls squeeze its text into a narrow column (two selects side by side once did).
      const narrow = await page.evaluate(() =>
        [...document.querySelectorAll(".row-setting-text")]
          .filter((el) => el.getBoundingClientRect().width < 240)
          .map((el) => el.querySelector(".row-label")?.textContent),
      );
      expect(narrow).toEqual([]);
      await axe(page, "settings page");
      await page.setViewportSize({ width: 700, height: 680 });
      await page.getByRole("button", { name: "Clear history…" }).click();
      await visible(page.getByRole("alertdialog"));
      await settle(page);
      await screenshot(page, `settings-clear-${theme}`);
      await context.close();
    });

    it("shortcut recorder and download in progress", async () => {
      const { page, context } = await open({
        label: "settings",
        size: { width: 700, height: 420 },
        tweak: (s) => {
          s.updateStatus = { ...s.updateStatus, available: { version: "1.5.0", notes: "Faster search." } };
        },
      });
      const recorder = page.locator("#hotkey");
      await visible(recorder);
      await recorder.click();
      await visible(page.getByText("Press keys…"));
      await settle(page);
      await screenshot(page, `settings-recorder-recording-${theme}`);
      await failNext(page, "set_hotkey", "That shortcut is already used by another app.");
      await page.keyboard.press("Control+Alt+KeyK");
      await visible(page.getByRole("alert").filter({ hasText: "That shortcut is already used by another app." }));
      await settle(page);
      await screenshot(page, `settings-recorder-error-${theme}`);

      const available = { version: "1.5.0", notes: "Faster search." };
      await emit(page, "update-changed", { supported: true, checking: false, installing: true, available, lastChecked: 1, error: null });
      await emit(page, "update-progress", { downloaded: 2_500_000, total: 4_000_000 });
      const progress = page.getByText("Downloading version 1.5.0: 63%. Pelta restarts when it's done.");
      await visible(progress);
      await progress.scrollIntoViewIfNeeded();
      await settle(page);
      await screenshot(page, `settings-downloading-${theme}`);
      await axe(page, "download in progress");
      await context.close();
    });
  });
}
