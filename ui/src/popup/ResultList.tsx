// The result list box: rows in one column, or tiles in rows of three for
// images, rendered only for the lines in view plus a margin. Lines have a
// fixed height, so positions come from arithmetic, never from reading layout.
import { memo, useEffect, useLayoutEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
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

function ResultListImpl(props: Props) {
  const { items, keys, grid, selectedIndex, topSignal } = props;
  const scroller = useRef<HTMLDivElement>(null);
  // The scroll offset the DOM has, as last set or seen; writes happen only when it differs.
  const domTop = useRef(0);
  const [view, setView] = useState<View>(() => ({ top: 0, height: window.innerHeight }));
  const [gridLine, setGridLine] = useState(kGridLineGuessPx);

  const columns = grid ? kGridColumns : 1;
  const lineHeight = grid ? gridLine : kRowHeightPx;
  const padTop = grid ? kGridPadPx : kListPadTopPx;
  const padBottom = grid ? kGridPadPx : kListPadBottomPx;
  const lineCount = Math.ceil(items.length / columns);
  const contentHeight = padTop + lineCount * lineHeight + padBottom;

  // Reveal the selection (nearest edge) or return to the top, decided during
  // render so the lines for the new position render in the same pass.
  const selectedKey = selectedIndex === null ? null : keys[selectedIndex];
  const [revealed, setRevealed] = useState({ selectedKey, selectedIndex, topSignal, lineHeight, grid });
  if (
    revealed.selectedKey !== selectedKey ||
    revealed.selectedIndex !== selectedIndex ||
    revealed.topSignal !== topSignal ||
    revealed.lineHeight !== lineHeight ||
    revealed.grid !== grid
  ) {
    setRevealed({ selectedKey, selectedIndex, topSignal, lineHeight, grid });
    let top = revealed.topSignal !== topSignal || revealed.grid !== grid ? 0 : view.top;
    if (selectedIndex !== null && selectedIndex > 0) {
      top = revealLine(Math.floor(selectedIndex / columns), top, view.height, lineHeight, padTop) ?? top;
    } else if (selectedIndex === 0 && revealed.selectedIndex !== 0) {
      top = 0;
    }
    if (top !== view.top) setView({ ...view, top });
  }

  const maxTop = Math.max(0, contentHeight - view.height);
  const top = Math.min(view.top, maxTop);

  useLayoutEffect(() => {
    const el = scroller.current;
    if (el && domTop.current !== top) {
      el.scrollTop = top;
      domTop.current = top;
    }
  }, [top]);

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
    const scrolled = el.scrollTop;
    domTop.current = scrolled;
    setView((v) => (v.top === scrolled ? v : { ...v, top: scrolled }));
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
