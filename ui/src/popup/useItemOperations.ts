// What the popup does to one item: paste or copy it, toggle its favourite,
// delete it, open the snippet editor or the delete confirmation, toggle the
// preview pane; with the transient banner that reports their failures.
import { useCallback, useRef, useState } from "react";
import * as api from "../shared/api";
import { collapseWhitespace } from "../shared/format";
import { useLatest } from "../shared/useLatest";
import { itemKey, type PasteMode, type ResultItem, type Settings, type Snippet, type SnippetItem, type Transform } from "../shared/types";
import { copiedOnlyText, type BannerModel } from "./banner";
import type { PreviewCache } from "./previewCache";
import type { SnippetDraft } from "./SnippetDialogs";

const kSnippetNameChars = 48;

/** The transient banner and the error reporter every operation shares. */
export function useBanner() {
  const [banner, setBanner] = useState<BannerModel | null>(null);
  const showError = useCallback((err: unknown) => setBanner({ tone: "error", text: api.errorText(err) }), []);
  return { banner, setBanner, showError };
}

interface Options {
  items: ResultItem[];
  settings: Settings | null;
  setSettings: (settings: Settings) => void;
  setSelectedKey: (key: string | null) => void;
  announce: (text: string) => void;
  setBanner: (banner: BannerModel | null) => void;
  showError: (err: unknown) => void;
  cache: PreviewCache;
}

export function useItemOperations(options: Options) {
  const { setSettings, setSelectedKey, announce, setBanner, showError, cache } = options;
  const [editorDraft, setEditorDraft] = useState<SnippetDraft | null>(null);
  const [pendingSnippetDelete, setPendingSnippetDelete] = useState<SnippetItem | null>(null);
  // Once wanted, the lazily loaded dialogs stay mounted so their close and focus rules run.
  const [dialogsWanted, setDialogsWanted] = useState(false);
  // Bumped when a cached preview text is dropped, so the pane fetches it again.
  const [previewRevision, setPreviewRevision] = useState(0);
  const pasteInFlight = useRef(false);
  const draftSerial = useRef(0);
  const latestRef = useLatest({ items: options.items, settings: options.settings });

  const forgetPreview = useCallback(
    (key: string) => {
      cache.drop(key);
      setPreviewRevision((n) => n + 1);
    },
    [cache],
  );

  const openEditor = useCallback((draft: Omit<SnippetDraft, "serial">) => {
    setDialogsWanted(true);
    setEditorDraft({ ...draft, serial: ++draftSerial.current });
  }, []);

  const pasteItem = useCallback(
    async (item: ResultItem | null, mode: PasteMode, transform?: Transform) => {
      if (!item || pasteInFlight.current) return;
      pasteInFlight.current = true;
      try {
        const outcome = await api.paste(item.kind, item.id, mode, transform);
        if (outcome.status === "copiedOnly") {
          const text = copiedOnlyText(outcome.reason, outcome.pasteKeys === undefined ? "Ctrl+V" : outcome.pasteKeys);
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
    [announce, setBanner],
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
        setDialogsWanted(true);
        setPendingSnippetDelete(item);
        return;
      }
      const list = latestRef.current.items;
      const key = itemKey(item);
      const index = list.findIndex((other) => itemKey(other) === key);
      const next = index >= 0 ? (list[index + 1] ?? list[index - 1] ?? null) : null;
      if (index >= 0) setSelectedKey(next ? itemKey(next) : null);
      try {
        await api.deleteEntry(item.id);
        forgetPreview(key);
        announce("Deleted from history");
      } catch (err) {
        showError(err);
      }
    },
    [announce, showError, setSelectedKey, forgetPreview, latestRef],
  );

  const editItem = useCallback(
    async (item: ResultItem | null) => {
      if (item && item.kind === "entry" && item.contentType === "image") return;
      try {
        if (!item) {
          openEditor({ name: "", content: "", title: "New snippet" });
        } else if (item.kind === "snippet") {
          const snippet = await api.getSnippet(item.id);
          openEditor({ id: snippet.id, name: snippet.name, content: snippet.content, title: "Edit snippet" });
        } else {
          const text = await api.getEntryText(item.id);
          openEditor({ name: collapseWhitespace(text).slice(0, kSnippetNameChars), content: text, title: "New snippet" });
        }
      } catch (err) {
        showError(err);
      }
    },
    [showError, openEditor],
  );

  const togglePreview = useCallback(async () => {
    const next = !(latestRef.current.settings?.showPreview ?? true);
    try {
      setSettings(await api.setPreview(next));
      announce(next ? "Preview shown" : "Preview hidden");
    } catch (err) {
      showError(err);
    }
  }, [announce, showError, setSettings, latestRef]);

  const onSnippetSaved = useCallback(
    (saved: Snippet, wasEdit: boolean) => {
      setEditorDraft(null);
      if (wasEdit) forgetPreview(`snippet:${saved.id}`);
      announce(wasEdit ? "Snippet saved" : `Snippet “${saved.name}” created`);
    },
    [announce, forgetPreview],
  );

  const confirmSnippetDelete = useCallback(
    (snippet: SnippetItem) => {
      setPendingSnippetDelete(null);
      api.deleteSnippet(snippet.id).then(
        () => {
          forgetPreview(itemKey(snippet));
          announce("Snippet deleted");
        },
        (err) => showError(err),
      );
    },
    [announce, showError, forgetPreview],
  );

  /** Closes both dialogs, as when the popup hides. */
  const closeDialogs = useCallback(() => {
    setEditorDraft(null);
    setPendingSnippetDelete(null);
  }, []);

  return {
    pasteInFlight,
    pasteItem,
    toggleFavoriteOf,
    deleteItem,
    editItem,
    togglePreview,
    editorDraft,
    closeEditor: useCallback(() => setEditorDraft(null), []),
    onSnippetSaved,
    pendingSnippetDelete,
    cancelSnippetDelete: useCallback(() => setPendingSnippetDelete(null), []),
    confirmSnippetDelete,
    closeDialogs,
    dialogsWanted,
    previewRevision,
  };
}
