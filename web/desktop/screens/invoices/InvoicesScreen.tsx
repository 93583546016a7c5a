// The invoices screen: search, filters, orders, bulk actions, the list and one invoice's detail.
// It reads the document and changes it only through the store; its own state is the view's.
import { useCallback, useRef } from "react";
import { toast } from "sonner";
import { useLocation } from "wouter";
import { requestNewInvoice } from "../../editor/newInvoiceRequest";
import { printInvoice } from "../../print/driver";
import type { Client, Invoice } from "../../store/document/types";
import { textOf } from "../../store/document/values";
import { saveAttachmentFile } from "../../store/host/attachments";
import { openWhatsapp } from "../../store/host/bridge";
import { useAppStore } from "../../store/useAppStore";
import { PaymentDialog } from "./payment/PaymentDialog";
import type { PaymentSubmission } from "./payment/paymentForm";
import { BulkBar } from "./BulkBar";
import {
  NOTHING_TO_MARK,
  deleteQuestion,
  deletedMessage,
  failedMessage,
  markSelectedPaid,
  markedMessage,
} from "./bulkActions";
import { FilterBar } from "./FilterBar";
import { InvoiceDetailPanel } from "./InvoiceDetailPanel";
import { InvoiceList, rowControlOf } from "./InvoiceList";
import { cachedWidestTotal } from "./queryCache";
import { recordPayment } from "./payment/recordPayment";
import { sendInvoiceWhatsapp } from "./sendWhatsapp";
import { useInvoicesView } from "./useInvoicesView";

const confirmInWindow = (question: string) => window.confirm(question);

export function InvoicesScreen() {
  const store = useAppStore();
  const { state, addPayment, deleteInvoice, duplicateInvoice, recordWhatsappSent } = store;
  const view = useInvoicesView(state);
  const [, navigate] = useLocation();
  // Handlers that outlive a drawing (the payment's image saving) read the latest document here.
  const latest = useRef(state);
  latest.current = state;

  const print = useCallback(
    (invoice: Invoice, client: Client) => printInvoice(invoice, client, latest.current.settings),
    [],
  );
  // The row's sending says so in a toast; the panel's does not.
  const whatsappFromRow = useCallback(
    (invoice: Invoice, client: Client) =>
      void sendInvoiceWhatsapp({ openWhatsapp, recordWhatsappSent, toast }, invoice, client, true),
    [recordWhatsappSent],
  );
  const whatsappFromPanel = (invoice: Invoice, client: Client) =>
    void sendInvoiceWhatsapp({ openWhatsapp, recordWhatsappSent, toast }, invoice, client, false);

  function markPaid() {
    const outcome = markSelectedPaid(
      view.selectedResults.map((entry) => entry.invoice),
      addPayment,
    );
    if (outcome.marked === 0 && outcome.failed === 0) {
      toast.error(NOTHING_TO_MARK);
      return;
    }
    if (outcome.marked > 0) toast.success(markedMessage(outcome.marked));
    if (outcome.failed > 0) toast.error(failedMessage(outcome.failed));
    view.clearSelection();
  }

  function deleteSelection() {
    const ids = view.selectedResults.map((entry) => entry.invoice.id);
    if (ids.length === 0 || !confirmInWindow(deleteQuestion(ids.length))) return;
    for (const id of ids) deleteInvoice(id);
    if (view.detail && ids.includes(view.detail.invoice.id)) view.closeDetail();
    toast.success(deletedMessage(ids.length));
    view.clearSelection();
  }

  function recreate(invoice: Invoice) {
    const copy = duplicateInvoice(invoice.id);
    if (!copy) {
      toast.error("Impossible de recréer cette facture");
      return;
    }
    view.closeDetail();
    toast.success("Facture recréée");
    navigate(`/invoices/${copy.id}/edit`);
  }

  function remove(invoice: Invoice) {
    if (!confirmInWindow(`Supprimer ${textOf(invoice.invoiceNumber)} ?`)) return;
    deleteInvoice(invoice.id);
    view.closeDetail();
    toast.success("Supprimée");
  }

  function newInvoice() {
    requestNewInvoice();
    navigate("/");
  }

  // Over the whole document, so the column keeps its width while the search narrows the list.
  const widestTotal = cachedWidestTotal(state.invoices);

  const target = view.paymentTarget;
  // After a payment the focus goes back to "+ Paiement", else to its invoice's row (the detail
  // closes when the payment takes the invoice out of the filter), else to the search.
  const paidInvoiceId = useRef<string | null>(null);
  if (target) paidInvoiceId.current = target.id;
  const searchField = useRef<HTMLInputElement>(null);
  const paymentFocusFallback = useCallback(() => {
    const id = paidInvoiceId.current;
    const row = Array.from(document.querySelectorAll<HTMLElement>("[data-invoice-id]")).find(
      (candidate) => candidate.dataset.invoiceId === id,
    );
    return rowControlOf(row) ?? searchField.current;
  }, []);
  const submitPayment = (submission: PaymentSubmission) =>
    target
      ? recordPayment(
          {
            findInvoice: (id) => latest.current.invoices.find((invoice) => invoice.id === id),
            addPayment,
            saveAttachmentFile,
            toast,
            now: () => new Date(),
          },
          target.id,
          submission,
        )
      : Promise.resolve();

  const filtered = view.searchKey !== "" || view.filter !== "all";
  const emptyText =
    view.results.length > 0 ? null : filtered ? "Aucun resultat pour ces filtres." : "Aucune facture pour l'instant.";
  const detail = view.detail;

  return (
    <div>
      <div className="page-action-bar">
        <h1 className="page-title">Factures</h1>
        <div className="flex items-center gap-2">
          <input
            ref={searchField}
            type="search"
            className="settings-input"
            style={{ width: 200 }}
            placeholder="Chercher numero, client, tel..."
            aria-label="Chercher"
            value={view.searchText}
            onChange={(event) => view.setSearchText(event.target.value)}
          />
          <button type="button" className="action-btn" onClick={newInvoice}>
            + Nouvelle facture
          </button>
        </div>
      </div>
      <FilterBar
        counts={view.counts}
        filter={view.filter}
        onFilter={view.setFilter}
        resultCount={view.results.length}
        allSelected={view.allSelected}
        onToggleAll={view.toggleAll}
        sortOrder={view.sortOrder}
        onSortOrder={view.setSortOrder}
      />
      {view.selectedResults.length > 0 ? (
        <BulkBar
          count={view.selectedResults.length}
          onMarkPaid={markPaid}
          onDelete={deleteSelection}
          onClear={view.clearSelection}
        />
      ) : null}
      <InvoiceList
        rows={view.results}
        widestTotal={widestTotal}
        emptyText={emptyText}
        selectedIds={view.selectedIds}
        detailId={detail?.invoice.id}
        renderDetail={
          detail?.client
            ? (close) => (
                <InvoiceDetailPanel
                  invoice={detail.invoice}
                  client={detail.client as Client}
                  today={view.today}
                  onPay={(invoice) => view.setPaymentTargetId(invoice.id)}
                  onPrint={print}
                  onWhatsapp={whatsappFromPanel}
                  onRecreate={recreate}
                  onDelete={remove}
                  onClose={close}
                />
              )
            : undefined
        }
        onCloseDetail={view.closeDetail}
        onOpen={view.toggleDetail}
        onToggleSelected={view.toggleRow}
        onPrint={print}
        onWhatsapp={whatsappFromRow}
      />
      <PaymentDialog
        open={target !== undefined}
        onOpenChange={(open) => {
          if (!open) view.setPaymentTargetId(null);
        }}
        remainingAmount={target?.remainingAmount}
        title={target ? `Paiement · ${textOf(target.invoiceNumber)}` : "Paiement"}
        onSubmit={submitPayment}
        returnFocusFallback={paymentFocusFallback}
      />
    </div>
  );
}
