import type { ReactNode } from "react";
import { Field, type FieldProps } from "./Field";
import { ModalFrame } from "./ModalFrame";

export interface ModalProps {
  title: string;
  onClose(): void;
  children: ReactNode;
  /** The box's width in pixels, when the theme's is too narrow. */
  width?: number;
  /** Where the focus goes on closing when the control that opened the dialog is gone. */
  returnFocusFallback?: () => HTMLElement | null | undefined;
}

/** A dialog over a dimmed page; a press on the dimmed area or Escape closes it. */
export function Modal({ title, onClose, children, width, returnFocusFallback }: ModalProps) {
  return (
    <ModalFrame
      onEscape={onClose}
      returnFocusFallback={returnFocusFallback}
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        className="modal-box"
        role="dialog"
        aria-modal="true"
        aria-label={title}
        tabIndex={-1}
        style={width ? { width } : undefined}
      >
        <div className="modal-title">{title}</div>
        {children}
      </div>
    </ModalFrame>
  );
}

/** A dialog's field: the shared field with its caption on a line of its own. */
export function DialogField({ label, children }: Pick<FieldProps, "label" | "children">) {
  return (
    <Field
      label={label}
      style={{ display: "block", marginBottom: 12 }}
      captionStyle={{ display: "block", marginBottom: 4 }}
    >
      {children}
    </Field>
  );
}

export function DialogButtons({ onCancel, onConfirm }: { onCancel(): void; onConfirm(): void }) {
  return (
    <div className="modal-footer">
      <button type="button" className="action-btn-ghost" onClick={onCancel}>
        Annuler
      </button>
      <button type="button" className="settings-save-btn" onClick={onConfirm}>
        Ajouter
      </button>
    </div>
  );
}
