// Full texts of previewed items by item key. An entry remembers the preview and
// character count it was fetched for, so a key whose item changed (an edited
// snippet, or a new copy that reuses a deleted entry's id) misses.

export const kPreviewCacheLimit = 50;

/** What a cached text was fetched for; a different stamp means a different text. */
export interface PreviewStamp {
  preview: string;
  charCount: number;
}

interface Cached extends PreviewStamp {
  text: string;
}

/** Emptied entirely once it holds more than the limit, before the next text is stored. */
export class PreviewCache {
  private readonly map = new Map<string, Cached>();

  get(key: string, stamp: PreviewStamp): string | undefined {
    const cached = this.map.get(key);
    if (!cached || cached.preview !== stamp.preview || cached.charCount !== stamp.charCount) return undefined;
    return cached.text;
  }

  set(key: string, stamp: PreviewStamp, text: string): void {
    if (this.map.size > kPreviewCacheLimit) this.map.clear();
    this.map.set(key, { preview: stamp.preview, charCount: stamp.charCount, text });
  }

  /** Forgets one item, after it was edited or deleted. */
  drop(key: string): void {
    this.map.delete(key);
  }

  get size(): number {
    return this.map.size;
  }
}
