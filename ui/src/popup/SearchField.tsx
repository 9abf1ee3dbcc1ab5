// The search field: a combobox over the result list, with a clear button
// while it holds text and the global hotkey as a hint otherwise.
import { memo, type RefObject } from "react";
import { Search, X } from "lucide-react";

interface Props {
  inputRef: RefObject<HTMLInputElement | null>;
  query: string;
  activeId: string | undefined;
  hotkey: string;
  onQuery: (query: string) => void;
}

export const SearchField = memo(function SearchField({ inputRef, query, activeId, hotkey, onQuery }: Props) {
  return (
    <div className="search-field">
      <Search size={17} className="search-icon" aria-hidden="true" />
      <input
        ref={inputRef}
        className="search-input"
        type="text"
        role="combobox"
        aria-expanded="true"
        aria-controls="result-list"
        aria-autocomplete="list"
        aria-activedescendant={activeId}
        aria-label="Search clipboard history"
        aria-describedby="popup-footer"
        aria-keyshortcuts="Enter Shift+Enter Alt+1 Control+S Shift+Delete Shift+F10 Escape"
        placeholder="Search your clipboard…"
        autoFocus
        spellCheck={false}
        autoComplete="off"
        value={query}
        onChange={(e) => onQuery(e.target.value)}
      />
      {query ? (
        <button
          type="button"
          className="btn btn-ghost btn-icon search-clear"
          aria-label="Clear search"
          title="Clear search"
          onClick={() => {
            onQuery("");
            inputRef.current?.focus();
          }}
        >
          <X size={15} />
        </button>
      ) : (
        <span className="search-hotkey" aria-hidden="true">
          {hotkey}
        </span>
      )}
    </div>
  );
});
