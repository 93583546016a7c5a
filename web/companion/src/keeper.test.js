// @vitest-environment jsdom
// The keeper's write refused because the desktop wrote meanwhile (409): it reads the desktop's
// document and makes the phone's pending changes again on it before it writes once more.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createKeeper } from "./keeper.js";
import { scriptedFetch, settle } from "./test-page.js";
import { STORED, addClient, markPaid, storedInvoice } from "./test-stored.js";

const STATE = "/api/lan/state";
const token = "T".repeat(40);
const REFUSED = "The document changed since it was read";

const newInvoice = () => ({
  type: "create-invoice",
  invoiceId: "inv-phone",
  client: { name: "Nadia", phone: "0600", city: "Rabat" },
  issueDate: "2024-05-01",
  dueDate: "",
  notes: "",
  lines: [{ id: "line-p", description: "Audit", priceExpression: "300", price: 300, qty: 1 }],
  createdAt: "2024-05-01T10:00:00.000Z",
});

let net;
let keeper;

// A keeper holding STORED at revision "r1".
beforeEach(async () => {
  net = scriptedFetch();
  keeper = createKeeper(() => {});
  const reading = keeper.handle({ op: "read", token, conditional: false });
  await settle();
  net.next("GET", STATE).answer(200, STORED, { etag: '"r1"' });
  await reading;
});

afterEach(() => vi.unstubAllGlobals());

// Makes the change (at once: a change waits for nothing) and starts its save; gives the save's reply.
function changeAndSave(id, action) {
  void keeper.handle({ op: "change", id, action });
  return keeper.handle({ op: "save", token });
}

async function nextPut() {
  await settle();
  return net.next("PUT", STATE);
}

describe("a write refused because the desktop wrote meanwhile", () => {
  it("reads the desktop's document, makes the change on it and writes that", async () => {
    const saving = changeAndSave(1, newInvoice());
    const stale = await nextPut();
    expect(JSON.parse(stale.body).invoices[0].invoiceNumber).toBe("FAC-2024-0002");
    stale.answer(409, REFUSED);
    await settle();
    const reread = net.next("GET", STATE);
    expect(reread.headers["if-none-match"]).toBeUndefined();
    // Meanwhile the desktop issued number 2 and added a client.
    const desktop = {
      ...STORED,
      clients: [...STORED.clients, { id: "c2", fullName: "Desk" }],
      invoices: [storedInvoice("0002"), storedInvoice("0001")],
      nextInvoiceNumber: 3,
    };
    reread.answer(200, desktop, { etag: '"r2"' });
    const retry = await nextPut();
    expect(retry.headers["if-match"]).toBe('"r2"');
    const sent = JSON.parse(retry.body);
    expect(sent.invoices.map((entry) => entry.invoiceNumber)).toEqual([
      "FAC-2024-0003",
      "FAC-2024-0002",
      "FAC-2024-0001",
    ]);
    expect(sent.clients.map((client) => client.fullName)).toEqual(["Omar", "Desk", "Nadia"]);
    expect(sent.nextInvoiceNumber).toBe(4);
    retry.answer(200, { ok: true }, { etag: '"r3"' });
    expect(await saving).toEqual({ outcome: "saved", confirmed: [1], numbers: { 1: "FAC-2024-0003" }, refused: [] });
    // The next save names the revision of the retried write.
    void changeAndSave(2, addClient("Karim"));
    expect((await nextPut()).headers["if-match"]).toBe('"r3"');
  });

  it("pays in full what the desktop's document leaves due by its lines", async () => {
    const saving = changeAndSave(1, markPaid("0001"));
    (await nextPut()).answer(409, REFUSED);
    await settle();
    // Meanwhile the invoice took a line of 150 and a payment of 30; its stored remaining amount
    // disagrees with both, as an older page could leave it.
    const payment = { id: "pay-desk", invoiceId: "0001", amount: 30, method: "transfer", createdAt: "t" };
    const lines = [{ id: "line-d", description: "Pose", priceExpression: "150", price: 150, qty: 1 }];
    const changed = storedInvoice("0001", {
      lineItems: lines,
      payments: [payment],
      paidAmount: 30,
      remainingAmount: 200,
    });
    net.next("GET", STATE).answer(200, { ...STORED, invoices: [changed] }, { etag: '"r2"' });
    const retry = await nextPut();
    const [sent] = JSON.parse(retry.body).invoices;
    expect(sent.payments.map((entry) => entry.amount)).toEqual([30, 120]);
    expect(sent).toMatchObject({ total: 150, paidAmount: 150, remainingAmount: 0, paymentStatus: "paid" });
    retry.answer(200, { ok: true }, { etag: '"r3"' });
    expect(await saving).toMatchObject({ outcome: "saved", confirmed: [1], refused: [] });
  });
});
