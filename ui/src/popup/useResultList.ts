// The popup's result list: paged loading from "search" with only the newest
// answer counting, the selection and its movement, and keeping the selection
// in view while growing the list near its end.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type RefObject } from "react";
import * as api from "../shared/api";
import { itemKey, type Filter, type ResultItem } from "../shared/types";

export const kPageSize = 100;
export const kRefreshLimit = 200;
const kAppendScrollMarginPx = 200;
const kAppendSelectionMargin = 8;

export type LoadMode = "fresh" | "append" | "refresh";

/** The DOM id of an item's option element, for aria-activedescendant. */
export const domId = (key: string) => `item-${key.replace(":", "-")}`;

interface Options {
  query: string;
  filter: Filter;
  listRef: RefObject<HTMLDivElement | null>;
  announce: (text: string) => void;
  showError: (err: unknown) => void;
}

export function useResultList({ query, filter, listRef, announce, showError }: Options) {
  const [items, setItems] = useState<ResultItem[]>([]);
  const [hasMore, setHasMore] = useState(false);
  const [loaded, setLoaded] = useState(false);
  const [selectedKey, setSelectedKey] = useState<string | null>(null);
  const requestSerial = useRef(0);
  const loadingMode = useRef<LoadMode | null>(null);
  const scrollTopPending = useRef(false);

  const keys = useMemo(() => items.map(itemKey), [items]);
  const foundIndex = selectedKey === null ? -1 : keys.indexOf(selectedKey);
  const selectedIndex = foundIndex >= 0 ? foundIndex : items.length > 0 ? 0 : null;
  const selectedItem = selectedIndex === null ? null : items[selectedIndex];

  const latest = useRef({ query, filter, items, hasMore });
  latest.current = { query, filter, items, hasMore };

  const load = useCallback(
    async (mode: LoadMode) => {
      const { query: q, filter: f, items: current } = latest.current;
      if (mode === "append" && loadingMode.current !== null) return;
      const counted = f === "snippets" ? "snippet" : "entry";
      const count = current.filter((item) => item.kind === counted).length;
      const offset = mode === "append" ? count : 0;
      const limit = mode === "refresh" ? Math.min(Math.max(kPageSize, count), kRefreshLimit) : kPageSize;
      const serial = ++requestSerial.current;
      loadingMode.current = mode;
      try {
        const page = await api.search(q, f, offset, limit);
        if (serial !== requestSerial.current) return;
        loadingMode.current = null;
        setItems(mode === "append" ? (prev) => [...prev, ...page.items] : page.items);
        setHasMore(page.hasMore);
        setLoaded(true);
        if (mode === "fresh") {
          setSelectedKey(page.items.length ? itemKey(page.items[0]) : null);
          scrollTopPending.current = true;
          const n = page.items.length;
          announce(n === 0 ? "No results" : `${n}${page.hasMore ? "+" : ""} ${n === 1 ? "result" : "results"}`);
        }
      } catch (err) {
        if (serial !== requestSerial.current) return;
        loadingMode.current = null;
        showError(err);
      }
    },
    [announce, showError],
  );

  // Every change of query or filter starts a fresh first page.
  useEffect(() => {
    void load("fresh");
  }, [query, filter, load]);

  // Whether the list is scrolled away from the top, kept from scroll events so
  // that returning to the top never has to read the layout back.
  const scrolledDown = useRef(false);
  const scrollListToTop = useCallback(() => {
    if (scrolledDown.current && listRef.current) listRef.current.scrollTop = 0;
    scrolledDown.current = false;
  }, []);

  useLayoutEffect(() => {
    if (scrollTopPending.current) scrollListToTop();
    scrollTopPending.current = false;
  }, [items, scrollListToTop]);

  // Keep the selection in view and grow the list as it nears the end.
  useLayoutEffect(() => {
    if (selectedIndex === null) return;
    const key = keys[selectedIndex];
    if (selectedIndex === 0) {
      scrollListToTop();
    } else {
      document.getElementById(domId(key))?.scrollIntoView({ block: "nearest" });
      // The scroll event comes a frame later; until then assume the list moved.
      scrolledDown.current = true;
    }
    if (hasMore && selectedIndex >= items.length - kAppendSelectionMargin) void load("append");
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [selectedKey, selectedIndex]);

  const onListScroll = () => {
    const list = listRef.current;
    if (!list) return;
    scrolledDown.current = list.scrollTop > 0;
    if (!latest.current.hasMore) return;
    if (list.scrollHeight - list.scrollTop - list.clientHeight <= kAppendScrollMarginPx) void load("append");
  };

  const move = useCallback((delta: number | "first" | "last") => {
    const list = latest.current.items;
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
  }, []);

  return {
    items,
    hasMore,
    loaded,
    keys,
    selectedKey,
    setSelectedKey,
    selectedIndex,
    selectedItem,
    load,
    move,
    scrollListToTop,
    onListScroll,
  };
}
