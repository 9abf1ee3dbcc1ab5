// The terminal-apps section: window class names that Pelta pastes into with
// Ctrl+Shift+V, as chips with remove buttons and an add form.
import { useState, type FormEvent } from "react";
import { Plus, X } from "lucide-react";

interface Props {
  names: string[];
  onChange: (names: string[]) => void;
}

export function TerminalApps({ names, onChange }: Props) {
  const [draft, setDraft] = useState("");
  const onSubmit = (e: FormEvent) => {
    e.preventDefault();
    const name = draft.trim();
    if (!name) return;
    onChange([...names, name]);
    setDraft("");
  };
  return (
    <div className="excluded">
      <p className="card-text">
        Terminals paste with Ctrl+Shift+V, because Ctrl+V types a control character there. Pelta knows the common
        terminals; add any other by its window class (WM_CLASS, as <span className="mono">xprop</span> shows it).
      </p>
      {names.length ? (
        <ul className="chips" aria-label="Terminal apps">
          {names.map((name) => (
            <li key={name} className="chip">
              <span className="mono">{name}</span>
              <button
                type="button"
                className="chip-remove"
                aria-label={`Remove terminal ${name}`}
                title={`Remove terminal ${name}`}
                onClick={() => onChange(names.filter((other) => other !== name))}
              >
                <X size={13} />
              </button>
            </li>
          ))}
        </ul>
      ) : (
        <p className="card-text muted">No terminals added.</p>
      )}
      <form className="add-form" onSubmit={onSubmit}>
        <label className="sr-only" htmlFor="terminal-add">
          Terminal window class
        </label>
        <input
          id="terminal-add"
          className="text-input"
          placeholder="Window class, e.g. cool-retro-term"
          value={draft}
          autoComplete="off"
          spellCheck={false}
          onChange={(e) => setDraft(e.target.value)}
        />
        <button type="submit" className="btn btn-outline" aria-label="Add terminal" disabled={!draft.trim()}>
          <Plus size={14} aria-hidden="true" /> Add
        </button>
      </form>
    </div>
  );
}
