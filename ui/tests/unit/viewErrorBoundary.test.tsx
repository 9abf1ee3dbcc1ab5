// @vitest-environment happy-dom
// A fault while drawing a view: the window keeps one sentence and a focused
// Reload button instead of going blank, and the fault reaches the core's log.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import SettingsView from "../../src/settings/SettingsView";
import { faultReport, ViewErrorBoundary } from "../../src/shared/ViewErrorBoundary";
import { defaultState } from "../browser/fixtures";

type Call = { cmd: string; args: Record<string, unknown> };

let root: Root;
let host: HTMLElement;
let calls: Call[];

/** Renders the settings view inside its boundary, the core answering from the browser tests' fixture. */
async function renderSettings(settings: Record<string, unknown>) {
  const state = defaultState("http://127.0.0.1", "settings");
  const answers: Record<string, unknown> = {
    get_settings: settings,
    get_status: state.status,
    app_info: state.appInfo,
    get_counts: state.counts,
    get_update_status: state.updateStatus,
  };
  window.__peltaTestBridge = {
    invoke: (cmd, args) => {
      calls.push({ cmd, args });
      return Promise.resolve(answers[cmd] ?? null);
    },
  };
  await act(async () => {
    root.render(
      <ViewErrorBoundary view="settings">
        <SettingsView />
      </ViewErrorBoundary>,
    );
  });
  return state;
}

beforeEach(() => {
  calls = [];
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
  // React reports a caught fault on the console as well; the tests read the log call instead.
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => {
  act(() => root.unmount());
  host.remove();
  delete window.__peltaTestBridge;
  vi.restoreAllMocks();
});

describe("view error boundary", () => {
  it("shows a sentence and a focused Reload button and logs the fault when the settings record lacks a key", async () => {
    const { settings } = defaultState("http://127.0.0.1", "settings");
    delete settings.excludedApps;
    await renderSettings(settings);

    expect(host.querySelector("[role=alert]")?.textContent).toBe("Something went wrong while showing this window.");
    const reload = host.querySelector("button");
    expect(reload?.textContent).toBe("Reload");
    expect(document.activeElement).toBe(reload);
    const logged = calls.filter((c) => c.cmd === "log_ui_error");
    expect(logged).toHaveLength(1);
    expect(logged[0].args.view).toBe("settings");
    expect(logged[0].args.message).toMatch(/^TypeError: .+\(.*ExcludedApps.* < .*SettingsPage/);
  });

  it("leaves a view that draws alone", async () => {
    const { settings } = await renderSettings(defaultState("http://127.0.0.1", "settings").settings);

    expect(settings.excludedApps).toBeDefined();
    expect(host.querySelector("h1")?.textContent).toBe("Settings");
    expect(host.querySelector(".view-fault")).toBeNull();
    expect(calls.some((c) => c.cmd === "log_ui_error")).toBe(false);
  });
});

describe("fault report", () => {
  it.each([
    [new RangeError("bad index"), "\n    at Row (x.js:1:2)\n    at List (x.js:3:4)\n", "RangeError: bad index (at Row (x.js:1:2) < at List (x.js:3:4))"],
    [new Error("no stack"), null, "Error: no stack"],
    ["thrown text", "", "thrown text"],
  ])("of %o", (error, stack, report) => {
    expect(faultReport(error, stack)).toBe(report);
  });
});
