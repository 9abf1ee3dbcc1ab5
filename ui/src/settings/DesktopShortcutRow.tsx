// The shortcut in the desktop's own settings (GNOME without a shortcut
// portal): whether Pelta's is there, and the buttons that add or remove it.
// Nothing is written until the user presses one.
import { useEffect, useState } from "react";
import { addDesktopShortcut, errorText, getDesktopShortcut, removeDesktopShortcut } from "../shared/api";
import type { DesktopShortcut } from "../shared/types";
import { Row } from "./controls";

export function desktopShortcutText(shortcut: DesktopShortcut): string {
  if (!shortcut.available) return `${shortcut.reason}. Bind “pelta --show-popup” in the desktop's keyboard settings.`;
  if (shortcut.installed) return `GNOME runs Pelta with ${shortcut.binding}. It follows the shortcut above.`;
  return "GNOME lets no app set a shortcut itself. Add a custom keyboard shortcut to GNOME's settings that opens Pelta with the shortcut above.";
}

export function DesktopShortcutRow() {
  const [shortcut, setShortcut] = useState<DesktopShortcut | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    getDesktopShortcut().then(setShortcut, () => setShortcut(null));
  }, []);
  if (!shortcut) return null;
  const run = (action: () => Promise<DesktopShortcut>) => {
    setBusy(true);
    setError(null);
    action()
      .then(setShortcut, (err) => setError(errorText(err)))
      .finally(() => setBusy(false));
  };
  return (
    <Row id="desktop-shortcut" plainLabel label="GNOME shortcut" error={Boolean(error)} description={error ?? desktopShortcutText(shortcut)}>
      {shortcut.available && !shortcut.installed ? (
        <button id="desktop-shortcut" type="button" className="btn btn-outline" aria-describedby="desktop-shortcut-desc" disabled={busy} onClick={() => run(addDesktopShortcut)}>
          Add GNOME shortcut
        </button>
      ) : null}
      {shortcut.installed ? (
        <button id="desktop-shortcut" type="button" className="btn btn-outline" aria-describedby="desktop-shortcut-desc" disabled={busy} onClick={() => run(removeDesktopShortcut)}>
          Remove GNOME shortcut
        </button>
      ) : null}
    </Row>
  );
}
