// Building blocks of the settings page: titled sections, labelled rows,
// switches and select boxes.
import type { ReactNode } from "react";
import * as Select from "@radix-ui/react-select";
import * as Switch from "@radix-ui/react-switch";
import { Check, ChevronDown } from "lucide-react";
import type { Option } from "./settingsText";
import "./controls.css";

export function Section({ title, children, id }: { title: string; children: ReactNode; id: string }) {
  return (
    <section className="section" aria-labelledby={`${id}-title`}>
      <h2 className="section-title" id={`${id}-title`}>
        {title}
      </h2>
      <div className="card">{children}</div>
    </section>
  );
}

interface RowProps {
  id: string;
  label: ReactNode;
  description?: ReactNode;
  error?: boolean;
  /** The label names the row only, not the control (for buttons that carry their own text). */
  plainLabel?: boolean;
  /** Several controls, one under the other, so the text keeps its width. */
  stacked?: boolean;
  children?: ReactNode;
}

/** A label tied to its control, an optional description, and the control at the right. */
export function Row({ id, label, description, error, plainLabel, stacked, children }: RowProps) {
  return (
    <div className="row-setting">
      <div className="row-setting-text">
        {plainLabel ? (
          <span className="row-label">{label}</span>
        ) : (
          <label className="row-label" htmlFor={id}>
            {label}
          </label>
        )}
        {description ? (
          <span id={`${id}-desc`} className={`row-description${error ? " is-error" : ""}`}>
            {description}
          </span>
        ) : null}
      </div>
      <div className={stacked ? "row-control is-stacked" : "row-control"}>{children}</div>
    </div>
  );
}

export function Toggle({ id, checked, onChange, described }: { id: string; checked: boolean; onChange: (on: boolean) => void; described?: boolean }) {
  return (
    <Switch.Root
      id={id}
      className="switch"
      checked={checked}
      onCheckedChange={onChange}
      aria-describedby={described ? `${id}-desc` : undefined}
    >
      <Switch.Thumb className="switch-thumb" />
    </Switch.Root>
  );
}

interface SelectBoxProps {
  id: string;
  value: string | undefined;
  options: Option[];
  onChange: (value: string) => void;
  placeholder?: string;
  described?: boolean;
  label?: string;
}

export function SelectBox({ id, value, options, onChange, placeholder, described, label }: SelectBoxProps) {
  return (
    <Select.Root value={value} onValueChange={onChange}>
      <Select.Trigger
        id={id}
        className="select-trigger"
        aria-label={label}
        aria-describedby={described ? `${id}-desc` : undefined}
      >
        <Select.Value placeholder={placeholder} />
        <Select.Icon>
          <ChevronDown size={15} />
        </Select.Icon>
      </Select.Trigger>
      <Select.Portal>
        <Select.Content className="select-content" position="popper" sideOffset={4} align="end">
          <Select.Viewport className="select-viewport">
            {options.map((option) => (
              <Select.Item key={option.value} value={option.value} className="select-item">
                <Select.ItemIndicator className="select-item-indicator">
                  <Check size={14} />
                </Select.ItemIndicator>
                <Select.ItemText>{option.label}</Select.ItemText>
              </Select.Item>
            ))}
          </Select.Viewport>
        </Select.Content>
      </Select.Portal>
    </Select.Root>
  );
}
