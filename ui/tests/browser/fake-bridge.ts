// The scripted stand-in for the native core, installed into the page before
// any of its scripts run. It records every command, answers from an in-memory
// state, can hold or fail chosen commands, and emits events the way the core does.

export interface FakeState {
  label: string;
  mediaBase: string;
  /** What the shell says about previewing copied web pages (absent: allowed). */
  htmlPreview?: boolean;
  settings: Record<string, unknown>;
  status: Record<string, unknown>;
  items: Record<string, unknown>[];
  texts: Record<string, string>;
  counts: Record<string, number>;
  appInfo: Record<string, unknown>;
  updateStatus: Record<string, unknown>;
  runningApps: Record<string, unknown>[];
  pasteOutcome: Record<string, unknown>;
  /** The shortcut in the desktop's own settings (GNOME); absent: the desktop has none. */
  desktopShortcut?: { available: boolean; installed: boolean; binding: string; reason: string };
}

type Args = Record<string, unknown>;
/** The fields of a fake history item that the fake core reads and changes. */
type Item = { kind?: string; id?: number; name?: string; preview?: string; charCount?: number; favorite?: boolean; contentType?: string };
type Pending = { cmd: string; args: Args; resolve: (v: unknown) => void; reject: (e: unknown) => void };

/** The fake core as the tests reach it in the page: `window.__fake`. */
export interface Fake {
  state: FakeState;
  calls: { cmd: string; args: Args }[];
  held: Record<string, boolean>;
  pending: Pending[];
  failures: Record<string, { error: unknown; times: number }>;
  answer(cmd: string, args: Args): unknown;
  invoke(cmd: string, args: Args): Promise<unknown>;
  release(cmd: string, index: number, override?: { value?: unknown; error?: unknown }): void;
}

declare global {
  interface Window {
    __fake: Fake;
  }
}

/** Runs inside the page (serialised by Playwright), so it must not use anything from this module's scope. */
export function installFake(state: FakeState): void {
  const w = window;
  const copy = (value: unknown): unknown => (value === undefined ? undefined : JSON.parse(JSON.stringify(value)));
  w.__pelta = { label: state.label, mediaBase: state.mediaBase, htmlPreview: state.htmlPreview };
  const fake: Fake = {
    state,
    calls: [],
    held: {},
    pending: [],
    failures: {},
    answer(cmd: string, args: Args): unknown {
      const s = fake.state;
      const items = s.items as Item[];
      switch (cmd) {
        case "search": {
          const q = String(args.query).trim().toLowerCase();
          const pool = items.filter((it) => {
            if (args.filter === "snippets") return it.kind === "snippet";
            if (it.kind !== "entry") return false;
            if (args.filter === "favorites") return it.favorite;
            if (args.filter === "images") return it.contentType === "image";
            return true;
          });
          const hits = pool.filter((it) => !q || `${it.preview} ${it.name ?? ""}`.toLowerCase().includes(q));
          const offset = Number(args.offset);
          const page = hits.slice(offset, offset + Math.max(1, Math.min(Number(args.limit), 200)));
          return { items: page, hasMore: offset + page.length < hits.length };
        }
        case "get_entry_text": {
          const text = s.texts[`entry:${args.id}`];
          if (text === undefined) {
            const it = items.find((x) => x.kind === "entry" && x.id === args.id);
            if (!it) throw "That item no longer exists.";
            return it.preview;
          }
          return text;
        }
        case "get_snippet": {
          const it = items.find((x) => x.kind === "snippet" && x.id === args.id);
          if (!it) throw "That snippet no longer exists.";
          return { id: it.id, name: it.name, content: s.texts[`snippet:${it.id}`] ?? it.preview };
        }
        case "create_snippet":
          return { id: 900, name: args.name, content: args.content };
        case "update_snippet": {
          // Stored as the core stores it: the row's preview is the start of the text.
          const it = items.find((x) => x.kind === "snippet" && x.id === args.id);
          const content = String(args.content);
          if (it) {
            Object.assign(it, { name: args.name, preview: content.slice(0, 100), charCount: content.length });
            s.texts[`snippet:${it.id}`] = content;
          }
          return { id: args.id, name: args.name, content };
        }
        case "paste":
          return s.pasteOutcome;
        case "toggle_favorite": {
          const it = items.find((x) => x.kind === "entry" && x.id === args.id);
          if (it) it.favorite = !it.favorite;
          return it ? it.favorite : false;
        }
        case "get_settings":
          return s.settings;
        case "update_settings":
          s.settings = { ...(args.settings as Record<string, unknown>) };
          return s.settings;
        case "set_hotkey":
          s.settings = { ...s.settings, hotkey: args.accelerator };
          return s.settings;
        case "set_preview":
          s.settings = { ...s.settings, showPreview: args.enabled };
          return s.settings;
        case "set_recording":
          s.status = { ...s.status, recording: args.enabled };
          return s.status;
        case "give_consent":
          s.status = { ...s.status, consentGiven: true, recording: true };
          return s.status;
        case "get_status":
          return s.status;
        case "get_counts":
          return s.counts;
        case "app_info":
          return s.appInfo;
        case "ask_paste_keys":
          s.appInfo = { ...s.appInfo, pasteKeys: "allowed" };
          return "allowed";
        case "get_update_status":
        case "check_for_updates":
          return s.updateStatus;
        case "get_desktop_shortcut":
          return s.desktopShortcut ?? null;
        case "add_desktop_shortcut":
          if (s.desktopShortcut) s.desktopShortcut = { ...s.desktopShortcut, installed: true, binding: "<Control><Alt>v" };
          return s.desktopShortcut ?? null;
        case "remove_desktop_shortcut":
          if (s.desktopShortcut) s.desktopShortcut = { ...s.desktopShortcut, installed: false, binding: "" };
          return s.desktopShortcut ?? null;
        case "list_running_apps":
          return s.runningApps;
        case "clear_history":
          return args.includeFavorites ? s.counts.entries : s.counts.entries - s.counts.favorites;
        default:
          return null;
      }
    },
    invoke(cmd: string, args: Args): Promise<unknown> {
      fake.calls.push({ cmd, args: JSON.parse(JSON.stringify(args)) });
      const failure = fake.failures[cmd];
      if (failure && failure.times !== 0) {
        failure.times -= 1;
        return Promise.reject(failure.error);
      }
      if (fake.held[cmd]) return new Promise((resolve, reject) => fake.pending.push({ cmd, args, resolve, reject }));
      try {
        // The real bridge answers with freshly parsed JSON: never hand the page a live object of the state.
        return Promise.resolve(copy(fake.answer(cmd, args)));
      } catch (err) {
        return Promise.reject(err);
      }
    },
    /** Answers the index-th held call of cmd, with its default answer unless one is given. */
    release(cmd: string, index: number, override?: { value?: unknown; error?: unknown }) {
      const held = fake.pending.filter((p) => p.cmd === cmd)[index];
      if (!held) throw new Error(`no held ${cmd} #${index}`);
      fake.pending.splice(fake.pending.indexOf(held), 1);
      if (override && "error" in override) held.reject(override.error);
      else held.resolve(copy(override && "value" in override ? override.value : fake.answer(cmd, held.args)));
    },
  };
  w.__fake = fake;
  w.__peltaTestBridge = { invoke: fake.invoke };
}
