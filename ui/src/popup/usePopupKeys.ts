// Binds the popup's keyboard table to the window: every key goes through
// `handlePopupKey` first (capture phase); releasing Alt or leaving the window
// hides the quick-key badges.
import { useEffect, useEffectEvent } from "react";
import { handlePopupKey, type KeyContext } from "./keyboard";

export function usePopupKeys(context: KeyContext) {
  const onKeyDown = useEffectEvent((e: KeyboardEvent) => handlePopupKey(e, context));
  const setQuickKeys = useEffectEvent((on: boolean) => context.setQuickKeys(on));
  useEffect(() => {
    const down = (e: KeyboardEvent) => onKeyDown(e);
    const up = (e: KeyboardEvent) => e.key === "Alt" && setQuickKeys(false);
    const blur = () => setQuickKeys(false);
    window.addEventListener("keydown", down, true);
    window.addEventListener("keyup", up, true);
    window.addEventListener("blur", blur);
    return () => {
      window.removeEventListener("keydown", down, true);
      window.removeEventListener("keyup", up, true);
      window.removeEventListener("blur", blur);
    };
  }, []);
}
