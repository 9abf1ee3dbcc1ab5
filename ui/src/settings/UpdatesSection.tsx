// The updates section: version, state of the last check or download, the
// install or check button, release notes and the automatic-check switch.
import { useEffect, useState } from "react";
import { checkForUpdates, getUpdateStatus, installUpdate, unlistenAll, updateChanged, updateProgress } from "../shared/api";
import type { UpdateProgress, UpdateStatus } from "../shared/types";
import { Row, Section, Toggle } from "./controls";
import { updateDescription } from "./settingsText";

interface Props {
  version: string;
  checkUpdates: boolean;
  onCheckUpdates: (on: boolean) => void;
}

export function UpdatesSection({ version, checkUpdates, onCheckUpdates }: Props) {
  const [update, setUpdate] = useState<UpdateStatus | null>(null);
  const [progress, setProgress] = useState<UpdateProgress | null>(null);

  useEffect(() => {
    getUpdateStatus().then(setUpdate, () => {});
    return unlistenAll(updateChanged(setUpdate), updateProgress(setProgress));
  }, []);

  const line = updateDescription(update, progress);
  const available = update?.available ?? null;
  const installing = update?.installing ?? false;
  const checking = update?.checking ?? false;

  return (
    <Section title="Updates" id="updates">
      <Row id="update-action" plainLabel label={`Pelta ${version}`} description={line.text} error={line.error}>
        {available || installing ? (
          <button
            id="update-action"
            type="button"
            className="btn btn-primary"
            disabled={installing}
            aria-describedby="update-action-desc"
            onClick={() => void installUpdate().catch(() => {})}
          >
            {installing ? "Installing…" : `Install ${available?.version ?? ""}`}
          </button>
        ) : (
          <button
            id="update-action"
            type="button"
            className="btn btn-outline"
            disabled={checking || update === null}
            aria-describedby="update-action-desc"
            onClick={() => void checkForUpdates().then(setUpdate, () => {})}
          >
            {checking ? "Checking…" : "Check now"}
          </button>
        )}
      </Row>
      {available?.notes ? <div className="release-notes selectable">{available.notes}</div> : null}
      <Row
        id="check-updates"
        label="Check for updates automatically"
        description="Once a day. Nothing is installed until you choose Install."
      >
        <Toggle id="check-updates" checked={checkUpdates} onChange={onCheckUpdates} described />
      </Row>
    </Section>
  );
}
