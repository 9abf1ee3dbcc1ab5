// What the popup's banner says: the transient message model, the status
// banner chosen from the status record, and the copied-but-not-pasted text.
import type { Status } from "../shared/types";

export type BannerTone = "info" | "warning" | "error";

export interface BannerAction {
  label: string;
  run: () => void;
}

export interface BannerModel {
  tone: BannerTone;
  text: string;
  action?: BannerAction;
  dismiss?: () => void;
}

export interface StatusBannerOps {
  openSettings: () => void;
  resume: () => void;
  dismissNotice: () => void;
  dismissUpdate: () => void;
}

/** The status banner: the first of the status conditions that applies, with its action and dismiss. */
export function statusBanner(status: Status | null, ops: StatusBannerOps): BannerModel | null {
  if (!status) return null;
  let tone: BannerTone;
  let text: string;
  if (!status.monitorOk) {
    tone = "error";
    text = "Clipboard monitoring is unavailable. Pelta is retrying.";
  } else if (status.hotkeyError) {
    tone = "warning";
    text = status.hotkeyError;
  } else if (!status.consentGiven) {
    tone = "info";
    text = "Recording is off until you review the privacy notice.";
  } else if (!status.recording) {
    tone = "warning";
    text = "Recording is paused. New copies aren't saved.";
  } else if (status.notice) {
    tone = "info";
    text = status.notice;
  } else if (status.updateAvailable) {
    tone = "info";
    text = `Pelta ${status.updateAvailable} is available.`;
  } else {
    return null;
  }
  let action: BannerAction | undefined;
  if (!status.consentGiven) action = { label: "Set up", run: ops.openSettings };
  else if (!status.recording) action = { label: "Resume", run: ops.resume };
  else if (!status.notice && status.updateAvailable) action = { label: "Install…", run: ops.openSettings };
  let dismiss: (() => void) | undefined;
  if (status.notice) dismiss = ops.dismissNotice;
  else if (status.updateAvailable) dismiss = ops.dismissUpdate;
  return { tone, text, action, dismiss };
}

/**
 * The warning after a copy that could not be pasted; a missing reason leaves no gap. `pasteKeys` are the keys
 * that paste in the target (Ctrl+Shift+V in a terminal); null when none does, and the reason says how.
 */
export function copiedOnlyText(reason: string | null | undefined, pasteKeys: string | null = "Ctrl+V"): string {
  const hint = pasteKeys ? `Press ${pasteKeys} to paste it yourself.` : "";
  return ["Copied, but not pasted.", reason?.trim(), hint].filter(Boolean).join(" ");
}
