// Whether the desktop lets Pelta type the paste keys (where that takes the
// user's consent), and "Ask again", which asks at once: the desktop's
// dialog opens while the settings window is in front, not in the middle of
// the next paste.
import { useState } from "react";
import { askPasteKeys, errorText } from "../shared/api";
import { pasteKeysText } from "../shared/platform";
import type { PasteKeysState } from "../shared/types";
import { Row } from "./controls";

/** `initial` is the state app_info reported; the row keeps its own after an "Ask again". */
export function PasteKeysRow({ initial }: { initial: PasteKeysState }) {
  const [state, setState] = useState<PasteKeysState>(initial);
  const [asking, setAsking] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const ask = () => {
    setAsking(true);
    setError(null);
    askPasteKeys()
      .then(setState, (e: unknown) => setError(errorText(e)))
      .finally(() => setAsking(false));
  };
  return (
    <Row id="paste-keys" plainLabel label="Paste keys" error={Boolean(error)} description={error ?? pasteKeysText(state)}>
      <button id="paste-keys" type="button" className="btn btn-outline" aria-describedby="paste-keys-desc" disabled={asking} onClick={ask}>
        {asking ? "Asking…" : "Ask again"}
      </button>
    </Row>
  );
}
