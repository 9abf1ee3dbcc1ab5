// How a result item is presented: its kind, badges, labels, application
// names, sizes and the accessible names of rows and tiles.
import { byteSize, collapseWhitespace, longTime } from "../shared/format";
import type { EntryItem, ResultItem } from "../shared/types";
import { isSecret, maskedText } from "./SecretText";

export type ItemKind = "snippet" | "image" | "color" | "link" | "command" | "code" | "text";

export const kKindLabels: Record<ItemKind, string> = {
  snippet: "Snippet",
  image: "Image",
  link: "Link",
  color: "Colour",
  command: "Command",
  code: "Code",
  text: "Text",
};

const kCommandWords = [
  "git", "npm", "npx", "pnpm", "yarn", "node", "python", "py", "pip", "cargo", "rustup", "kubectl",
  "docker", "helm", "az", "aws", "gcloud", "ssh", "scp", "curl", "wget", "winget", "choco", "scoop",
  "cd", "ls", "dir", "mkdir", "rm", "del", "copy", "move", "set", "export", "sudo", "apt", "brew",
  "psql", "mysql", "pwsh", "powershell", "cmd", "dotnet", "go", "java", "mvn", "gradle",
];

const kColorPattern = /^#(?:[0-9a-f]{3}|[0-9a-f]{6}|[0-9a-f]{8})$/i;
const kLinkPattern = /^(?:https?:\/\/|www\.)\S*$/i;
const kCommandPattern = new RegExp(`^\\s*(?:${kCommandWords.join("|")})\\s`, "i");
const kSqlPattern =
  /^\s*(?:select|insert\s+into|update|delete\s+from|with|create\s+table|create\s+index|create\s+view|alter\s+table|drop\s+table)\b/i;
const kCodeLineEnd = /[{};] *\r?$/m;
const kCodeLineStart =
  /^\s*(?:(?:const|let|var|function|import|export|class|def|fn|pub|public|private|return)\b|if *\(|for *\(|#include|using )/m;
const kJsonPattern = /^[[{]\s*"/;

export function isImage(item: ResultItem): item is EntryItem {
  return item.kind === "entry" && item.contentType === "image";
}

const kKindCache = new WeakMap<ResultItem, ItemKind>();

/** The kind decides the row's icon, font and preview presentation. */
export function itemKind(item: ResultItem): ItemKind {
  let kind = kKindCache.get(item);
  if (kind === undefined) {
    kind = detectKind(item);
    kKindCache.set(item, kind);
  }
  return kind;
}

function detectKind(item: ResultItem): ItemKind {
  if (item.kind === "snippet") return "snippet";
  if (item.contentType === "image") return "image";
  // A secret's preview is only its last characters: nothing to judge by.
  if (item.secretKind) return "text";
  const text = item.preview.trim();
  if (kColorPattern.test(text)) return "color";
  if (kLinkPattern.test(text)) return "link";
  if (kCommandPattern.test(text) && item.lineCount <= 3) return "command";
  if (kSqlPattern.test(text) || kCodeLineEnd.test(text) || kCodeLineStart.test(text)) return "code";
  return "text";
}

/** "SQL" or "JSON" for code items that look like one, else null. */
export function codeBadge(item: ResultItem): "SQL" | "JSON" | null {
  if (itemKind(item) !== "code") return null;
  const text = item.preview.trim();
  if (kSqlPattern.test(text)) return "SQL";
  if (kJsonPattern.test(text)) return "JSON";
  return null;
}

const kAppNames: Record<string, string> = {
  chrome: "Chrome",
  msedge: "Edge",
  firefox: "Firefox",
  brave: "Brave",
  code: "VS Code",
  "code - insiders": "VS Code",
  devenv: "Visual Studio",
  windowsterminal: "Terminal",
  wt: "Terminal",
  powershell: "PowerShell",
  pwsh: "PowerShell",
  cmd: "Command Prompt",
  notepad: "Notepad",
  "notepad++": "Notepad++",
  mspaint: "Paint",
  explorer: "File Explorer",
  winword: "Word",
  excel: "Excel",
  powerpnt: "PowerPoint",
  outlook: "Outlook",
  olk: "Outlook",
  "ms-teams": "Teams",
  teams: "Teams",
  slack: "Slack",
  discord: "Discord",
  figma: "Figma",
  obsidian: "Obsidian",
  notion: "Notion",
  snippingtool: "Snipping Tool",
  screenclippinghost: "Snipping Tool",
};

const kScreenshotApps = new Set(["snippingtool", "screenclippinghost", "screensketch", "sharex", "greenshot", "lightshot"]);

function bareAppName(sourceApp: string): string {
  return sourceApp.replace(/\.exe$/i, "").toLowerCase();
}

/** Friendly name of the application an entry came from, or null. */
export function appDisplayName(sourceApp: string | null | undefined): string | null {
  if (!sourceApp) return null;
  const bare = bareAppName(sourceApp);
  const known = kAppNames[bare];
  if (known) return known;
  return bare.charAt(0).toUpperCase() + bare.slice(1);
}

/** "Screenshot" for images from screen-capture tools, otherwise "Image". */
export function imageLabel(item: EntryItem): string {
  return item.sourceApp && kScreenshotApps.has(bareAppName(item.sourceApp)) ? "Screenshot" : "Image";
}

/** "1920 × 1080" when both sides are known and non-zero. */
export function dimensions(item: EntryItem): string | null {
  return item.width && item.height ? `${item.width} × ${item.height}` : null;
}

export { byteSize };

const kNameTextLimit = 160;

function spokenText(item: ResultItem): string {
  if (isSecret(item)) return `${maskedText(item)}, hidden`;
  const text = collapseWhitespace(item.preview);
  return text ? text.slice(0, kNameTextLimit) : "(whitespace)";
}

/** The accessible name of a list row. */
export function rowAccessibleName(item: ResultItem, now: number = Date.now()): string {
  if (item.kind === "snippet") return `Snippet ${collapseWhitespace(item.name)}: ${spokenText(item)}`;
  const parts: string[] = [];
  const image = item.contentType === "image";
  parts.push(image ? `${imageLabel(item)}, ${item.width ?? 0} by ${item.height ?? 0} pixels` : spokenText(item));
  if (item.formatted && !image) parts.push("formatted");
  if (item.favorite) parts.push("favorite");
  parts.push(`copied ${longTime(item.lastUsedAt, now)}`);
  const app = appDisplayName(item.sourceApp);
  if (app) parts.push(`from ${app}`);
  if (item.lineCount > 1) parts.push(`${item.lineCount} lines`);
  return parts.join(", ");
}

/** The accessible name of a tile in the image grid. */
export function tileAccessibleName(item: EntryItem, now: number = Date.now()): string {
  let name = `${imageLabel(item)}, ${item.width ?? 0} by ${item.height ?? 0} pixels`;
  const app = appDisplayName(item.sourceApp);
  if (app) name += `, from ${app}`;
  name += `, copied ${longTime(item.lastUsedAt, now)}`;
  if (item.favorite) name += ", favorite";
  return name;
}

/** Items arrive as new objects on every page; equal content needs no new render. */
export function sameItem(a: ResultItem, b: ResultItem): boolean {
  if (a === b) return true;
  const keys = Object.keys(a) as (keyof ResultItem)[];
  return keys.length === Object.keys(b).length && keys.every((k) => a[k] === b[k]);
}
