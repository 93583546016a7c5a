// The clients screen: the list with each client's totals, a search, and the client modal.
import { useCallback, useMemo, useState } from "react";
import { toast } from "sonner";
import type { Client } from "../../store/document/types";
import { useAppStore } from "../../store/useAppStore";
import { PaperTable } from "../shared/PaperTable";
import { useAmountColumn, widestAmountText } from "../shared/useAmountColumn";
import { WindowedRows } from "../shared/WindowedRows";
import type { Toasts } from "../shared/toasts";
import { deleteClientWithCheck, saveClientForm } from "./clientActions";
import { ClientFormModal } from "./ClientFormModal";
import { CLIENT_ROW_HEIGHT, ClientRow, clientGridColumns } from "./ClientRow";
import {
  clientFormOf,
  emptyListMessage,
  filterClients,
  newClientForm,
  totalsByClient,
  totalsOf,
  type ClientForm,
  type ClientTotals,
} from "./clientsQuery";

interface ModalState {
  editingId: string | null;
  form: ClientForm;
}

const headers = ["Nom", "Adresse", "Tél", "Total facturé", "Reste dû", ""];
const rightAligned = new Set(["Total facturé", "Reste dû"]);

interface ClientsScreenProps {
  toasts?: Toasts;
  confirm?: (message: string) => boolean;
}

const askInPage = (message: string) => window.confirm(message);

export function ClientsScreen({ toasts = toast, confirm = askInPage }: ClientsScreenProps) {
  const store = useAppStore();
  const { state } = store;
  const [search, setSearch] = useState("");
  const [modal, setModal] = useState<ModalState | null>(null);

  const totals = useMemo(() => totalsByClient(state.invoices), [state.invoices]);
  const listed = useMemo(() => filterClients(state.clients, search), [state.clients, search]);
  const widestAmount = useMemo(
    () => widestAmountText([...totals.values()].flatMap((entry) => [entry.totalInvoiced, entry.amountDue])),
    [totals],
  );
  const amountColumn = useAmountColumn(widestAmount, 0);
  const columns = clientGridColumns(amountColumn.width);

  // Stable handlers keep the rows that did not change from drawing again.
  const { deleteClient, createClient, updateClient } = store;
  const editClient = useCallback(
    (client: Client) => setModal({ editingId: client.id, form: clientFormOf(client) }),
    [],
  );
  const removeClient = useCallback(
    (client: Client, clientTotals: ClientTotals) =>
      deleteClientWithCheck(client, clientTotals.invoiceCount, {
        store: { deleteClient, createClient, updateClient },
        toasts,
        confirm,
      }),
    [deleteClient, createClient, updateClient, toasts, confirm],
  );

  const save = () => {
    if (modal && saveClientForm(modal.form, modal.editingId, store, toasts)) setModal(null);
  };

  return (
    <div>
      <div className="page-action-bar">
        <h1 className="page-title">Clients</h1>
        <div style={{ display: "flex", gap: 10, alignItems: "center" }}>
          <input
            className="settings-input"
            style={{ width: 200 }}
            placeholder="Chercher…"
            value={search}
            onChange={(event) => setSearch(event.target.value)}
          />
          <button
            type="button"
            className="action-btn"
            onClick={() => setModal({ editingId: null, form: { ...newClientForm } })}
          >
            + Nouveau client
          </button>
        </div>
      </div>
      <PaperTable>
        <div className="dt-header" style={{ gridTemplateColumns: columns }}>
          {headers.map((label, index) => (
            <div
              key={index}
              className="dt-header-cell"
              style={rightAligned.has(label) ? { textAlign: "right" } : undefined}
            >
              {label}
              {index === 3 ? amountColumn.sizer : null}
            </div>
          ))}
        </div>
        <WindowedRows
          className="dt-body"
          rows={listed}
          rowHeight={CLIENT_ROW_HEIGHT}
          renderRow={(client) => (
            <ClientRow
              key={client.id}
              client={client}
              totals={totalsOf(totals, client.id)}
              columns={columns}
              onEdit={editClient}
              onDelete={removeClient}
            />
          )}
        >
          {listed.length === 0 ? <div className="dt-empty">{emptyListMessage(search)}</div> : null}
        </WindowedRows>
      </PaperTable>
      {modal && (
        <ClientFormModal
          editing={modal.editingId !== null}
          form={modal.form}
          onChange={(form) => setModal({ ...modal, form })}
          onSave={save}
          onClose={() => setModal(null)}
        />
      )}
    </div>
  );
}
