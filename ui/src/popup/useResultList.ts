// The popup's result list state: paged loading from "search" with only the
// newest answer counting, the selection and its movement, and growing the
// list as the selection nears its end.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import * as api from "../shared/api";
import { useLatest } from "../shared/useLatest";
import { itemKey, type Filter, type ResultItem } from "../shared/types";

export const kPageSize = 100;
export const kRefreshLimit = 200;
const kAppendSelectionMargin = 8;

export type LoadMode = "fresh" | "append" | "refresh";

interface Options {
  query: string;
  filter: Filter;
  announce: (text: string) => void;
  showError: (err: unknown) => void;
}

/** "No results", "1 result", "12 results", "100+ results". */
export function resultsText(n: number, hasMore: boolean): string {
  return n === 0 ? "No results" : `${n}${hasMore ? "+" : ""} ${n === 1 ? "result" : "results"}`;
}

export function useResultList({ query, filter, announce, showError }: Options) {
  const [items, setItems] = useState<ResultItem[]>([]);
  const [hasMore, setHasMore] = useState(false);
  const [loaded, setLoaded] = useState(false);
  const [selectedKey, setSelectedKey] = useState<string | null>(null);
  const [topSignal, setTopSignal] = useState(0);
  const requestSerial = useRef(0);
  const loadingMode = useRef<LoadMode | null>(null);

  const keys = useMemo(() => items.map(itemKey), [items]);
  const foundIndex = selectedKey === null ? -1 : keys.indexOf(selectedKey);
  const selectedIndex = foundIndex >= 0 ? foundIndex : items.length > 0 ? 0 : null;
  const selectedItem = selectedIndex === null ? null : items[selectedIndex];

  const latestRef = useLatest({ query, filter, items, hasMore });

  const load = useCallback(
    (mode: LoadMode): Promise<void> => {
      const { query: q, filter: f, items: current } = latestRef.current;
      if (mode === "append" && loadingMode.current !== null) return Promise.resolve();
      const counted = f === "snippets" ? "snippet" : "entry";
      const count = current.filter((item) => item.kind === counted).length;
      const offset = mode === "append" ? count : 0;
      const limit = mode === "refresh" ? Math.min(Math.max(kPageSize, count), kRefreshLimit) : kPageSize;
      const serial = ++requestSerial.current;
      loadingMode.current = mode;
      return api.search(q, f, offset, limit).then(
        (page) => {
          if (serial !== requestSerial.current) return;
          loadingMode.current = null;
          setItems(mode === "append" ? (prev) => [...prev, ...page.items] : page.items);
          setHasMore(page.hasMore);
          setLoaded(true);
          if (mode === "fresh") {
            setSelectedKey(page.items.length ? itemKey(page.items[0]) : null);
            setTopSignal((n) => n + 1);
            announce(resultsText(page.items.length, page.hasMore));
          }
        },
        (err) => {
          if (serial !== requestSerial.current) return;
          loadingMode.current = null;
          showError(err);
        },
      );
    },
    [announce, showError, latestRef],
  );

  // Every change of query or filter starts a fresh first page.
  useEffect(() => {
    void load("fresh");
  }, [query, filter, load]);

  // Grow the list as the selection nears its end; only a move of the selection asks.
  useEffect(() => {
    const { hasMore: more, items: list } = latestRef.current;
    if (selectedIndex !== null && more && selectedIndex >= list.length - kAppendSelectionMargin) void load("append");
  }, [selectedKey, selectedIndex, load, latestRef]);

  const appendNearEnd = useCallback(() => {
    if (latestRef.current.hasMore) void load("append");
  }, [load, latestRef]);

  /** Back to the first item and the top of the list, as on every show. */
  const backToTop = useCallback(() => {
    setSelectedKey(null);
    setTopSignal((n) => n + 1);
  }, []);

  const move = useCallback(
    (delta: number | "first" | "last") => {
      const list = latestRef.current.items;
      if (!list.length) return;
      // Computed from the pending key, so key repeats faster than renders still add up.
      setSelectedKey((key) => {
        const found = key === null ? -1 : list.findIndex((item) => itemKey(item) === key);
        const index = found >= 0 ? found : 0;
        let target: number;
        if (delta === "first") target = 0;
        else if (delta === "last") target = list.length - 1;
        else target = Math.min(Math.max(index + delta, 0), list.length - 1);
        return itemKey(list[target]);
      });
    },
    [latestRef],
  );

  return {
    items,
    hasMore,
    loaded,
    keys,
    selectedKey,
    setSelectedKey,
    selectedIndex,
    selectedItem,
    topSignal,
    load,
    move,
    backToTop,
    appendNearEnd,
  };
}
