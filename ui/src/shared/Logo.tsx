// The Pelta logo, drawn inline: a dark rounded square holding three stacked cards.

export function Logo({ size }: { size: number }) {
  return (
    <svg className="logo" width={size} height={size} viewBox="0 0 64 64" aria-hidden="true" focusable="false">
      <rect x="1" y="1" width="62" height="62" rx="14" fill="#1F1F1F" stroke="#3D3D3D" strokeWidth="2" />
      <rect x="20" y="11" width="30" height="34" rx="5" fill="#5C4F42" transform="rotate(8 35 28)" />
      <rect x="16" y="15" width="30" height="34" rx="5" fill="#A07B40" transform="rotate(-5 31 32)" />
      <rect x="15" y="20" width="32" height="34" rx="5" fill="#E9A23B" />
      <rect x="21" y="29" width="20" height="4" rx="2" fill="#2A1A00" />
      <rect x="21" y="38" width="13" height="4" rx="2" fill="#2A1A00" />
    </svg>
  );
}
