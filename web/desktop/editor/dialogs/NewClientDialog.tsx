import { useEffect, useState } from "react";
import { toast } from "sonner";
import { useAppStore } from "../../store/useAppStore";
import type { Client } from "../../store/document/types";
import { DialogButtons, DialogField, Modal } from "./Modal";

export interface NewClientDialogProps {
  open: boolean;
  /** The client search text when the dialog was opened from it. */
  initialName: string | null;
  onClose(): void;
  onCreated(client: Client): void;
  /** Where the focus goes on closing once the search that opened the dialog gave way to the client. */
  returnFocusFallback?: () => HTMLElement | null | undefined;
}

const emptyForm = { name: "", phone: "", address: "", city: "Casablanca" };

/** Stays mounted while closed, so a dialog closed without adding keeps what was typed. */
export function NewClientDialog({ open, initialName, onClose, onCreated, returnFocusFallback }: NewClientDialogProps) {
  const { createClient } = useAppStore();
  const [form, setForm] = useState(emptyForm);

  useEffect(() => {
    if (open && initialName !== null) setForm((current) => ({ ...current, name: initialName }));
  }, [open, initialName]);

  if (!open) return null;

  const add = () => {
    const fullName = form.name.trim();
    if (fullName === "") return;
    const city = form.city.trim();
    const client = createClient({
      fullName,
      phone: form.phone.trim(),
      city,
      address: form.address.trim() || city,
      notes: "",
    });
    onCreated(client);
    setForm(emptyForm);
    onClose();
    toast.success("Client ajouté");
  };
  const field = (key: keyof typeof emptyForm, label: string, placeholder: string, autoFocus = false) => (
    <DialogField label={label}>
      <input
        className="settings-input"
        value={form[key]}
        placeholder={placeholder}
        autoFocus={autoFocus}
        onChange={(event) => setForm({ ...form, [key]: event.target.value })}
        onKeyDown={(event) => {
          if (event.key !== "Enter") return;
          // The key ends here: the focus going back to the opener must not take its release.
          event.preventDefault();
          add();
        }}
      />
    </DialogField>
  );

  return (
    <Modal title="Nouveau client" onClose={onClose} returnFocusFallback={returnFocusFallback}>
      {field("name", "Nom *", "Nom complet", true)}
      {field("phone", "Téléphone", "+212 6…")}
      {field("address", "Adresse", "Adresse, quartier…")}
      {field("city", "Ville", "Casablanca")}
      <DialogButtons onCancel={onClose} onConfirm={add} />
    </Modal>
  );
}
