// The arithmetic of the virtual result list: which lines (rows, or rows of
// tiles) to render for a scroll position, and where to scroll to reveal one.

/** Lines rendered beyond each edge of the viewport, so short scrolls show ready rows. */
export const kOverscanLines = 6;

export interface LineRange {
  first: number;
  /** One past the last line to render. */
  end: number;
}

/**
 * The lines that intersect the viewport plus the overscan, clamped to the list.
 * `offset` is the space above the first line (the list's top padding).
 */
export function visibleLines(
  scrollTop: number,
  viewport: number,
  lineHeight: number,
  lineCount: number,
  offset = 0,
  overscan = kOverscanLines,
): LineRange {
  if (lineCount <= 0 || lineHeight <= 0) return { first: 0, end: 0 };
  const top = Math.max(0, scrollTop - offset);
  const first = Math.max(0, Math.floor(top / lineHeight) - overscan);
  const end = Math.min(lineCount, Math.ceil((top + Math.max(viewport, 0)) / lineHeight) + overscan);
  return { first: Math.min(first, lineCount), end: Math.max(end, Math.min(first, lineCount)) };
}

/**
 * The scroll position that brings a line fully into view by the nearest edge,
 * or null when it is in view already.
 */
export function revealLine(
  line: number,
  scrollTop: number,
  viewport: number,
  lineHeight: number,
  offset = 0,
): number | null {
  const top = offset + line * lineHeight;
  const bottom = top + lineHeight;
  if (top < scrollTop) return line === 0 ? 0 : top;
  // Whole pixels: the browser keeps the scroll offset whole, and a rounded-down one would cut the line.
  if (bottom > scrollTop + viewport) return Math.ceil(bottom - viewport);
  return null;
}

export const sameRange = (a: LineRange, b: LineRange) => a.first === b.first && a.end === b.end;
