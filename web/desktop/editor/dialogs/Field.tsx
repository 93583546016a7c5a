// A form field: its caption over its control. The caption is a label of its own, tied to the
// control by id: a control inside its label would take its value or placeholder into its name
// too ("Ville Casablanca"), where a screen reader should say the caption alone.
import { cloneElement, useId, type CSSProperties, type ReactElement } from "react";

export interface FieldProps {
  label: string;
  /** The control; it is given the caption's id. */
  children: ReactElement<{ id?: string }>;
  style?: CSSProperties;
  captionStyle?: CSSProperties;
}

export function Field({ label, children, style, captionStyle }: FieldProps) {
  const id = useId();
  return (
    <div className="settings-field" style={style}>
      <label className="settings-label" htmlFor={id} style={captionStyle}>
        {label}
      </label>
      {cloneElement(children, { id })}
    </div>
  );
}
