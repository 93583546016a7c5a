// Prints a finished page from inside the window without showing it: through a hidden frame, or,
// when that fails, through a window of its own.
import { preparePrintPaper } from "../store/host/print";
import type { Client, Invoice, Settings } from "../store/document/types";
import { paperDimensions } from "./paper";
import { getPrintTemplate } from "./registry";

const PRINT_DELAY_MS = 180;
const REMOVAL_DELAY_MS = 1500;
const FONT_WAIT_MS = 3000;

/**
 * Settles once the faces the page lays out with have loaded or failed (its print font comes from
 * the window, see printFont.ts), or after a few seconds whatever they do. A page printed before
 * (as the window fallback does) prints with the design's own families instead.
 */
function fontsLoaded(printWindow: Window): Promise<unknown> {
  let fonts: FontFaceSet | undefined;
  try {
    // A layout starts the loads of the faces the page uses.
    void printWindow.document.body?.offsetHeight;
    fonts = printWindow.document.fonts;
  } catch {
    return Promise.resolve();
  }
  if (!fonts) return Promise.resolve();
  return Promise.race([fonts.ready, new Promise((resolve) => window.setTimeout(resolve, FONT_WAIT_MS))]);
}

/** Opens the page in a new window and prints it there; a blocked pop-up prints nothing. */
export function openPrintWindow(page: string): void {
  const printWindow = window.open("", "_blank", "width=900,height=1100");
  if (!printWindow) return;
  printWindow.document.open();
  printWindow.document.write(page);
  printWindow.document.close();
  window.setTimeout(() => {
    printWindow.focus();
    printWindow.print();
  }, PRINT_DELAY_MS);
}

/**
 * Gives the focus back to the control that asked for the print, once the frame that held it
 * during the print is gone: else it falls to the page's body, and the next Tab starts from the
 * top. A focus the user has moved elsewhere meanwhile stays where it is.
 */
function returnFocus(opener: Element | null): void {
  if (!(opener instanceof HTMLElement) || !opener.isConnected) return;
  const active = document.activeElement;
  if (active !== null && active !== document.body && active.tagName !== "IFRAME") return;
  opener.focus({ focusVisible: true } as FocusOptions);
}

/**
 * Prints the page through a hidden frame that runs no script: it is sandboxed without
 * allow-scripts, and the page holds none. The frame is removed after printing.
 */
export function printInvoiceDocument(page: string): void {
  if (!document.body) {
    openPrintWindow(page);
    return;
  }
  const opener = document.activeElement;
  const frame = document.createElement("iframe");
  frame.setAttribute("aria-hidden", "true");
  frame.setAttribute("sandbox", "allow-same-origin allow-modals");
  frame.style.cssText = "position:fixed;right:0;bottom:0;width:0;height:0;border:0;opacity:0;pointer-events:none;";

  const remove = () => {
    window.setTimeout(() => {
      if (!frame.parentNode) return;
      frame.parentNode.removeChild(frame);
      returnFocus(opener);
    }, 0);
  };
  let pageWritten = false;
  let printStarted = false;

  frame.addEventListener("load", () => {
    // The empty frame may report a load at its insertion: only the written page prints, once.
    if (!pageWritten || printStarted || frame.contentDocument?.URL === "about:blank") return;
    printStarted = true;
    const frameWindow = frame.contentWindow;
    if (!frameWindow) {
      remove();
      openPrintWindow(page);
      return;
    }
    try {
      frameWindow.addEventListener("afterprint", remove, { once: true });
    } catch {
      // Without the event, the timer below still removes the frame.
    }
    window.setTimeout(() => {
      void fontsLoaded(frameWindow).then(() => {
        try {
          frameWindow.focus();
          frameWindow.print();
          window.setTimeout(remove, REMOVAL_DELAY_MS);
        } catch {
          remove();
          openPrintWindow(page);
        }
      });
    }, PRINT_DELAY_MS);
  });

  document.body.appendChild(frame);
  pageWritten = true;
  frame.srcdoc = page;
}

/** Prints an invoice in the design the settings name (Classic Pro when none or unknown). */
export function printInvoice(invoice: Invoice, client: Client, settings: Settings): void {
  const template = getPrintTemplate(settings.printTemplateId);
  const page = template.render(invoice, client, settings);
  // The desktop window presets its print dialog with the design's paper.
  preparePrintPaper(paperDimensions(settings.paperSize).cssSize);
  printInvoiceDocument(page);
}
