// The popup view: search, tabs, the paged result list or image grid, selection,
// the keyboard table, banners, the paste flow and the item details dialogs.
import { Suspense, lazy, useCallback, useEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { Plus, Search, X } from "lucide-react";
import * as api from "../shared/api";
import { collapseWhitespace, shortcutParts } from "../shared/format";
import { useThemeBinding } from "../shared/theme";
import { itemKey, type EntryItem, type Filter, type PasteMode, type ResultItem, type Settings, type SnippetItem, type Status, type Transform } from "../shared/types";
import { IconSprite } from "./IconSprite";
import { ImageTile } from "./ImageTile";
import { domId, useResultList } from "./useResultList";
import { ItemRow } from "./ItemRow";
import type { ItemMenuActions } from "./ItemMenu";
import { Banner, EmptyState, PopupFooter, PopupHeader, statusBanner, type BannerModel } from "./PopupParts";
import { PreviewCache, PreviewPane } from "./PreviewPane";
import type { SnippetDraft } from "./SnippetDialogs";
import { handlePopupKey, type KeyContext } from "./keyboard";
import "./popup.css";

// The dialogs and their widgets load the first time one opens, which keeps
// them out of what the popup parses before its first paint.
const PopupDialogs = lazy(() => import("./SnippetDialogs"));

const kHistoryCoalesceMs = 30;
const kSnippetNameChars = 48;

export const kTabs: { value: Filter; label: string }[] = [
  { value: "all", label: "All" },
  { value: "favorites", label: "Favorites" },
  { value: "snippets", label: "Snippets" },
  { value: "images", label: "Images" },
];

export default function PopupView() {
  const [settings, setSettings] = useState<Settings | null>(null);
  const [status, setStatus] = useState<Status | null>(null);
  const [query, setQuery] = useState("");
  const [filter, setFilter] = useState<Filter>("all");
  const [banner, setBanner] = useState<BannerModel | null>(null);
  const [announcement, setAnnouncement] = useState("");
  const [canPaste, setCanPaste] = useState(true);
  const [editorDraft, setEditorDraft] = useState<SnippetDraft | null>(null);
  const [pendingSnippetDelete, setPendingSnippetDelete] = useState<SnippetItem | null>(null);
  const [menuKey, setMenuKey] = useState<string | null>(null);
  const [quickKeys, setQuickKeys] = useState(false);

  const pasteInFlight = useRef(false);
  const pointer = useRef<{ origin: { x: number; y: number } | null; moved: boolean }>({ origin: null, moved: false });
  const cache = useMemo(() => new PreviewCache(), []);
  const searchRef = useRef<HTMLInputElement>(null);
  const listRef = useRef<HTMLDivElement>(null);

  useThemeBinding(settings?.theme);

  const announce = useCallback((text: string) => {
    setAnnouncement("");
    requestAnimationFrame(() => setAnnouncement(text));
  }, []);
  const showError = useCallback((err: unknown) => setBanner({ tone: "error", text: api.errorText(err) }), []);
  const focusSearch = useCallback(() => searchRef.current?.focus(), []);

  const { items, hasMore, loaded, keys, setSelectedKey, selectedIndex, selectedItem, load, move, scrollListToTop, onListScroll } =
    useResultList({ query, filter, listRef, announce, showError });
  const showPreview = settings?.showPreview ?? true;
  const dialogOpen = editorDraft !== null || pendingSnippetDelete !== null || menuKey !== null;
  // Once wanted, the lazily loaded menu and dialogs stay mounted so their close and focus rules run.
  const menuWanted = useRef(false);
  menuWanted.current ||= menuKey !== null;
  const dialogsWanted = useRef(false);
  dialogsWanted.current ||= editorDraft !== null || pendingSnippetDelete !== null;

  // Callbacks read the newest state through this ref, so rows keep stable handlers.
  const latest = useRef({ query, filter, items, hasMore, selectedIndex, selectedItem, settings, status, dialogOpen });
  latest.current = { query, filter, items, hasMore, selectedIndex, selectedItem, settings, status, dialogOpen };

  const pasteItem = useCallback(
    async (item: ResultItem | null, mode: PasteMode, transform?: Transform) => {
      if (!item || pasteInFlight.current) return;
      pasteInFlight.current = true;
      try {
        const outcome = await api.paste(item.kind, item.id, mode, transform);
        if (outcome.status === "copiedOnly") {
          const text = `Copied, but not pasted. ${outcome.reason ?? ""} Press Ctrl+V to paste it yourself.`;
          setBanner({ tone: "warning", text });
          announce(text);
        } else {
          setBanner(null);
        }
      } catch (err) {
        const text = api.errorText(err);
        setBanner({ tone: "error", text });
        announce(text);
      } finally {
        pasteInFlight.current = false;
      }
    },
    [announce],
  );

  const toggleFavoriteOf = useCallback(
    async (item: ResultItem | null) => {
      if (!item || item.kind !== "entry") return;
      try {
        const favorite = await api.toggleFavorite(item.id);
        announce(favorite ? "Added to favorites" : "Removed from favorites");
      } catch (err) {
        showError(err);
      }
    },
    [announce, showError],
  );

  const deleteItem = useCallback(
    async (item: ResultItem | null) => {
      if (!item) return;
      if (item.kind === "snippet") {
        setPendingSnippetDelete(item);
        return;
      }
      const list = latest.current.items;
      const index = list.findIndex((other) => itemKey(other) === itemKey(item));
      const next = index >= 0 ? (list[index + 1] ?? list[index - 1] ?? null) : null;
      if (index >= 0) setSelectedKey(next ? itemKey(next) : null);
      try {
        await api.deleteEntry(item.id);
        announce("Deleted from history");
      } catch (err) {
        showError(err);
      }
    },
    [announce, showError],
  );

  const editItem = useCallback(
    async (item: ResultItem | null) => {
      if (item && item.kind === "entry" && item.contentType === "image") return;
      try {
        if (!item) {
          setEditorDraft({ name: "", content: "", title: "New snippet" });
        } else if (item.kind === "snippet") {
          const snippet = await api.getSnippet(item.id);
          setEditorDraft({ id: snippet.id, name: snippet.name, content: snippet.content, title: "Edit snippet" });
        } else {
          const text = await api.getEntryText(item.id);
          setEditorDraft({ name: collapseWhitespace(text).slice(0, kSnippetNameChars), content: text, title: "New snippet" });
        }
      } catch (err) {
        showError(err);
      }
    },
    [showError],
  );

  const togglePreview = useCallback(async () => {
    const next = !(latest.current.settings?.showPreview ?? true);
    try {
      setSettings(await api.setPreview(next));
      announce(next ? "Preview shown" : "Preview hidden");
    } catch (err) {
      showError(err);
    }
  }, [announce, showError]);

  const openSettings = useCallback(() => {
    api.openSettings().catch(showError);
  }, [showError]);

  const switchTab = useCallback((value: Filter) => setFilter(value), []);

  // Start: settings, status and the events.
  useEffect(() => {
    api.getSettings().then(setSettings, () => {});
    api.getStatus().then(setStatus, () => {});
    let historyTimer: number | undefined;
    const cleanup = api.unlistenAll(
      api.settingsChanged(setSettings),
      api.statusChanged(setStatus),
      api.historyChanged(() => {
        window.clearTimeout(historyTimer);
        historyTimer = window.setTimeout(() => void load("refresh"), kHistoryCoalesceMs);
      }),
      api.popupShown((paste) => {
        pointer.current = { origin: null, moved: false };
        setSelectedKey(null);
        scrollListToTop();
        setCanPaste(paste);
        searchRef.current?.focus();
        searchRef.current?.select();
      }),
      api.popupHidden(() => {
        setEditorDraft(null);
        setPendingSnippetDelete(null);
        setMenuKey(null);
        setQuickKeys(false);
        if (!pasteInFlight.current) setBanner(null);
        const { query: q, filter: f } = latest.current;
        if (q === "" && f === "all") void load("fresh");
        else {
          setQuery("");
          setFilter("all");
        }
      }),
    );
    return () => {
      window.clearTimeout(historyTimer);
      cleanup();
    };
  }, [load, scrollListToTop]);

  // The keyboard table, for the whole view.
  const keyContext = useRef<KeyContext | null>(null);
  keyContext.current = {
    search: searchRef.current,
    filter,
    query,
    dialogOpen,
    items,
    selectedItem,
    move,
    hide: () => api.hidePopup().catch(showError),
    paste: (item, mode) => void pasteItem(item, mode),
    openMenu: () => selectedItem && setMenuKey(itemKey(selectedItem)),
    remove: () => void deleteItem(selectedItem),
    favorite: () => void toggleFavoriteOf(selectedItem),
    newSnippet: () => void editItem(null),
    editSelected: () => selectedItem && void editItem(selectedItem),
    togglePreview: () => void togglePreview(),
    switchTab: (n) => switchTab(kTabs[n].value),
    openSettings,
    setQuickKeys,
  };
  useEffect(() => {
    const onKeyDown = (e: KeyboardEvent) => keyContext.current && handlePopupKey(e, keyContext.current);
    const onKeyUp = (e: KeyboardEvent) => e.key === "Alt" && setQuickKeys(false);
    const onBlur = () => setQuickKeys(false);
    window.addEventListener("keydown", onKeyDown, true);
    window.addEventListener("keyup", onKeyUp, true);
    window.addEventListener("blur", onBlur);
    return () => {
      window.removeEventListener("keydown", onKeyDown, true);
      window.removeEventListener("keyup", onKeyUp, true);
      window.removeEventListener("blur", onBlur);
    };
  }, []);

  const onHover = useCallback((index: number, e: ReactPointerEvent) => {
    const p = pointer.current;
    if (!p.moved) {
      if (!p.origin) {
        p.origin = { x: e.screenX, y: e.screenY };
        return;
      }
      if (p.origin.x === e.screenX && p.origin.y === e.screenY) return;
      p.moved = true;
    }
    const item = latest.current.items[index];
    if (item) setSelectedKey(itemKey(item));
  }, []);

  const onPick = useCallback((item: ResultItem) => void pasteItem(item, "paste"), [pasteItem]);

  const actions: ItemMenuActions = useMemo(
    () => ({
      paste: (item, mode, transform) => void pasteItem(item, mode, transform),
      toggleFavorite: (item) => void toggleFavoriteOf(item),
      edit: (item) => void editItem(item),
      remove: (item) => void deleteItem(item),
      setMenuOpen: (item, open) => setMenuKey(open ? itemKey(item) : null),
      focusSearch,
    }),
    [pasteItem, toggleFavoriteOf, editItem, deleteItem, focusSearch],
  );

  const toggleRecording = () => {
    if (!status?.consentGiven) {
      openSettings();
      return;
    }
    api.setRecording(!status.recording).then(setStatus, showError);
  };

  const shownBanner =
    banner !== null
      ? { ...banner, dismiss: () => setBanner(null) }
      : statusBanner(status, {
          openSettings,
          resume: () => void api.setRecording(true).then(setStatus, () => {}),
          dismissNotice: () => void api.dismissNotice().catch(showError),
          dismissUpdate: () => void api.dismissUpdateNotice().catch(showError),
        });

  const hotkey = shortcutParts(status?.hotkey || settings?.hotkey || "Ctrl+Shift+V").join(" ");
  const tabLabel = kTabs.find((t) => t.value === filter)!.label;
  const setSize = hasMore ? -1 : items.length;
  const grid = filter === "images";
  const showTimestamps = settings?.showTimestamps ?? true;

  const onTabKey = (e: React.KeyboardEvent, index: number) => {
    if (e.key !== "ArrowRight" && e.key !== "ArrowLeft") return;
    e.preventDefault();
    const next = (index + (e.key === "ArrowRight" ? 1 : -1) + kTabs.length) % kTabs.length;
    setFilter(kTabs[next].value);
    document.getElementById(`tab-${kTabs[next].value}`)?.focus();
  };

  return (
    <div className={`popup${showPreview ? " with-preview" : ""}`} role="dialog" aria-label="Pelta clipboard history">
      <IconSprite />
      <PopupHeader
        status={status}
        previewOn={showPreview}
        onToggleRecording={toggleRecording}
        onTogglePreview={() => void togglePreview()}
        onOpenSettings={openSettings}
      />
      <div className="search-field">
        <Search size={17} className="search-icon" aria-hidden="true" />
        <input
          ref={searchRef}
          className="search-input"
          type="text"
          role="combobox"
          aria-expanded="true"
          aria-controls="result-list"
          aria-autocomplete="list"
          aria-activedescendant={selectedItem ? domId(itemKey(selectedItem)) : undefined}
          aria-label="Search clipboard history"
          aria-describedby="popup-footer"
          aria-keyshortcuts="Enter Shift+Enter Alt+1 Control+S Shift+Delete Shift+F10 Escape"
          placeholder="Search your clipboard…"
          autoFocus
          spellCheck={false}
          autoComplete="off"
          value={query}
          onChange={(e) => setQuery(e.target.value)}
        />
        {query ? (
          <button
            type="button"
            className="btn btn-ghost btn-icon search-clear"
            aria-label="Clear search"
            title="Clear search"
            onClick={() => {
              setQuery("");
              focusSearch();
            }}
          >
            <X size={15} />
          </button>
        ) : (
          <span className="search-hotkey" aria-hidden="true">
            {hotkey}
          </span>
        )}
      </div>
      <div className="tab-row">
        <div role="radiogroup" aria-label="Show" className="tabs">
          {kTabs.map((tab, i) => (
            <button
              key={tab.value}
              id={`tab-${tab.value}`}
              type="button"
              role="radio"
              aria-checked={filter === tab.value}
              tabIndex={filter === tab.value ? 0 : -1}
              title={`${tab.label} (Ctrl+${i + 1})`}
              className={`tab${filter === tab.value ? " is-active" : ""}`}
              onClick={() => {
                setFilter(tab.value);
                focusSearch();
              }}
              onKeyDown={(e) => onTabKey(e, i)}
            >
              {tab.label}
            </button>
          ))}
        </div>
        {filter === "snippets" ? (
          <button type="button" className="btn btn-ghost new-snippet" title="New snippet (Ctrl+N)" onClick={() => void editItem(null)}>
            <Plus size={15} aria-hidden="true" /> New snippet
          </button>
        ) : null}
      </div>
      {shownBanner ? <Banner banner={shownBanner} /> : null}
      <div className="list-area">
        <div
          ref={listRef}
          id="result-list"
          role="listbox"
          aria-label={tabLabel}
          className={grid ? "grid" : "list"}
          onScroll={onListScroll}
        >
          {items.map((item, index) => {
            const key = keys[index];
            const quickKey = quickKeys && index < 9 ? index + 1 : null;
            if (grid && item.kind === "entry") {
              return (
                <ImageTile
                  key={index}
                  item={item as EntryItem}
                  itemId={domId(key)}
                  index={index}
                  setSize={setSize}
                  selected={index === selectedIndex}
                  quickKey={quickKey}
                  onHover={onHover}
                  onPick={onPick}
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
                setSize={setSize}
                selected={index === selectedIndex}
                quickKey={quickKey}
                showTimestamps={showTimestamps}
                menuOpen={menuKey === key}
                menuWanted={menuWanted.current}
                actions={actions}
                onHover={onHover}
                onPick={onPick}
              />
            );
          })}
        </div>
        {loaded && items.length === 0 ? (
          <EmptyState
            filter={filter}
            query={query}
            saveImages={settings?.saveImages ?? true}
            recording={status?.recording ?? true}
            onNewSnippet={() => void editItem(null)}
          />
        ) : null}
      </div>
      {showPreview ? <PreviewPane item={selectedItem} cache={cache} /> : null}
      <PopupFooter canPaste={canPaste} />
      <div className="sr-only" role="status" aria-live="polite" aria-atomic="true">
        {announcement}
      </div>
      {dialogsWanted.current ? (
        <Suspense fallback={null}>
          <PopupDialogs
            draft={editorDraft}
            pendingDelete={pendingSnippetDelete}
            closeEditor={() => setEditorDraft(null)}
            onSaved={(saved, wasEdit) => {
              setEditorDraft(null);
              announce(wasEdit ? "Snippet saved" : `Snippet “${saved.name}” created`);
            }}
            cancelDelete={() => setPendingSnippetDelete(null)}
            confirmDelete={(snippet) => {
              setPendingSnippetDelete(null);
              api.deleteSnippet(snippet.id).then(
                () => announce("Snippet deleted"),
                (err) => showError(err),
              );
            }}
            focusSearch={focusSearch}
          />
        </Suspense>
      ) : null}
    </div>
  );
}
