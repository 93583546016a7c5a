// The editor's keyboard shortcuts: Ctrl (or Meta) + Shift + a letter, also inside text fields.

export type ShortcutAction = "addRow" | "focusClientSearch" | "focusWhatsappLookup" | "startNewInvoice";

export interface EditorShortcut {
  key: string;
  label: string;
  badge: string;
  action: ShortcutAction;
  /** Offered only once the invoice has been saved. */
  needsSavedInvoice: boolean;
}

export const editorShortcuts: readonly EditorShortcut[] = [
  { key: "l", label: "Ajouter ligne", badge: "Ctrl+Shift+L", action: "addRow", needsSavedInvoice: false },
  { key: "c", label: "Choisir client", badge: "Ctrl+Shift+C", action: "focusClientSearch", needsSavedInvoice: false },
  {
    key: "w",
    label: "Rechercher WhatsApp",
    badge: "Ctrl+Shift+W",
    action: "focusWhatsappLookup",
    needsSavedInvoice: false,
  },
  { key: "n", label: "Nouvelle facture", badge: "Ctrl+Shift+N", action: "startNewInvoice", needsSavedInvoice: true },
];

export function availableShortcuts(hasSavedInvoice: boolean): EditorShortcut[] {
  return editorShortcuts.filter((shortcut) => hasSavedInvoice || !shortcut.needsSavedInvoice);
}

export interface ShortcutKeyEvent {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  repeat: boolean;
}

export interface ShortcutContext {
  dialogOpen: boolean;
  hasSavedInvoice: boolean;
}

/** The shortcut a key press runs, or null when the press is left to the browser. */
export function shortcutForKey(event: ShortcutKeyEvent, context: ShortcutContext): EditorShortcut | null {
  if (context.dialogOpen || event.repeat || event.altKey || !event.shiftKey) return null;
  if (!event.ctrlKey && !event.metaKey) return null;
  const key = event.key.toLowerCase();
  return availableShortcuts(context.hasSavedInvoice).find((shortcut) => shortcut.key === key) ?? null;
}
