// Page start-up: installs the event entry point, then loads the one view that
// this window's label asks for, as its own chunk, inside a boundary that keeps
// a fault in the view from blanking the window.
import { StrictMode, Suspense, lazy } from "react";
import { createRoot } from "react-dom/client";
import { installEmit, peltaGlobal } from "./shared/bridge";
import { ViewErrorBoundary } from "./shared/ViewErrorBoundary";
import "./shared/base.css";

installEmit();
const isPopup = peltaGlobal().label === "popup";
document.title = isPopup ? "Pelta" : "Pelta Settings";

const View = isPopup ? lazy(() => import("./popup/PopupView")) : lazy(() => import("./settings/SettingsView"));

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <ViewErrorBoundary view={isPopup ? "popup" : "settings"}>
      <Suspense fallback={null}>
        <View />
      </Suspense>
    </ViewErrorBoundary>
  </StrictMode>,
);
