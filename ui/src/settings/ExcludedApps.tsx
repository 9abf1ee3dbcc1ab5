// The excluded-apps section: chips with remove buttons, the add form and the
// picker of running applications.
import { useEffect, useRef, useState } from "react";
import { RefreshCw } from "lucide-react";
import { listRunningApps } from "../shared/api";
import type { RunningApp } from "../shared/types";
import { SelectBox } from "./controls";
import { AddNameForm, NameChips } from "./NameChips";

const kTitleChars = 60;
const kNoChoice = "__none__";

interface Props {
  apps: string[];
  onChange: (apps: string[]) => void;
}

export function ExcludedApps({ apps, onChange }: Props) {
  const [running, setRunning] = useState<RunningApp[] | null>(null);
  const [chosen, setChosen] = useState<string>(kNoChoice);
  // Where the focus goes once the next render has replaced the focused control:
  // the picker that replaced its button, or the chip that took a removed one's place.
  const focusNext = useRef<{ picker: true } | { chip: number } | null>(null);
  const rootRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const want = focusNext.current;
    const root = rootRef.current;
    if (!want || !root) return;
    focusNext.current = null;
    if ("picker" in want) {
      root.querySelector<HTMLElement>("#running-app")?.focus();
      return;
    }
    const removes = root.querySelectorAll<HTMLElement>(".chip-remove");
    const target = removes[Math.min(want.chip, removes.length - 1)] ?? root.querySelector<HTMLElement>("#excluded-add");
    target?.focus();
  });

  const add = (name: string) => {
    const trimmed = name.trim();
    if (!trimmed) return;
    onChange([...apps, trimmed]);
  };
  const loadRunning = async () => {
    const list = await listRunningApps().catch((): RunningApp[] => []);
    if (running === null) focusNext.current = { picker: true };
    setRunning(list);
    setChosen(kNoChoice);
  };
  const remove = (name: string, index: number) => {
    focusNext.current = { chip: index };
    onChange(apps.filter((other) => other !== name));
  };

  const candidates = (running ?? []).filter((app) => !apps.includes(app.exeName));
  const options = [
    { value: kNoChoice, label: candidates.length ? "Select an app…" : "No other apps found" },
    ...candidates.map((app) => ({ value: app.exeName, label: `${app.exeName} — ${app.title.slice(0, kTitleChars)}` })),
  ];

  return (
    <div className="excluded" ref={rootRef}>
      <p className="card-text">
        Text copied from these apps isn't saved. Pelta also skips anything an app marks as private, which most password
        managers do. Detection depends on the app that owns the clipboard and isn't guaranteed. If in doubt, pause
        recording first.
      </p>
      <NameChips
        names={apps}
        listLabel="Excluded apps"
        emptyText="No apps excluded."
        removeLabel={(name) => `Stop excluding ${name}`}
        onRemove={remove}
      />
      <AddNameForm id="excluded-add" label="App executable name" placeholder="App name, e.g. keepass.exe" onAdd={add} />
      {running === null ? (
        <button type="button" className="btn btn-ghost picker-open" onClick={() => void loadRunning()}>
          Choose from running apps…
        </button>
      ) : (
        <div className="add-form picker">
          <label className="sr-only" htmlFor="running-app">
            Running app
          </label>
          <SelectBox id="running-app" value={chosen} options={options} onChange={setChosen} />
          <button
            type="button"
            className="btn btn-outline"
            disabled={chosen === kNoChoice}
            onClick={() => {
              add(chosen);
              setChosen(kNoChoice);
            }}
          >
            Exclude
          </button>
          <button
            type="button"
            className="btn btn-ghost btn-icon"
            aria-label="Refresh running apps"
            title="Refresh running apps"
            onClick={() => void loadRunning()}
          >
            <RefreshCw size={15} />
          </button>
        </div>
      )}
    </div>
  );
}
