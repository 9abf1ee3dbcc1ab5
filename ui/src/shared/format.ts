// Formatting of times, sizes, counts and shortcuts for display and for
// accessible names. Every function is pure given its "now".

const kMinuteMs = 60_000;
const kHourMs = 3_600_000;
const kDayMs = 86_400_000;
const kMebibyte = 1_048_576;

/** Replaces every run of white space with one space and trims both ends. */
export function collapseWhitespace(text: string): string {
  return text.replace(/\s+/gu, " ").trim();
}

// Formatters are costly to build and rows format many times per render, so each is made once.
let relativeFormat: Intl.RelativeTimeFormat | undefined;
let monthDayFormat: Intl.DateTimeFormat | undefined;
let mediumDateFormat: Intl.DateTimeFormat | undefined;
let mediumDateTimeFormat: Intl.DateTimeFormat | undefined;

function startOfDay(ms: number): number {
  const d = new Date(ms);
  d.setHours(0, 0, 0, 0);
  return d.getTime();
}

/** Compact age for list rows: now, 5m, 3h, Yesterday, Mar 7, or a medium date. */
export function shortTime(time: number, now: number = Date.now()): string {
  const d = now - time;
  if (d < kMinuteMs) return "now";
  if (d < kHourMs) return `${Math.floor(d / kMinuteMs)}m`;
  const midnight = startOfDay(now);
  if (time >= midnight) return `${Math.floor(d / kHourMs)}h`;
  if (time >= midnight - kDayMs) return "Yesterday";
  const date = new Date(time);
  if (date.getFullYear() === new Date(now).getFullYear()) {
    monthDayFormat ??= new Intl.DateTimeFormat(undefined, { month: "short", day: "numeric" });
    return monthDayFormat.format(date);
  }
  mediumDateFormat ??= new Intl.DateTimeFormat(undefined, { dateStyle: "medium" });
  return mediumDateFormat.format(date);
}

/** Spoken age for accessible names: just now, 5 minutes ago, 3 hours ago, or a date and time. */
export function longTime(time: number, now: number = Date.now()): string {
  const d = now - time;
  if (d < kMinuteMs) return "just now";
  const relative = (relativeFormat ??= new Intl.RelativeTimeFormat(undefined, { numeric: "auto" }));
  if (d < kHourMs) return relative.format(-Math.floor(d / kMinuteMs), "minute");
  if (d < kDayMs) return relative.format(-Math.floor(d / kHourMs), "hour");
  return mediumDateTime(time);
}

/** The locale's medium date with a short time. */
export function mediumDateTime(time: number): string {
  mediumDateTimeFormat ??= new Intl.DateTimeFormat(undefined, { dateStyle: "medium", timeStyle: "short" });
  return mediumDateTimeFormat.format(time);
}

/** "12 lines · 1.2k chars", or null when the item is one short line. */
export function sizeSummary(chars: number, lines: number): string | null {
  const parts: string[] = [];
  if (lines > 1) parts.push(`${lines.toLocaleString()} lines`);
  if (chars >= 1000) {
    const k = chars / 1000;
    parts.push(`${chars < 10_000 ? k.toFixed(1) : k.toFixed(0)}k chars`);
  }
  return parts.length ? parts.join(" · ") : null;
}

const kModifierNames: Record<string, string> = {
  commandorcontrol: "Ctrl",
  cmdorctrl: "Ctrl",
  control: "Ctrl",
  ctrl: "Ctrl",
  super: "Win",
  meta: "Win",
  win: "Win",
  command: "Win",
  cmd: "Win",
  alt: "Alt",
  option: "Alt",
};

/** Display parts of an accelerator: "CommandOrControl+Shift+V" gives Ctrl, Shift, V. */
export function shortcutParts(accelerator: string): string[] {
  return accelerator
    .split("+")
    .map((part) => part.trim())
    .filter((part) => part.length > 0)
    .map((part) => {
      const named = kModifierNames[part.toLowerCase()];
      if (named) return named;
      const key = /^Key([A-Z])$/.exec(part);
      if (key) return key[1];
      const digit = /^Digit([0-9])$/.exec(part);
      if (digit) return digit[1];
      return part;
    });
}

/** "1 item", "2 items", "1,204 favorites". */
export function countPhrase(n: number, word: string): string {
  return `${n.toLocaleString()} ${word}${n === 1 ? "" : "s"}`;
}

/** "12 KB" or "3.4 MB"; null when the size is unknown or zero. */
export function byteSize(bytes: number | null | undefined): string | null {
  if (!bytes) return null;
  if (bytes < kMebibyte) return `${Math.max(1, Math.round(bytes / 1024))} KB`;
  return `${(bytes / kMebibyte).toFixed(1)} MB`;
}
