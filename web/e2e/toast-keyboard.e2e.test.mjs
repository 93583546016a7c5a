// A toast on screen never takes the keyboard's way: Tab and Shift+Tab go round the page past it,
// from the editor and from the invoices screen, and the toast library's hotkey still reaches it.
// Each walk runs while a toast is known to show: the toast is held from the moment it comes.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { By, Key, until } from "selenium-webdriver";
import { appDocument, client, invoice, openWithDocument } from "./documents.mjs";
import { addLineByKeys } from "./harness.mjs";
import { windowForSuite } from "./window-suite.mjs";

describe("a toast on screen and the keyboard", () => {
  const app = windowForSuite();

  const tab = () => app.driver.actions().sendKeys(Key.TAB).perform();
  // Shift held down through the Tab (a chord sent as keys would let go of Shift first).
  const shiftTab = () => app.driver.actions().keyDown(Key.SHIFT).sendKeys(Key.TAB).keyUp(Key.SHIFT).perform();

  // The focused element: a number the page gives it on its first visit (to tell elements apart),
  // a name to report it by, and whether it lies in the toasts' region.
  const focused = () =>
    app.driver.executeScript(`
      const el = document.activeElement;
      window.__numbered ??= { of: new WeakMap(), count: 0 };
      const numbers = window.__numbered;
      if (!numbers.of.has(el)) numbers.of.set(el, ++numbers.count);
      return {
        place: numbers.of.get(el),
        name: [el.tagName, el.getAttribute("aria-label") || el.textContent.trim().slice(0, 40)].join(" "),
        inToasts: el.closest("[data-sonner-toaster]") !== null,
      };`);

  /**
   * Holds the next toast on screen as a pointer resting on it does (the library stops a toast's
   * clock while its list is under the pointer), from the moment it is added to the page, so that
   * it shows however long the keys take. Resolves once it is drawn and held.
   */
  async function holdNextToast(raise) {
    await app.driver.executeScript(`
      window.__heldToast = null;
      const observer = new MutationObserver(() => {
        const toast = document.querySelector("[data-sonner-toast]");
        if (!toast) return;
        observer.disconnect();
        window.__heldToast = toast;
        toast.dispatchEvent(new MouseEvent("mousemove", { bubbles: true }));
      });
      observer.observe(document.body, { childList: true, subtree: true });`);
    await raise();
    await app.driver.wait(
      () =>
        app.driver.executeScript(
          `const toast = window.__heldToast;
           return Boolean(toast && toast.dataset.mounted === "true" && toast.dataset.expanded === "true");`,
        ),
      10_000,
      "the toast, shown and held",
    );
    return app.driver.executeScript("return window.__heldToast.textContent");
  }

  // Every toast shown now is still there, the held one among them: none ended during the keys.
  const toastsStillShown = () =>
    app.driver.executeScript(
      `const shown = [...document.querySelectorAll("[data-sonner-toast]")];
       return shown.includes(window.__heldToast) && shown.every((toast) => toast.dataset.removed === "false");`,
    );

  /** Presses the key until the focus comes back to where it started; the controls on the way. */
  async function goRound(press, what) {
    const start = await focused();
    const stops = [];
    for (let presses = 0; presses < 120; presses += 1) {
      await press();
      const stop = await focused();
      assert.equal(stop.inToasts, false, `${what} went into the toast after ${stops.map((s) => s.name).join(" | ")}`);
      if (stop.place === start.place) return stops.map((s) => s.place);
      // A date field takes Tab from one of its parts to the next.
      if (stop.place === stops.at(-1)?.place) continue;
      assert.ok(
        !stops.some((s) => s.place === stop.place),
        `${what} came back to ${stop.name} before going round: ${stops.map((s) => s.name).join(" | ")}`,
      );
      stops.push(stop);
    }
    assert.fail(`${what} never came back to ${start.name}`);
  }

  async function assertKeysPassTheToasts() {
    // A control that went away with the action leaves the focus on the page: start at the top.
    await app.driver.executeScript(
      `if (document.activeElement === document.body) document.querySelector(".app-brand").focus();`,
    );
    const forward = await goRound(tab, "Tab");
    const backward = await goRound(shiftTab, "Shift+Tab");
    assert.ok(forward.length > 5, `Tab went round ${forward.length} controls only`);
    assert.deepEqual(backward, forward.reverse(), "Shift+Tab goes round the same controls the other way");
    assert.equal(await toastsStillShown(), true, "the toasts showed while the keys went round");
  }

  test("on the editor, Tab and Shift+Tab go round the page past a new client's toast and an undo toast", async () => {
    const { driver } = app;
    await openWithDocument(driver, appDocument(), "/");
    const search = await driver.wait(until.elementLocated(By.css('[aria-label="Client à facturer"]')), 10_000);
    await search.sendKeys("Hotel Tazi");
    await driver.wait(
      () =>
        driver.executeScript(
          `const id = document.activeElement.getAttribute("aria-activedescendant");
           return Boolean(id && document.getElementById(id)?.textContent.trim() === "Nouveau client");`,
        ),
      10_000,
      "the search pointing at a new client",
    );
    await driver.actions().sendKeys(Key.ENTER).perform();
    await driver.wait(until.elementLocated(By.css('input[placeholder="Nom complet"]')), 10_000);
    const message = await holdNextToast(() => driver.actions().sendKeys(Key.ENTER).perform());
    assert.match(message, /Client ajouté/);

    // A second line written, then removed by Ctrl+Delete: its toast holds an "Annuler" button.
    await driver.wait(
      () => driver.executeScript(`return document.activeElement.getAttribute("aria-label") === "Description ligne 1"`),
      10_000,
      "the focus on the first line",
    );
    await driver.actions().sendKeys("Pose porte").perform();
    await addLineByKeys(driver);
    await driver.wait(
      () => driver.executeScript(`return document.activeElement.getAttribute("aria-label") === "Description ligne 2"`),
      10_000,
      "the focus on the new line",
    );
    await driver.actions().sendKeys("Peinture").keyDown(Key.CONTROL).sendKeys(Key.DELETE).keyUp(Key.CONTROL).perform();
    await driver.wait(
      until.elementLocated(By.xpath(`//*[@data-sonner-toast][.//button[normalize-space()="Annuler"]]`)),
      10_000,
      "the undo toast",
    );
    // Once saved, the editor offers what needs a saved invoice (print, a new one, the line's
    // item): the walks go round the page as it stays.
    await driver.wait(
      () => driver.executeScript(`return document.body.innerText.includes("✓ Enregistré")`),
      10_000,
      "the invoice saved",
    );
    await assertKeysPassTheToasts();
  });

  test("on the invoices screen, Tab and Shift+Tab go round past a toast, and its hotkey reaches it", async () => {
    const { driver } = app;
    const document = appDocument({ clients: [client("c-1", "Client Un")], invoices: [invoice("inv-1", "c-1", 300)] });
    await openWithDocument(driver, document, "/invoices");
    await (await driver.wait(until.elementLocated(By.css(".dt-row input[type=checkbox]")), 10_000)).click();
    const markPaid = await driver.wait(
      until.elementLocated(By.xpath(`//button[normalize-space()="Marquer payees"]`)),
      10_000,
    );
    const message = await holdNextToast(() => markPaid.click());
    assert.match(message, /1 facture\(s\) marquee\(s\) payee\(s\)/);
    await assertKeysPassTheToasts();

    // Alt+T, the library's hotkey, puts the focus on the toasts; Tab goes through them, and
    // leaving them gives the focus back to where it was.
    const before = await focused();
    await driver.actions().keyDown(Key.ALT).sendKeys("t").keyUp(Key.ALT).perform();
    await driver.wait(async () => (await focused()).inToasts, 10_000, "the focus on the toasts after Alt+T");
    await tab();
    assert.match((await focused()).name, /^LI .*1 facture\(s\) marquee\(s\) payee\(s\)/, "Tab on the toast");
    await tab();
    assert.equal((await focused()).place, before.place, "the focus given back once Tab leaves the toasts");
  });
});
