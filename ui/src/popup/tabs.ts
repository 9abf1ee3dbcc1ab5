// The popup's four tabs in order, and stepping between them with wrap-around.
import type { Filter } from "../shared/types";

export interface Tab {
  value: Filter;
  label: string;
}

export const kTabs: readonly Tab[] = [
  { value: "all", label: "All" },
  { value: "favorites", label: "Favorites" },
  { value: "snippets", label: "Snippets" },
  { value: "images", label: "Images" },
];

export function tabLabel(filter: Filter): string {
  return kTabs.find((tab) => tab.value === filter)?.label ?? kTabs[0].label;
}

/** The tab `step` places after the one at `index`, wrapping around both ends. */
export function stepTab(index: number, step: number): Tab {
  const n = kTabs.length;
  return kTabs[(((index + step) % n) + n) % n];
}
