// The popup's fixed parts: header, banner, empty states and footer.
import { AlertTriangle, Info, Pause, PanelBottom, Play, Plus, Settings as SettingsIcon, X } from "lucide-react";
import { Logo } from "../shared/Logo";
import type { Filter, Status } from "../shared/types";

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

interface HeaderProps {
  status: Status | null;
  previewOn: boolean;
  onToggleRecording: () => void;
  onTogglePreview: () => void;
  onOpenSettings: () => void;
}

export function PopupHeader({ status, previewOn, onToggleRecording, onTogglePreview, onOpenSettings }: HeaderProps) {
  let line = " ";
  let tone = "";
  if (status) {
    if (!status.consentGiven) {
      line = "Recording off";
      tone = "off";
    } else if (status.recording) {
      line = "Recording";
      tone = "on";
    } else {
      line = "Paused";
      tone = "paused";
    }
  }
  const recording = status?.recording === true;
  return (
    <header className="popup-header" data-drag-region="">
      <Logo size={32} />
      <div className="popup-title">
        <span className="popup-name">Pelta</span>
        <span className={`status-line status-${tone}`}>
          <span className="status-dot" aria-hidden="true" />
          {line}
        </span>
      </div>
      <div className="header-spacer" data-drag-region="" />
      <button
        type="button"
        className="btn btn-ghost btn-icon header-button"
        aria-label={recording ? "Pause recording" : "Resume recording"}
        title={recording ? "Pause recording" : "Resume recording"}
        onClick={onToggleRecording}
      >
        {recording ? <Pause size={16} /> : <Play size={16} />}
      </button>
      <button
        type="button"
        className="btn btn-ghost btn-icon header-button"
        aria-label="Preview"
        title="Preview pane (Ctrl+P)"
        aria-pressed={previewOn}
        onClick={onTogglePreview}
      >
        <PanelBottom size={16} />
      </button>
      <button
        type="button"
        className="btn btn-ghost btn-icon header-button"
        aria-label="Settings"
        title="Settings (Ctrl+,)"
        onClick={onOpenSettings}
      >
        <SettingsIcon size={16} />
      </button>
    </header>
  );
}

export function Banner({ banner }: { banner: BannerModel }) {
  const info = banner.tone === "info";
  const Icon = info ? Info : AlertTriangle;
  return (
    <div className={`banner banner-${banner.tone}`} role={info ? "status" : "alert"}>
      <Icon size={16} className="banner-icon" aria-hidden="true" />
      <span className="banner-text">{banner.text}</span>
      {banner.action ? (
        <button type="button" className="btn btn-outline banner-action" onClick={banner.action.run}>
          {banner.action.label}
        </button>
      ) : null}
      {banner.dismiss ? (
        <button type="button" className="btn btn-ghost btn-icon banner-dismiss" aria-label="Dismiss" title="Dismiss" onClick={banner.dismiss}>
          <X size={15} />
        </button>
      ) : null}
    </div>
  );
}

/** The status banner: the first of the status conditions that applies, with its action and dismiss. */
export function statusBanner(
  status: Status | null,
  ops: { openSettings: () => void; resume: () => void; dismissNotice: () => void; dismissUpdate: () => void },
): BannerModel | null {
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

interface EmptyProps {
  filter: Filter;
  query: string;
  saveImages: boolean;
  recording: boolean;
  onNewSnippet: () => void;
}

export function EmptyState({ filter, query, saveImages, recording, onNewSnippet }: EmptyProps) {
  const trimmed = query.trim();
  let title: string;
  let line: string | null = null;
  let newSnippet = false;
  if (filter === "images" && !trimmed) {
    if (saveImages) {
      title = "No images yet";
      line = "Copy an image, or take a screenshot with Win+Shift+S.";
    } else {
      title = "Saving images is off";
      line = "Turn on Save copied images in Settings.";
    }
  } else if (trimmed) {
    title = `No matches for “${trimmed}”`;
    if (filter === "all") line = "Try fewer words, or check Favorites and Snippets.";
  } else if (filter === "favorites") {
    title = "No favorites yet";
    line = "Press Ctrl+S on an item to keep it, even when history is cleared.";
  } else if (filter === "snippets") {
    title = "No snippets yet";
    line = "Save text you paste often, like an address or signature.";
    newSnippet = true;
  } else if (!recording) {
    title = "History is empty";
    line = "Recording is off, so new copies aren't saved.";
  } else {
    title = "Nothing copied yet";
    line = "Copy some text in any app and it will appear here.";
  }
  return (
    <div className="empty-state">
      <p className="empty-title">{title}</p>
      {line ? <p className="empty-line">{line}</p> : null}
      {newSnippet ? (
        <button type="button" className="btn btn-outline" onClick={onNewSnippet}>
          <Plus size={15} aria-hidden="true" /> New snippet
        </button>
      ) : null}
    </div>
  );
}

export function PopupFooter({ canPaste }: { canPaste: boolean }) {
  return (
    <footer className="popup-footer" id="popup-footer">
      <span className="hint">
        <kbd>↵</kbd> {canPaste ? "Paste" : "Copy"}
      </span>
      {canPaste ? (
        <span className="hint">
          <kbd>Shift</kbd>
          <kbd>↵</kbd> Copy
        </span>
      ) : null}
      <span className="hint">
        <kbd>Ctrl</kbd>
        <kbd>S</kbd> Favorite
      </span>
      <span className="hint">
        <kbd>Shift</kbd>
        <kbd>F10</kbd> More
      </span>
      <span className="hint hint-end">
        <kbd>Esc</kbd> Close
      </span>
    </footer>
  );
}
