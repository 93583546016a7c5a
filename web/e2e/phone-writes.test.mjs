// @vitest-environment jsdom
// A phone's save of a document the desktop wrote loads on the desktop without any change, so the
// desktop has nothing to write back: each of the phone's actions is made by the phone's own code
// (its page in jsdom, its document keeper) and what it PUTs is loaded by the desktop's own rules.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { duplicateInvoiceIntoForm } from "../companion/src/form-changes.js";
import { createInvoiceFromForm } from "../companion/src/invoice-save.js";
import { markInvoicePaid, quickAddClient, removeInvoice, renderLists } from "../companion/src/lists.js";
import { renderAll, setListsRenderer } from "../companion/src/page-render.js";
import { app, createForm } from "../companion/src/state.js";
import { closePage, loadDocument, openPage, settle } from "../companion/src/test-page.js";
import { systemEnv } from "../desktop/store/document/env.ts";
import { migrateAppState } from "../desktop/store/document/migrate.ts";
import { sameJson } from "../desktop/store/sameJson.ts";
import { businessDocument } from "./bench/business-document.mjs";

// What the desktop stores after loading a document: its own form, as the LAN server sends it.
const desktopWritten = (document) => JSON.parse(JSON.stringify(migrateAppState(document, systemEnv)));

// Every optional field the desktop knows, keys it does not know, and catalogue names that the
// phone's lookup (accents aside) takes for one while the desktop keeps both.
const EVERY_FIELD = desktopWritten({
  version: 1,
  settings: { businessName: "Atelier Nour", invoicePrefix: "NR", watermark: "Copie", customSetting: { kept: true } },
  clients: [
    {
      id: "client-a",
      fullName: "Omar Tazi",
      phone: "0612345678",
      city: "Fès",
      address: "",
      createdAt: "2024-01-02T09:00:00.000Z",
    },
    { id: "client-b", fullName: "Café Atlas", phone: "", city: "Rabat", address: "2 rue Ibn Sina", notes: "Le matin" },
  ],
  services: [
    {
      id: "srv-1",
      name: "Réparation",
      defaultPrice: 120,
      defaultQty: 2,
      defaultUnit: "h",
      defaultNote: "Garantie",
      createdAt: "2024-01-01T00:00:00.000Z",
    },
    { id: "srv-2", name: "Reparation", defaultPrice: 90, defaultQty: 1, createdAt: "2024-01-01T00:00:00.000Z" },
  ],
  invoices: [
    {
      id: "inv-tva",
      invoiceNumber: "NR-2024-0002",
      clientId: "client-a",
      issueDate: "2024-05-10",
      dueDate: "2024-06-10",
      notes: "Merci de votre confiance.",
      tvaEnabled: true,
      tvaRate: 20,
      lineItems: [
        {
          id: "line-1",
          description: "Réparation",
          priceExpression: "2*50+20",
          price: 120,
          qty: 1.5,
          unit: "h",
          note: "Urgent",
        },
        { id: "line-2", description: "Déplacement", priceExpression: "0,05", price: 0.05, qty: 1.5 },
      ],
      payments: [
        {
          id: "pay-1",
          invoiceId: "inv-tva",
          amount: 50,
          method: "transfer",
          note: "Acompte",
          proofImage: {
            id: "proof-1",
            invoiceId: "inv-tva",
            name: "recu.png",
            kind: "proof",
            path: "attachments/recu.png",
            previewUrl: "asset://localhost/recu.png",
            storage: "fs",
            createdAt: "2024-05-11T10:00:00.000Z",
          },
          createdAt: "2024-05-11T10:00:00.000Z",
        },
      ],
      invoiceImages: [
        {
          id: "img-1",
          invoiceId: "inv-tva",
          name: "chantier.jpg",
          kind: "proof",
          path: "data:image/png;base64,AA==",
          previewUrl: "data:image/png;base64,AA==",
          storage: "inline",
          createdAt: "2024-05-10T10:00:00.000Z",
        },
      ],
      isSeen: true,
      lastWhatsappSentAt: "2024-05-12T08:00:00.000Z",
      customKey: ["kept", 1],
      createdAt: "2024-05-10T09:00:00.000Z",
      updatedAt: "2024-05-11T10:00:00.000Z",
    },
    {
      id: "inv-proof",
      invoiceNumber: "NR-2024-0001",
      clientId: "client-b",
      issueDate: "2024-03-01",
      lineItems: [{ id: "line-3", description: "Reparation", priceExpression: "90", price: 90, qty: 0 }],
      payments: [],
      paymentProofImage: {
        id: "proof-2",
        invoiceId: "inv-proof",
        name: "a.png",
        kind: "proof",
        path: "attachments/a.png",
        previewUrl: "asset://localhost/a.png",
        storage: "fs",
        createdAt: "2024-03-02T10:00:00.000Z",
      },
      isSeen: false,
      createdAt: "2024-03-01T09:00:00.000Z",
      updatedAt: "2024-03-01T09:00:00.000Z",
    },
  ],
  nextInvoiceNumber: 9,
});

// As the desktop stores it already: the benchmarks' window never writes it back on loading.
const TWO_YEARS = businessDocument({ invoices: 3000, clients: 400 });

const DOCUMENTS = [
  ["a hand-made document with every optional field", EVERY_FIELD],
  ["a business's two-year document (3,000 invoices)", TWO_YEARS],
];

const row = (description, amountText, qty = 1, unit = "") => ({
  id: `row-${description}`,
  description,
  amountText,
  qty,
  unit,
});

// The invoice a test works on: the first that has what the action needs.
const partlyPaid = (read) =>
  read.invoices.find((invoice) => invoice.paymentStatus === "partial" && invoice.payments.length);
const withNotes = (read) =>
  read.invoices.find((invoice) => invoice.notes && invoice.lineItems.some((line) => line.unit));

// Each action done as the phone's user does it; gives the ids of the records it changes.
const ACTIONS = {
  "a new invoice dated back, for a new client, with lines the catalogue lacks": async () => {
    Object.assign(app.form, {
      clientName: "Yasmine Nouvelle Cliente",
      clientPhone: " 0661 22 33 44 ",
      clientCity: "Salé",
      issueDate: "2024-04-15",
      notes: "  ",
      rows: [row("  Deplacement  ", "45,25", 2.5, " h "), row("Étanchéité", "2*20+5.25", 2.5), row("", "30")],
    });
    await createInvoiceFromForm();
    return [];
  },
  "a duplicated invoice": async (read) => {
    duplicateInvoiceIntoForm(withNotes(read).id);
    await createInvoiceFromForm();
    return [];
  },
  "a deleted invoice": async (read) => {
    const deleted = read.invoices[1].id;
    await removeInvoice(deleted);
    return [deleted];
  },
  "a new client": async () => {
    elements.quickClientName.value = "Société Nouvelle";
    elements.quickClientPhone.value = "0700 00 00 00";
    elements.quickClientCity.value = "";
    await quickAddClient();
    return [];
  },
  "an invoice paid in full": async (read) => {
    const paid = partlyPaid(read).id;
    await markInvoicePaid(paid);
    return [paid];
  },
};

let net;
let elements;

beforeEach(() => {
  ({ net, elements } = openPage());
  app.form = createForm();
  app.token = "T".repeat(40);
  setListsRenderer(renderLists);
  vi.stubGlobal(
    "confirm",
    vi.fn(() => true),
  );
});

afterEach(closePage);

// The path of the first place where the two values would not write the same JSON.
function differenceAt(left, right, path = "") {
  if (sameJson(left, right)) return null;
  if (typeof left !== "object" || typeof right !== "object" || left === null || right === null) return path;
  for (const key of new Set([...Object.keys(left), ...Object.keys(right)])) {
    const found = differenceAt(left[key], right[key], `${path}/${key}`);
    if (found !== null) return found;
  }
  return path;
}

// Runs the action, answers its PUT (after `whileSending`), and gives the document sent.
async function phoneSave(action, read, revision, whileSending = () => {}) {
  const done = action(read);
  await settle();
  const put = net.next("PUT", "/api/lan/state");
  whileSending();
  put.answer(200, { ok: true, saved: true }, { etag: revision });
  const touched = await done;
  return { sent: JSON.parse(put.body), touched };
}

function expectLoadedUnchanged(sent) {
  const loaded = migrateAppState(sent, systemEnv);
  expect(differenceAt(sent, loaded), "what the desktop's loading changes").toBeNull();
}

// Once saved, the phone shows what is due on each invoice as the desktop counts it (its badge
// is its own: a proof image without payments reads "unpaid" there, "partial" on the desktop).
function expectAmountsAsDesktop(sent) {
  const amounts = (invoices) => Object.fromEntries(invoices.map((invoice) => [invoice.id, invoice.remainingAmount]));
  expect(amounts(app.data.invoices)).toEqual(amounts(migrateAppState(sent, systemEnv).invoices));
}

// Every record the action did not touch goes out as it was read, in the order it was read.
function expectUntouchedAsRead(sent, read, touched) {
  for (const list of ["clients", "services", "invoices"]) {
    const before = read[list].filter((record) => !touched.includes(record.id));
    const ids = new Set(before.map((record) => record.id));
    expect(sent[list].filter((record) => ids.has(record.id))).toEqual(before);
  }
}

it("the business document is the desktop's own form", () => {
  expectLoadedUnchanged(TWO_YEARS);
});

describe.each(DOCUMENTS)("the phone's save of %s", (_name, read) => {
  beforeEach(async () => {
    await loadDocument(net, read);
    renderAll();
  });

  it.each(Object.keys(ACTIONS))("%s loads on the desktop unchanged", async (name) => {
    const { sent, touched } = await phoneSave(ACTIONS[name], read, '"rev-2"');
    expectLoadedUnchanged(sent);
    expectUntouchedAsRead(sent, read, touched);
    expectAmountsAsDesktop(sent);
  });
});

describe("the phone's writes, one after the other", () => {
  it("show the changes as made, then as the desktop keeps them, and each loads unchanged", async () => {
    await loadDocument(net, EVERY_FIELD);
    renderAll();
    const create = ACTIONS["a new invoice dated back, for a new client, with lines the catalogue lacks"];
    let made;
    const first = await phoneSave(create, EVERY_FIELD, '"rev-2"', () => {
      // While it is sent, the phone shows the invoice first, as it made it (its lines summed).
      made = app.data.invoices[0];
      expect(made).toMatchObject({ issueDate: "2024-04-15", total: 226.25, dueDate: "" });
    });
    expectLoadedUnchanged(first.sent);

    // The desktop gets it in date order, each line rounded before the sum, and a service for
    // each text it did not know (accents count).
    const sentMade = first.sent.invoices.find((invoice) => invoice.id === made.id);
    expect(first.sent.invoices.map((invoice) => invoice.id)).toEqual(["inv-tva", made.id, "inv-proof"]);
    expect(sentMade).toMatchObject({ total: 226.26, totalHT: 226.26, remainingAmount: 226.26, dueDate: "" });
    expect(sentMade.lineItems.map((line) => [line.description, line.unit])).toEqual([
      ["Deplacement", "h"],
      ["Étanchéité", undefined],
    ]);
    expect(first.sent.services.map((service) => service.name)).toEqual([
      "Deplacement",
      "Déplacement",
      "Étanchéité",
      "Reparation",
      "Réparation",
    ]);
    expect(first.sent.clients.find((entry) => entry.id === made.clientId)).toEqual({
      id: made.clientId,
      fullName: "Yasmine Nouvelle Cliente",
      phone: "0661 22 33 44",
      city: "Salé",
      address: "Salé",
      notes: "",
      createdAt: made.createdAt,
    });

    // Once written, the phone still shows it first, with the amounts the desktop keeps: paid in
    // full, it pays what the desktop counts as due.
    expect(app.data.invoices[0]).toMatchObject({ id: made.id, total: 226.26, remainingAmount: 226.26 });
    const pay = () => markInvoicePaid(made.id).then(() => [made.id]);
    const second = await phoneSave(pay, first.sent, '"rev-3"');
    expectLoadedUnchanged(second.sent);
    expectUntouchedAsRead(second.sent, first.sent, [made.id]);
    expect(second.sent.invoices[1]).toMatchObject({ id: made.id, paidAmount: 226.26, paymentStatus: "paid" });
  });
});

describe("a phone's save that the desktop overtook", () => {
  it("goes onto the desktop's document, which it writes back as read, and loads unchanged", async () => {
    await loadDocument(net, EVERY_FIELD);
    renderAll();
    // Meanwhile the desktop renamed a client and added a payment.
    const desktops = structuredClone(EVERY_FIELD);
    desktops.clients[0].fullName = "Omar Tazi El Fassi";
    desktops.invoices[1].payments.push({
      id: "pay-desk",
      invoiceId: "inv-proof",
      amount: 40,
      method: "cash",
      createdAt: "2024-03-05T10:00:00.000Z",
    });
    Object.assign(desktops.invoices[1], { paidAmount: 40, remainingAmount: 50, paymentStatus: "partial" });
    const done = markInvoicePaid("inv-proof");
    await settle();
    net.next("PUT", "/api/lan/state").answer(409, "The document changed since it was read");
    await settle();
    net.next("GET", "/api/lan/state").answer(200, desktops, { etag: '"rev-desk"' });
    await settle();
    const put = net.next("PUT", "/api/lan/state");
    expect(put.headers["if-match"]).toBe('"rev-desk"');
    put.answer(200, { ok: true, saved: true }, { etag: '"rev-3"' });
    await done;

    const sent = JSON.parse(put.body);
    expectLoadedUnchanged(sent);
    expectUntouchedAsRead(sent, desktops, ["inv-proof"]);
    expectAmountsAsDesktop(sent);
    // What the desktop still counted as due is paid.
    expect(sent.invoices[1].payments.map((payment) => payment.amount)).toEqual([40, 50]);
  });
});
