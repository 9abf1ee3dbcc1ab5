// The global-shortcut recorder: shows the hotkey as key caps; while recording,
// turns the next key press with modifiers into an accelerator of physical key codes.
import { useState, type KeyboardEvent } from "react";
import { AlertTriangle } from "lucide-react";
import { errorText, setHotkey } from "../shared/api";
import { shortcutParts } from "../shared/format";
import { KeyCaps } from "../shared/KeyCaps";
import type { Settings } from "../shared/types";
import { acceleratorFromKey } from "./settingsText";

interface Props {
  id: string;
  hotkey: string;
  onSaved: (settings: Settings) => void;
}

export function ShortcutRecorder({ id, hotkey, onSaved }: Props) {
  const [recording, setRecording] = useState(false);
  const [saving, setSaving] = useState(false);
  const [message, setMessage] = useState<{ text: string; alert: boolean } | null>(null);
  const parts = shortcutParts(hotkey);

  const onKeyDown = async (e: KeyboardEvent<HTMLButtonElement>) => {
    if (!recording || saving) return;
    if (e.key === "Tab") {
      setRecording(false);
      return;
    }
    e.preventDefault();
    e.stopPropagation();
    if (e.key === "Escape") {
      setRecording(false);
      setMessage(null);
      return;
    }
    const result = acceleratorFromKey(e.nativeEvent);
    if (result.kind === "ignore") return;
    if (result.kind === "needsModifier") {
      setMessage({ text: "Include Ctrl, Alt, Shift or Win.", alert: false });
      return;
    }
    setSaving(true);
    setMessage(null);
    try {
      onSaved(await setHotkey(result.accelerator));
    } catch (err) {
      setMessage({ text: errorText(err), alert: true });
    } finally {
      setSaving(false);
      setRecording(false);
    }
  };

  const name = recording
    ? "Recording shortcut. Press the new key combination, or Escape to cancel."
    : `Global shortcut ${parts.join(" plus ")}. Press to change.`;

  return (
    <div className="recorder">
      <button
        id={id}
        type="button"
        className={`recorder-button${recording ? " is-recording" : ""}`}
        aria-label={name}
        aria-describedby={`${id}-desc`}
        onClick={() => {
          setRecording((on) => !on);
          setMessage(null);
        }}
        onKeyDown={onKeyDown}
        onBlur={() => setRecording(false)}
      >
        {recording ? <span className="recorder-prompt">{saving ? "Saving…" : "Press keys…"}</span> : <KeyCaps parts={parts} />}
      </button>
      {message ? (
        message.alert ? (
          <div role="alert" className="recorder-message is-error">
            <AlertTriangle size={13} aria-hidden="true" /> {message.text}
          </div>
        ) : (
          <div role="status" className="recorder-message">
            {message.text}
          </div>
        )
      ) : null}
    </div>
  );
}
