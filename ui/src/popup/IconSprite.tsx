// The row icons as one hidden sprite: a row then draws an icon with two light
// elements instead of a full SVG tree, which keeps repainting 100 rows cheap.
import { memo } from "react";
import { Code2, FileText, Link2, Star, Terminal, Type } from "lucide-react";

const kSpriteIcons = {
  snippet: FileText,
  link: Link2,
  command: Terminal,
  code: Code2,
  text: Type,
  star: Star,
};

export type SpriteIcon = keyof typeof kSpriteIcons | "star-filled";

export const IconSprite = memo(function IconSprite() {
  return (
    <svg width="0" height="0" className="icon-sprite" aria-hidden="true" focusable="false">
      <defs>
        {Object.entries(kSpriteIcons).map(([id, Icon]) => (
          <symbol key={id} id={`icon-${id}`} viewBox="0 0 24 24">
            <Icon size={24} />
          </symbol>
        ))}
        <symbol id="icon-star-filled" viewBox="0 0 24 24">
          <Star size={24} fill="currentColor" />
        </symbol>
      </defs>
    </svg>
  );
});

export function SpriteIcon({ name, size, className }: { name: SpriteIcon; size: number; className?: string }) {
  return (
    <svg width={size} height={size} className={className} aria-hidden="true" focusable="false">
      <use href={`#icon-${name}`} />
    </svg>
  );
}
