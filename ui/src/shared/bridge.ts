// The one channel to the native core: commands over the WebKit script message
// handler "pelta", events delivered by the core through window.__pelta.emit.

export type EventHandler = (payload: unknown) => void;
export type Unlisten = () => void;

/** A replacement for the native channel; browser tests install one before the page loads. */
export interface TestBridge {
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
}

interface PeltaGlobal {
  label?: string;
  mediaBase?: string;
  /** False when the shell must not render copied web pages (the plain preview shows instead). */
  htmlPreview?: boolean;
  emit?: (name: string, payload: unknown) => void;
}

declare global {
  interface Window {
    __pelta?: PeltaGlobal;
    __peltaTestBridge?: TestBridge;
    webkit?: {
      messageHandlers?: Record<string, { postMessage(message: unknown): Promise<unknown> | void }>;
    };
  }
}

const registry = new Map<string, Set<EventHandler>>();

/** The object the native shell creates before scripts run; made here when absent. */
export function peltaGlobal(): PeltaGlobal {
  if (!window.__pelta) window.__pelta = {};
  return window.__pelta;
}

function dispatch(name: string, payload: unknown): void {
  const handlers = registry.get(name);
  if (!handlers) return;
  for (const handler of [...handlers]) {
    try {
      handler(payload);
    } catch (err) {
      console.error(`handler of ${name} failed`, err);
    }
  }
}

/** Installs window.__pelta.emit, which the core evaluates with the event's JSON as a literal. */
export function installEmit(): void {
  peltaGlobal().emit = dispatch;
}

/** Calls a named command; resolves to its JSON result or rejects with the core's message. */
export function invoke(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
  const fake = window.__peltaTestBridge;
  if (fake) return fake.invoke(cmd, args);
  const handler = window.webkit?.messageHandlers?.pelta;
  if (!handler) return Promise.reject("Pelta's core isn't reachable from this page.");
  try {
    return Promise.resolve(handler.postMessage({ cmd, args }));
  } catch (err) {
    return Promise.reject(err);
  }
}

/** Registers a handler for a named event; resolves to the function that removes it. */
export function listen(event: string, handler: EventHandler): Promise<Unlisten> {
  installEmit();
  let set = registry.get(event);
  if (!set) {
    set = new Set();
    registry.set(event, set);
  }
  const wrapped: EventHandler = (payload) => handler(payload);
  set.add(wrapped);
  return Promise.resolve(() => {
    registry.get(event)?.delete(wrapped);
  });
}
