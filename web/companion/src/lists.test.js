// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { normalizeState } from "./document.js";
import { renderAll, setListsRenderer } from "./page-render.js";
import {
  clientStats,
  markInvoicePaid,
  quickAddClient,
  removeInvoice,
  renderLists,
  searchInvoices,
  turnPage,
} from "./lists.js";
import { app } from "./state.js";
import { closePage, loadDocument, openPage, settle, showTab } from "./test-page.js";

let net;
let elements;

const invoice = (id, fields) => ({ id, issueDate: "2024-01-01", lineItems: [], ...fields });

const STORED = {
  clients: [
    { id: "c-casa", fullName: "Zineb", city: "Casablanca", phone: "0611" },
    { id: "c-cafe", fullName: "Caf\u00e9 Atlas", city: "K\u00e9nitra" },
    { id: "c-none", fullName: "", phone: "" },
  ],
  invoices: [
    invoice("i1", {
      invoiceNumber: "FAC-2024-0001",
      clientId: "c-casa",
      total: 100,
      paidAmount: 40,
      remainingAmount: 60,
    }),
    invoice("i2", { invoiceNumber: "FAC-2024-0002", clientId: "c-cafe", total: 50, remainingAmount: 0.00001 }),
    invoice("i3", { invoiceNumber: "FAC-2024-0003", clientId: "gone", total: 10, remainingAmount: 0 }),
    // Its stored remaining amount disagrees with its lines (100), as an older page could leave it.
    invoice("i4", {
      invoiceNumber: "FAC-2024-0004",
      clientId: "c-casa",
      lineItems: [{ id: "line-4", description: "Pose", priceExpression: "100", price: 100, qty: 1 }],
      total: 100,
      paidAmount: 0,
      remainingAmount: 60,
    }),
  ],
};

beforeEach(async () => {
  ({ elements, net } = openPage());
  app.token = "T".repeat(40);
  await loadDocument(net, STORED);
  setListsRenderer(renderLists);
  drawAll();
  vi.stubGlobal(
    "confirm",
    vi.fn(() => true),
  );
});

afterEach(closePage);

// The PUT of a change, once the document's keeper has made it.
async function nextPut() {
  await settle();
  return net.next("PUT", "/api/lan/state");
}

// Everything drawn, as after a sync, both lists included; "Factures" shown.
function drawAll() {
  renderAll();
  showTab("clients");
  showTab("invoices");
}

const cardTitles = () => [...elements.invoicesList.querySelectorAll(".card-title")].map((title) => title.textContent);

describe("the invoice list", () => {
  // Case does not count; accents do.
  it.each([
    ["casa", ["FAC-2024-0001", "FAC-2024-0004"]],
    ["  K\u00c9NITRA ", ["FAC-2024-0002"]],
    ["kenitra", []],
    ["cafe", []],
    ["CAF\u00c9", ["FAC-2024-0002"]],
    ["fac-2024-0003", ["FAC-2024-0003"]],
    ["zineb casa", ["FAC-2024-0001", "FAC-2024-0004"]],
    ["casa zineb", []],
  ])("searching %j keeps %j, while the summary counts everything", (search, titles) => {
    elements.invoiceSearchInput.value = search;
    searchInvoices();
    if (titles.length) expect(cardTitles()).toEqual(titles);
    else expect(elements.invoicesList.textContent.trim()).toBe("Aucune facture trouvee.");
    expect(elements.invoiceSummary.textContent).toMatch(/^4 facture\(s\) - 2 impayee\(s\) - 260,00 MAD$/);
  });

  it("names a missing client Client, and offers payment only for a rounded remaining amount", () => {
    const cards = [...elements.invoicesList.querySelectorAll("article")];
    expect(cards[2].querySelector(".card-meta").textContent).toMatch(/^Client - /);
    const paidButtons = cards.map((card) => Boolean(card.querySelector('[data-invoice-action="paid"]')));
    expect(paidButtons).toEqual([true, false, false, true]);
    expect(cards[1].querySelector(".badge").className).toBe("badge paid");
  });

  it("marks paid by what its lines leave due, as the desktop totals the saved invoice, so it ends paid", async () => {
    const marking = markInvoicePaid("i4");
    const put = await nextPut();
    const shown = app.data.invoices.find((entry) => entry.id === "i4");
    expect(shown).toMatchObject({ total: 100, paidAmount: 100, remainingAmount: 0, paymentStatus: "paid" });
    // The desktop sums the lines and the payments again when it loads the document.
    const sent = JSON.parse(put.body).invoices.find((entry) => entry.id === "i4");
    expect(sent).toMatchObject({ total: 100, paidAmount: 100, remainingAmount: 0, paymentStatus: "paid" });
    expect(sent.payments).toEqual([
      {
        id: expect.stringMatching(/^pay-/),
        invoiceId: "i4",
        amount: 100,
        method: "cash",
        createdAt: expect.any(String),
      },
    ]);
    put.answer(200, {});
    await marking;
    expect(elements.toast.textContent).toBe("Facture marquee payee.");
    expect(confirm).toHaveBeenCalledWith("Marquer FAC-2024-0004 comme payee ?");
    expect(app.data.invoices.find((entry) => entry.id === "i4")).toMatchObject({
      remainingAmount: 0,
      paymentStatus: "paid",
    });
  });

  it("puts an invoice back when marking it paid did not reach the desktop", async () => {
    const marking = markInvoicePaid("i1");
    (await nextPut()).answer(401);
    await marking;
    expect(app.data.invoices.find((entry) => entry.id === "i1")).toMatchObject({
      paidAmount: 40,
      remainingAmount: 60,
      payments: [],
      paymentStatus: "partial",
    });
    expect(elements.toast.textContent).toBe("Erreur enregistrement.");
  });

  it("changes nothing when a confirmation is refused", async () => {
    confirm.mockReturnValue(false);
    await markInvoicePaid("i1");
    await removeInvoice("i1");
    expect(net.requests).toHaveLength(0);
    expect(app.data.invoices).toHaveLength(4);
  });

  it("deletes the invoice of the after-save block, hiding the block", async () => {
    app.lastCreatedInvoiceId = "i1";
    drawAll();
    expect(elements.afterSaveActions.classList.contains("hidden")).toBe(false);
    const removing = removeInvoice("i1");
    const put = await nextPut();
    expect(JSON.parse(put.body).invoices.map((entry) => entry.id)).toEqual(["i2", "i3", "i4"]);
    put.answer(200, {});
    await removing;
    expect(elements.afterSaveActions.classList.contains("hidden")).toBe(true);
    expect(elements.toast.textContent).toBe("Facture supprimee.");
  });

  it("puts a deleted invoice back in its place when the save fails", async () => {
    const removing = removeInvoice("i2");
    (await nextPut()).fail();
    await removing;
    expect(app.data.invoices.map((entry) => entry.id)).toEqual(["i1", "i2", "i3", "i4"]);
  });
});

describe("the client list", () => {
  it("orders clients by name and shows counts of 0 as 0", () => {
    const cards = [...elements.clientsList.querySelectorAll("article")];
    expect(cards.map((card) => card.querySelector(".card-title").textContent)).toEqual([
      "Client",
      "Caf\u00e9 Atlas",
      "Zineb",
    ]);
    expect(cards[0].textContent).toContain("Sans telephone");
    expect(cards[0].textContent).toMatch(/Factures: 0 - Impaye: 0,00 MAD/);
    expect(clientStats("c-casa")).toEqual({ count: 2, remaining: 120 });
  });

  it("shows a change that came while its tab was hidden once the tab is shown", () => {
    showTab("new");
    app.data = { ...app.data, clients: [...app.data.clients, { id: "c-new", fullName: "Aaron", phone: "", city: "" }] };
    renderAll();
    showTab("clients");
    const titles = [...elements.clientsList.querySelectorAll(".card-title")].map((title) => title.textContent);
    expect(titles).toEqual(["Client", "Aaron", "Caf\u00e9 Atlas", "Zineb"]);
  });

  it("adds nobody for a name already there, filling its empty contact fields", async () => {
    elements.quickClientName.value = " cafe atlas ";
    elements.quickClientPhone.value = "0700";
    const adding = quickAddClient();
    const put = await nextPut();
    const clients = JSON.parse(put.body).clients;
    expect(clients).toHaveLength(3);
    expect(clients[1]).toMatchObject({ fullName: "Caf\u00e9 Atlas", phone: "0700", city: "K\u00e9nitra" });
    put.answer(200, {});
    await adding;
    expect(elements.toast.textContent).toBe("Client ajoute.");
    expect(elements.quickClientName.value).toBe("");
  });

  it("keeps what was typed when adding a client fails", async () => {
    elements.quickClientName.value = "Nouveau";
    const adding = quickAddClient();
    (await nextPut()).answer(500);
    await adding;
    expect(app.data.clients).toHaveLength(3);
    expect(elements.quickClientName.value).toBe("Nouveau");
  });
});

describe("lists longer than a page", () => {
  const number = (i) => `FAC-2023-${String(i).padStart(4, "0")}`;

  it("draw a page at a time and reach every invoice and client, by page and by search", async () => {
    await loadDocument(net, {
      clients: Array.from({ length: 35 }, (_, i) => ({
        id: `c${i}`,
        fullName: `Client ${String(i).padStart(2, "0")}`,
      })),
      invoices: Array.from({ length: 45 }, (_, i) =>
        invoice(`m${i}`, { invoiceNumber: number(i + 1), clientId: "c1" }),
      ),
    });
    drawAll();
    expect(cardTitles()).toEqual(Array.from({ length: 20 }, (_, i) => number(i + 1)));
    expect(elements.invoicesPageText.textContent).toBe("1-20 sur 45");
    expect(elements.invoicesPrevBtn.disabled).toBe(true);
    expect(elements.invoiceSummary.textContent).toMatch(/^45 facture\(s\)/);

    elements.invoicesNextBtn.focus();
    turnPage("invoices", 1);
    turnPage("invoices", 1);
    expect(cardTitles()).toEqual([41, 42, 43, 44, 45].map(number));
    expect(elements.invoicesPageText.textContent).toBe("41-45 sur 45");
    expect(elements.invoicesNextBtn.disabled).toBe(true);
    // The keyboard, on the last "Suivant", moves to "Precedent" instead of being lost.
    expect(document.activeElement).toBe(elements.invoicesPrevBtn);
    // A redraw after a sync keeps the page.
    drawAll();
    expect(cardTitles()[0]).toBe(number(41));

    elements.invoiceSearchInput.value = number(45);
    searchInvoices();
    expect(cardTitles()).toEqual([number(45)]);
    expect(elements.invoicesPager.classList.contains("hidden")).toBe(true);
    expect(elements.invoicesPageText.textContent).toBe("1-1 sur 1");
    // Nothing found: the list says so, and the pager does not count a page of nothing.
    elements.invoiceSearchInput.value = "Kenitra";
    searchInvoices();
    expect(elements.invoicesList.textContent.trim()).toBe("Aucune facture trouvee.");
    expect(elements.invoicesPager.classList.contains("hidden")).toBe(true);
    expect(elements.invoicesPageText.textContent).toBe("0 sur 0");

    const clientTitles = () => [...elements.clientsList.querySelectorAll(".card-title")].map((t) => t.textContent);
    expect(clientTitles()).toHaveLength(30);
    turnPage("clients", 1);
    expect(clientTitles()).toEqual(["Client 30", "Client 31", "Client 32", "Client 33", "Client 34"]);
    expect(elements.clientsList.textContent).not.toContain("Factures: 45");
    turnPage("clients", -1);
    expect(elements.clientsList.querySelectorAll("article")[1].textContent).toContain("Factures: 45");
  });
});

describe("a hostile stored document", () => {
  it("reaches the page as text only", () => {
    const payload = `"><img src=x onerror="window.__ran=1"><script>window.__ran=1</script>`;
    app.data = normalizeState({
      settings: { businessName: payload, invoicePrefix: payload },
      clients: [{ id: payload, fullName: payload, phone: payload, city: payload }],
      services: [{ id: payload, name: payload, defaultPrice: 1 }],
      invoices: [
        {
          id: payload,
          invoiceNumber: payload,
          clientId: payload,
          issueDate: payload,
          paymentStatus: payload,
          lineItems: [{ id: payload, description: payload, priceExpression: payload, unit: payload }],
        },
      ],
    });
    app.lastCreatedInvoiceId = payload;
    app.form.rows[0].description = payload;
    app.form.rows[0].unit = payload;
    drawAll();
    expect(document.querySelector("img[src=x], script, [onerror]")).toBeNull();
    for (const element of document.querySelectorAll("*")) {
      for (const attribute of element.attributes) {
        expect(attribute.name).not.toMatch(/^on/);
        if (["href", "src", "style"].includes(attribute.name)) expect(attribute.value).not.toContain("onerror");
      }
    }
    expect(elements.invoicesList.querySelector(".card-title").textContent).toBe(payload);
    expect(elements.clientsList.querySelector("[data-use-client]").getAttribute("data-use-client")).toBe(payload);
    expect(window.__ran).toBeUndefined();
  });
});
