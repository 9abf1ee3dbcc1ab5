// The preview pane under the list: the selected item's full text (fetched after
// a short settle and cached), its image or formatted rendering, and a column of facts.
import { useEffect, useState } from "react";
import { getEntryText, getSnippet, htmlPreviewAllowed, mediaUrl } from "../shared/api";
import { shortTime, sizeSummary } from "../shared/format";
import { itemKey, type ResultItem } from "../shared/types";
import { appDisplayName, byteSize, dimensions, imageLabel, itemKind, kKindLabels } from "./items";
import { SecretPreview, isSecret, kSecretLabels } from "./SecretText";
import type { PreviewCache } from "./previewCache";

export const kPreviewSettleMs = 60;
export const kPreviewMaxChars = 4000;

interface Fetched {
  key: string;
  preview: string;
  charCount: number;
  revision: number;
  text: string;
}

/**
 * The text to show for an item: the cached full text at once, else the full
 * text fetched after the selection settles, else the row's own preview.
 * `revision` changes when a cached text was dropped, which asks for it again.
 */
function useFullText(item: ResultItem | null, cache: PreviewCache, revision: number): string | null {
  const key = item ? itemKey(item) : null;
  const id = item?.id ?? 0;
  const snippet = item?.kind === "snippet";
  const preview = item?.preview ?? "";
  const charCount = item?.charCount ?? 0;
  // A secret's text is fetched only when the user asks to see it.
  const wantsText =
    item !== null && (item.kind === "snippet" || (item.contentType !== "image" && !item.secretKind));
  const [fetched, setFetched] = useState<Fetched | null>(null);
  const cached = key && wantsText ? cache.get(key, { preview, charCount }) : undefined;

  useEffect(() => {
    if (!key || !wantsText || cache.get(key, { preview, charCount }) !== undefined) return;
    let current = true;
    const timer = window.setTimeout(async () => {
      try {
        const full = snippet ? (await getSnippet(id)).content : await getEntryText(id);
        const text = full.slice(0, kPreviewMaxChars);
        cache.set(key, { preview, charCount }, text);
        if (current) setFetched({ key, preview, charCount, revision, text });
      } catch {
        // The row's own preview stays on show.
      }
    }, kPreviewSettleMs);
    return () => {
      current = false;
      window.clearTimeout(timer);
    };
  }, [key, id, snippet, preview, charCount, wantsText, revision, cache]);

  if (!item) return null;
  if (cached !== undefined) return cached;
  const f = fetched;
  if (f && f.key === key && f.preview === preview && f.charCount === charCount && f.revision === revision) return f.text;
  return item.preview;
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

interface PaneProps {
  item: ResultItem | null;
  cache: PreviewCache;
  revision: number;
}

export function PreviewPane({ item, cache, revision }: PaneProps) {
  const text = useFullText(item, cache, revision);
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
  } else if (item.kind === "entry" && item.formatted && item.contentType === "text" && item.hasHtml && htmlPreviewAllowed()) {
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
        {text ?? item.preview}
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
