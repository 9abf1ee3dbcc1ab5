// The popup's polite live region with a state of its own: an announcement
// re-renders this one element, not the view around it.
import { useSyncExternalStore } from "react";

export interface Announcer {
  /** Empties the region, then writes the text on the next frame, so a repeated text is read again. */
  announce: (text: string) => void;
  subscribe: (listener: () => void) => () => void;
  current: () => string;
}

export function createAnnouncer(): Announcer {
  let text = "";
  let frame = 0;
  const listeners = new Set<() => void>();
  const set = (next: string) => {
    text = next;
    for (const listener of listeners) listener();
  };
  return {
    announce: (next) => {
      cancelAnimationFrame(frame);
      set("");
      frame = requestAnimationFrame(() => set(next));
    },
    subscribe: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    current: () => text,
  };
}

export function LiveRegion({ announcer }: { announcer: Announcer }) {
  const text = useSyncExternalStore(announcer.subscribe, announcer.current);
  return (
    <div className="sr-only" role="status" aria-live="polite" aria-atomic="true">
      {text}
    </div>
  );
}
