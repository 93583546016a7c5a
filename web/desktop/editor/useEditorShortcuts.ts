import { useEffect, useRef } from "react";
import { shortcutForKey, type ShortcutAction } from "./shortcuts";

export interface EditorShortcutOptions {
  dialogOpen: boolean;
  hasSavedInvoice: boolean;
  actions: Record<ShortcutAction, () => void>;
}

/** Listens to every key press of the window while the editor is shown. */
export function useEditorShortcuts(options: EditorShortcutOptions): void {
  const latest = useRef(options);
  latest.current = options;
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const { dialogOpen, hasSavedInvoice, actions } = latest.current;
      const shortcut = shortcutForKey(event, { dialogOpen, hasSavedInvoice });
      if (!shortcut) return;
      event.preventDefault();
      actions[shortcut.action]();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, []);
}
