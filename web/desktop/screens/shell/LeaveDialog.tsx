import { Modal } from "../../editor/dialogs/Modal";

interface LeaveDialogProps {
  onSave(): void;
  onDrop(): void;
  onStay(): void;
}

/** Leaving a screen whose edits are not saved: save them, drop them, or stay. */
export function LeaveDialog({ onSave, onDrop, onStay }: LeaveDialogProps) {
  return (
    <Modal title="Réglages non enregistrés" onClose={onStay} width={500}>
      <p style={{ fontSize: 14, lineHeight: 1.5 }}>
        Vous avez modifié des réglages sans les enregistrer. Voulez-vous les enregistrer avant de quitter cette page ?
      </p>
      <div className="modal-footer" style={{ whiteSpace: "nowrap" }}>
        <button type="button" className="action-btn-ghost" onClick={onStay}>
          Rester
        </button>
        <button type="button" className="action-btn-ghost" onClick={onDrop}>
          Ne pas enregistrer
        </button>
        <button type="button" className="settings-save-btn" onClick={onSave} autoFocus>
          Enregistrer
        </button>
      </div>
    </Modal>
  );
}
