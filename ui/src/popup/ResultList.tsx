// The result list box: rows in one column, or tiles in rows of three for
// images, rendered only for the lines in view plus a margin. Lines have a
// fixed height, so positions come from arithmetic, never from reading layout.
import {
  memo, useEffect, useLayoutEffect, useRef, useState, type Dispatch, type PointerEvent as ReactPointerEvent, type SetStateAction,
} from "react";
import type { EntryItem, ResultItem } from "../shared/types";
import { ImageTile } from "./ImageTile";
import type { ItemMenuActions } from "./ItemMenu";
import { ItemRow } from "./ItemRow";
import { revealLine, visibleLines } from "./virtualWindow";

/** Height of one list row (the `.row` rule) and the list's top and bottom padding. */
export const kRowHeightPx = 54;
const kListPadTopPx = 6;
const kListPadBottomPx = 8;
/** The image grid: columns, padding and gap (the `.grid` and `.tile` rules), and a first guess at a line. */
export const kGridColumns = 3;
const kGridPadPx = 10;
const kGridGapPx = 8;
const kGridLineGuessPx = 158;
/** Grow the list when its end comes this close. */
const kAppendScrollMarginPx = 200;

/** The DOM id of an item's option element, for aria-activedescendant. */
export const domId = (key: string) => `item-${key.replace(":", "-")}`;

interface Props {
  items: ResultItem[];
  keys: string[];
  label: string;
  grid: boolean;
  setSize: number;
  selectedIndex: number | null;
  /** Changes whenever the list must return to its top (a fresh first page, a new show). */
  topSignal: number;
  quickKeys: boolean;
  showTimestamps: boolean;
  menuKey: string | null;
  menuWanted: boolean;
  actions: ItemMenuActions;
  onHover: (index: number, event: ReactPointerEvent) => void;
  onPick: (item: ResultItem) => void;
  onNearEnd: () => void;
}

interface View {
  top: number;
  height: number;
}

/** Has the view follow the list's scroll offset as the DOM holds it; returns that offset. */
function followScroll(el: HTMLElement, setView: Dispatch<SetStateAction<View>>): number {
  const top = el.scrollTop;
  setView((v) => (v.top === top ? v : { ...v, top }));
  return top;
}

/**
 * Scrolls the list to `top` (the browser clamps it) and has the lines there
 * rendered before the next paint. Called from layout effects only.
 */
function scrollList(el: HTMLElement, setView: Dispatch<SetStateAction<View>>, top: number) {
  if (el.scrollTop !== top) el.scrollTop = top;
  followScroll(el, setView);
}

function ResultListImpl(props: Props) {
  const { items, keys, grid, selectedIndex, topSignal } = props;
  const scroller = useRef<HTMLDivElement>(null);
  // The rendered window follows the DOM's scroll offset: the offset is only ever
  // written to the DOM (below), and the state learns it from the DOM.
  const [view, setView] = useState<View>(() => ({ top: 0, height: window.innerHeight }));
  const [gridLine, setGridLine] = useState(kGridLineGuessPx);

  const columns = grid ? kGridColumns : 1;
  const lineHeight = grid ? gridLine : kRowHeightPx;
  const padTop = grid ? kGridPadPx : kListPadTopPx;
  const padBottom = grid ? kGridPadPx : kListPadBottomPx;
  const lineCount = Math.ceil(items.length / columns);
  const contentHeight = padTop + lineCount * lineHeight + padBottom;

  // A fresh first page, a new show or a switch between list and grid returns to the top.
  useLayoutEffect(() => {
    const el = scroller.current;
    if (el) scrollList(el, setView, 0);
  }, [topSignal, grid]);

  // Reveal the selection by the nearest edge; moving back to the first item
  // returns to the very top, above the list's padding.
  const selectedKey = selectedIndex === null ? null : keys[selectedIndex];
  const lastSelected = useRef(selectedIndex);
  useLayoutEffect(() => {
    const el = scroller.current;
    const previous = lastSelected.current;
    lastSelected.current = selectedIndex;
    if (!el || selectedIndex === null) return;
    if (selectedIndex === 0) {
      if (previous !== 0) scrollList(el, setView, 0);
      return;
    }
    const line = Math.floor(selectedIndex / columns);
    const target = revealLine(line, el.scrollTop, el.clientHeight, lineHeight, padTop);
    if (target !== null) scrollList(el, setView, target);
  }, [selectedKey, selectedIndex, columns, lineHeight, padTop]);

  const maxTop = Math.max(0, contentHeight - view.height);
  const top = Math.min(view.top, maxTop);

  // The viewport's height, and in the grid the height of a line of tiles:
  // a tile's own height (which follows the width and the fonts) plus the gap.
  const hasTiles = grid && items.length > 0;
  useEffect(() => {
    const el = scroller.current;
    if (!el) return;
    const tile = hasTiles ? el.querySelector<HTMLElement>(".tile") : null;
    const observer = new ResizeObserver((entries) => {
      for (const entry of entries) {
        if (entry.target === el) {
          const height = entry.contentRect.height;
          setView((v) => (v.height === height ? v : { ...v, height }));
        } else {
          const line = entry.borderBoxSize[0].blockSize + kGridGapPx;
          if (line > kGridGapPx) setGridLine(line);
        }
      }
    });
    observer.observe(el);
    if (tile) observer.observe(tile);
    return () => observer.disconnect();
  }, [hasTiles]);

  const onScroll = () => {
    const el = scroller.current;
    if (!el) return;
    const scrolled = followScroll(el, setView);
    if (contentHeight - scrolled - view.height <= kAppendScrollMarginPx) props.onNearEnd();
  };

  const range = visibleLines(top, view.height, lineHeight, lineCount, padTop);
  const shown: number[] = [];
  const firstIndex = range.first * columns;
  const endIndex = Math.min(items.length, range.end * columns);
  // The selected item stays rendered even when scrolled away, so the search
  // field's active descendant always exists.
  if (selectedIndex !== null && selectedIndex < firstIndex) shown.push(selectedIndex);
  for (let i = firstIndex; i < endIndex; i++) shown.push(i);
  if (selectedIndex !== null && selectedIndex >= endIndex && selectedIndex < items.length) shown.push(selectedIndex);

  return (
    <div
      ref={scroller}
      id="result-list"
      role="listbox"
      aria-label={props.label}
      className={grid ? "grid" : "list"}
      data-count={items.length}
      onScroll={onScroll}
    >
      <div className="list-sizer" aria-hidden="true" style={{ height: contentHeight }} />
      {shown.map((index) => {
        const item = items[index];
        const key = keys[index];
        const quickKey = props.quickKeys && index < 9 ? index + 1 : null;
        const lineTop = padTop + Math.floor(index / columns) * lineHeight;
        if (grid && item.kind === "entry") {
          return (
            <ImageTile
              key={index}
              item={item as EntryItem}
              itemId={domId(key)}
              index={index}
              top={lineTop}
              column={index % columns}
              setSize={props.setSize}
              selected={index === selectedIndex}
              quickKey={quickKey}
              onHover={props.onHover}
              onPick={props.onPick}
            />
          );
        }
        return (
          // Keyed by position: a new page updates the rows in place instead of rebuilding them.
          <ItemRow
            key={index}
            item={item}
            itemId={domId(key)}
            index={index}
            top={lineTop}
            setSize={props.setSize}
            selected={index === selectedIndex}
            quickKey={quickKey}
            showTimestamps={props.showTimestamps}
            menuOpen={props.menuKey === key}
            menuWanted={props.menuWanted}
            actions={props.actions}
            onHover={props.onHover}
            onPick={props.onPick}
          />
        );
      })}
    </div>
  );
}

export const ResultList = memo(ResultListImpl);
