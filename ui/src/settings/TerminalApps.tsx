// The terminal-apps section: window class names that Pelta pastes into with
// Ctrl+Shift+V, as chips with remove buttons and an add form.
import { AddNameForm, NameChips } from "./NameChips";

interface Props {
  names: string[];
  onChange: (names: string[]) => void;
}

export function TerminalApps({ names, onChange }: Props) {
  return (
    <div className="excluded">
      <p className="card-text">
        Terminals paste with Ctrl+Shift+V, because Ctrl+V types a control character there. Pelta knows the common
        terminals; add any other by its window class (WM_CLASS, as <span className="mono">xprop</span> shows it).
      </p>
      <NameChips
        names={names}
        listLabel="Terminal apps"
        emptyText="No terminals added."
        removeLabel={(name) => `Remove terminal ${name}`}
        onRemove={(name) => onChange(names.filter((other) => other !== name))}
      />
      <AddNameForm
        id="terminal-add"
        label="Terminal window class"
        placeholder="Window class, e.g. cool-retro-term"
        buttonLabel="Add terminal"
        onAdd={(name) => onChange([...names, name])}
      />
    </div>
  );
}
