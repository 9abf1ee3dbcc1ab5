// The settings view: welcome and consent, saving settings with rollback on
// failure, the shortcut recorder, option lists, excluded apps, history and updates.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import type { FakeState } from "./fake-bridge";
import { calls, clearCalls, emit, failNext, isFocused, screenshot, setState, settleFrames, visible, setUpViews } from "./harness";

const views = setUpViews();

const settingsView = (tweak?: (state: FakeState) => void) => views.open({ label: "settings", tweak });

describe("welcome", () => {
  it("explains what is recorded and switches to the settings page on consent", async () => {
    const { page, context } = await settingsView((s) => {
      s.status = { ...s.status, consentGiven: false, recording: false };
      s.appInfo = { ...s.appInfo, updatesSupported: false };
    });
    await visible(page.getByRole("heading", { name: "Welcome to Pelta" }));
    expect(await page.title()).toBe("Pelta Settings");
    const start = page.getByRole("button", { name: "Start recording" });
    await expect.poll(() => isFocused(start)).toBe(true);
    await visible(page.getByText("There's no account, sync, analytics, or internet connection."));
    await visible(page.getByText("/home/sam/.local/share/com.pelta.app"));
    expect(await page.locator(".welcome-lead").textContent()).toContain("with Ctrl+Shift+V.");
    await failNext(page, "give_consent", "Database error: disk I/O error");
    await start.click();
    await visible(page.getByRole("alert").filter({ hasText: "Database error: disk I/O error" }));
    await start.click();
    await visible(page.getByRole("heading", { name: "Settings" }));
    // The pressed button is gone; the focus lands on the page heading, not the body.
    await expect.poll(() => isFocused(page.getByRole("heading", { name: "Settings" }))).toBe(true);
    await visible(page.getByText("Recording is on. Copy something, then press"));
    expect(await page.getByRole("heading", { name: "Updates" }).count()).toBe(0);
    await visible(page.getByText("Everything stays on this PC. Pelta has no account, no sync, no analytics, and never connects to the internet."));
    await context.close();
  });

  it("follows consent given elsewhere through status-changed", async () => {
    const { page, context } = await settingsView((s) => {
      s.status = { ...s.status, consentGiven: false, recording: false };
    });
    await visible(page.getByRole("heading", { name: "Welcome to Pelta" }));
    await emit(page, "status-changed", { recording: true, consentGiven: true, monitorOk: false, hotkey: "x", hotkeyError: null, notice: null, updateAvailable: null });
    await visible(page.getByRole("heading", { name: "Settings" }));
    await visible(page.getByText("Clipboard monitoring is unavailable right now. Pelta retries automatically."));
    expect(await page.getByText("Recording is on. Copy something").count()).toBe(0);
    await context.close();
  });
});

describe("saving settings", () => {
  it("sends the whole record with the change, and rolls a control back when the save fails", async () => {
    const { page, context } = await settingsView();
    const images = page.getByRole("switch", { name: "Save copied images" });
    await visible(images);
    await images.click();
    await expect.poll(async () => (await calls(page, "update_settings")).length).toBe(1);
    const sent = (await calls(page, "update_settings"))[0].args.settings as Record<string, unknown>;
    expect(Object.keys(sent).sort()).toEqual(
      ["recordingEnabled", "consentGiven", "hotkey", "maxEntries", "retentionDays", "theme", "excludedApps", "launchAtStartup", "showTimestamps", "saveImages", "keepFormatting", "maxImages", "showPreview", "checkUpdates", "secretHandling", "secretLifetimeMinutes", "terminalApps"].sort(),
    );
    expect(sent.saveImages).toBe(false);
    await visible(page.getByText("Pelta v1.4.0 saves the text and formatting you copy. Copied files aren't kept."));

    const formatting = page.getByRole("switch", { name: "Keep formatting" });
    expect(await formatting.getAttribute("aria-checked")).toBe("true");
    await failNext(page, "update_settings", "couldn't save settings: database is locked");
    await formatting.click();
    await visible(page.getByRole("alert").filter({ hasText: "couldn't save settings: database is locked" }));
    await expect.poll(() => formatting.getAttribute("aria-checked")).toBe("true");
    expect((await calls(page)).at(-1)?.cmd).toBe("get_settings");

    // The next successful change clears the error.
    await page.getByRole("switch", { name: "Show times in the list" }).click();
    await expect.poll(() => page.getByRole("alert").count()).toBe(0);
    await context.close();
  });

  it("offers a stored value outside the option list, sorted, and saves a chosen one as a number", async () => {
    const { page, context } = await settingsView((s) => {
      s.settings = { ...s.settings, maxEntries: 2500 };
    });
    const select = page.getByRole("combobox", { name: "Maximum items" });
    await visible(select);
    expect((await select.textContent())?.trim()).toBe("2,500");
    await select.click();
    const options = await page.getByRole("option").allTextContents();
    expect(options).toEqual(["1,000", "2,500", "5,000", "10,000", "50,000", "100,000"]);
    await page.getByRole("option", { name: "50,000" }).click();
    await expect.poll(async () => ((await calls(page, "update_settings"))[0]?.args.settings as { maxEntries: number })?.maxEntries).toBe(50000);
    await page.getByRole("combobox", { name: "Theme" }).click();
    await page.getByRole("option", { name: "Dark" }).click();
    await expect.poll(() => page.evaluate(() => document.documentElement.classList.contains("dark"))).toBe(true);
    await context.close();
  });

  it("sets how sensitive content is kept: the lifetime only while it is kept briefly", async () => {
    const { page, context } = await settingsView((s) => {
      s.settings = { ...s.settings, secretHandling: "expire", secretLifetimeMinutes: 30 };
    });
    const handling = page.getByRole("combobox", { name: "Sensitive content", exact: true });
    await visible(handling);
    expect((await handling.textContent())?.trim()).toBe("Keep briefly");
    const lifetime = page.getByRole("combobox", { name: "Keep sensitive content for" });
    expect((await lifetime.textContent())?.trim()).toBe("For 30 minutes");
    await lifetime.click();
    expect(await page.getByRole("option").allTextContents()).toEqual([
      "For 1 minute", "For 5 minutes", "For 15 minutes", "For 30 minutes", "For 1 hour", "For 8 hours", "For 24 hours",
    ]);
    await page.getByRole("option", { name: "For 1 hour" }).click();
    const sent = async () => (await calls(page, "update_settings")).map((c) => c.args.settings as Record<string, unknown>);
    await expect.poll(async () => (await sent()).at(-1)?.secretLifetimeMinutes).toBe(60);
    await handling.click();
    await page.getByRole("option", { name: "Don't save" }).click();
    await expect.poll(async () => (await sent()).at(-1)?.secretHandling).toBe("skip");
    await expect.poll(() => lifetime.count()).toBe(0);
    await context.close();
  });

  it("follows the system colour scheme live only while the theme is system", async () => {
    const { page, context } = await settingsView((s) => {
      s.settings = { ...s.settings, theme: "system" };
    });
    await visible(page.getByRole("heading", { name: "Settings" }));
    const dark = () => page.evaluate(() => document.documentElement.classList.contains("dark"));
    expect(await dark()).toBe(false);
    await page.emulateMedia({ colorScheme: "dark" });
    await expect.poll(dark).toBe(true);
    const settings = await page.evaluate(() => window.__fake.state.settings);
    await emit(page, "settings-changed", { ...settings, theme: "light" });
    await expect.poll(dark).toBe(false);
    await page.emulateMedia({ colorScheme: "light" });
    await page.emulateMedia({ colorScheme: "dark" });
    await settleFrames(page);
    expect(await dark()).toBe(false);
    await context.close();
  });

  it("switches recording through set_recording", async () => {
    const { page, context } = await settingsView();
    const sw = page.getByRole("switch", { name: "Save copied text" });
    await visible(sw);
    await sw.click();
    await visible(page.getByText("Paused. Nothing you copy is saved, and nothing is queued for later."));
    expect((await calls(page, "set_recording"))[0].args).toEqual({ enabled: false });
    await context.close();
  });
});

describe("shortcut recorder", () => {
  const recorder = (page: Page) => page.locator("#hotkey");

  it("ignores modifiers alone, asks for one with a bare key, and saves physical key codes", async () => {
    const { page, context } = await settingsView();
    await visible(recorder(page));
    expect(await recorder(page).getAttribute("aria-label")).toBe("Global shortcut Ctrl plus Shift plus V. Press to change.");
    await recorder(page).click();
    expect(await recorder(page).getAttribute("aria-label")).toBe("Recording shortcut. Press the new key combination, or Escape to cancel.");
    await page.keyboard.press("Shift");
    expect(await page.locator(".recorder-message").count()).toBe(0);
    expect(await recorder(page).textContent()).toBe("Press keys…");
    await page.keyboard.press("KeyK");
    await visible(page.getByText("Include Ctrl, Alt, Shift or Win."));
    await page.keyboard.press("Control+Shift+KeyK");
    await expect.poll(async () => (await calls(page, "set_hotkey")).map((c) => c.args)).toEqual([{ accelerator: "Control+Shift+KeyK" }]);
    await expect.poll(() => recorder(page).getAttribute("aria-label")).toBe("Global shortcut Ctrl plus Shift plus K. Press to change.");
    await context.close();
  });

  it("uses the physical key whatever the layout types, cancels on Escape, and shows failures under the button", async () => {
    const { page, context } = await settingsView();
    await visible(recorder(page));
    await recorder(page).click();
    await page.keyboard.press("Escape");
    expect(await recorder(page).textContent()).toBe("CtrlShiftV");
    await recorder(page).click();
    await failNext(page, "set_hotkey", "That shortcut is already used by another app.");
    await recorder(page).evaluate((el) =>
      el.dispatchEvent(new KeyboardEvent("keydown", { key: "é", code: "Digit2", ctrlKey: true, altKey: true, bubbles: true, cancelable: true })),
    );
    await visible(page.getByRole("alert").filter({ hasText: "That shortcut is already used by another app." }));
    expect((await calls(page, "set_hotkey"))[0].args).toEqual({ accelerator: "Control+Alt+Digit2" });
    expect(await recorder(page).textContent()).toBe("CtrlShiftV");
    await context.close();
  });
});

describe("excluded apps, history and updates", () => {
  it("adds trimmed names as typed, removes every equal name, and picks from running apps", async () => {
    const { page, context } = await settingsView((s) => {
      s.settings = { ...s.settings, excludedApps: [] };
    });
    await visible(page.getByText("No apps excluded."));
    const input = page.getByLabel("App executable name");
    const add = page.getByRole("button", { name: "Add", exact: true });
    expect(await add.isDisabled()).toBe(true);
    await input.fill("  keepass.exe  ");
    await add.click();
    await input.fill("keepass.exe");
    await input.press("Enter");
    await expect.poll(() => page.locator(".chip").count()).toBe(2);
    expect(await input.inputValue()).toBe("");
    const saved = (await calls(page, "update_settings")).map((c) => (c.args.settings as { excludedApps: string[] }).excludedApps);
    expect(saved).toEqual([["keepass.exe"], ["keepass.exe", "keepass.exe"]]);
    await page.getByRole("button", { name: "Stop excluding keepass.exe" }).first().click();
    await visible(page.getByText("No apps excluded."));
    // The last chip went with its button: the focus moves to the add field.
    await expect.poll(() => isFocused(input)).toBe(true);

    await page.getByRole("button", { name: "Choose from running apps…" }).click();
    const picker = page.getByRole("combobox", { name: "Running app" });
    await visible(picker);
    await expect.poll(() => isFocused(picker)).toBe(true);
    const exclude = page.getByRole("button", { name: "Exclude", exact: true });
    expect(await exclude.isDisabled()).toBe(true);
    await picker.click();
    const options = await page.getByRole("option").allTextContents();
    expect(options[0]).toBe("Select an app…");
    expect(options[3]).toBe("slack.exe — Slack | design-team | a very long channel title that goes on");
    await page.getByRole("option", { name: /^firefox\.exe/ }).click();
    await exclude.click();
    await expect.poll(async () => (await calls(page, "update_settings")).at(-1)?.args.settings).toMatchObject({ excludedApps: ["firefox.exe"] });
    // Removing a chip with others left moves the focus to the chip that took its place.
    await input.fill("a.exe");
    await input.press("Enter");
    await page.getByRole("button", { name: "Stop excluding firefox.exe" }).click();
    await expect.poll(() => isFocused(page.getByRole("button", { name: "Stop excluding a.exe" }))).toBe(true);
    await page.getByRole("button", { name: "Refresh running apps" }).click();
    await expect.poll(async () => (await calls(page, "list_running_apps")).length).toBe(2);
    await context.close();
  });

  it("adds terminal window classes beside the excluded apps and removes them", async () => {
    const { page, context } = await settingsView();
    await visible(page.getByText("No terminals added."));
    const input = page.getByLabel("Terminal window class");
    await input.fill("  CoolTerm ");
    await input.press("Enter");
    await expect.poll(async () => (await calls(page, "update_settings")).at(-1)?.args.settings).toMatchObject({ terminalApps: ["CoolTerm"] });
    await visible(page.getByRole("list", { name: "Terminal apps" }).getByText("CoolTerm"));
    expect(await input.inputValue()).toBe("");
    await page.getByRole("button", { name: "Remove terminal CoolTerm" }).click();
    await expect.poll(async () => (await calls(page, "update_settings")).at(-1)?.args.settings).toMatchObject({ terminalApps: [] });
    await visible(page.getByText("No terminals added."));
    await context.close();
  });

  it("summarises counts, confirms clearing with the favourites choice, and reloads counts", async () => {
    const { page, context } = await settingsView((s) => {
      s.counts = { entries: 1, images: 0, favorites: 1, snippets: 0 };
    });
    await visible(page.getByText("1 item in history, 1 favorite, 0 snippets"));
    await page.getByRole("button", { name: "Clear history…" }).click();
    const dialog = page.getByRole("alertdialog", { name: "Clear clipboard history?" });
    await visible(dialog);
    await visible(dialog.getByText("0 items will be permanently deleted. Snippets are kept. This can't be undone."));
    const box = dialog.getByRole("checkbox", { name: "Also delete 1 favorite" });
    expect(await box.isChecked()).toBe(false);
    await box.check();
    await visible(dialog.getByText("0 items will be permanently deleted."));
    await clearCalls(page);
    await dialog.getByRole("button", { name: "Clear history" }).click();
    await visible(page.getByText("Deleted 1 item."));
    expect((await calls(page, "clear_history"))[0].args).toEqual({ includeFavorites: true });
    await expect.poll(async () => (await calls(page, "get_counts")).length).toBe(1);
    await emit(page, "history-changed");
    await expect.poll(async () => (await calls(page, "get_counts")).length).toBe(2);
    await context.close();
  });

  it("follows update status and progress, and installs", async () => {
    const { page, context } = await settingsView((s) => {
      s.updateStatus = { ...s.updateStatus, lastChecked: null };
    });
    await visible(page.getByText("Not checked yet."));
    await page.getByRole("button", { name: "Check now" }).click();
    expect(await calls(page, "check_for_updates")).toHaveLength(1);
    const available = { version: "2.0.0", notes: "Faster search.\nNew image grid." };
    await emit(page, "update-changed", { supported: true, checking: false, installing: false, available, lastChecked: 1, error: null });
    await visible(page.getByText("Version 2.0.0 is available. Pelta closes, updates and starts again."));
    expect(await page.locator(".release-notes").textContent()).toBe("Faster search.\nNew image grid.");
    // Notes come unsigned from the manifest: markup in them is shown as text.
    const marked = { version: "2.0.0", notes: '<b>Bold</b> <img src="x" onerror="window.__hit=1">' };
    await emit(page, "update-changed", { supported: true, checking: false, installing: false, available: marked, lastChecked: 1, error: null });
    await visible(page.getByText("<b>Bold</b>", { exact: false }));
    expect(await page.locator(".release-notes b, .release-notes img").count()).toBe(0);
    expect(await page.evaluate(() => (window as unknown as { __hit?: number }).__hit)).toBeUndefined();
    await emit(page, "update-changed", { supported: true, checking: false, installing: false, available, lastChecked: 1, error: null });
    await page.getByRole("button", { name: "Install 2.0.0" }).click();
    expect(await calls(page, "install_update")).toHaveLength(1);
    await emit(page, "update-changed", { supported: true, checking: false, installing: true, available, lastChecked: 1, error: null });
    await emit(page, "update-progress", { downloaded: 2_500_000, total: 4_000_000 });
    await visible(page.getByText("Downloading version 2.0.0: 63%. Pelta restarts when it's done."));
    expect(await page.getByRole("button", { name: "Installing…" }).isDisabled()).toBe(true);
    await context.close();
  });
});

describe("a desktop without a tray", () => {
  const kNoTray = "No tray on this desktop: open Pelta with the hotkey; quit from Settings";

  it("says how to reach Pelta, and its Quit button ends Pelta", async () => {
    const { page, context } = await settingsView((s) => {
      s.status = { ...s.status, trayMissing: true };
      s.appInfo = { ...s.appInfo, platform: "Linux" };
    });
    await visible(page.getByText(kNoTray));
    const quit = page.getByRole("button", { name: "Quit Pelta" });
    await visible(quit);
    await screenshot(page, "settings-no-tray");
    await quit.scrollIntoViewIfNeeded();
    await screenshot(page, "settings-quit");
    await quit.click();
    await expect.poll(async () => (await calls(page, "quit_app")).length).toBe(1);
    expect((await calls(page, "quit_app"))[0].args).toEqual({});
    await context.close();
  });

  it("shows no line while a tray shows the icon, and no Quit button on Windows", async () => {
    const { page, context } = await settingsView();
    await visible(page.getByRole("heading", { name: "Settings" }));
    await visible(page.getByRole("switch", { name: "Start Pelta when I sign in" }));
    expect(await page.getByText(kNoTray).count()).toBe(0);
    expect(await page.getByRole("button", { name: "Quit Pelta" }).count()).toBe(0);
    const status = { recording: true, consentGiven: true, monitorOk: true, hotkey: "CommandOrControl+Shift+V", hotkeyError: null, notice: null, updateAvailable: null };
    await emit(page, "status-changed", { ...status, trayMissing: true });
    await visible(page.getByText(kNoTray));
    await context.close();
  });
});

describe("paste keys that take the desktop's consent", () => {
  it("says what the user answered, and Ask again asks at once", async () => {
    const { page, context } = await settingsView((s) => {
      s.appInfo = { ...s.appInfo, platform: "Linux", desktop: "GNOME", pasteKeys: "refused" };
    });
    await visible(page.getByText("Not allowed. Items you pick are copied; press Ctrl+V to paste them."));
    const ask = page.getByRole("button", { name: "Ask again" });
    await ask.scrollIntoViewIfNeeded();
    await screenshot(page, "settings-paste-keys");
    await ask.click();
    await visible(page.getByText("Allowed. Pelta types the paste keys into the app you were using."));
    expect(await calls(page, "ask_paste_keys")).toHaveLength(1);
    await context.close();
  });

  it("is not shown where paste keys need no consent", async () => {
    const { page, context } = await settingsView((s) => {
      s.appInfo = { ...s.appInfo, platform: "Linux", desktop: "X11", pasteKeys: null };
    });
    await visible(page.getByText("This desktop"));
    expect(await page.getByRole("button", { name: "Ask again" }).count()).toBe(0);
    await context.close();
  });
});

describe("the shortcut in GNOME's settings", () => {
  const kAdd = "Add GNOME shortcut";
  const kRemove = "Remove GNOME shortcut";

  it("is added and removed only by its buttons, and a refusal is shown", async () => {
    const { page, context } = await settingsView((s) => {
      s.desktopShortcut = { available: true, installed: false, binding: "", reason: "" };
    });
    const add = page.getByRole("button", { name: kAdd });
    await visible(add);
    await visible(page.getByText("GNOME lets no app set a shortcut itself."));
    expect(await calls(page, "add_desktop_shortcut")).toEqual([]);
    await screenshot(page, "settings-gnome-shortcut");
    await add.click();
    const remove = page.getByRole("button", { name: kRemove });
    await visible(remove);
    await visible(page.getByText("GNOME runs Pelta with <Control><Alt>v."));
    await failNext(page, "remove_desktop_shortcut", "GNOME refused the shortcut list");
    await remove.click();
    await visible(page.getByText("GNOME refused the shortcut list"));
    await remove.click();
    await visible(page.getByRole("button", { name: kAdd }));
    expect((await calls(page, "remove_desktop_shortcut")).length).toBe(2);
    await context.close();
  });

  it("keeps the This desktop line current when the status changes", async () => {
    const { page, context } = await settingsView((s) => {
      s.appInfo = { ...s.appInfo, platform: "Linux", desktop: "GNOME", capabilities: [{ label: "Hotkey", value: "add the GNOME shortcut in settings" }] };
    });
    await visible(page.getByText("Hotkey: add the GNOME shortcut in settings"));
    const info = await page.evaluate(() => window.__fake.state.appInfo);
    await setState(page, { appInfo: { ...info, capabilities: [{ label: "Hotkey", value: "GNOME shortcut <Control><Alt>v" }] } });
    const status = { recording: true, consentGiven: true, monitorOk: true, hotkey: "Control+Alt+V", hotkeyError: null, notice: null, updateAvailable: null };
    await emit(page, "status-changed", status);
    await visible(page.getByText("Hotkey: GNOME shortcut <Control><Alt>v"));
    await context.close();
  });

  it("says how to bind the command without GNOME's settings, and is absent elsewhere", async () => {
    const reason = "GNOME's keyboard shortcut settings (org.gnome.settings-daemon.plugins.media-keys) are not installed";
    const gnome = await settingsView((s) => {
      s.desktopShortcut = { available: false, installed: false, binding: "", reason };
    });
    await visible(gnome.page.getByText(`${reason}. Bind “pelta --show-popup”`, { exact: false }));
    expect(await gnome.page.getByRole("button", { name: kAdd }).count()).toBe(0);
    await gnome.context.close();

    const other = await settingsView();
    await visible(other.page.getByRole("heading", { name: "Settings" }));
    expect(await other.page.getByText("GNOME shortcut").count()).toBe(0);
    await other.context.close();
  });
});

describe("a fault while drawing the view", () => {
  it("leaves a sentence and a focused Reload button that Enter presses, and logs the fault once", async () => {
    const { page, context } = await settingsView((s) => {
      delete s.settings.excludedApps;
    });
    const sentence = page.getByRole("alert").filter({ hasText: "Something went wrong while showing this window." });
    await visible(sentence);
    await expect.poll(() => isFocused(page.getByRole("button", { name: "Reload" }))).toBe(true);
    const logged = await calls(page, "log_ui_error");
    expect(logged).toHaveLength(1);
    expect(logged[0].args.view).toBe("settings");
    expect(logged[0].args.message).toMatch(/^TypeError: /);
    await screenshot(page, "settings-fault");

    // A mark on the page goes with it: it is gone once the page has loaded again.
    await page.evaluate(() => Object.assign(window, { beforeReload: true }));
    await Promise.all([page.waitForEvent("load"), page.keyboard.press("Enter")]);
    await visible(sentence);
    expect(await page.evaluate(() => "beforeReload" in window)).toBe(false);
    await context.close();
  });
});
