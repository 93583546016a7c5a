// The print room as one bundle, for the tests that print in a browser of their own (the page imports
// the files themselves).
export {
  escapeHtmlText,
  formatAmount,
  formatDateLong,
  formatDateNumeric,
  formatDayMonth,
  lineDescriptionHtml,
  lineDetailText,
} from "./format";
export { paperDimensions, type PaperDimensions } from "./paper";
export {
  getPrintTemplate,
  printTemplateList,
  type PrintLayoutVariant,
  type PrintTemplate,
  type PrintTemplatePreview,
} from "./registry";
export { openPrintWindow, printInvoice, printInvoiceDocument } from "./driver";
