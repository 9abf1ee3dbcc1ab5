// The settings page: every field of the settings record, recording, the
// shortcut, history, excluded apps, appearance, updates and privacy.
import { useEffect, useRef } from "react";
import { AlertTriangle, ShieldCheck } from "lucide-react";
import { quitApp } from "../shared/api";
import { onWindows } from "../shared/platform";
import { shortcutParts } from "../shared/format";
import { sessionLine } from "../shared/platform";
import { KeyCaps } from "../shared/KeyCaps";
import { Logo } from "../shared/Logo";
import type { AppInfo, Counts, SecretHandling, Settings, Status, Theme } from "../shared/types";
import { Row, Section, SelectBox, Toggle } from "./controls";
import { ExcludedApps } from "./ExcludedApps";
import { PasteKeysRow } from "./PasteKeysRow";
import { TerminalApps } from "./TerminalApps";
import { HistoryRow } from "./HistoryRow";
import { ShortcutRecorder } from "./ShortcutRecorder";
import { UpdatesSection } from "./UpdatesSection";
import { DataFolder } from "./DataFolder";
import { DesktopShortcutRow } from "./DesktopShortcutRow";
import {
  accountName,
  deviceName,
  kRetentionOptions,
  kSecretHandlingOptions,
  maxEntriesOptions,
  maxImagesOptions,
  privacyIntro,
  privacyKept,
  secretLifetimeOptions,
  themeOptions,
} from "./settingsText";

const kNoTrayText = "No tray on this desktop: open Pelta with the hotkey; quit from Settings";

interface Props {
  settings: Settings;
  status: Status;
  counts: Counts | null;
  info: AppInfo | null;
  error: string | null;
  justConsented: boolean;
  saveSetting: (change: Partial<Settings>) => void;
  toggleRecording: (on: boolean) => void;
  replaceSettings: (settings: Settings) => void;
  reloadCounts: () => void;
}

export function SettingsPage(props: Props) {
  const { settings, status, counts, info, error, saveSetting } = props;
  const keys = <KeyCaps parts={shortcutParts(settings.hotkey)} joiner="+" />;
  const updatesSupported = info?.updatesSupported ?? false;
  // Arriving here from "Start recording", whose button is gone: the focus goes to the page heading.
  const headingRef = useRef<HTMLHeadingElement>(null);
  const justConsented = props.justConsented;
  useEffect(() => {
    if (justConsented) headingRef.current?.focus();
  }, [justConsented]);
  return (
    <main className="settings">
      <header className="settings-header">
        <Logo size={40} />
        <div>
          <h1 className="settings-title" ref={headingRef} tabIndex={-1}>
            Settings
          </h1>
          <p className="settings-lead">Press {keys} in any app to open your clipboard history.</p>
        </div>
      </header>
      {props.justConsented ? (
        <p className="consent-note" role="status">
          Recording is on. Copy something, then press {keys} to find it.
        </p>
      ) : null}
      {error ? (
        <div role="alert" className="alert page-alert">
          <AlertTriangle size={15} aria-hidden="true" />
          <span>{error}</span>
        </div>
      ) : null}
      {status.trayMissing ? (
        <div role="status" className="alert page-alert is-warning">
          <AlertTriangle size={15} aria-hidden="true" />
          <span>{kNoTrayText}</span>
        </div>
      ) : null}

      <Section title="Recording" id="recording">
        <Row
          id="recording-switch"
          label="Save copied text"
          description={
            status.recording
              ? `Text you copy is saved to your history on ${deviceName(info)}.`
              : "Paused. Nothing you copy is saved, and nothing is queued for later."
          }
        >
          <Toggle id="recording-switch" checked={status.recording} onChange={props.toggleRecording} described />
        </Row>
        {!status.monitorOk ? (
          <div role="alert" className="alert row-alert">
            <AlertTriangle size={15} aria-hidden="true" />
            <span>Clipboard monitoring is unavailable right now. Pelta retries automatically.</span>
          </div>
        ) : null}
      </Section>

      <Section title="Shortcut" id="shortcut">
        <Row
          id="hotkey"
          label="Open Pelta"
          error={Boolean(status.hotkeyError)}
          description={status.hotkeyError || "Works from any app. Choose a combination other apps don't use."}
        >
          <ShortcutRecorder id="hotkey" hotkey={settings.hotkey} onSaved={props.replaceSettings} />
        </Row>
        <DesktopShortcutRow />
        {info?.desktop ? (
          <Row id="desktop-session" label="This desktop" plainLabel description={sessionLine(info) || undefined}>
            <span className="row-value">{info.desktop}</span>
          </Row>
        ) : null}
        {info?.pasteKeys ? <PasteKeysRow key={info.pasteKeys} initial={info.pasteKeys} /> : null}
      </Section>

      <Section title="History" id="history">
        <Row
          id="max-entries"
          label="Maximum items"
          description="The oldest items are removed beyond this number. Favorites don't count and are never removed."
        >
          <SelectBox
            id="max-entries"
            described
            value={String(settings.maxEntries)}
            options={maxEntriesOptions(settings.maxEntries)}
            onChange={(v) => saveSetting({ maxEntries: Number(v) })}
          />
        </Row>
        <Row
          id="retention"
          label="Keep items for"
          description="Items you haven't copied or pasted in this long are removed. Favorites are kept."
        >
          <SelectBox
            id="retention"
            described
            value={String(settings.retentionDays)}
            options={kRetentionOptions}
            onChange={(v) => saveSetting({ retentionDays: Number(v) })}
          />
        </Row>
        <Row
          id="secret-handling"
          label="Sensitive content"
          description="Passwords, keys, tokens and card numbers are recognised when copied and shown hidden in the list."
          stacked
        >
          <SelectBox
            id="secret-handling"
            described
            value={settings.secretHandling}
            options={kSecretHandlingOptions}
            onChange={(v) => saveSetting({ secretHandling: v as SecretHandling })}
          />
          {settings.secretHandling === "expire" ? (
            <SelectBox
              id="secret-lifetime"
              label="Keep sensitive content for"
              value={String(settings.secretLifetimeMinutes)}
              options={secretLifetimeOptions(settings.secretLifetimeMinutes)}
              onChange={(v) => saveSetting({ secretLifetimeMinutes: Number(v) })}
            />
          ) : null}
        </Row>
        <Row id="show-times" label="Show times in the list">
          <Toggle id="show-times" checked={settings.showTimestamps} onChange={(on) => saveSetting({ showTimestamps: on })} />
        </Row>
        <HistoryRow counts={counts} reloadCounts={props.reloadCounts} />
      </Section>

      <Section title="Images and formatting" id="images">
        <Row
          id="save-images"
          label="Save copied images"
          description="Screenshots and copied images, up to 20 MB each. They follow the same pause, exclusions and retention as text."
        >
          <Toggle id="save-images" described checked={settings.saveImages} onChange={(on) => saveSetting({ saveImages: on })} />
        </Row>
        <Row
          id="keep-formatting"
          label="Keep formatting"
          description="Bold, links and tables from Word, Outlook and browsers paste back formatted. Paste as plain text from the item menu."
        >
          <Toggle
            id="keep-formatting"
            described
            checked={settings.keepFormatting}
            onChange={(on) => saveSetting({ keepFormatting: on })}
          />
        </Row>
        <Row id="max-images" label="Images to keep" description="Older images are removed first. Favorites are never removed.">
          <SelectBox
            id="max-images"
            described
            value={String(settings.maxImages)}
            options={maxImagesOptions(settings.maxImages)}
            onChange={(v) => saveSetting({ maxImages: Number(v) })}
          />
        </Row>
      </Section>

      <Section title="Excluded apps" id="excluded">
        <ExcludedApps apps={settings.excludedApps} onChange={(apps) => saveSetting({ excludedApps: apps })} />
      </Section>

      <Section title="Terminal apps" id="terminals">
        <TerminalApps
          names={settings.terminalApps}
          onChange={(names) => saveSetting({ terminalApps: names })}
        />
      </Section>

      <Section title="Appearance and startup" id="appearance">
        <Row id="theme" label="Theme">
          <SelectBox
            id="theme"
            value={settings.theme}
            options={themeOptions(info)}
            onChange={(v) => saveSetting({ theme: v as Theme })}
          />
        </Row>
        <Row
          id="show-preview"
          label="Show the preview pane"
          description="A larger view of the selected item under the list. Ctrl+P in the popup also toggles it."
        >
          <Toggle id="show-preview" described checked={settings.showPreview} onChange={(on) => saveSetting({ showPreview: on })} />
        </Row>
        <Row id="launch" label="Start Pelta when I sign in" description="Starts quietly in the notification area.">
          <Toggle id="launch" described checked={settings.launchAtStartup} onChange={(on) => saveSetting({ launchAtStartup: on })} />
        </Row>
        {info && !onWindows(info) ? (
          <Row id="quit" plainLabel label="Quit Pelta" description="Nothing you copy is saved until Pelta starts again.">
            <button id="quit" type="button" className="btn btn-outline" aria-describedby="quit-desc" onClick={() => void quitApp().catch(() => {})}>
              Quit Pelta
            </button>
          </Row>
        ) : null}
      </Section>

      {updatesSupported && info ? (
        <UpdatesSection
          version={info.version}
          checkUpdates={settings.checkUpdates}
          onCheckUpdates={(on) => saveSetting({ checkUpdates: on })}
        />
      ) : null}

      <Section title="Privacy" id="privacy">
        <div className="privacy">
          <ShieldCheck size={22} className="privacy-icon" aria-hidden="true" />
          <div className="privacy-text">
            <p>{privacyIntro(updatesSupported, deviceName(info))}</p>
            <p>
              History is stored unencrypted in <DataFolder info={info} />, protected by your {accountName(info)}.
            </p>
            <p>{privacyKept(info?.version ?? null, settings.saveImages, settings.keepFormatting)}</p>
          </div>
        </div>
      </Section>
    </main>
  );
}
