// The settings window's view: loads settings, status, app info and counts,
// follows their events, and shows the welcome page until consent, then the settings page.
import { useCallback, useEffect, useState } from "react";
import * as api from "../shared/api";
import { useThemeBinding } from "../shared/theme";
import { useLatest } from "../shared/useLatest";
import type { AppInfo, Counts, Settings, Status } from "../shared/types";
import { SettingsPage } from "./SettingsPage";
import { WelcomePage } from "./WelcomePage";
import "./settings.css";

export default function SettingsView() {
  const [settings, setSettings] = useState<Settings | null>(null);
  const [status, setStatus] = useState<Status | null>(null);
  const [counts, setCounts] = useState<Counts | null>(null);
  const [info, setInfo] = useState<AppInfo | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [justConsented, setJustConsented] = useState(false);
  const settingsRef = useLatest(settings);

  useThemeBinding(settings?.theme);

  const loadSettings = useCallback(() => {
    api.getSettings().then(setSettings, (err) => setError(api.errorText(err)));
  }, []);
  const reloadCounts = useCallback(() => {
    api.getCounts().then(setCounts, () => {});
  }, []);

  useEffect(() => {
    const loadInfo = () => api.appInfo().then(setInfo, () => {});
    loadSettings();
    api.getStatus().then(setStatus, () => {});
    loadInfo();
    reloadCounts();
    // What works on this desktop can change with the status: the hotkey the
    // desktop bound, or a shortcut added to its settings.
    const onStatus = (next: Status) => {
      setStatus(next);
      loadInfo();
    };
    return api.unlistenAll(api.settingsChanged(setSettings), api.statusChanged(onStatus), api.historyChanged(reloadCounts));
  }, [loadSettings, reloadCounts]);

  const saveSetting = useCallback(
    async (change: Partial<Settings>) => {
      const current = settingsRef.current;
      if (!current) return;
      setError(null);
      const next = { ...current, ...change };
      setSettings(next);
      try {
        setSettings(await api.updateSettings(next));
      } catch (err) {
        setError(api.errorText(err));
        loadSettings();
      }
    },
    [loadSettings, settingsRef],
  );

  const toggleRecording = async (on: boolean) => {
    setError(null);
    try {
      setStatus(await api.setRecording(on));
    } catch (err) {
      setError(api.errorText(err));
    }
  };

  const start = async () => {
    setError(null);
    try {
      setStatus(await api.giveConsent());
      setJustConsented(true);
    } catch (err) {
      setError(api.errorText(err));
    }
  };

  if (!settings || !status) return <div className="settings-loading" aria-busy="true" />;
  if (!status.consentGiven) {
    return <WelcomePage hotkey={settings.hotkey} info={info} error={error} onStart={() => void start()} onNotNow={() => window.close()} />;
  }
  return (
    <SettingsPage
      settings={settings}
      status={status}
      counts={counts}
      info={info}
      error={error}
      justConsented={justConsented}
      saveSetting={(change) => void saveSetting(change)}
      toggleRecording={(on) => void toggleRecording(on)}
      replaceSettings={setSettings}
      reloadCounts={reloadCounts}
    />
  );
}
