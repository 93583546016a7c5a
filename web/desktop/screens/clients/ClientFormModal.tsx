// The modal that creates or edits one client.
import type { KeyboardEvent } from "react";
import { Field } from "../../editor/dialogs/Field";
import { ModalFrame } from "../../editor/dialogs/ModalFrame";
import type { ClientForm } from "./clientsQuery";

const fields: ReadonlyArray<{ key: keyof ClientForm; label: string; placeholder?: string }> = [
  { key: "fullName", label: "Nom *", placeholder: "Nom complet" },
  { key: "phone", label: "Téléphone", placeholder: "+212 6…" },
  { key: "address", label: "Adresse", placeholder: "Adresse, quartier…" },
  { key: "city", label: "Ville", placeholder: "Casablanca" },
  { key: "notes", label: "Note" },
];

interface ClientFormModalProps {
  editing: boolean;
  form: ClientForm;
  onChange(form: ClientForm): void;
  onSave(): void;
  onClose(): void;
}

export function ClientFormModal({ editing, form, onChange, onSave, onClose }: ClientFormModalProps) {
  const saveOnEnter = (event: KeyboardEvent) => {
    if (event.key !== "Enter") return;
    // The key ends here: the focus going back to the opener must not take its keypress.
    event.preventDefault();
    onSave();
  };
  return (
    <ModalFrame
      onEscape={onClose}
      onClick={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div className="modal-box" role="dialog" aria-modal="true" aria-labelledby="client-modal-title" tabIndex={-1}>
        <div className="modal-title" id="client-modal-title">
          {editing ? "Modifier client" : "Nouveau client"}
        </div>
        <div style={{ display: "flex", flexDirection: "column", gap: 12 }}>
          {fields.map(({ key, label, placeholder }) => (
            <Field key={key} label={label}>
              <input
                className="settings-input"
                value={form[key]}
                placeholder={placeholder}
                autoFocus={key === "fullName"}
                onChange={(event) => onChange({ ...form, [key]: event.target.value })}
                onKeyDown={saveOnEnter}
              />
            </Field>
          ))}
        </div>
        <div className="modal-footer">
          <button type="button" className="action-btn-ghost" onClick={onClose}>
            Annuler
          </button>
          <button type="button" className="settings-save-btn" onClick={onSave}>
            {editing ? "Enregistrer" : "Ajouter"}
          </button>
        </div>
      </div>
    </ModalFrame>
  );
}
