// The popup view: composes the header, search field, tabs, banner, the
// virtual result list, preview pane, footer, live region and the item
// details dialogs over the hooks that hold the list, the item operations,
// the events and the keys.
import { Suspense, lazy, useCallback, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import * as api from "../shared/api";
import { shortcutParts } from "../shared/format";
import { useThemeBinding } from "../shared/theme";
import { useLatest } from "../shared/useLatest";
import { itemKey, type AppInfo, type Filter, type ResultItem, type Settings, type Status } from "../shared/types";
import { statusBanner } from "./banner";
import { IconSprite } from "./IconSprite";
import type { ItemMenuActions } from "./ItemMenu";
import { createAnnouncer, LiveRegion } from "./LiveRegion";
import { Banner, EmptyState, PopupFooter, PopupHeader } from "./PopupParts";
import { PreviewCache } from "./previewCache";
import { PreviewPane } from "./PreviewPane";
import { domId, ResultList } from "./ResultList";
import { SearchField } from "./SearchField";
import { TabRow } from "./TabRow";
import { kTabs, tabLabel } from "./tabs";
import { useBanner, useItemOperations } from "./useItemOperations";
import { usePopupEvents } from "./usePopupEvents";
import { usePopupKeys } from "./usePopupKeys";
import { useResultList } from "./useResultList";
import "./popup.css";

// The dialogs and their widgets load the first time one opens, which keeps
// them out of what the popup parses before its first paint.
const PopupDialogs = lazy(() => import("./SnippetDialogs"));

export default function PopupView() {
  const [settings, setSettings] = useState<Settings | null>(null);
  const [status, setStatus] = useState<Status | null>(null);
  const [appInfo, setAppInfo] = useState<AppInfo | null>(null);
  // While hidden the preview shows nothing, so the web process can let go of
  // a decoded image or a formatted page nobody sees; the next show brings back
  // the selection's preview.
  const [popupHidden, setPopupHidden] = useState(false);
  const [query, setQuery] = useState("");
  const [filter, setFilter] = useState<Filter>("all");
  const [canPaste, setCanPaste] = useState(true);
  const [menuKey, setMenuKey] = useState<string | null>(null);
  // Once wanted, the lazily loaded menu stays mounted so its close and focus rules run.
  const [menuWanted, setMenuWanted] = useState(false);
  const [quickKeys, setQuickKeys] = useState(false);

  const pointer = useRef<{ origin: { x: number; y: number } | null; moved: boolean }>({ origin: null, moved: false });
  const cache = useMemo(() => new PreviewCache(), []);
  const announcer = useMemo(() => createAnnouncer(), []);
  const announce = announcer.announce;
  const searchRef = useRef<HTMLInputElement>(null);
  const focusSearch = useCallback(() => searchRef.current?.focus(), []);

  useThemeBinding(settings?.theme);

  const { banner, setBanner, showError } = useBanner();
  const list = useResultList({ query, filter, announce, showError });
  const { items, selectedIndex, selectedItem, setSelectedKey, move, load } = list;
  const ops = useItemOperations({ items, settings, setSettings, setSelectedKey, announce, setBanner, showError, cache });
  const showPreview = settings?.showPreview ?? true;
  const dialogOpen = ops.editorDraft !== null || ops.pendingSnippetDelete !== null || menuKey !== null;

  const openMenu = useCallback((item: ResultItem, open: boolean) => {
    if (open) setMenuWanted(true);
    setMenuKey(open ? itemKey(item) : null);
  }, []);

  const openSettings = useCallback(() => {
    api.openSettings().catch(showError);
  }, [showError]);

  usePopupEvents({
    setAppInfo,
    setSettings,
    setStatus,
    refresh: () => void load("refresh"),
    shown: (paste) => {
      setPopupHidden(false);
      pointer.current = { origin: null, moved: false };
      list.backToTop();
      setCanPaste(paste);
      searchRef.current?.focus();
      searchRef.current?.select();
    },
    hidden: () => {
      setPopupHidden(true);
      ops.closeDialogs();
      setMenuKey(null);
      setQuickKeys(false);
      if (!ops.pasteInFlight.current) setBanner(null);
      if (query === "" && filter === "all") void load("fresh");
      else {
        setQuery("");
        setFilter("all");
      }
    },
  });

  usePopupKeys({
    searchRef,
    filter,
    query,
    dialogOpen,
    items,
    selectedItem,
    move,
    hide: () => api.hidePopup().catch(showError),
    paste: (item, mode) => void ops.pasteItem(item, mode),
    openMenu: () => selectedItem && openMenu(selectedItem, true),
    remove: () => void ops.deleteItem(selectedItem),
    favorite: () => void ops.toggleFavoriteOf(selectedItem),
    newSnippet: () => void ops.editItem(null),
    editSelected: () => selectedItem && void ops.editItem(selectedItem),
    togglePreview: () => void ops.togglePreview(),
    switchTab: (n) => setFilter(kTabs[n].value),
    openSettings,
    setQuickKeys,
  });

  const latestItemsRef = useLatest(items);
  const onHover = useCallback(
    (index: number, e: ReactPointerEvent) => {
      const p = pointer.current;
      if (!p.moved) {
        if (!p.origin) {
          p.origin = { x: e.screenX, y: e.screenY };
          return;
        }
        if (p.origin.x === e.screenX && p.origin.y === e.screenY) return;
        p.moved = true;
      }
      const item = latestItemsRef.current[index];
      if (item) setSelectedKey(itemKey(item));
    },
    [setSelectedKey, latestItemsRef],
  );

  const { pasteItem, toggleFavoriteOf, editItem, deleteItem } = ops;
  const onPick = useCallback((item: ResultItem) => void pasteItem(item, "paste"), [pasteItem]);
  const actions: ItemMenuActions = useMemo(
    () => ({
      paste: (item, mode, transform) => void pasteItem(item, mode, transform),
      toggleFavorite: (item) => void toggleFavoriteOf(item),
      edit: (item) => void editItem(item),
      remove: (item) => void deleteItem(item),
      setMenuOpen: openMenu,
      focusSearch,
    }),
    [pasteItem, toggleFavoriteOf, editItem, deleteItem, openMenu, focusSearch],
  );
  const newSnippet = useCallback(() => void editItem(null), [editItem]);
  const onTab = useCallback(
    (value: Filter, how: "click" | "arrow") => {
      setFilter(value);
      if (how === "click") focusSearch();
    },
    [focusSearch],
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

  const hotkey = shortcutParts(status?.hotkey || settings?.hotkey || "Ctrl+Alt+V").join(" ");

  return (
    <div className={`popup${showPreview ? " with-preview" : ""}`} role="dialog" aria-label="Pelta clipboard history">
      <IconSprite />
      <PopupHeader
        status={status}
        previewOn={showPreview}
        onToggleRecording={toggleRecording}
        onTogglePreview={() => void ops.togglePreview()}
        onOpenSettings={openSettings}
      />
      <SearchField
        inputRef={searchRef}
        query={query}
        activeId={selectedItem ? domId(itemKey(selectedItem)) : undefined}
        hotkey={hotkey}
        onQuery={setQuery}
      />
      <TabRow filter={filter} onSelect={onTab} onNewSnippet={newSnippet} />
      {shownBanner ? <Banner banner={shownBanner} /> : null}
      <div className="list-area">
        <ResultList
          items={items}
          keys={list.keys}
          label={tabLabel(filter)}
          grid={filter === "images"}
          setSize={list.hasMore ? -1 : items.length}
          selectedIndex={selectedIndex}
          topSignal={list.topSignal}
          quickKeys={quickKeys}
          showTimestamps={settings?.showTimestamps ?? true}
          menuKey={menuKey}
          menuWanted={menuWanted}
          actions={actions}
          onHover={onHover}
          onPick={onPick}
          onNearEnd={list.appendNearEnd}
        />
        {list.loaded && items.length === 0 ? (
          <EmptyState
            filter={filter}
            query={query}
            saveImages={settings?.saveImages ?? true}
            appInfo={appInfo}
            recording={status?.recording ?? true}
            onNewSnippet={newSnippet}
          />
        ) : null}
      </div>
      {showPreview ? <PreviewPane item={popupHidden ? null : selectedItem} cache={cache} revision={ops.previewRevision} /> : null}
      <PopupFooter canPaste={canPaste} hasItems={items.length > 0} filter={filter} />
      <LiveRegion announcer={announcer} />
      {ops.dialogsWanted ? (
        <Suspense fallback={null}>
          <PopupDialogs
            draft={ops.editorDraft}
            pendingDelete={ops.pendingSnippetDelete}
            closeEditor={ops.closeEditor}
            onSaved={ops.onSnippetSaved}
            cancelDelete={ops.cancelSnippetDelete}
            confirmDelete={ops.confirmSnippetDelete}
            focusSearch={focusSearch}
          />
        </Suspense>
      ) : null}
    </div>
  );
}
