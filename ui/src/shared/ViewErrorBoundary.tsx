// Keeps a fault while drawing a view from blanking its window: the view's place
// shows one sentence and a Reload button, and the fault goes to the core's log.
import { Component, type ErrorInfo, type ReactNode } from "react";
import { logUiError, type ViewName } from "./api";

/** The report for the log: the error's name and message, then the components it was drawn in. */
export function faultReport(error: unknown, componentStack?: string | null): string {
  const head = error instanceof Error ? `${error.name}: ${error.message}` : String(error);
  const components = (componentStack ?? "")
    .split("\n")
    .map((line) => line.trim())
    .filter(Boolean);
  return components.length ? `${head} (${components.join(" < ")})` : head;
}

interface Props {
  view: ViewName;
  children: ReactNode;
}

export class ViewErrorBoundary extends Component<Props, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    // The window already says what to do; a report the core can't take is dropped.
    logUiError(this.props.view, faultReport(error, info.componentStack)).catch(() => {});
  }

  render() {
    if (!this.state.failed) return this.props.children;
    return (
      <main className="view-fault">
        <p role="alert">Something went wrong while showing this window.</p>
        {/* Focused at once: Enter reloads the page. */}
        <button type="button" className="btn btn-primary" autoFocus onClick={() => window.location.reload()}>
          Reload
        </button>
      </main>
    );
  }
}
