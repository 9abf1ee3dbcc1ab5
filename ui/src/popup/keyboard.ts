// The popup's keyboard table. One handler sees every key of the window first
// (capture phase) and acts on the first matching row; handled keys stop there.
import type { Filter, PasteMode, ResultItem } from "../shared/types";

export interface KeyContext {
  searchRef: { readonly current: HTMLInputElement | null };
  filter: Filter;
  query: string;
  dialogOpen: boolean;
  items: ResultItem[];
  selectedItem: ResultItem | null;
  move: (delta: number | "first" | "last") => void;
  hide: () => void;
  paste: (item: ResultItem | null, mode: PasteMode) => void;
  openMenu: () => void;
  remove: () => void;
  favorite: () => void;
  newSnippet: () => void;
  editSelected: () => void;
  togglePreview: () => void;
  switchTab: (index: number) => void;
  openSettings: () => void;
  setQuickKeys: (on: boolean) => void;
}

/** The digit 1–9 of Alt+digit, from the physical key when the event has one. */
export function quickKeyDigit(e: Pick<KeyboardEvent, "code" | "key">): number | null {
  const code = e.code ? /^(?:Digit|Numpad)([1-9])$/.exec(e.code) : /^([1-9])$/.exec(e.key);
  return code ? Number(code[1]) : null;
}

/** Elements that count as controls; the focused preview text scrolls with the keys, so it is one. */
const kControls = "button, a, input, textarea, .preview-text";
const kScrollKeys = new Set(["ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "PageUp", "PageDown", "Home", "End"]);

function insideControl(e: KeyboardEvent, search: HTMLInputElement | null): boolean {
  const target = e.target as Element | null;
  if (!target || target === search || typeof target.closest !== "function") return false;
  return target.closest(kControls) !== null;
}

/** A scrolling key aimed at the focused preview text belongs to it, not to the list. */
function scrollsPreview(e: KeyboardEvent): boolean {
  const target = e.target as Element | null;
  return kScrollKeys.has(e.key) && typeof target?.closest === "function" && target.closest(".preview-text") !== null;
}

/** Applies the keyboard table; returns true when the key was handled. */
export function handlePopupKey(e: KeyboardEvent, ctx: KeyContext): boolean {
  if (ctx.dialogOpen || scrollsPreview(e)) return false;
  const search = ctx.searchRef.current;
  const key = e.key;
  const lower = key.length === 1 ? key.toLowerCase() : key;
  const grid = ctx.filter === "images";
  let run: (() => void) | null = null;

  if (key === "Escape") run = ctx.hide;
  else if ((key === "ArrowRight" || key === "ArrowLeft") && grid && !insideControl(e, search) &&
           (e.target !== search || ctx.query === "")) {
    run = () => ctx.move(key === "ArrowRight" ? 1 : -1);
  } else if (key === "ArrowDown" || key === "ArrowUp") {
    const step = grid ? 3 : 1;
    run = () => ctx.move(key === "ArrowDown" ? step : -step);
  } else if (key === "PageDown" || key === "PageUp") run = () => ctx.move(key === "PageDown" ? 8 : -8);
  else if (e.ctrlKey && (key === "Home" || key === "End")) run = () => ctx.move(key === "Home" ? "first" : "last");
  else if (key === "Alt") {
    ctx.setQuickKeys(true);
    e.preventDefault();
    return true;
  } else if (e.altKey && !e.ctrlKey && !e.shiftKey && quickKeyDigit(e) !== null) {
    const position = quickKeyDigit(e)!;
    run = () => {
      const item = ctx.items[position - 1];
      if (item) ctx.paste(item, "paste");
    };
  } else if (key === "Enter" && !insideControl(e, search) && !e.ctrlKey && !e.altKey) {
    run = () => ctx.paste(ctx.selectedItem, e.shiftKey ? "copy" : "paste");
  } else if ((e.shiftKey && key === "F10") || key === "ContextMenu") {
    run = () => {
      if (!grid) ctx.openMenu();
    };
  } else if (e.shiftKey && key === "Delete") run = ctx.remove;
  else if (e.ctrlKey && !e.shiftKey && lower === "s") run = ctx.favorite;
  else if (e.ctrlKey && lower === "n") run = ctx.newSnippet;
  else if (e.ctrlKey && lower === "e") run = ctx.editSelected;
  else if (e.ctrlKey && lower === "p") run = ctx.togglePreview;
  else if (e.ctrlKey && /^[1-4]$/.test(e.code ? e.code.replace(/^Digit/, "") : key)) {
    const n = Number(e.code ? e.code.replace(/^Digit/, "") : key);
    run = () => ctx.switchTab(n - 1);
  } else if (e.ctrlKey && key === ",") run = ctx.openSettings;

  if (!run) return false;
  e.preventDefault();
  e.stopPropagation();
  run();
  return true;
}
