// The item menu: paste, copy, "Paste as…" transforms by item kind, favourite,
// snippet actions and delete, anchored at the right end of the selected row.
import { Fragment } from "react";
import * as Menu from "@radix-ui/react-dropdown-menu";
import {
  ChevronLeft,
  ClipboardCopy,
  ClipboardPaste,
  MoreHorizontal,
  Pencil,
  Star,
  Trash2,
  BookmarkPlus,
  Wand2,
} from "lucide-react";
import type { PasteMode, ResultItem, Transform } from "../shared/types";

export interface ItemMenuActions {
  paste: (item: ResultItem, mode: PasteMode, transform?: Transform) => void;
  toggleFavorite: (item: ResultItem) => void;
  edit: (item: ResultItem) => void;
  remove: (item: ResultItem) => void;
  setMenuOpen: (item: ResultItem, open: boolean) => void;
  focusSearch: () => void;
}

export const kPasteAsEntries: { label: string; transform: Transform }[] = [
  { label: "Plain text", transform: "plain" },
  { label: "Trimmed", transform: "trim" },
  { label: "Single line", transform: "singleLine" },
  { label: "UPPERCASE", transform: "upper" },
  { label: "lowercase", transform: "lower" },
  { label: "Title Case", transform: "title" },
];

/** The transforms offered for an item: "Plain text" only for formatted entries. */
export function pasteAsFor(item: ResultItem): { label: string; transform: Transform }[] {
  const formatted = item.kind === "entry" && item.formatted;
  return kPasteAsEntries.filter((entry) => entry.transform !== "plain" || formatted);
}

function Shortcut({ children }: { children: string }) {
  return <span className="menu-shortcut">{children}</span>;
}

export default function ItemMenu({ item, open, actions }: { item: ResultItem; open: boolean; actions: ItemMenuActions }) {
  const image = item.kind === "entry" && item.contentType === "image";
  const entry = item.kind === "entry";
  const transforms = pasteAsFor(item);
  const plain = transforms[0]?.transform === "plain";
  return (
    <Menu.Root modal={false} open={open} onOpenChange={(next) => actions.setMenuOpen(item, next)}>
      <Menu.Trigger asChild>
        <span className="row-action" title="More actions (Shift+F10)">
          <MoreHorizontal size={16} />
        </span>
      </Menu.Trigger>
      <Menu.Portal>
        <Menu.Content
          className="menu item-menu"
          align="end"
          sideOffset={6}
          collisionPadding={8}
          aria-label="Item actions"
          onMouseDown={(e) => e.stopPropagation()}
          onClick={(e) => e.stopPropagation()}
          onCloseAutoFocus={(e) => {
            e.preventDefault();
            actions.focusSearch();
          }}
        >
          <Menu.Item className="menu-item" onSelect={() => actions.paste(item, "paste")}>
            <ClipboardPaste size={15} /> Paste <Shortcut>Enter</Shortcut>
          </Menu.Item>
          <Menu.Item className="menu-item" onSelect={() => actions.paste(item, "copy")}>
            <ClipboardCopy size={15} /> Copy without pasting <Shortcut>Shift+Enter</Shortcut>
          </Menu.Item>
          {!image ? (
            <Menu.Sub>
              <Menu.SubTrigger className="menu-item">
                <Wand2 size={15} /> Paste as…
                <ChevronLeft size={15} className="menu-shortcut-icon menu-sub-chevron" />
              </Menu.SubTrigger>
              <Menu.Portal>
                <Menu.SubContent
                  className="menu item-submenu"
                  sideOffset={4}
                  collisionPadding={8}
                  onMouseDown={(e) => e.stopPropagation()}
                  onClick={(e) => e.stopPropagation()}
                >
                  {transforms.map((entry, i) => (
                    <Fragment key={entry.transform}>
                      <Menu.Item className="menu-item" onSelect={() => actions.paste(item, "paste", entry.transform)}>
                        {entry.label}
                      </Menu.Item>
                      {plain && i === 0 ? <Menu.Separator className="menu-separator" /> : null}
                    </Fragment>
                  ))}
                </Menu.SubContent>
              </Menu.Portal>
            </Menu.Sub>
          ) : null}
          <Menu.Separator className="menu-separator" />
          {entry ? (
            <Menu.Item className="menu-item" onSelect={() => actions.toggleFavorite(item)}>
              <Star size={15} /> {item.favorite ? "Remove from favorites" : "Add to favorites"} <Shortcut>Ctrl+S</Shortcut>
            </Menu.Item>
          ) : null}
          {!image ? (
            <Menu.Item className="menu-item" onSelect={() => actions.edit(item)}>
              {entry ? <BookmarkPlus size={15} /> : <Pencil size={15} />}
              {entry ? "Save as snippet…" : "Edit snippet…"} <Shortcut>Ctrl+E</Shortcut>
            </Menu.Item>
          ) : null}
          <Menu.Separator className="menu-separator" />
          <Menu.Item className="menu-item destructive" onSelect={() => actions.remove(item)}>
            <Trash2 size={15} /> {entry ? "Delete from history" : "Delete snippet…"} <Shortcut>Shift+Del</Shortcut>
          </Menu.Item>
        </Menu.Content>
      </Menu.Portal>
    </Menu.Root>
  );
}
