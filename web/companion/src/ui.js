// The page's shell: the element map, tabs, toasts and the two status lines.
import { isHtml } from "../../desktop/print/html.ts";
import { app } from "./state.js";
/** @import { Html } from "../../desktop/print/html.ts" */
/** @import { PageElements, TabName } from "./types" */

/** @type {(keyof PageElements)[]} */
const ELEMENT_IDS = [
  "appShell",
  "bottomNav",
  "connectionText",
  "syncText",
  "syncBtn",
  "invoicePreview",
  "issueDateInput",
  "dueDateInput",
  "dateMessage",
  "businessNameInput",
  "clientNameInput",
  "clientPhoneInput",
  "clientCityInput",
  "lineRows",
  "addLineBtn",
  "notesInput",
  "totalValue",
  "createInvoiceBtn",
  "clearFormBtn",
  "saveHint",
  "afterSaveActions",
  "afterSaveLabel",
  "afterSaveWhatsappBtn",
  "afterSaveEmailBtn",
  "afterSaveShareBtn",
  "afterSavePrintBtn",
  "invoiceSearchInput",
  "invoiceSummary",
  "invoicesList",
  "invoicesPager",
  "invoicesPrevBtn",
  "invoicesPageText",
  "invoicesNextBtn",
  "quickClientName",
  "quickClientPhone",
  "quickClientCity",
  "quickAddClientBtn",
  "clientsList",
  "clientsPager",
  "clientsPrevBtn",
  "clientsPageText",
  "clientsNextBtn",
  "settingsConnectionText",
  "settingsLastSyncText",
  "settingsPairCodeText",
  "openPairingBtn",
  "clearTokenBtn",
  "pairOverlay",
  "pairTitle",
  "pairHelpText",
  "pairCodeInput",
  "pairPinInput",
  "pairConnectBtn",
  "pairReloadBtn",
  "pairStatusText",
  "toast",
  "clientSuggestions",
  "serviceSuggestions",
];

export const TOAST_DURATION_MS = 2400;
const CONNECTION_TONES = ["online", "warning", "offline"];

// Filled once by lookupElements when the script starts.
export const elements = /** @type {PageElements} */ ({ navButtons: /** @type {HTMLElement[]} */ ([]), panels: {} });

export function lookupElements(root = document) {
  Object.assign(elements, Object.fromEntries(ELEMENT_IDS.map((id) => [id, root.getElementById(id)])));
  elements.navButtons = Array.from(root.querySelectorAll("[data-tab-target]"));
  elements.panels = {
    new: root.getElementById("panel-new"),
    invoices: root.getElementById("panel-invoices"),
    clients: root.getElementById("panel-clients"),
    settings: root.getElementById("panel-settings"),
  };
  return elements;
}

// The markup each element was last given, so that the same markup again costs the page
// nothing (no parsing, no layout).
/** @type {WeakMap<Element, string>} */
const givenMarkup = new WeakMap();

// tsc checks the markup's type only where the caller is typed: a look-alike object, whose text
// nothing escaped, is refused here as well.
/** @param {unknown} markup */
function requireHtml(markup) {
  if (!isHtml(markup)) throw new TypeError("setMarkup takes only markup built by html``");
}

// The one way the page puts markup into an element: markup built by `html`, in which every
// value was escaped unless it was itself built that way.
/**
 * @param {Element} element
 * @param {Html} markup
 */
export function setMarkup(element, markup) {
  requireHtml(markup);
  if (givenMarkup.get(element) === markup.text) return;
  element.innerHTML = markup.text;
  givenMarkup.set(element, markup.text);
}

// Fills a list with one element per entry, each built by `html`: an element whose markup is
// unchanged stays where it is, so a list where one card changed parses and lays out one card.
/**
 * @param {Element} container
 * @param {Html[]} entries  each the markup of exactly one element
 */
export function setMarkupList(container, entries) {
  entries.forEach(requireHtml);
  givenMarkup.delete(container);
  /** @type {Map<string, Element[]>} */
  const reusable = new Map();
  for (const node of Array.from(container.childNodes)) {
    const text = node instanceof Element ? givenMarkup.get(node) : undefined;
    if (node instanceof Element && text !== undefined) reusable.set(text, [...(reusable.get(text) || []), node]);
    else node.remove();
  }
  let here = container.firstElementChild;
  for (const entry of entries) {
    const node = reusable.get(entry.text)?.shift() || elementOf(entry);
    if (node === here) here = here.nextElementSibling;
    else container.insertBefore(node, here);
  }
  while (here) {
    const next = here.nextElementSibling;
    here.remove();
    here = next;
  }
}

/** @param {Html} markup */
function elementOf(markup) {
  const template = document.createElement("template");
  setMarkup(template, markup);
  const element = /** @type {Element} */ (template.content.firstElementChild);
  givenMarkup.set(element, markup.text);
  return element;
}

/** @param {TabName} tabName */
export function activateTab(tabName) {
  for (const button of elements.navButtons) {
    button.classList.toggle("active", button.getAttribute("data-tab-target") === tabName);
  }
  for (const [name, panel] of Object.entries(elements.panels)) {
    if (panel) panel.classList.toggle("hidden", name !== tabName);
  }
}

/**
 * @param {Element | null} element
 * @param {string[]} tones
 * @param {string | undefined} tone
 */
export function setToneClass(element, tones, tone) {
  if (!element) return;
  const wanted = tone && tones.includes(tone) ? tone : "";
  // A status line told again what it says already is left alone: no style work for the page.
  if (tones.every((name) => element.classList.contains(name) === (name === wanted))) return;
  element.classList.remove(...tones);
  if (wanted) element.classList.add(wanted);
}

// Writes a text only when it differs from the one shown.
/**
 * @param {Element | null} element
 * @param {string} text
 */
export function setText(element, text) {
  if (element && element.textContent !== text) element.textContent = text;
}

/**
 * @param {boolean} connected
 * @param {string} message
 * @param {string} [tone]
 */
export function setConnectionState(connected, message, tone) {
  app.connected = connected;
  setText(elements.connectionText, message);
  setText(elements.settingsConnectionText, message);
  setToneClass(elements.connectionText, CONNECTION_TONES, tone || (connected ? "online" : "warning"));
}

/**
 * @param {string} text
 * @param {string} [tone]
 */
export function setSyncStatus(text, tone) {
  setText(elements.syncText, text);
  setText(elements.settingsLastSyncText, text);
  setToneClass(elements.syncText, CONNECTION_TONES, tone || (app.connected ? "online" : "warning"));
}

// Messages still on screen above the newest one: enough for the actions that end together,
// few enough that a burst does not cover the page.
const EARLIER_TOASTS_KEPT = 2;
const TOAST_FADE_MS = 200;

let toastTimerId = 0;
let toastShownAt = 0;

// The newest message takes the toast line at once. One still on screen moves up a line and
// keeps the rest of its own time, so two actions whose saves end in the same step each show
// their message.
/**
 * @param {string} message
 * @param {"error"} [tone]
 */
export function toast(message, tone) {
  const line = elements.toast;
  if (!line) return;
  for (const earlier of earlierToasts(line)) {
    if (earlier.textContent === message) earlier.remove();
  }
  if (line.classList.contains("show") && line.textContent !== message) keepOnScreen(line);
  line.textContent = message;
  line.classList.remove("error");
  if (tone === "error") line.classList.add("error");
  line.classList.add("show");
  toastShownAt = Date.now();
  clearTimeout(toastTimerId);
  toastTimerId = setTimeout(() => {
    toastTimerId = 0;
    line.classList.remove("show");
  }, TOAST_DURATION_MS);
}

/** @param {HTMLElement} line */
function earlierToasts(line) {
  return line.parentElement ? Array.from(line.parentElement.children).filter((child) => child !== line) : [];
}

// A copy of the line on screen, put above it for the time it has left; not a live region, so
// it is not announced twice.
/** @param {HTMLElement} line */
function keepOnScreen(line) {
  if (!line.parentElement) return;
  const earlier = /** @type {HTMLElement} */ (line.cloneNode(true));
  earlier.removeAttribute("id");
  earlier.removeAttribute("role");
  line.before(earlier);
  const kept = earlierToasts(line);
  for (const old of kept.slice(0, Math.max(0, kept.length - EARLIER_TOASTS_KEPT))) old.remove();
  const left = Math.max(0, TOAST_DURATION_MS - (Date.now() - toastShownAt));
  setTimeout(() => {
    earlier.classList.remove("show");
    setTimeout(() => earlier.remove(), TOAST_FADE_MS);
  }, left);
}

// Redraws a part of the page without taking the keyboard away from the field being typed
// in: the focused field is found again by its id, or by its row and field attributes, and
// gets its focus and caret back.
/** @param {() => void} redraw */
export function preservingFocus(redraw) {
  const focused = typeof document !== "undefined" ? document.activeElement : null;
  const isField = focused && (focused.tagName === "INPUT" || focused.tagName === "TEXTAREA");
  if (!isField) {
    redraw();
    return;
  }
  const active = /** @type {HTMLInputElement | HTMLTextAreaElement} */ (focused);
  const rowElement = active.closest("[data-row-id]");
  const rowId = rowElement ? rowElement.getAttribute("data-row-id") : null;
  const field = active.getAttribute("data-field");
  const id = active.id;
  let selection = null;
  try {
    selection = [active.selectionStart, active.selectionEnd];
  } catch {
    selection = null; // date and number fields have no caret
  }
  redraw();
  /** @type {HTMLInputElement | null} */
  let target = null;
  if (id) target = /** @type {HTMLInputElement | null} */ (document.getElementById(id));
  else if (rowId && field) {
    const row = Array.from(document.querySelectorAll("[data-row-id]")).find(
      (candidate) => candidate.getAttribute("data-row-id") === rowId && !candidate.hasAttribute("data-remove-row"),
    );
    target = row ? row.querySelector(`[data-field="${field}"]`) : null;
  }
  if (!target || target === document.activeElement) return;
  target.focus({ preventScroll: true });
  if (selection && selection[0] !== null) {
    try {
      target.setSelectionRange(selection[0], selection[1]);
    } catch {
      // the field kind does not take a caret
    }
  }
}
