// Light and dark theming: the "dark" class on the root element, bound to the
// theme setting and, for "system", to the live colour-scheme preference.
import { useEffect } from "react";
import type { Theme } from "./types";

const kDarkQuery = "(prefers-color-scheme: dark)";

/** Makes the page dark for "dark", or for "system" while the system prefers dark. */
export function applyTheme(theme: Theme, root: HTMLElement = document.documentElement): void {
  const dark = theme === "dark" || (theme === "system" && window.matchMedia(kDarkQuery).matches);
  root.classList.toggle("dark", dark);
}

/**
 * Applies `theme` now and whenever it changes; while it is "system", also
 * follows changes of the system preference until the theme or view changes.
 */
export function useThemeBinding(theme: Theme | undefined): void {
  const effective: Theme = theme ?? "system";
  useEffect(() => {
    applyTheme(effective);
    if (effective !== "system") return;
    const media = window.matchMedia(kDarkQuery);
    const follow = () => applyTheme("system");
    media.addEventListener("change", follow);
    return () => media.removeEventListener("change", follow);
  }, [effective]);
}
