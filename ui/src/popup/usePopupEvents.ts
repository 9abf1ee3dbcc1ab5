// The popup's start-up requests and event subscriptions: app info once, settings and status
// as they change, coalesced refreshes on history changes, and the show and
// hide of the window. All are released together when the view goes away.
import { useEffect, useEffectEvent } from "react";
import * as api from "../shared/api";
import type { AppInfo, Settings, Status } from "../shared/types";

const kHistoryCoalesceMs = 30;

interface Handlers {
  setAppInfo: (info: AppInfo) => void;
  setSettings: (settings: Settings) => void;
  setStatus: (status: Status) => void;
  refresh: () => void;
  shown: (canPaste: boolean) => void;
  hidden: () => void;
}

export function usePopupEvents(handlers: Handlers) {
  const { setAppInfo, setSettings, setStatus } = handlers;
  const refresh = useEffectEvent(handlers.refresh);
  const shown = useEffectEvent(handlers.shown);
  const hidden = useEffectEvent(handlers.hidden);

  useEffect(() => {
    api.appInfo().then(setAppInfo, () => {});
    api.getSettings().then(setSettings, () => {});
    api.getStatus().then(setStatus, () => {});
    let historyTimer: number | undefined;
    const cleanup = api.unlistenAll(
      api.settingsChanged(setSettings),
      api.statusChanged(setStatus),
      api.historyChanged(() => {
        window.clearTimeout(historyTimer);
        historyTimer = window.setTimeout(() => refresh(), kHistoryCoalesceMs);
      }),
      api.popupShown((canPaste) => shown(canPaste)),
      api.popupHidden(() => hidden()),
    );
    return () => {
      window.clearTimeout(historyTimer);
      cleanup();
    };
  }, [setAppInfo, setSettings, setStatus]);
}
