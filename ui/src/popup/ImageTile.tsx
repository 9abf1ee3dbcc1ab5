// One tile of the image grid: cropped thumbnail, quick-key badge, size and source.
import { memo, type PointerEvent as ReactPointerEvent } from "react";
import { mediaUrl } from "../shared/api";
import { shortTime } from "../shared/format";
import type { EntryItem, ResultItem } from "../shared/types";
import { appDisplayName, dimensions, imageLabel, sameItem, tileAccessibleName } from "./items";
import { SpriteIcon } from "./IconSprite";

interface TileProps {
  item: EntryItem;
  itemId: string;
  index: number;
  /** Offset of the tile's line from the top of the grid's content, and its column. */
  top: number;
  column: number;
  setSize: number;
  selected: boolean;
  quickKey: number | null;
  onHover: (index: number, event: ReactPointerEvent) => void;
  onPick: (item: ResultItem) => void;
}

function TileImpl({ item, itemId, index, top, column, setSize, selected, quickKey, onHover, onPick }: TileProps) {
  const app = appDisplayName(item.sourceApp);
  return (
    <div
      id={itemId}
      role="option"
      aria-selected={selected}
      aria-posinset={index + 1}
      aria-setsize={setSize}
      aria-label={tileAccessibleName(item)}
      className={`tile${selected ? " is-selected" : ""}`}
      style={{ top, "--column": column } as React.CSSProperties}
      data-index={index}
      onPointerMove={(e) => onHover(index, e)}
      onMouseDown={(e) => e.preventDefault()}
      onClick={() => onPick(item)}
    >
      <span className="tile-frame">
        <img src={mediaUrl("thumb", item.id)} alt="" draggable={false} loading="lazy" />
        {quickKey !== null ? <span className="quick-key tile-quick-key">{quickKey}</span> : null}
        {item.favorite ? <SpriteIcon name="star-filled" className="tile-favorite" size={14} /> : null}
      </span>
      <span className="tile-title">{dimensions(item) ?? imageLabel(item)}</span>
      <span className="tile-detail">{[app, shortTime(item.lastUsedAt)].filter(Boolean).join(" · ")}</span>
    </div>
  );
}

export const ImageTile = memo(TileImpl, (prev, next) => {
  for (const key of Object.keys(next) as (keyof TileProps)[]) {
    if (key === "item" ? !sameItem(prev.item, next.item) : prev[key] !== next[key]) return false;
  }
  return true;
});
