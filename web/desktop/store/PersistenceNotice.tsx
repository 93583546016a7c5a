// The lasting notice at the top of the window while the document shown has not reached the host,
// and the two choices only the user can make: write over a stored document that cannot be
// loaded, and what to do with a previous session's unsaved changes.
import { useContext, useState } from "react";
import { AppStoreContext, AppStoreInstanceContext } from "./AppStoreProvider";
import { noticeText } from "./saveStatus";

export const REPLACE_STORED_LABEL = "Remplacer les données enregistrées par celles affichées";
export const CONFIRM_REPLACE_LABEL = "Confirmer le remplacement";
export const RECOVERY_TEXT =
  "Des modifications de la dernière session n'avaient pas été enregistrées, et les données enregistrées ont changé depuis (téléphone).";
export const RESTORE_LABEL = "Restaurer mes modifications";
export const DISCARD_LABEL = "Garder les données enregistrées";
// What restoring does: the changes are applied again, or (only a whole copy was kept) the copy
// replaces the stored document and what was changed since is lost.
export const RESTORE_CHANGES_DETAIL =
  "Restaurer les applique aux données enregistrées ; les changements faits depuis sont gardés.";
export const RESTORE_DOCUMENT_DETAIL =
  "Seule une copie complète a été gardée : restaurer la remet à la place des données enregistrées, et les changements faits depuis (téléphone) seront perdus.";
export const RESTORE_DOCUMENT_LABEL = "Restaurer ma copie et perdre les changements faits depuis";

export function PersistenceNotice() {
  const value = useContext(AppStoreContext);
  const store = useContext(AppStoreInstanceContext);
  const [confirming, setConfirming] = useState(false);
  if (!value || !store) return null;
  const { persistence } = value;
  const notice = noticeText(persistence);
  const canReplace = persistence.status === "blocked" && persistence.cause !== "read-failed";
  const recovery = store.getSnapshot().recovery;
  if (!notice && !recovery) return null;

  return (
    <div className="persistence-notices">
      {notice && (
        <div className="persistence-notice" role="alert">
          <div className="persistence-notice-title">{notice.title}</div>
          <div className="persistence-notice-detail">{notice.detail}</div>
          {canReplace && !confirming && (
            <button type="button" className="persistence-notice-btn" onClick={() => setConfirming(true)}>
              {REPLACE_STORED_LABEL}
            </button>
          )}
          {canReplace && confirming && (
            <div className="persistence-notice-actions">
              <span>Les données enregistrées illisibles seront remplacées.</span>
              <button
                type="button"
                className="persistence-notice-btn"
                onClick={() => {
                  setConfirming(false);
                  store.replaceStoredDocument();
                }}
              >
                {CONFIRM_REPLACE_LABEL}
              </button>
              <button type="button" className="persistence-notice-btn quiet" onClick={() => setConfirming(false)}>
                Annuler
              </button>
            </div>
          )}
        </div>
      )}
      {recovery && (
        <div className="persistence-notice" role="alert">
          <div className="persistence-notice-title">{RECOVERY_TEXT}</div>
          <div className="persistence-notice-detail">
            {recovery === "changes" ? RESTORE_CHANGES_DETAIL : RESTORE_DOCUMENT_DETAIL}
          </div>
          <div className="persistence-notice-actions">
            <button type="button" className="persistence-notice-btn" onClick={() => store.restoreUnsavedCopy()}>
              {recovery === "changes" ? RESTORE_LABEL : RESTORE_DOCUMENT_LABEL}
            </button>
            <button type="button" className="persistence-notice-btn quiet" onClick={() => store.discardUnsavedCopy()}>
              {DISCARD_LABEL}
            </button>
          </div>
        </div>
      )}
    </div>
  );
}
