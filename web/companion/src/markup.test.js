// @vitest-environment jsdom
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { html } from "../../desktop/print/html.ts";
import { normalizeState } from "./document.js";
import { renderAll, setListsRenderer } from "./page-render.js";
import { renderLists } from "./lists.js";
import { buildInvoicePrintHtml } from "./print.js";
import { app } from "./state.js";
import { closePage, openPage, showTab } from "./test-page.js";
import { setMarkup, setMarkupList } from "./ui.js";

const PAYLOAD = `"><img src=x onerror="window.__ran=1"><script>window.__ran=1</script>'&lt;`;

describe("the page's markup", () => {
  let elements;
  beforeEach(() => {
    ({ elements } = openPage());
  });
  afterEach(closePage);

  it("escapes the ampersand first, each quote, and writes nothing for null", () => {
    expect(html`<p title="${`<a href="x">'&lt;'</a>`}">${null}</p>`.text).toBe(
      '<p title="&lt;a href=&quot;x&quot;&gt;&#039;&amp;lt;&#039;&lt;/a&gt;"></p>',
    );
  });

  it("shows every stored or typed text as written, in text and in attributes", () => {
    app.data = normalizeState({
      settings: { businessName: PAYLOAD },
      clients: [{ id: PAYLOAD, fullName: PAYLOAD, phone: PAYLOAD, city: PAYLOAD }],
      services: [{ id: PAYLOAD, name: PAYLOAD, defaultPrice: 1 }],
      invoices: [
        {
          id: PAYLOAD,
          invoiceNumber: PAYLOAD,
          clientId: PAYLOAD,
          issueDate: PAYLOAD,
          paymentStatus: PAYLOAD,
          total: 5,
        },
      ],
    });
    app.form.rows = [{ id: PAYLOAD, description: PAYLOAD, qty: 1, unit: PAYLOAD, amountText: PAYLOAD }];
    setListsRenderer(renderLists);
    renderAll();
    showTab("invoices");
    showTab("clients");

    const drawn = [
      elements.lineRows,
      elements.clientSuggestions,
      elements.serviceSuggestions,
      elements.invoicesList,
      elements.clientsList,
    ];
    for (const container of drawn) {
      expect(container.querySelectorAll("img, script, [onerror]")).toHaveLength(0);
    }
    const row = elements.lineRows.querySelector("article");
    expect(row.getAttribute("data-row-id")).toBe(PAYLOAD);
    expect([...row.querySelectorAll("input[type=text]")].map((input) => input.value)).toEqual([
      PAYLOAD,
      PAYLOAD,
      PAYLOAD,
    ]);
    expect(elements.clientSuggestions.querySelector("option").value).toBe(PAYLOAD);
    expect(elements.serviceSuggestions.querySelector("option").value).toBe(PAYLOAD);
    const card = elements.invoicesList.querySelector("article");
    expect(card.querySelector(".card-title").textContent).toBe(PAYLOAD);
    expect(card.querySelector("[data-invoice-id]").getAttribute("data-invoice-id")).toBe(PAYLOAD);
    expect(elements.clientsList.querySelector("[data-use-client]").getAttribute("data-use-client")).toBe(PAYLOAD);

    const printed = new DOMParser().parseFromString(
      buildInvoicePrintHtml(app.data.invoices[0], PAYLOAD, PAYLOAD),
      "text/html",
    );
    expect(printed.querySelector("h1").textContent).toBe(PAYLOAD);
    expect(printed.querySelectorAll("img, [onerror]")).toHaveLength(0);
  });
});

// Markup enters the page through `setMarkup` (ui.js), which takes only what `html` built; a
// string written into the page elsewhere would skip the escaping.
it("redraws a list by its changed cards only, keeping the others where they are", () => {
  openPage();
  try {
    const list = document.createElement("div");
    const card = (name) => html`<article>${name}</article>`;
    setMarkup(list, html`<p>Aucune facture trouvee.</p>`);
    setMarkupList(list, ["a", "b", "c"].map(card));
    const [a, b] = list.children;
    setMarkupList(list, ["new", "a", "b", "b"].map(card));
    expect([...list.childNodes].map((node) => node.textContent)).toEqual(["new", "a", "b", "b"]);
    expect(list.children[1]).toBe(a);
    expect(list.children[2]).toBe(b);
    setMarkupList(list, []);
    expect(list.childNodes).toHaveLength(0);
  } finally {
    closePage();
  }
});

it("writes markup into the page only through setMarkup", () => {
  const dir = dirname(fileURLToPath(import.meta.url));
  const writers = /\.(innerHTML|outerHTML)\s*=|insertAdjacentHTML\(|document\.write\(/;
  const offenders = readdirSync(dir)
    .filter((name) => name.endsWith(".js") && !name.endsWith(".test.js") && !name.startsWith("test-"))
    .flatMap((name) =>
      readFileSync(join(dir, name), "utf8")
        .split("\n")
        .filter((line) => writers.test(line))
        .map((line) => `${name}: ${line.trim()}`),
    );
  expect(offenders).toEqual(["print.js: printWindow.document.write(page);", "ui.js: element.innerHTML = markup.text;"]);
});
