// Times a user's action in the real window from its input event to the painted frame that shows
// its outcome. The page is armed first: a listener on the input's event type notes when the
// event came, a mutation observer notes when the page first shows the outcome, and the frame
// after that is awaited. WebDriver then does the action as a user's input (a click or a key).
import { PAINTED } from "./stats.mjs";

// What each action waits for in the page, by name: the page's policy runs no script made from text.
const OUTCOMES = `
  const toastsBefore = new Set(document.querySelectorAll("[data-sonner-toast]"));
  const outcomes = {
    // The editor's total shows the text the amount field holds.
    editorTotal: (expected) => document.querySelector('output[aria-label="Total"]')?.textContent.includes(expected),
    // A toast with the text, new since the page was armed, is in the page.
    toast: (text) =>
      [...document.querySelectorAll("[data-sonner-toast]")].some((t) => !toastsBefore.has(t) && t.textContent.includes(text)),
    // The detail of the invoice with this number is shown.
    detail: (number) => document.querySelector('[aria-label="Détail de la facture"]')?.textContent.includes(number),
    // The screen with this title shows its first row.
    screen: (title) =>
      document.querySelector(".page-title")?.textContent.trim() === title && document.querySelector(".dt-row") !== null,
    // The list's first row is this invoice or client (or the list is empty when nothing is named).
    firstRow: (text) => {
      const row = document.querySelector(".dt-body .dt-row");
      return text === "" ? row === null : row?.textContent.includes(text);
    },
    // The payment dialog is open.
    dialog: () => document.querySelector('[aria-labelledby="payment-dialog-title"]') !== null,
  };`;

/**
 * Arms the page for one input of `eventType` (keydown, click...) whose outcome is
 * `outcomes[outcome](argument)`. Answers once armed; `result(driver)` then waits for the times.
 */
export async function armInput(driver, eventType, outcome, argument) {
  await driver.executeScript(
    `${PAINTED}
     ${OUTCOMES}
     const [eventType, name, argument] = arguments;
     const shows = () => outcomes[name](argument);
     window.__inputTiming = null;
     const listener = (event) => {
       if (event.type === "click" && event.detail === 0) return; // a click a key made, not the mouse
       document.removeEventListener(eventType, listener, true);
       const start = performance.now();
       let done = false;
       const finish = () => {
         if (done || !shows()) return;
         done = true;
         observer.disconnect();
         const shown = performance.now() - start;
         painted().then(() => { window.__inputTiming = { shown, painted: performance.now() - start }; });
       };
       const observer = new MutationObserver(finish);
       observer.observe(document.body, { childList: true, subtree: true, characterData: true, attributes: true });
       // An outcome that needs no change of the page (already shown) ends at the next task.
       setTimeout(finish, 0);
     };
     document.addEventListener(eventType, listener, true);`,
    eventType,
    outcome,
    argument,
  );
}

/** The times of the armed input, in milliseconds: { shown, painted }. */
export async function inputResult(driver, timeoutMs = 60_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const timing = await driver.executeScript("return window.__inputTiming");
    if (timing) return timing;
    if (Date.now() > deadline) throw new Error("the action's outcome was not shown");
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

/** Arms, acts, and answers the times of one input. */
export async function timeInput(driver, eventType, outcome, argument, act) {
  await armInput(driver, eventType, outcome, argument);
  await act();
  return inputResult(driver);
}
