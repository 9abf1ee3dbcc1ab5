// The history row: counts, the result of the last clear, and the
// clear-history confirmation with its "Also delete" favourites checkbox.
import { useState } from "react";
import * as AlertDialog from "@radix-ui/react-alert-dialog";
import { clearHistory, errorText } from "../shared/api";
import { countPhrase } from "../shared/format";
import type { Counts } from "../shared/types";
import { clearConfirmText, historySummary } from "./settingsText";

export function HistoryRow({ counts, reloadCounts }: { counts: Counts | null; reloadCounts: () => void }) {
  const [open, setOpen] = useState(false);
  const [includeFavorites, setIncludeFavorites] = useState(false);
  const [result, setResult] = useState<string | null>(null);

  const clear = async () => {
    try {
      const deleted = await clearHistory(includeFavorites);
      setResult(`Deleted ${countPhrase(deleted, "item")}.`);
    } catch (err) {
      setResult(errorText(err));
    }
    reloadCounts();
  };

  return (
    <div className="row-setting">
      <div className="row-setting-text">
        <span className="row-label">{historySummary(counts)}</span>
        {result ? (
          <span role="status" className="row-description">
            {result}
          </span>
        ) : null}
      </div>
      <div className="row-control">
        <AlertDialog.Root
          open={open}
          onOpenChange={(next) => {
            setOpen(next);
            if (next) setIncludeFavorites(false);
          }}
        >
          <AlertDialog.Trigger className="btn btn-outline">Clear history…</AlertDialog.Trigger>
          <AlertDialog.Portal>
            <AlertDialog.Overlay className="overlay" />
            <AlertDialog.Content className="dialog dialog-small">
              <AlertDialog.Title className="dialog-title">Clear clipboard history?</AlertDialog.Title>
              <AlertDialog.Description className="dialog-description">{clearConfirmText(counts)}</AlertDialog.Description>
              <label className="checkbox">
                <input type="checkbox" checked={includeFavorites} onChange={(e) => setIncludeFavorites(e.target.checked)} />
                Also delete {countPhrase(counts?.favorites ?? 0, "favorite")}
              </label>
              <div className="dialog-actions">
                <AlertDialog.Cancel className="btn btn-outline">Cancel</AlertDialog.Cancel>
                <AlertDialog.Action className="btn btn-destructive" onClick={() => void clear()}>
                  Clear history
                </AlertDialog.Action>
              </div>
            </AlertDialog.Content>
          </AlertDialog.Portal>
        </AlertDialog.Root>
      </div>
    </div>
  );
}
