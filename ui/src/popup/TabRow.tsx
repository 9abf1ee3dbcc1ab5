// The tab row: a radio group of the four tabs with roving focus, and the
// "New snippet" button on the Snippets tab.
import { memo, type KeyboardEvent } from "react";
import { Plus } from "lucide-react";
import type { Filter } from "../shared/types";
import { kTabs, stepTab } from "./tabs";

interface Props {
  filter: Filter;
  onSelect: (filter: Filter, how: "click" | "arrow") => void;
  onNewSnippet: () => void;
}

export const TabRow = memo(function TabRow({ filter, onSelect, onNewSnippet }: Props) {
  const onTabKey = (e: KeyboardEvent, index: number) => {
    if (e.key !== "ArrowRight" && e.key !== "ArrowLeft") return;
    e.preventDefault();
    const next = stepTab(index, e.key === "ArrowRight" ? 1 : -1);
    onSelect(next.value, "arrow");
    document.getElementById(`tab-${next.value}`)?.focus();
  };
  return (
    <div className="tab-row">
      <div role="radiogroup" aria-label="Show" className="tabs">
        {kTabs.map((tab, i) => (
          <button
            key={tab.value}
            id={`tab-${tab.value}`}
            type="button"
            role="radio"
            aria-checked={filter === tab.value}
            tabIndex={filter === tab.value ? 0 : -1}
            title={`${tab.label} (Ctrl+${i + 1})`}
            className={`tab${filter === tab.value ? " is-active" : ""}`}
            data-label={tab.label}
            onClick={() => onSelect(tab.value, "click")}
            onKeyDown={(e) => onTabKey(e, i)}
          >
            {tab.label}
          </button>
        ))}
      </div>
      {filter === "snippets" ? (
        <button type="button" className="btn btn-ghost new-snippet" title="New snippet (Ctrl+N)" onClick={onNewSnippet}>
          <Plus size={15} aria-hidden="true" /> New snippet
        </button>
      ) : null}
    </div>
  );
});
