// Shown while results are selected: their number and the actions on all of them.
interface BulkBarProps {
  count: number;
  onMarkPaid(): void;
  onDelete(): void;
  onClear(): void;
}

export function BulkBar({ count, onMarkPaid, onDelete, onClear }: BulkBarProps) {
  return (
    <div className="invoice-bulk-bar">
      <span className="invoice-bulk-count">{count} facture(s) selectionnee(s)</span>
      <div className="invoice-bulk-actions">
        <button type="button" className="action-btn-ghost" onClick={onMarkPaid}>
          Marquer payees
        </button>
        <button type="button" className="action-btn-danger" onClick={onDelete}>
          Supprimer selection
        </button>
        <button type="button" className="action-btn-ghost" onClick={onClear}>
          Effacer selection
        </button>
      </div>
    </div>
  );
}
