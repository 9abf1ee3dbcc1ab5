// The popup's fixed parts: header, banner, empty states and footer.
import { AlertTriangle, Info, Pause, PanelBottom, Play, Plus, Settings as SettingsIcon, X } from "lucide-react";
import { Logo } from "../shared/Logo";
import { noImagesHint } from "../shared/platform";
import type { AppInfo, Filter, Status } from "../shared/types";
import type { BannerModel } from "./banner";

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

interface EmptyProps {
  filter: Filter;
  query: string;
  saveImages: boolean;
  appInfo: AppInfo | null;
  recording: boolean;
  onNewSnippet: () => void;
}

export function EmptyState({ filter, query, saveImages, appInfo, recording, onNewSnippet }: EmptyProps) {
  const trimmed = query.trim();
  let title: string;
  let line: string | null = null;
  let newSnippet = false;
  if (filter === "images" && !trimmed) {
    if (saveImages) {
      title = "No images yet";
      line = noImagesHint(appInfo);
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

interface FooterProps {
  canPaste: boolean;
  /** Whether there is a selected item for Enter, Ctrl+S and Shift+F10 to act on. */
  hasItems: boolean;
  filter: Filter;
}

/** The key hints; only those that do something on the current tab and list are shown. */
export function PopupFooter({ canPaste, hasItems, filter }: FooterProps) {
  return (
    <footer className="popup-footer" id="popup-footer">
      {hasItems ? (
        <span className="hint">
          <kbd>↵</kbd> {canPaste ? "Paste" : "Copy"}
        </span>
      ) : null}
      {hasItems && canPaste ? (
        <span className="hint">
          <kbd>Shift</kbd>
          <kbd>↵</kbd> Copy
        </span>
      ) : null}
      {hasItems && filter !== "snippets" ? (
        <span className="hint">
          <kbd>Ctrl</kbd>
          <kbd>S</kbd> Favorite
        </span>
      ) : null}
      {hasItems && filter !== "images" ? (
        <span className="hint">
          <kbd>Shift</kbd>
          <kbd>F10</kbd> More
        </span>
      ) : null}
      <span className="hint hint-end">
        <kbd>Esc</kbd> Close
      </span>
    </footer>
  );
}
