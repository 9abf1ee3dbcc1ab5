// One list row: kind tile, title and detail lines, quick-key badge and, when
// selected, the action cluster with the item menu anchor.
import { Suspense, lazy, memo, type PointerEvent as ReactPointerEvent } from "react";
import { BookmarkPlus, MoreHorizontal, Pencil, Star, Trash2 } from "lucide-react";
import { collapseWhitespace, shortTime, sizeSummary } from "../shared/format";
import { mediaUrl } from "../shared/api";
import type { ResultItem } from "../shared/types";
import { appDisplayName, codeBadge, dimensions, imageLabel, itemKind, rowAccessibleName, sameItem, type ItemKind } from "./items";
import type { ItemMenuActions } from "./ItemMenu";
import { SpriteIcon } from "./IconSprite";
import { MaskedSecret, isSecret } from "./SecretText";

// The menu and its widgets load the first time any item menu opens.
const ItemMenu = lazy(() => import("./ItemMenu"));

export interface RowProps {
  item: ResultItem;
  itemId: string;
  index: number;
  /** Offset of the row from the top of the list's content, in pixels. */
  top: number;
  setSize: number;
  selected: boolean;
  quickKey: number | null;
  showTimestamps: boolean;
  menuOpen: boolean;
  /** Whether any item menu has been asked for, so the menu module is wanted. */
  menuWanted: boolean;
  actions: ItemMenuActions;
  onHover: (index: number, event: ReactPointerEvent) => void;
  onPick: (item: ResultItem) => void;
}

export function KindTile({ item, kind }: { item: ResultItem; kind: ItemKind }) {
  if (kind === "image") {
    return (
      <span className="row-tile row-tile-image">
        <img src={mediaUrl("thumb", item.id)} alt="" draggable={false} loading="lazy" />
      </span>
    );
  }
  if (kind === "color") {
    return (
      <span className="row-tile">
        <span className="swatch" style={{ background: item.preview.trim() }} />
      </span>
    );
  }
  return (
    <span className={`row-tile tile-${kind}`}>
      <SpriteIcon name={kind} size={17} />
    </span>
  );
}

function EntryDetail({ item, kind, showTimestamps }: { item: ResultItem; kind: ItemKind; showTimestamps: boolean }) {
  if (item.kind !== "entry") return null;
  const badge = kind === "image" ? "PNG" : codeBadge(item);
  const parts: string[] = [];
  if (kind === "image") {
    const dims = dimensions(item);
    if (dims) parts.push(dims);
  }
  const app = appDisplayName(item.sourceApp);
  if (app) parts.push(app);
  if (showTimestamps) parts.push(shortTime(item.lastUsedAt));
  if (kind !== "image") {
    const size = sizeSummary(item.charCount, item.lineCount);
    if (size) parts.push(size);
  }
  return (
    <span className="row-detail">
      {badge ? <span className="badge">{badge}</span> : null}
      {item.formatted ? <span className="badge">Formatted</span> : null}
      <span className="row-detail-text">{parts.join(" · ")}</span>
    </span>
  );
}

interface ActionsProps {
  item: ResultItem;
  menuOpen: boolean;
  menuWanted: boolean;
  actions: ItemMenuActions;
}

function MenuAnchor({ onOpen }: { onOpen?: () => void }) {
  return (
    <span className="row-action" title="More actions (Shift+F10)" onPointerDown={onOpen}>
      <MoreHorizontal size={16} />
    </span>
  );
}

function RowActions({ item, menuOpen, menuWanted, actions }: ActionsProps) {
  const image = item.kind === "entry" && item.contentType === "image";
  const stop = (fn: () => void) => (e: React.MouseEvent) => {
    e.stopPropagation();
    fn();
  };
  return (
    // Plain elements rather than buttons: the cluster is for the pointer only
    // (keyboard users have the shortcuts), hidden from assistive technology
    // and outside the tab order, so the option holds no nested controls.
    <span className="row-actions" aria-hidden="true" onClick={(e) => e.stopPropagation()}>
      {item.kind === "entry" ? (
        <span
          className={`row-action${item.favorite ? " is-favorite" : ""}`}
          title={item.favorite ? "Remove from favorites (Ctrl+S)" : "Add to favorites (Ctrl+S)"}
          onClick={stop(() => actions.toggleFavorite(item))}
        >
          <Star size={15} fill={item.favorite ? "currentColor" : "none"} />
        </span>
      ) : null}
      {!image ? (
        <span
          className="row-action"
          title={item.kind === "snippet" ? "Edit snippet (Ctrl+E)" : "Save as snippet (Ctrl+E)"}
          onClick={stop(() => actions.edit(item))}
        >
          {item.kind === "snippet" ? <Pencil size={15} /> : <BookmarkPlus size={15} />}
        </span>
      ) : null}
      <span className="row-action" title="Delete (Shift+Delete)" onClick={stop(() => actions.remove(item))}>
        <Trash2 size={15} />
      </span>
      {menuWanted ? (
        <Suspense fallback={<MenuAnchor />}>
          <ItemMenu item={item} open={menuOpen} actions={actions} />
        </Suspense>
      ) : (
        <MenuAnchor onOpen={() => actions.setMenuOpen(item, true)} />
      )}
    </span>
  );
}

function RowImpl(props: RowProps) {
  const { item, index, selected, quickKey, showTimestamps, menuOpen, menuWanted, actions } = props;
  const kind = itemKind(item);
  const mono = kind === "code" || kind === "command" || kind === "color";
  const collapsed = collapseWhitespace(item.preview);
  let title: React.ReactNode;
  if (item.kind === "snippet") {
    title = (
      <>
        <span className="row-title row-title-strong">{collapseWhitespace(item.name)}</span>
        <span className="row-detail">
          <span className="row-detail-text">Snippet · {collapsed}</span>
        </span>
      </>
    );
  } else {
    const main = isSecret(item) ? (
      <MaskedSecret item={item} />
    ) : kind === "image" ? (
        imageLabel(item)
      ) : collapsed ? (
        collapsed
      ) : (
        <em>(whitespace)</em>
      );
    title = (
      <>
        <span className={`row-title${mono ? " mono" : ""}`}>{main}</span>
        <EntryDetail item={item} kind={kind} showTimestamps={showTimestamps} />
      </>
    );
  }
  return (
    <div
      id={props.itemId}
      role="option"
      aria-selected={selected}
      aria-posinset={index + 1}
      aria-setsize={props.setSize}
      aria-label={rowAccessibleName(item)}
      className={`row${selected ? " is-selected" : ""}${quickKey !== null ? " with-quick-key" : ""}`}
      style={{ top: props.top }}
      data-index={index}
      onPointerMove={(e) => props.onHover(index, e)}
      onMouseDown={(e) => e.preventDefault()}
      onClick={() => props.onPick(item)}
    >
      <KindTile item={item} kind={kind} />
      <span className="row-text">{title}</span>
      {quickKey !== null ? <span className="quick-key">{quickKey}</span> : null}
      {selected ? (
        <RowActions item={item} menuOpen={menuOpen} menuWanted={menuWanted} actions={actions} />
      ) : item.kind === "entry" && item.favorite ? (
        <SpriteIcon name="star-filled" className="row-favorite" size={14} />
      ) : null}
    </div>
  );
}

export const ItemRow = memo(RowImpl, (prev, next) => {
  for (const key of Object.keys(next) as (keyof RowProps)[]) {
    if (key === "item" ? !sameItem(prev.item, next.item) : prev[key] !== next[key]) return false;
  }
  return true;
});
