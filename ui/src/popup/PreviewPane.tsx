// The preview pane under the list: the selected item's full text (fetched after
// a short settle and cached), its image or formatted rendering, and a column of facts.
import { useEffect, useRef, useState } from "react";
import { getEntryText, getSnippet, mediaUrl } from "../shared/api";
import { shortTime, sizeSummary } from "../shared/format";
import { itemKey, type ResultItem } from "../shared/types";
import { appDisplayName, byteSize, dimensions, imageLabel, itemKind, kKindLabels } from "./items";
import { SecretPreview, isSecret, kSecretLabels } from "./SecretText";

export const kPreviewSettleMs = 60;
export const kPreviewMaxChars = 4000;
export const kPreviewCacheLimit = 50;

/** Full texts by item key; emptied entirely once it holds more than the limit. */
export class PreviewCache {
  private readonly map = new Map<string, string>();
  get(key: string): string | undefined {
    return this.map.get(key);
  }
  set(key: string, text: string): void {
    if (this.map.size > kPreviewCacheLimit) this.map.clear();
    this.map.set(key, text);
  }
  get size(): number {
    return this.map.size;
  }
}

function useFullText(item: ResultItem | null, cache: PreviewCache): { key: string; text: string } | null {
  const key = item ? itemKey(item) : null;
  const [shown, setShown] = useState<{ key: string; text: string } | null>(null);
  const currentKey = useRef(key);
  currentKey.current = key;

  useEffect(() => {
    if (!item || !key) return;
    // A secret's text is fetched only when the user asks to see it.
    const wantsText = item.kind === "snippet" || (item.contentType !== "image" && !item.secretKind);
    if (!wantsText) return;
    const cached = cache.get(key);
    if (cached !== undefined) {
      setShown({ key, text: cached });
      return;
    }
    const timer = window.setTimeout(async () => {
      try {
        const full = item.kind === "snippet" ? (await getSnippet(item.id)).content : await getEntryText(item.id);
        const text = full.slice(0, kPreviewMaxChars);
        cache.set(key, text);
        if (currentKey.current === key) setShown({ key, text });
      } catch {
        // The row's own preview stays on show.
      }
    }, kPreviewSettleMs);
    return () => window.clearTimeout(timer);
    // The item's identity is its key; a refreshed copy of the same item needs no new fetch.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key, cache]);

  if (!item || !key) return null;
  if (shown && shown.key === key) return shown;
  return { key, text: item.preview };
}

function Facts({ item }: { item: ResultItem }) {
  const kind = itemKind(item);
  let title: string;
  const details: string[] = [];
  let hint: string;
  if (item.kind === "snippet") {
    title = item.name;
    details.push("Snippet");
    hint = "Snippets are never cleared with history.";
  } else if (kind === "image") {
    title = imageLabel(item);
    const dims = dimensions(item);
    details.push(dims ? `PNG · ${dims}` : "PNG");
    const bytes = byteSize(item.byteSize);
    if (bytes) details.push(bytes);
    hint = "Pastes as an image.";
  } else if (isSecret(item)) {
    title = kSecretLabels[item.secretKind];
    details.push(sizeSummary(item.charCount, item.lineCount) ?? `${item.charCount.toLocaleString()} characters`);
    hint = "Hidden until you choose Show. Pastes the real text.";
  } else {
    title = item.formatted ? "Formatted text" : kKindLabels[kind];
    details.push(sizeSummary(item.charCount, item.lineCount) ?? `${item.charCount.toLocaleString()} characters`);
    hint = item.formatted ? "Pastes with its formatting. For plain text, use Paste as." : "Pastes as plain text.";
  }
  if (item.kind === "entry") {
    const app = appDisplayName(item.sourceApp);
    details.push([app, shortTime(item.lastUsedAt)].filter(Boolean).join(" · "));
  }
  return (
    <div className="preview-facts">
      <span className="preview-eyebrow">Preview</span>
      <span className="preview-title">{title}</span>
      {details.map((line, i) => (
        <span key={i} className="preview-detail">
          {line}
        </span>
      ))}
      <span className="preview-spacer" />
      <span className="preview-hint">{hint}</span>
    </div>
  );
}

export function PreviewPane({ item, cache }: { item: ResultItem | null; cache: PreviewCache }) {
  const full = useFullText(item, cache);
  if (!item) {
    return (
      <section className="preview preview-empty" aria-label="Preview">
        <span>Nothing selected</span>
      </section>
    );
  }
  const kind = itemKind(item);
  let body: React.ReactNode;
  if (isSecret(item)) {
    // Never the formatted rendering: that would show the secret.
    body = <SecretPreview item={item} />;
  } else if (item.kind === "entry" && kind === "image") {
    body = <img className="preview-image" src={mediaUrl("image", item.id)} alt={`${imageLabel(item)} preview`} />;
  } else if (item.kind === "entry" && item.formatted && item.contentType === "text" && item.hasHtml) {
    body = (
      <iframe
        className="preview-frame"
        title="Formatted text preview"
        src={mediaUrl("html", item.id)}
        sandbox=""
        tabIndex={-1}
      />
    );
  } else {
    body = (
      <div tabIndex={0} className={`preview-text selectable${kind === "code" || kind === "command" ? " mono" : ""}`}>
        {full?.text ?? item.preview}
      </div>
    );
  }
  return (
    <section className="preview" aria-label="Preview">
      <div className="preview-body">{body}</div>
      <Facts item={item} />
    </section>
  );
}
