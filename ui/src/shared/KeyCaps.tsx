// An accelerator drawn as key caps, as the settings pages show the hotkey.

/** An accelerator drawn as key caps; `joiner` goes between the caps. */
export function KeyCaps({ parts, joiner }: { parts: string[]; joiner?: string }) {
  return (
    <span className="keycaps">
      {parts.map((part, i) => (
        <span key={i} className="keycaps-part">
          {i > 0 && joiner ? <span className="keycaps-joiner">{joiner}</span> : null}
          <kbd>{part}</kbd>
        </span>
      ))}
    </span>
  );
}
