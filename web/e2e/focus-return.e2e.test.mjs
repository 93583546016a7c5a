// Where the keyboard is after the window's own moves, in the real window with real key presses:
// after a print (the list's print icon, the detail's "Imprimer", the editor's rail) the focus is
// back on the control that printed, so Tab goes on from there; a new invoice puts it on its first
// field; and every control that Tab reaches shows a ring.
//
// A driven window ignores print() (WebKit's), so the print's hidden frame comes and goes without
// GTK's dialog here; the dialog's own road is print-window's test through the print probe.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { Key } from "selenium-webdriver";
import { appDocument, client, invoice, openWithDocument } from "./documents.mjs";
import { button, keyboardOf, labelled } from "./keyboard.mjs";
import { windowForSuite } from "./window-suite.mjs";

const sample = () =>
  appDocument({
    clients: [client("client-1", "Amal Bennani", { phone: "0612345678" }), client("client-2", "Youssef Idrissi")],
    invoices: [invoice("0001", "client-1", 100, 30), invoice("0002", "client-2", 50)],
  });

const firstRow = `el.closest(".dt-row") === document.querySelector(".dt-row")`;
const clientSearch = labelled("Client à facturer");

describe("the focus after the window's own moves", () => {
  const app = windowForSuite();
  const keys = () => keyboardOf(app.driver);

  // Counts the print frames that came and went, from before the print is asked for.
  const watchPrintFrames = () =>
    app.driver.executeScript(`
      window.__printFrames = { added: 0, removed: 0 };
      new MutationObserver((records) => {
        for (const record of records) {
          for (const node of record.addedNodes) if (node.tagName === "IFRAME") window.__printFrames.added += 1;
          for (const node of record.removedNodes) if (node.tagName === "IFRAME") window.__printFrames.removed += 1;
        }
      }).observe(document.body, { childList: true });`);
  const printDone = () =>
    app.driver.wait(
      () => app.driver.executeScript("const f = window.__printFrames; return f.added > 0 && f.removed === f.added;"),
      15_000,
      "the print frame to come and go",
    );

  /** Enter on the focused control prints; once the frame is gone the focus is back, and Tab goes on. */
  async function printAndGoOn(opener, next, what) {
    await watchPrintFrames();
    await keys().press(Key.ENTER);
    await printDone();
    await keys().assertFocus(opener, `${what} after the print`);
    await keys().press(Key.TAB);
    await keys().assertFocus(next, `the control after ${what}`);
  }

  test("the list's print icon, then Tab reaches the row's WhatsApp", async () => {
    await openWithDocument(app.driver, sample(), "/invoices");
    const printIcon = `${firstRow} && ${labelled("Imprimer")}`;
    await keys().tabTo(printIcon, "the first row's print icon");
    await printAndGoOn(printIcon, `${firstRow} && ${labelled("WhatsApp")}`, "the row's print icon");
  });

  test("the detail's Imprimer, then Tab reaches its WhatsApp", async () => {
    await openWithDocument(app.driver, sample(), "/invoices");
    await keys().tabTo(`${firstRow} && el.hasAttribute("data-row-control")`, "the first row");
    await keys().press(Key.ENTER);
    const inDetail = `el.closest(".invoice-detail-shell") !== null`;
    await keys().tabTo(`${inDetail} && ${button("Imprimer")}`, "the detail's Imprimer");
    await printAndGoOn(
      `${inDetail} && ${button("Imprimer")}`,
      `${inDetail} && ${button("WhatsApp")}`,
      "the detail's Imprimer",
    );
  });

  test("the rail's Imprimer, then Tab reaches the paper size", async () => {
    await openWithDocument(app.driver, sample(), "/invoices/0001/edit");
    const railPrint = `el.matches(".rail-btn-print")`;
    await keys().tabTo(railPrint, "the rail's Imprimer");
    await printAndGoOn(railPrint, labelled("Format papier"), "the rail's Imprimer");
  });

  test("a new invoice puts the focus on its client search, which shows its list", async () => {
    const { driver } = app;
    await openWithDocument(driver, sample(), "/invoices");
    const clientListShown = () => driver.executeScript(`return document.querySelector(".client-drop") !== null`);
    const assertAtClientSearch = async (how) => {
      await driver.wait(() => keys().focusIs(clientSearch), 10_000, `the client search after ${how}`);
      assert.equal(await driver.executeScript("return document.activeElement.getAttribute('aria-expanded')"), "true");
      assert.equal(await clientListShown(), true, `the list of clients shown after ${how}`);
    };

    // From the invoices screen's button.
    await keys().tabTo(button("+ Nouvelle facture"), "the invoices screen's + Nouvelle facture");
    await keys().press(Key.ENTER);
    await assertAtClientSearch("the invoices screen's + Nouvelle facture");

    // An invoice written and saved, then Ctrl+Shift+N from its line.
    await keys().press("Amal", Key.ENTER);
    await driver.wait(() => keys().focusIs(labelled("Description ligne 1")), 10_000, "the first line");
    await keys().press("Pose porte", Key.TAB, "300");
    await driver.wait(
      () => driver.executeScript(`return document.querySelector(".inv-btn-new") !== null`),
      10_000,
      "the autosave",
    );
    await driver
      .actions()
      .keyDown(Key.CONTROL)
      .keyDown(Key.SHIFT)
      .sendKeys("n")
      .keyUp(Key.SHIFT)
      .keyUp(Key.CONTROL)
      .perform();
    await assertAtClientSearch("Ctrl+Shift+N");
  });

  test("every control that Tab reaches shows a ring, or the border of a focused field", async () => {
    const { driver } = app;
    const screens = [
      ["/invoices", "the invoices screen"],
      ["/", "the editor"],
      ["/settings", "the settings"],
      ["/clients", "the clients screen"],
    ];
    for (const [path, screen] of screens) {
      await openWithDocument(driver, sample(), path);
      const unringed = new Set();
      // Around the page once: from the page's top back to its first link.
      await keys().press(Key.TAB);
      const first = await keys().focusDescription();
      for (let press = 0; press < 60; press += 1) {
        const look = await driver.executeScript(`
          const el = document.activeElement;
          // The look a focus takes once its transitions (a field's border colour) have run.
          for (const animation of el.getAnimations()) animation.finish();
          const style = getComputedStyle(el);
          // The palette's focus colour, solid: the browser's own ring is faint on the palette.
          const ringed = (look) => look.outlineStyle === "solid" && parseFloat(look.outlineWidth) >= 2 &&
            look.outlineColor === "rgb(77, 112, 69)";
          const ring = ringed(style);
          const field = el.matches("input:not([type=checkbox]):not([type=radio]):not([type=file]), textarea");
          // A field shows its focus by its border (or, on the paper, its outline) beside the caret.
          const border = field && (style.borderColor === "rgb(77, 112, 69)" || style.outlineStyle !== "none");
          // A row's button draws its ring on the whole row.
          const row = el.matches(".dt-row-control") && ringed(getComputedStyle(el.closest(".dt-row")));
          return { shown: ring || border || row, what: el.tagName + " " + (el.getAttribute("aria-label") || el.textContent.trim().slice(0, 30)) };`);
        if (!look.shown) unringed.add(look.what);
        await keys().press(Key.TAB);
        if ((await keys().focusDescription()) === first) break;
      }
      assert.deepEqual([...unringed], [], `controls of ${screen} that show no focus`);
    }
  });
});
