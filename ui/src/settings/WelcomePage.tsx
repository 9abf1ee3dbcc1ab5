// The welcome page shown until the privacy notice is accepted: what Pelta
// records, where, what it skips, and the choice to start recording.
import { useEffect, useRef } from "react";
import { AlertTriangle, Database, EyeOff, HardDrive, Power, SlidersHorizontal } from "lucide-react";
import { shortcutParts } from "../shared/format";
import { KeyCaps } from "../shared/KeyCaps";
import { Logo } from "../shared/Logo";
import { DataFolder } from "./DataFolder";
import type { AppInfo } from "../shared/types";
import { whereKeptSecond } from "./settingsText";

interface Props {
  hotkey: string;
  info: AppInfo | null;
  error: string | null;
  onStart: () => void;
  onNotNow: () => void;
}

export function WelcomePage({ hotkey, info, error, onStart, onNotNow }: Props) {
  const startRef = useRef<HTMLButtonElement>(null);
  useEffect(() => startRef.current?.focus({ preventScroll: true }), []);
  const keys = <KeyCaps parts={shortcutParts(hotkey)} joiner="+" />;
  const points = [
    {
      icon: Database,
      title: "What's saved",
      text: <>Text you copy in any app. Images and formatting are kept too, so they paste back the way they looked. Files are never saved.</>,
    },
    {
      icon: HardDrive,
      title: "Where it's kept",
      text: (
        <>
          Only on this PC, in <DataFolder info={info} />. {whereKeptSecond(info?.updatesSupported ?? false)}
        </>
      ),
    },
    {
      icon: EyeOff,
      title: "What's skipped",
      text: (
        <>
          Anything an app marks as private (most password managers do), and apps you exclude. Password managers are
          excluded by default. This depends on how each app uses the clipboard, so it isn't guaranteed.
        </>
      ),
    },
    {
      icon: SlidersHorizontal,
      title: "You're in control",
      text: (
        <>
          Pause recording, delete items, or clear everything at any time. Paused means nothing is saved, and nothing is
          queued for later.
        </>
      ),
    },
    {
      icon: Power,
      title: "Starts with Windows",
      text: (
        <>
          Pelta opens quietly in the notification area when you sign in, so {keys} always works. Turn this off in
          Settings under Start Pelta when I sign in.
        </>
      ),
    },
  ];
  return (
    <main className="welcome">
      <Logo size={48} />
      <h1 className="welcome-title">Welcome to Pelta</h1>
      <p className="welcome-lead">
        Pelta remembers text you copy, so you can find and paste it again with {keys}. Before it starts, here's exactly
        what it does.
      </p>
      <div className="card welcome-card">
        {points.map(({ icon: Icon, title, text }) => (
          <div key={title} className="welcome-point">
            <span className="welcome-icon" aria-hidden="true">
              <Icon size={17} />
            </span>
            <div>
              <h2 className="welcome-point-title">{title}</h2>
              <p className="welcome-point-text">{text}</p>
            </div>
          </div>
        ))}
      </div>
      {error ? (
        <div role="alert" className="alert page-alert">
          <AlertTriangle size={15} aria-hidden="true" />
          <span>{error}</span>
        </div>
      ) : null}
      <div className="welcome-actions">
        <button ref={startRef} type="button" className="btn btn-primary btn-large" onClick={onStart}>
          Start recording
        </button>
        <button type="button" className="btn btn-outline btn-large" onClick={onNotNow}>
          Not now
        </button>
      </div>
      <p className="welcome-footnote">
        Until you choose Start recording, Pelta saves nothing. You can find it later in the notification area.
      </p>
    </main>
  );
}
