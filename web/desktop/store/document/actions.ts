// Every change of the document as a pure function: the new document, the caller's result, and
// the notices to raise. A refused or idle action returns the very same document object.
import { sortByFrenchName } from "./collation";
import { localDateText } from "./dates";
import type { DocumentEnv } from "./env";
import { timestampNow } from "./env";
import { roundMoney } from "./money";
import {
  applyInvoiceList,
  cleanLineItems,
  clientById,
  computeInvoiceTotals,
  formatInvoiceNumber,
  reviseServices,
  withTotals,
  type ServiceRevision,
} from "./rules";
import type {
  ActionResult,
  AppState,
  Client,
  ClientInput,
  ImageAttachment,
  Invoice,
  InvoiceInput,
  Payment,
  PaymentInput,
  Service,
  ServiceInput,
  Settings,
} from "./types";
import { readNumber, safeMerge, trimmedOrAbsent, withoutUndefined } from "./values";

export interface Notice {
  title: string;
  body: string;
}

export interface Outcome<T> {
  state: AppState;
  result: T;
  notices: Notice[];
}

const done = <T>(state: AppState, result: T, notices: Notice[] = []): Outcome<T> => ({
  state,
  result,
  notices,
});

export const PAID_NOTICE_TITLE = "Facture payée";

function paidNotice(state: AppState, invoice: Invoice): Notice {
  const name = clientById(state, invoice.clientId)?.fullName;
  return { title: PAID_NOTICE_TITLE, body: `${name ? name : "Client"} • ${invoice.invoiceNumber}` };
}

/** A notice only when the invoice becomes paid by money actually received. */
function paidTransition(state: AppState, before: Invoice, after: Invoice): Notice[] {
  const wasPaid = computeInvoiceTotals(before).paymentStatus === "paid";
  return !wasPaid && after.paymentStatus === "paid" && after.paidAmount > 0 ? [paidNotice(state, after)] : [];
}

function editableKeys(input: InvoiceInput) {
  return withoutUndefined({
    clientId: input.clientId,
    issueDate: input.issueDate,
    dueDate: input.dueDate,
    notes: input.notes,
    tvaEnabled: input.tvaEnabled,
    tvaRate: input.tvaRate,
  });
}

function replaceInvoice(
  state: AppState,
  invoiceId: string,
  change: (invoice: Invoice) => Invoice,
  env: DocumentEnv,
): Outcome<Invoice | undefined> {
  const index = state.invoices.findIndex((invoice) => invoice.id === invoiceId);
  const current = state.invoices[index];
  if (!current) return done(state, undefined);
  const updated = withTotals(change(current));
  const invoices = state.invoices.slice();
  invoices[index] = updated;
  return done(applyInvoiceList(state, invoices, env, [updated]), updated);
}

export function saveSettings(state: AppState, patch: Partial<Settings>): Outcome<void> {
  return done({ ...state, settings: safeMerge<Settings>(state.settings, withoutUndefined(patch)) }, undefined);
}

export function createClient(state: AppState, env: DocumentEnv, fields: ClientInput): Outcome<Client> {
  // Fields left undefined by a form must not erase the new id or time.
  const client = safeMerge<Client>({ id: env.newId("client"), createdAt: timestampNow(env) }, withoutUndefined(fields));
  const clients = sortByFrenchName([...state.clients, client], (c) => c.fullName);
  return done({ ...state, clients }, client);
}

export function updateClient(state: AppState, clientId: string, patch: Partial<Client>): Outcome<void> {
  if (!state.clients.some((client) => client.id === clientId)) return done(state, undefined);
  const clients = state.clients.map((client) => (client.id === clientId ? safeMerge<Client>(client, patch) : client));
  return done({ ...state, clients }, undefined);
}

export function deleteClient(state: AppState, clientId: string): Outcome<ActionResult> {
  if (state.invoices.some((invoice) => invoice.clientId === clientId)) {
    return done(state, { ok: false, reason: "has-linked-invoices" });
  }
  if (!state.clients.some((client) => client.id === clientId)) return done(state, { ok: true });
  return done({ ...state, clients: state.clients.filter((c) => c.id !== clientId) }, { ok: true });
}

export function saveService(
  state: AppState,
  env: DocumentEnv,
  serviceId: string | null | undefined,
  fields: ServiceInput,
): Outcome<void> {
  let services: Service[];
  if (serviceId) {
    const current = state.services.find((service) => service.id === serviceId);
    if (!current) return done(state, undefined);
    services = state.services.map((service) => {
      if (service.id !== serviceId) return service;
      const merged = safeMerge<Service>(service, fields);
      return withoutUndefined<Service>({
        ...merged,
        defaultQty: fields.defaultQty ?? service.defaultQty ?? 1,
        defaultUnit: trimmedOrAbsent(fields.defaultUnit),
        defaultNote: trimmedOrAbsent(fields.defaultNote),
      });
    });
  } else {
    const created = withoutUndefined<Service>({
      ...safeMerge<Service>({ id: env.newId("srv"), createdAt: timestampNow(env) }, fields),
      defaultQty: fields.defaultQty ?? 1,
      defaultUnit: trimmedOrAbsent(fields.defaultUnit),
      defaultNote: trimmedOrAbsent(fields.defaultNote),
    });
    services = [...state.services, created];
  }
  return done({ ...state, services: sortByFrenchName(services, (s) => s.name) }, undefined);
}

export function deleteService(state: AppState, serviceId: string): Outcome<void> {
  if (!state.services.some((service) => service.id === serviceId)) return done(state, undefined);
  return done({ ...state, services: state.services.filter((s) => s.id !== serviceId) }, undefined);
}

/** The document after an editor's save, with what the save says of the services its lines made. */
function withRevisedServices(state: AppState, saved: Invoice, revision: ServiceRevision | undefined): AppState {
  if (!revision) return state;
  const services = reviseServices(state.services, state.invoices, saved, revision);
  return services === state.services ? state : { ...state, services };
}

export function createInvoice(
  state: AppState,
  env: DocumentEnv,
  input: InvoiceInput,
  revision?: ServiceRevision,
): Outcome<Invoice> {
  const now = timestampNow(env);
  const invoice = withTotals({
    id: env.newId("inv"),
    invoiceNumber: formatInvoiceNumber(
      state.settings.invoicePrefix,
      state.nextInvoiceNumber,
      input.issueDate,
      env.now(),
    ),
    ...editableKeys(input),
    lineItems: cleanLineItems(input.lineItems ?? [], env),
    payments: [],
    invoiceImages: [],
    isSeen: false,
    createdAt: now,
    updatedAt: now,
  } as unknown as Invoice);
  const next = withRevisedServices(
    applyInvoiceList(state, [invoice, ...state.invoices], env, [invoice]),
    invoice,
    revision,
  );
  return done({ ...next, nextInvoiceNumber: state.nextInvoiceNumber + 1 }, invoice);
}

const EDITABLE = ["clientId", "issueDate", "dueDate", "notes", "tvaEnabled", "tvaRate"] as const;

export function updateInvoice(
  state: AppState,
  env: DocumentEnv,
  invoiceId: string,
  input: InvoiceInput,
  revision?: ServiceRevision,
): Outcome<Invoice | undefined> {
  const before = state.invoices.find((invoice) => invoice.id === invoiceId);
  const outcome = replaceInvoice(
    state,
    invoiceId,
    (invoice) => {
      const kept = safeMerge<Invoice>(invoice);
      for (const key of EDITABLE) delete kept[key];
      return {
        ...kept,
        ...editableKeys(input),
        lineItems: cleanLineItems(input.lineItems ?? [], env),
        updatedAt: timestampNow(env),
      };
    },
    env,
  );
  if (!before || !outcome.result) return outcome;
  const next = withRevisedServices(outcome.state, outcome.result, revision);
  return done(next, outcome.result, paidTransition(next, before, outcome.result));
}

export function deleteInvoice(state: AppState, env: DocumentEnv, invoiceId: string): Outcome<void> {
  if (!state.invoices.some((invoice) => invoice.id === invoiceId)) return done(state, undefined);
  const remaining = state.invoices.filter((invoice) => invoice.id !== invoiceId);
  return done(applyInvoiceList(state, remaining, env, []), undefined);
}

export function duplicateInvoice(state: AppState, env: DocumentEnv, invoiceId: string): Outcome<Invoice | undefined> {
  const source = state.invoices.find((invoice) => invoice.id === invoiceId);
  if (!source) return done(state, undefined);
  return createInvoice(state, env, {
    clientId: source.clientId,
    issueDate: localDateText(env.now()),
    dueDate: source.dueDate,
    notes: source.notes,
    lineItems: source.lineItems.map((line) => ({
      description: line.description,
      priceExpression: line.priceExpression,
      price: line.price,
      qty: line.qty,
      unit: line.unit,
      note: line.note,
    })),
  });
}

export function addPayment(
  state: AppState,
  env: DocumentEnv,
  invoiceId: string,
  input: PaymentInput,
): Outcome<ActionResult> {
  const before = state.invoices.find((invoice) => invoice.id === invoiceId);
  if (!before) return done(state, { ok: false, reason: "invoice-not-found" });
  const amount = roundMoney(readNumber(input.amount, Number.NaN));
  if (!Number.isFinite(amount) || !(amount > 0)) return done(state, { ok: false, reason: "invalid-amount" });
  if (amount > computeInvoiceTotals(before).remainingAmount + 0.0001) {
    return done(state, { ok: false, reason: "overpayment" });
  }
  const now = timestampNow(env);
  const payment = withoutUndefined<Payment>({
    id: env.newId("pay"),
    invoiceId,
    amount,
    method: input.method,
    note: input.note,
    proofImage: input.proofImage,
    createdAt: now,
  });
  const outcome = replaceInvoice(
    state,
    invoiceId,
    (invoice) =>
      withoutUndefined<Invoice>({
        ...invoice,
        payments: [...invoice.payments, payment],
        paymentProofImage: input.proofImage ?? invoice.paymentProofImage,
        updatedAt: now,
      }),
    env,
  );
  const after = outcome.result as Invoice;
  return done(outcome.state, { ok: true }, paidTransition(outcome.state, before, after));
}

function touchInvoice(
  state: AppState,
  env: DocumentEnv,
  invoiceId: string,
  change: (invoice: Invoice, now: string) => Partial<Invoice>,
): Outcome<void> {
  const now = timestampNow(env);
  const outcome = replaceInvoice(
    state,
    invoiceId,
    (invoice) => ({ ...invoice, ...change(invoice, now), updatedAt: now }),
    env,
  );
  return done(outcome.state, undefined);
}

export function recordWhatsappSent(state: AppState, env: DocumentEnv, invoiceId: string): Outcome<void> {
  return touchInvoice(state, env, invoiceId, (_, now) => ({ lastWhatsappSentAt: now, isSeen: false }));
}

export function toggleInvoiceSeen(state: AppState, env: DocumentEnv, invoiceId: string): Outcome<void> {
  return touchInvoice(state, env, invoiceId, (invoice) => ({ isSeen: !invoice.isSeen }));
}

export function addInvoiceImage(
  state: AppState,
  env: DocumentEnv,
  invoiceId: string,
  image: ImageAttachment,
): Outcome<void> {
  return touchInvoice(state, env, invoiceId, (invoice) => ({
    invoiceImages: [...(Array.isArray(invoice.invoiceImages) ? invoice.invoiceImages : []), image],
  }));
}

export function setPaymentProofImage(
  state: AppState,
  env: DocumentEnv,
  invoiceId: string,
  image: ImageAttachment,
): Outcome<void> {
  return touchInvoice(state, env, invoiceId, () => ({ paymentProofImage: image }));
}
