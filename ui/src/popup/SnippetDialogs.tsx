// The snippet editor (create, edit, save an entry as a snippet) and the
// confirmation before a snippet is deleted. Both return the focus to the search field.
import { useRef, useState, type FormEvent, type KeyboardEvent, type RefObject } from "react";
import * as Dialog from "@radix-ui/react-dialog";
import * as AlertDialog from "@radix-ui/react-alert-dialog";
import { AlertTriangle } from "lucide-react";
import { createSnippet, errorText, updateSnippet } from "../shared/api";
import type { Snippet, SnippetItem } from "../shared/types";

export interface SnippetDraft {
  /** Distinguishes each opening, so the fields start from this draft's values. */
  serial: number;
  id?: number;
  name: string;
  content: string;
  title: "New snippet" | "Edit snippet";
}

const kNameMaxChars = 120;
const kPlaceholders = ["{date}", "{time}", "{datetime}", "{weekday}", "{clipboard}", "{cursor}"];

interface EditorProps {
  draft: SnippetDraft | null;
  onClose: () => void;
  onSaved: (saved: Snippet, wasEdit: boolean) => void;
  focusSearch: () => void;
}

export function SnippetEditor({ draft, onClose, onSaved, focusSearch }: EditorProps) {
  const nameRef = useRef<HTMLInputElement>(null);
  return (
    <Dialog.Root open={draft !== null} onOpenChange={(open) => !open && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="overlay" />
        <Dialog.Content
          className="dialog snippet-editor"
          onOpenAutoFocus={(e) => {
            e.preventDefault();
            nameRef.current?.focus();
          }}
          onCloseAutoFocus={(e) => {
            e.preventDefault();
            focusSearch();
          }}
        >
          <Dialog.Title className="dialog-title">{draft?.id !== undefined ? "Edit snippet" : "New snippet"}</Dialog.Title>
          <Dialog.Description className="dialog-description">
            Snippets are saved text you can paste anytime. They're never cleared with history.
          </Dialog.Description>
          {draft ? <EditorForm key={draft.serial} draft={draft} nameRef={nameRef} onSaved={onSaved} /> : null}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

interface FormProps {
  draft: SnippetDraft;
  nameRef: RefObject<HTMLInputElement | null>;
  onSaved: (saved: Snippet, wasEdit: boolean) => void;
}

/** The editor's fields, created afresh for every draft so they start from its values with no error. */
function EditorForm({ draft, nameRef, onSaved }: FormProps) {
  const [name, setName] = useState(draft.name);
  const [content, setContent] = useState(draft.content);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const savingRef = useRef(false);

  const save = async () => {
    if (savingRef.current) return;
    savingRef.current = true;
    setSaving(true);
    try {
      const saved =
        draft.id !== undefined ? await updateSnippet(draft.id, name, content) : await createSnippet(name, content);
      onSaved(saved, draft.id !== undefined);
    } catch (err) {
      setError(errorText(err));
    } finally {
      savingRef.current = false;
      setSaving(false);
    }
  };

  const onSubmit = (e: FormEvent) => {
    e.preventDefault();
    void save();
  };
  const onTextKey = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === "Enter" && e.ctrlKey) {
      e.preventDefault();
      void save();
    }
  };

  return (
    <form onSubmit={onSubmit} className="editor-form">
      <label className="field-label" htmlFor="snippet-name">
        Name
      </label>
      <input
        id="snippet-name"
        ref={nameRef}
        className="text-input"
        value={name}
        maxLength={kNameMaxChars}
        onChange={(e) => setName(e.target.value)}
        aria-invalid={error ? true : undefined}
        aria-describedby={error ? "snippet-error" : undefined}
        autoComplete="off"
      />
      <label className="field-label" htmlFor="snippet-text">
        Text
      </label>
      <textarea
        id="snippet-text"
        className="text-area mono"
        rows={7}
        spellCheck={false}
        value={content}
        onChange={(e) => setContent(e.target.value)}
        onKeyDown={onTextKey}
      />
      <p className="editor-help">
        Placeholders:{" "}
        {kPlaceholders.map((p) => (
          <code key={p} className="chip-code">
            {p}
          </code>
        ))}
      </p>
      {error ? (
        <div id="snippet-error" role="alert" className="alert">
          <AlertTriangle size={15} aria-hidden="true" />
          <span>{error}</span>
        </div>
      ) : null}
      <div className="dialog-actions">
        <Dialog.Close asChild>
          <button type="button" className="btn btn-outline">
            Cancel
          </button>
        </Dialog.Close>
        <button type="submit" className="btn btn-primary" disabled={saving}>
          {saving ? "Saving…" : "Save"}
        </button>
      </div>
    </form>
  );
}

interface DeleteProps {
  snippet: SnippetItem | null;
  onCancel: () => void;
  onConfirm: (snippet: SnippetItem) => void;
  focusSearch: () => void;
}

export function SnippetDeleteDialog({ snippet, onCancel, onConfirm, focusSearch }: DeleteProps) {
  return (
    <AlertDialog.Root open={snippet !== null} onOpenChange={(open) => !open && onCancel()}>
      <AlertDialog.Portal>
        <AlertDialog.Overlay className="overlay" />
        <AlertDialog.Content
          className="dialog dialog-small"
          onCloseAutoFocus={(e) => {
            e.preventDefault();
            focusSearch();
          }}
        >
          <AlertDialog.Title className="dialog-title">Delete snippet?</AlertDialog.Title>
          <AlertDialog.Description className="dialog-description">
            “{snippet?.name ?? ""}” will be permanently deleted. This can't be undone.
          </AlertDialog.Description>
          <div className="dialog-actions">
            <AlertDialog.Cancel className="btn btn-outline">Cancel</AlertDialog.Cancel>
            <AlertDialog.Action className="btn btn-destructive" onClick={() => snippet && onConfirm(snippet)}>
              Delete
            </AlertDialog.Action>
          </div>
        </AlertDialog.Content>
      </AlertDialog.Portal>
    </AlertDialog.Root>
  );
}

interface PopupDialogsProps {
  draft: SnippetDraft | null;
  pendingDelete: SnippetItem | null;
  closeEditor: () => void;
  onSaved: (saved: Snippet, wasEdit: boolean) => void;
  cancelDelete: () => void;
  confirmDelete: (snippet: SnippetItem) => void;
  focusSearch: () => void;
}

/** Both dialogs; the popup loads this module the first time it needs one. */
export default function PopupDialogs(props: PopupDialogsProps) {
  return (
    <>
      <SnippetEditor draft={props.draft} onClose={props.closeEditor} onSaved={props.onSaved} focusSearch={props.focusSearch} />
      <SnippetDeleteDialog
        snippet={props.pendingDelete}
        onCancel={props.cancelDelete}
        onConfirm={props.confirmDelete}
        focusSearch={props.focusSearch}
      />
    </>
  );
}
