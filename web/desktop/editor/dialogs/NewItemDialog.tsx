import { useState } from "react";
import { toast } from "sonner";
import { useAppStore } from "../../store/useAppStore";
import { trimmedOrAbsent } from "../../store/document/values";
import { DialogButtons, DialogField, Modal } from "./Modal";

const emptyForm = { name: "", price: "", qty: "1", unit: "", note: "" };

export type ItemForm = typeof emptyForm;

export type ItemCheck =
  | {
      ok: true;
      service: { name: string; defaultPrice: number; defaultQty: number; defaultUnit?: string; defaultNote?: string };
    }
  | { ok: false; message: string };

/** Reads the new-item form: an empty price is 0, a quantity is at least 1. */
export function readItemForm(form: ItemForm): ItemCheck {
  const name = form.name.trim();
  if (name === "") return { ok: false, message: "Nom d'item requis" };
  const price = form.price.trim() === "" ? 0 : Number(form.price);
  if (!Number.isFinite(price) || price < 0) return { ok: false, message: "Prix invalide" };
  const qty = form.qty.trim() === "" ? Number.NaN : Number(form.qty);
  return {
    ok: true,
    service: {
      name,
      defaultPrice: price,
      defaultQty: Number.isFinite(qty) ? Math.max(1, qty) : 1,
      defaultUnit: trimmedOrAbsent(form.unit),
      defaultNote: trimmedOrAbsent(form.note),
    },
  };
}

/** Stays mounted while closed, so a dialog closed without adding keeps what was typed. */
export function NewItemDialog({ open, onClose }: { open: boolean; onClose(): void }) {
  const { saveService } = useAppStore();
  const [form, setForm] = useState(emptyForm);
  if (!open) return null;

  const add = () => {
    const check = readItemForm(form);
    if (!check.ok) {
      toast.error(check.message);
      return;
    }
    saveService(null, check.service);
    setForm(emptyForm);
    onClose();
    toast.success("Item ajouté");
  };
  const set = (key: keyof ItemForm) => (event: { target: { value: string } }) =>
    setForm({ ...form, [key]: event.target.value });

  return (
    <Modal title="Nouveau item" onClose={onClose}>
      <DialogField label="Nom *">
        <input
          className="settings-input"
          autoFocus
          value={form.name}
          placeholder="Ex: Pack installation"
          onChange={set("name")}
        />
      </DialogField>
      <div style={{ display: "flex", gap: 12 }}>
        <DialogField label="Prix unitaire *">
          <input
            className="settings-input"
            type="number"
            min={0}
            step={0.01}
            value={form.price}
            placeholder="0"
            onChange={set("price")}
          />
        </DialogField>
        <DialogField label="Qté">
          <input className="settings-input" type="number" min={1} step={1} value={form.qty} onChange={set("qty")} />
        </DialogField>
      </div>
      <DialogField label="Unité">
        <input className="settings-input" value={form.unit} placeholder="m2, pièce, lot…" onChange={set("unit")} />
      </DialogField>
      <DialogField label="Note">
        <input
          className="settings-input"
          value={form.note}
          placeholder="Optionnel"
          onChange={set("note")}
          onKeyDown={(event) => {
            if (event.key !== "Enter") return;
            event.preventDefault();
            add();
          }}
        />
      </DialogField>
      <DialogButtons onCancel={onClose} onConfirm={add} />
    </Modal>
  );
}
