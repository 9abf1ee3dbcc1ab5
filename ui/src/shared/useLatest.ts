// A ref that holds the value of the latest committed render, for callbacks
// that must stay stable yet read the newest state. It is written after
// commit, never during render.
import { useLayoutEffect, useRef } from "react";

export function useLatest<T>(value: T): { readonly current: T } {
  const ref = useRef(value);
  useLayoutEffect(() => {
    ref.current = value;
  });
  return ref;
}
