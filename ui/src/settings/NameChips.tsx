// A list of names as chips with remove buttons, and the form that adds a
// typed name: shared by the excluded-apps and terminal-apps sections.
import { useState, type FormEvent } from "react";
import { Plus, X } from "lucide-react";

interface ChipsProps {
  names: string[];
  listLabel: string;
  emptyText: string;
  removeLabel: (name: string) => string;
  onRemove: (name: string, index: number) => void;
}

export function NameChips({ names, listLabel, emptyText, removeLabel, onRemove }: ChipsProps) {
  if (!names.length) return <p className="card-text muted">{emptyText}</p>;
  return (
    <ul className="chips" aria-label={listLabel}>
      {names.map((name, i) => (
        <li key={`${name}-${i}`} className="chip">
          <span className="mono">{name}</span>
          <button
            type="button"
            className="chip-remove"
            aria-label={removeLabel(name)}
            title={removeLabel(name)}
            onClick={() => onRemove(name, i)}
          >
            <X size={13} />
          </button>
        </li>
      ))}
    </ul>
  );
}

interface AddProps {
  id: string;
  label: string;
  placeholder: string;
  /** The add button's accessible name when it must differ from its text "Add". */
  buttonLabel?: string;
  /** Receives the typed name, trimmed and not empty. */
  onAdd: (name: string) => void;
}

export function AddNameForm({ id, label, placeholder, buttonLabel, onAdd }: AddProps) {
  const [draft, setDraft] = useState("");
  const onSubmit = (e: FormEvent) => {
    e.preventDefault();
    const name = draft.trim();
    if (!name) return;
    onAdd(name);
    setDraft("");
  };
  return (
    <form className="add-form" onSubmit={onSubmit}>
      <label className="sr-only" htmlFor={id}>
        {label}
      </label>
      <input
        id={id}
        className="text-input"
        placeholder={placeholder}
        value={draft}
        autoComplete="off"
        spellCheck={false}
        onChange={(e) => setDraft(e.target.value)}
      />
      <button type="submit" className="btn btn-outline" aria-label={buttonLabel} disabled={!draft.trim()}>
        <Plus size={14} aria-hidden="true" /> Add
      </button>
    </form>
  );
}
