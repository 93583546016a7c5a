// What the clients screen's buttons do, apart from drawing: saving the form and deleting.
import type { ActionResult, Client, ClientInput } from "../../store/document/types";
import type { Toasts } from "../shared/toasts";
import { blockedDeletionMessage, canSaveClientForm, clientInputOf, shownText, type ClientForm } from "./clientsQuery";

export interface ClientStoreActions {
  createClient(fields: ClientInput): Client;
  updateClient(clientId: string, patch: Partial<Client>): void;
  deleteClient(clientId: string): ActionResult;
}

/** Saves the form; answers whether the modal may close (false while the name is blank). */
export function saveClientForm(
  form: ClientForm,
  editingId: string | null,
  store: ClientStoreActions,
  toasts: Toasts,
): boolean {
  if (!canSaveClientForm(form)) return false;
  if (editingId !== null) {
    store.updateClient(editingId, clientInputOf(form));
    toasts.success("Client mis à jour");
  } else {
    store.createClient(clientInputOf(form));
    toasts.success("Client ajouté");
  }
  return true;
}

export interface DeleteClientDeps {
  store: ClientStoreActions;
  toasts: Toasts;
  confirm(message: string): boolean;
}

/** Refuses a client still used by invoices before asking anything; the store checks again. */
export function deleteClientWithCheck(client: Client, linkedInvoices: number, deps: DeleteClientDeps): void {
  if (linkedInvoices > 0) {
    deps.toasts.error(blockedDeletionMessage(linkedInvoices));
    return;
  }
  if (!deps.confirm(`Supprimer ${shownText(client.fullName)} ?`)) return;
  const result = deps.store.deleteClient(client.id);
  if (result.ok) deps.toasts.success("Client supprimé");
  else deps.toasts.error("Suppression bloquée: ce client a des factures liées.");
}
